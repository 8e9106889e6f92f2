"""WAV files built byte by byte: valid ones of every kind the reader takes,
and hostile ones whose chunk sizes lie. Shared by the tool test and the
fuzz corpus."""
import struct

# (format tag, bits) of the sample formats.
FORMATS = {"pcm16": (1, 16), "pcm24": (1, 24), "pcm32": (1, 32), "float": (3, 32), "double": (3, 64)}


def chunk(cid, body, size=None):
    """A RIFF chunk; `size` overrides the size field (a lie), odd bodies get their pad byte."""
    head = cid + struct.pack("<I", len(body) if size is None else size)
    return head + body + (b"\0" if len(body) & 1 else b"")


def riff(*chunks, size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


def fmt_body(channels=1, rate=48000, fmt="pcm16", extensible=False):
    tag, bits = FORMATS[fmt]
    block = channels * bits // 8
    # Fields of 16 and 32 bits wrap for absurd channel counts, as they do in such files.
    plain = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate,
                        (rate * block) & 0xFFFFFFFF, block & 0xFFFF, bits)
    if not extensible:
        return plain
    guid = struct.pack("<H", tag) + bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                           0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
    return plain + struct.pack("<HHI", 22, bits, (1 << channels) - 1 if channels < 32 else 0) + guid


def samples(frames, fmt="pcm16"):
    """frames: per-frame tuples of floats in [-1, 1]."""
    tag, bits = FORMATS[fmt]
    out = bytearray()
    for frame in frames:
        for x in frame:
            if tag == 3:
                out += struct.pack("<f" if bits == 32 else "<d", x)
            else:
                full = 1 << (bits - 1)
                out += max(-full, min(full - 1, round(x * full))).to_bytes(bits // 8, "little", signed=True)
    return bytes(out)


def wav_bytes(frames, rate=48000, fmt="pcm16", extensible=False, before=()):
    """A whole file; `before` are extra chunks ahead of the format chunk."""
    channels = len(frames[0])
    return riff(*before, chunk(b"fmt ", fmt_body(channels, rate, fmt, extensible)),
                chunk(b"data", samples(frames, fmt)))


def ramp(n, channels):
    return [tuple(((t * 7 + c * 3) % 64 - 32) / 64 for c in range(channels)) for t in range(n)]


def valid_files():
    """name -> bytes: every sample format, mono and stereo, extensible, odd-sized chunks."""
    files = {}
    for fmt in FORMATS:
        for channels in (1, 2):
            files[f"{fmt}_{channels}ch.wav"] = wav_bytes(ramp(33, channels), fmt=fmt)
    files["extensible_pcm24.wav"] = wav_bytes(ramp(20, 2), fmt="pcm24", extensible=True, rate=96000)
    files["extensible_float.wav"] = wav_bytes(ramp(20, 1), fmt="float", extensible=True)
    # Odd-sized chunks ahead of the format, and a 24-bit mono data chunk of odd length.
    files["many_channels.wav"] = wav_bytes(ramp(3, 300), rate=16000)
    files["odd_chunks.wav"] = wav_bytes(ramp(5, 1), fmt="pcm24", before=(chunk(b"LIST", b"abc"), chunk(b"JUNK", b"x")))
    return files


FMT = chunk(b"fmt ", fmt_body())
DATA = chunk(b"data", samples(ramp(8, 1)))

# name -> (bytes, what the reader must make of it: "error" or the frames it reads).
HOSTILE = {
    # A skip of 0xFFFFFFF8 must not step back onto the same header.
    "junk_fffffff8.wav": (bytes.fromhex("524946460c000000574156454a554e4bf8ffffff"), "error"),
    # A size of all ones must not wrap to 0 and read the body as the next header.
    "junk_ffffffff.wav": (riff(b"JUNK" + struct.pack("<I", 0xFFFFFFFF) + FMT + DATA), "error"),
    "junk_past_end.wav": (riff(FMT, chunk(b"JUNK", b"abcd", size=1000), DATA), "error"),
    "fmt_past_end.wav": (riff(chunk(b"fmt ", fmt_body(), size=0xFFFFFFF0)), "error"),
    "two_fmt.wav": (riff(FMT, chunk(b"fmt ", fmt_body(fmt="pcm24")), DATA), "error"),
    # A data chunk that claims more than the file holds is cut to what it holds.
    "data_past_end.wav": (riff(FMT, chunk(b"data", samples(ramp(8, 1)), size=0x7FFFFFF0)), 8),
    "riff_only.wav": (b"RIFF\x04\x00\x00\x00WAVE", "error"),
}
