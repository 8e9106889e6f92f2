/*
 * Converts between RIFF/WAVE bytes and interleaved doubles. The reader walks the chunks until it
 * stands on the first sample byte, and later reads take whole frames from there while framesLeft
 * counts down. The writer puts out a header with announced sizes, appends encoded samples and
 * settles the sizes in close(), which a caller must reach: the destructor only closes the file.
 * Both sides also work on pipes, so the reader keeps its own position and the writer finds out by
 * a seek whether its header can still be corrected.
 */
#include "tools/host/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tools/host/Platform.h"

namespace host {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The RIFF size fields are 32 bits wide.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 64;

// Built by shifts, so the result does not depend on the byte order of the machine: 44 AC 00 00
// gives 0xAC44, or 44100. The casts come first because a byte shifted by 24 could overflow a plain
// int.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

bool readExact(std::FILE* f, void* buf, size_t n) { return std::fread(buf, 1, n, f) == n; }

// Other is the answer for every width that has no codec here, 8-bit PCM included; parseHeader()
// and create() both refuse it.
SampleFormat formatOf(bool isFloat, int bits) {
    if (isFloat) return bits == 32 ? SampleFormat::Float32 : bits == 64 ? SampleFormat::Float64 : SampleFormat::Other;
    switch (bits) {
        case 16: return SampleFormat::Pcm16;
        case 24: return SampleFormat::Pcm24;
        case 32: return SampleFormat::Pcm32;
        default: return SampleFormat::Other;
    }
}

double decodeSample(const unsigned char* p, int bytes, bool isFloat) {
    if (isFloat) {
        if (bytes == 4) {
            // The bits are copied, not converted: le32 puts them in machine order and memcpy
            // reinterprets them as a float.
            uint32_t u = le32(p);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        uint64_t u = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    // Sign-extend from the top byte, then scale by 2^(bits-1).
    int64_t v = static_cast<signed char>(p[bytes - 1]);
    // For the 24-bit bytes 00 00 C0, v runs from -64 to -16384 to -4194304, and dividing by
    // 8388608 gives -0.5. Multiplying is used because v may be negative.
    for (int i = bytes - 2; i >= 0; --i) v = v * 256 + p[i];
    return static_cast<double>(v) / std::ldexp(1.0, 8 * bytes - 1);
}

void encodeSample(double x, unsigned char* p, int bytes, bool isFloat) {
    if (isFloat && bytes == 8) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        put32(p, uint32_t(u));
        put32(p + 4, uint32_t(u >> 32));
        return;
    }
    // Float samples are not clamped, so values beyond full scale are kept.
    if (isFloat) {
        float f = static_cast<float>(x);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(p, u);
        return;
    }
    const double full = std::ldexp(1.0, 8 * bytes - 1);
    // In 16 bits, 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 would be 32768 and is
    // lowered to 32767. The clamps must come before the integer cast, which is undefined for NaN
    // and for values out of range.
    double scaled = std::nearbyint(x * full);
    if (!(scaled < full)) scaled = full - 1;  // also catches NaN
    if (scaled < -full) scaled = -full;
    int64_t v = static_cast<int64_t>(scaled);
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i));
}

}  // namespace

std::unique_ptr<WavReader> WavReader::open(const std::string& path, std::string& error) {
    std::FILE* f = openFile(path, "rb");
    if (!f) {
        error = lastSystemError();
        return nullptr;
    }
    return open(f, error);
}

// The stream must stand at its first byte, since position counts from zero. The reader takes
// ownership before parsing, so a rejected header closes the stream too. The size has to be known
// first because parseHeader() and skip() choose their method by it.
std::unique_ptr<WavReader> WavReader::open(std::FILE* f, std::string& error) {
    std::unique_ptr<WavReader> r(new WavReader());
    r->file = f;
    r->fileSize = fileSizeOf(f);
    if (!r->parseHeader(error)) return nullptr;
    return r;
}

WavReader::~WavReader() {
    if (file) std::fclose(file);
}

namespace {

// A chunk id fit for a message: unprintable bytes become '?'.
std::string chunkName(const unsigned char* id) {
    std::string s(reinterpret_cast<const char*>(id), 4);
    for (char& c : s)
        if (c < 0x20 || c > 0x7E) c = '?';
    return s;
}

}  // namespace

// Skips `bytes` forward: by an absolute seek where the file has a size,
// else by reading (a pipe).
bool WavReader::skip(uint64_t bytes) {
    if (fileSize >= 0) {
        // Checked by hand because a seek past the end of a file need not fail.
        if (bytes > uint64_t(fileSize - position)) return false;
        position += int64_t(bytes);
        return seekFile(file, position);
    }
    unsigned char buf[4096];
    // A pipe is drained in pieces: 10000 bytes go as 4096, 4096 and 1808.
    while (bytes > 0) {
        const size_t n = bytes < sizeof buf ? size_t(bytes) : sizeof buf;
        if (!readExact(file, buf, n)) return false;
        bytes -= n;
        position += int64_t(n);
    }
    return true;
}

// On success the file stands at the first data byte, with the format fields and framesLeft set.
// The walk stops at the data chunk, so whatever follows it is not looked at, and the overall RIFF
// size is not consulted.
bool WavReader::parseHeader(std::string& error) {
    unsigned char riff[12];
    if (!readExact(file, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    position = 12;
    bool haveFormat = false;
    uint16_t tag = 0;
    int bits = 0;
    for (;;) {
        unsigned char head[8];
        if (!readExact(file, head, 8)) {
            error = "WAV file has no data chunk";
            return false;
        }
        position += 8;
        // 64 bits, so neither the pad byte nor a skip can wrap around.
        const uint64_t size = le32(head + 4);
        // An odd chunk is followed by a pad byte that its size leaves out, so a size of 5 takes up
        // 6 bytes.
        const uint64_t padded = size + (size & 1);
        // A pipe has no known end, so the limit checks let it through and a shortage shows up as a
        // failed read instead.
        const uint64_t left = fileSize >= 0 ? uint64_t(fileSize - position) : UINT64_MAX;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (haveFormat) {
                error = "WAV file has two format chunks";
                return false;
            }
            if (size < 16) {
                error = "malformed WAV format chunk";
                return false;
            }
            unsigned char fmt[40] = {};
            // A longer format chunk is read up to 40 bytes and the rest skipped: a size of 50
            // keeps 40 and skips 10.
            const size_t kept = size < sizeof fmt ? size_t(size) : sizeof fmt;
            if (size > left || !readExact(file, fmt, kept)) {
                error = "truncated WAV format chunk";
                return false;
            }
            position += int64_t(kept);
            // The pad byte of a format chunk that ends the file may be missing.
            const uint64_t rest = padded - kept;
            // With a 17-byte chunk at the very end of the file, rest is 1 but nothing is left, so
            // the skip is 0 bytes and not an error.
            if (!skip(rest <= left - kept ? rest : size - kept)) {
                error = "truncated WAV format chunk";
                return false;
            }
            tag = le16(fmt);
            audioInfo.channels = le16(fmt + 2);
            // Capped at the largest int, so that a huge rate cannot turn negative in the cast.
            audioInfo.sampleRate = static_cast<int>(le32(fmt + 4) > 0x7FFFFFFFu ? 0x7FFFFFFFu : le32(fmt + 4));
            bits = le16(fmt + 14);
            // The extensible form keeps the real tag in its sub-format GUID.
            if (tag == kFormatExtensible && size >= 40) tag = le16(fmt + 24);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                error = "WAV data before its format chunk";
                return false;
            }
            isFloat = tag == kFormatFloat;
            audioInfo.format = formatOf(isFloat, bits);
            // An extensible tag from a chunk under 40 bytes was not replaced and is refused here
            // as well.
            if ((tag != kFormatPcm && tag != kFormatFloat) || audioInfo.format == SampleFormat::Other) {
                error = "unsupported WAV sample format (" + std::to_string(bits) + "-bit, tag " +
                        std::to_string(tag) + ")";
                return false;
            }
            if (audioInfo.channels < 1 || audioInfo.sampleRate < 1) {
                error = "WAV file without channels or sample rate";
                return false;
            }
            bytesPerSample = bits / 8;
            // Not zero, since the checks above leave at least 2 bytes per sample and one channel;
            // the divisions below depend on that.
            const uint64_t frameBytes = uint64_t(bytesPerSample) * uint64_t(audioInfo.channels);
            // Writers that stream leave the size open (all ones); the file end
            // decides, as it does for a chunk that claims more than the file holds.
            const bool open = size == 0xFFFFFFFFu;
            if (fileSize >= 0) {
                const uint64_t claimed = open ? left : size;
                // Rounds down to whole frames: 1003 bytes in 4-byte frames count as 250.
                framesLeft = int64_t((claimed < left ? claimed : left) / frameBytes);
                audioInfo.frames = framesLeft;
            } else {
                // An open size on a pipe lets reading go on until the stream ends, and a frame
                // count of 0 tells callers that the length is unknown.
                framesLeft = open ? INT64_MAX : int64_t(size / frameBytes);
                audioInfo.frames = open ? 0 : framesLeft;
            }
            return true;
        } else if (size > left || !skip(padded <= left ? padded : size)) {
            error = "WAV chunk '" + chunkName(head) + "' runs past the end of the file";
            return false;
        }
    }
}

// May return fewer frames than asked for, 0 at the end and -1 on a read error. Frames are packed
// `keep` samples apart, after `keep` has been limited to the channels of the file, and the other
// channels are dropped.
int64_t WavReader::read(double* interleaved, int64_t frames, int keep) {
    if (frames > framesLeft) frames = framesLeft;
    if (frames <= 0) return 0;
    const int channels = audioInfo.channels;
    if (keep > channels) keep = channels;
    if (keep < 1) keep = 1;
    const size_t frameBytes = size_t(bytesPerSample) * size_t(channels);
    // Whole frames through about 64 KiB of raw bytes at a time.
    const int64_t step = std::max<int64_t>(1, int64_t((1 << 16) / frameBytes));
    int64_t done = 0;
    while (done < frames) {
        const int64_t want = std::min(step, frames - done);
        raw.resize(size_t(want) * frameBytes);
        // Using the frame as the item size makes fread count whole frames, so a fragment at the
        // end is not decoded.
        const size_t got = std::fread(raw.data(), frameBytes, size_t(want), file);
        if (got == 0 && std::ferror(file)) return -1;
        for (size_t t = 0; t < got; ++t)
            for (int c = 0; c < keep; ++c)
                interleaved[(size_t(done) + t) * size_t(keep) + size_t(c)] =
                    decodeSample(&raw[t * frameBytes + size_t(c) * size_t(bytesPerSample)], bytesPerSample, isFloat);
        done += int64_t(got);
        if (got < size_t(want)) {
            // Makes the next call return 0, which render() takes as the end of the input.
            framesLeft = 0;
            return done;
        }
    }
    framesLeft -= done;
    return done;
}

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, int channels, int sampleRate,
                                             SampleFormat format, std::string& error, int64_t expectedFrames) {
    // The arguments are checked before the file is opened, because mode "wb" would already have
    // emptied an existing file.
    if (format == SampleFormat::Other) {
        error = "WAV output supports 16/24/32-bit PCM and 32/64-bit float samples only";
        return nullptr;
    }
    std::unique_ptr<WavWriter> w(new WavWriter());
    w->channels = channels;
    w->sampleRate = sampleRate;
    w->format = format;
    w->bytesPerSample = format == SampleFormat::Pcm16 ? 2 : format == SampleFormat::Pcm24 ? 3 : format == SampleFormat::Float64 ? 8 : 4;
    const uint64_t blockAlign = uint64_t(channels) * uint64_t(w->bytesPerSample);
    // The header stores bytes per second in 32 bits, so rate times frame size must fit; 24-bit
    // stereo at 48000 Hz needs 288000.
    if (channels < 1 || channels > 0xFFFF || sampleRate < 1 || uint64_t(sampleRate) * blockAlign > 0xFFFFFFFFull) {
        error = "WAV output cannot hold " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz";
        return nullptr;
    }
    const uint64_t expected = expectedFrames > 0 ? uint64_t(expectedFrames) * blockAlign : 0;
    // A length that is unknown or too large for the size fields is announced as open. Otherwise
    // 1000 frames of 24-bit stereo announce 6000 bytes.
    w->announcedOpen = expectedFrames <= 0 || expected > kMaxDataBytes;
    w->announcedBytes = w->announcedOpen ? 0 : expected;
    w->file = openFile(path, "wb");
    if (!w->file) {
        error = lastSystemError();
        return nullptr;
    }
    if (!w->writeHeader(w->announcedBytes, w->announcedOpen)) {
        error = lastSystemError();
        return nullptr;
    }
    return w;
}

WavWriter::~WavWriter() {
    if (file) std::fclose(file);
}

// Float files carry a 'fact' chunk; the sizes are patched in by close().
// Open sizes are all ones, as streaming writers leave them.
bool WavWriter::writeHeader(uint64_t bytes, bool open) {
    // Called first from create() and again from close() over the same bytes. The length depends on
    // the format alone, 44 bytes for PCM and 58 for float, so the second call cannot run into the
    // samples.
    const bool isFloat = format == SampleFormat::Float32 || format == SampleFormat::Float64;
    const uint32_t fmtSize = isFloat ? 18 : 16;
    const uint32_t blockAlign = uint32_t(channels * bytesPerSample);
    const uint64_t padded = bytes + (bytes & 1);
    unsigned char h[58] = {};
    size_t n = 0;
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, fmtSize);
    put16(h + 20, isFloat ? kFormatFloat : kFormatPcm);
    put16(h + 22, uint16_t(channels));
    put32(h + 24, uint32_t(sampleRate));
    put32(h + 28, uint32_t(sampleRate) * blockAlign);
    put16(h + 32, uint16_t(blockAlign));
    put16(h + 34, uint16_t(8 * bytesPerSample));
    n = 20 + fmtSize;
    if (isFloat) {
        std::memcpy(h + n, "fact", 4);
        put32(h + n + 4, 4);
        // This field counts frames, not bytes or single samples.
        put32(h + n + 8, open ? 0xFFFFFFFFu : uint32_t(bytes / blockAlign));
        n += 12;
    }
    std::memcpy(h + n, "data", 4);
    put32(h + n + 4, open ? 0xFFFFFFFFu : uint32_t(bytes));
    n += 8;
    // Counts all that follows the first 8 bytes, pad byte included: 3 bytes of PCM data give 36 +
    // 4 = 40, while the data chunk itself still says 3.
    put32(h + 4, open ? 0xFFFFFFFFu : uint32_t(n - 8 + padded));
    return std::fwrite(h, 1, n, file) == n;
}

bool WavWriter::write(const double* interleaved, int64_t frames) {
    if (failed || !file) return false;
    const size_t samples = size_t(frames) * size_t(channels);
    // Tested before anything is encoded, so a block that is too large is refused whole. `failed`
    // then stays set, and later writes are refused as well.
    if (dataBytes + samples * size_t(bytesPerSample) > kMaxDataBytes) {
        failed = true;
        return false;
    }
    raw.resize(samples * size_t(bytesPerSample));
    const bool isFloat = format == SampleFormat::Float32 || format == SampleFormat::Float64;
    for (size_t i = 0; i < samples; ++i) encodeSample(interleaved[i], &raw[i * size_t(bytesPerSample)], bytesPerSample, isFloat);
    if (std::fwrite(raw.data(), 1, raw.size(), file) != raw.size()) failed = true;
    dataBytes += raw.size();
    return !failed;
}

bool WavWriter::close() {
    if (!file) return !failed;
    bool ok = !failed;
    // Must come before the seek, while the file still stands at the end of the data. The pad byte
    // is not added to dataBytes.
    if (ok && (dataBytes & 1)) ok = std::fputc(0, file) != EOF;
    if (ok) {
        // A pipe cannot take the header back: its announced sizes must hold.
        if (seekFile(file, 0))
            ok = writeHeader(dataBytes, false);
        else
            ok = announcedOpen || announcedBytes == dataBytes;
    }
    // fclose stands first so that it runs even after a failure, and its result counts because
    // buffered data may only reach the disk here.
    ok = (std::fclose(file) == 0) && ok;
    file = nullptr;
    return ok;
}

}  // namespace host
