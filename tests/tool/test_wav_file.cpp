// The WAV codec the Windows build of the host tool reads and writes with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/WavFile.h"

namespace host {
namespace {

// Checks WavReader and WavWriter against samples and byte layouts worked out by hand. Files come
// either from WavWriter or from the append helpers, which build them byte by byte so that a test
// can set a header field right or wrong. They then go through WavReader, and samples are compared
// exactly, since the expected values are ones the format can hold. Data passes through temporary
// files that the tests remove, or through pipes with a helper thread at the other end where
// seeking must be impossible.
std::string tempPath(const std::string& name) { return testing::TempDir() + "dorn_wav_" + name; }

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// Copies exactly four characters without a terminator, so a tag must be that long: "fmt " needs
// its space.
void append(std::vector<unsigned char>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(tag[i]));
}
// Little-endian, as RIFF requires: 96000 is 0x00017700 and becomes 00 77 01 00.
void append32(std::vector<unsigned char>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void append16(std::vector<unsigned char>& v, uint16_t x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}

std::vector<double> readAll(const std::string& path, AudioInfo& info) {
    std::string error;
    auto r = WavReader::open(path, error);
    EXPECT_NE(r, nullptr) << error;
    if (!r) return {};
    info = r->info();
    // Asks for four frames more than the header claims, so that a reader returning too many would
    // show in the result's size. The eight spare samples hold those four frames for up to two
    // channels.
    std::vector<double> out(size_t(info.frames * info.channels) + 8);
    int64_t got = r->read(out.data(), info.frames + 4, info.channels);
    out.resize(size_t(got * info.channels));
    return out;
}

struct RoundTrip {
    SampleFormat format;
    double in;
    double expected;
};

// Full-scale integers come back unchanged; overs clip for PCM but survive as float.
TEST(WavFile, RoundTripKeepsSamplesAndClipsPcmOvers) {
    // Integer formats scale by their negative limit. In Pcm16, 0.5 is 16384 and -1.0 is -32768,
    // but 1.0 would be 32768, one above the largest value, and is held at 32767. NaN has to come
    // out at that upper limit as well. Float32 gives back -0.1 rounded to a float, hence
    // double(-0.1f).
    const RoundTrip cases[] = {
        {SampleFormat::Pcm16, 0.5, 0.5},
        {SampleFormat::Pcm16, -1.0, -1.0},
        {SampleFormat::Pcm16, 1.0, 32767.0 / 32768.0},
        {SampleFormat::Pcm16, 1.5, 32767.0 / 32768.0},
        {SampleFormat::Pcm16, -7.0, -1.0},
        {SampleFormat::Pcm16, 1.0 / 32768.0, 1.0 / 32768.0},
        {SampleFormat::Pcm16, std::nan(""), 32767.0 / 32768.0},
        {SampleFormat::Pcm24, -0.25, -0.25},
        {SampleFormat::Pcm24, 3.0 / 8388608.0, 3.0 / 8388608.0},
        {SampleFormat::Pcm24, -1.0, -1.0},
        {SampleFormat::Pcm24, 2.0, 8388607.0 / 8388608.0},
        {SampleFormat::Pcm32, -0.5, -0.5},
        {SampleFormat::Pcm32, 1.0, 2147483647.0 / 2147483648.0},
        {SampleFormat::Float32, 1.5, 1.5},
        {SampleFormat::Float32, -0.1, double(-0.1f)},
        {SampleFormat::Float64, -0.1, -0.1},
        {SampleFormat::Float64, 3.0, 3.0},
    };
    for (const RoundTrip& c : cases) {
        const std::string path = tempPath("roundtrip.wav");
        std::string error;
        {
            auto w = WavWriter::create(path, 2, 48000, c.format, error);
            ASSERT_NE(w, nullptr) << error;
            // The second channel is -0.5, exact in all these formats, so a clipped or odd first
            // channel must leave it untouched.
            const double frame[2] = {c.in, -0.5};
            ASSERT_TRUE(w->write(frame, 1));
            ASSERT_TRUE(w->close());
        }
        AudioInfo info;
        std::vector<double> got = readAll(path, info);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.sampleRate, 48000);
        EXPECT_EQ(got[0], c.expected) << "input " << c.in;
        EXPECT_EQ(got[1], -0.5);
        std::remove(path.c_str());
    }
}

// An odd data length is padded to an even chunk, and the sizes stay consistent.
TEST(WavFile, OddDataChunkIsPaddedAndSizesMatch) {
    const std::string path = tempPath("odd.wav");
    std::string error;
    auto w = WavWriter::create(path, 1, 44100, SampleFormat::Pcm24, error);
    ASSERT_NE(w, nullptr) << error;
    const double samples[3] = {0.25, -0.25, 0.125};
    ASSERT_TRUE(w->write(samples, 3));
    ASSERT_TRUE(w->close());
    std::vector<unsigned char> bytes = readBytes(path);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data header make 44; three 3-byte
    // samples add 9 and the pad byte 1, 54 in all. The RIFF size is therefore 46 and counts the
    // pad, while the data size stays 9 and does not.
    ASSERT_EQ(bytes.size(), 44u + 9u + 1u);
    const uint32_t riffSize = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    const uint32_t dataSize = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24;
    EXPECT_EQ(riffSize, bytes.size() - 8);
    EXPECT_EQ(dataSize, 9u);
    AudioInfo info;
    EXPECT_EQ(readAll(path, info), std::vector<double>(samples, samples + 3));
    std::remove(path.c_str());
}

// 24-bit files as other tools write them: WAVE_FORMAT_EXTENSIBLE, a chunk
// before the format, and a data size left open by a streaming writer.
TEST(WavFile, ReadsExtensibleFormatPastForeignChunks) {
    for (bool openSize : {false, true}) {
        std::vector<unsigned char> f;
        append(f, "RIFF");
        append32(f, 0);
        append(f, "WAVE");
        append(f, "LIST");
        append32(f, 3);
        f.insert(f.end(), {'a', 'b', 'c', 0});  // odd size, padded
        append(f, "fmt ");
        // 40 bytes: 16 basic ones, a 2-byte extension length, and the 22-byte extension of valid
        // bits (2), speaker mask (4) and sub-format GUID (16).
        append32(f, 40);
        append16(f, 0xFFFE);
        append16(f, 1);
        append32(f, 96000);
        append32(f, 96000 * 3);
        append16(f, 3);
        append16(f, 24);
        append16(f, 22);
        append16(f, 24);
        append32(f, 4);
        append16(f, 1);  // PCM sub-format GUID
        f.insert(f.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
        append(f, "data");
        // Either size must give the same two frames: 0xFFFFFFFF leaves the end to the file's
        // length, 6 is two 3-byte samples.
        append32(f, openSize ? 0xFFFFFFFFu : 6u);
        f.insert(f.end(), {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0});  // +0.5, -0.5
        const std::string path = tempPath("extensible.wav");
        writeBytes(path, f);
        AudioInfo info;
        std::string error;
        auto r = WavReader::open(path, error);
        ASSERT_NE(r, nullptr) << error;
        EXPECT_EQ(r->info().format, SampleFormat::Pcm24);
        EXPECT_EQ(r->info().sampleRate, 96000);
        double got[4] = {};
        EXPECT_EQ(r->read(got, 4, 1), 2);
        EXPECT_EQ(got[0], 0.5);
        EXPECT_EQ(got[1], -0.5);
        EXPECT_EQ(r->read(got, 4, 1), 0);
        std::remove(path.c_str());
    }
}

TEST(WavFile, RejectsWhatItCannotRead) {
    // A complete mono file with no samples, in order except for the tag and bit depth given, so
    // that a refusal comes from those two. The RIFF size 36 is 4 for WAVE, 24 for the format chunk
    // and 8 for the data header.
    auto header = [](uint16_t tag, uint16_t bits) {
        std::vector<unsigned char> f;
        append(f, "RIFF");
        append32(f, 36);
        append(f, "WAVE");
        append(f, "fmt ");
        append32(f, 16);
        append16(f, tag);
        append16(f, 1);
        append32(f, 8000);
        append32(f, 8000u * bits / 8);
        append16(f, uint16_t(bits / 8));
        append16(f, bits);
        append(f, "data");
        append32(f, 0);
        return f;
    };
    std::vector<unsigned char> dataFirst;
    append(dataFirst, "RIFF");
    append32(dataFirst, 12);
    append(dataFirst, "WAVE");
    append(dataFirst, "data");
    append32(dataFirst, 0);
    std::vector<unsigned char> cut = header(1, 16);
    // The format chunk's body starts at byte 20 and needs 16 bytes, so 30 leaves only 10 of them.
    cut.resize(30);  // ends inside the format chunk
    const std::vector<unsigned char> cases[] = {
        {'h', 'e', 'l', 'l', 'o', '\n'},
        header(1, 8),       // 8-bit PCM
        header(2, 16),      // ADPCM
        header(3, 16),      // 16-bit float does not exist
        dataFirst,
        cut,
    };
    for (const auto& bytes : cases) {
        const std::string path = tempPath("bad.wav");
        writeBytes(path, bytes);
        std::string error;
        EXPECT_EQ(WavReader::open(path, error), nullptr);
        EXPECT_FALSE(error.empty());
        std::remove(path.c_str());
    }
    std::string error;
    EXPECT_EQ(WavReader::open(tempPath("missing.wav"), error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A mono 16-bit format chunk at 48 kHz, and a data chunk of `frames` samples.
std::vector<unsigned char> fmtChunk(uint16_t channels = 1) {
    std::vector<unsigned char> f;
    append(f, "fmt ");
    append32(f, 16);
    append16(f, 1);
    append16(f, channels);
    append32(f, 48000);
    append32(f, 48000u * 2u * channels);
    append16(f, uint16_t(2 * channels));
    append16(f, 16);
    return f;
}

// The claimed byte count is written as given and not checked against the samples, which lets a
// test announce more than follows. The cast keeps the two's complement bits: -1000 becomes 0xFC18,
// stored as 18 FC.
std::vector<unsigned char> dataChunk(const std::vector<int16_t>& samples, uint32_t claimed) {
    std::vector<unsigned char> f;
    append(f, "data");
    append32(f, claimed);
    for (int16_t v : samples) append16(f, uint16_t(v));
    return f;
}

// Joins the chunks as they are, adds no padding and leaves the RIFF size at 0.
std::vector<unsigned char> riff(std::initializer_list<std::vector<unsigned char>> chunks) {
    std::vector<unsigned char> f;
    append(f, "RIFF");
    append32(f, 0);
    append(f, "WAVE");
    for (const auto& c : chunks) f.insert(f.end(), c.begin(), c.end());
    return f;
}

// bodyBytes counts what is really there, pad included: junk(3, 4) is three bytes and a pad, while
// junk(1000, 4) stops far short of its claim.
std::vector<unsigned char> junk(uint32_t claimed, size_t bodyBytes) {
    std::vector<unsigned char> f;
    append(f, "JUNK");
    append32(f, claimed);
    f.resize(f.size() + bodyBytes, 0);
    return f;
}

// Opens `bytes` as a file, or through a pipe (no size, no seeking).
std::unique_ptr<WavReader> openBytes(const std::vector<unsigned char>& bytes, bool viaPipe, std::string& error) {
    if (!viaPipe) {
        const std::string path = tempPath("bytes.wav");
        writeBytes(path, bytes);
        auto r = WavReader::open(path, error);
        // The file can be removed while the reader has it open, since POSIX keeps the contents
        // until the last descriptor is closed.
        std::remove(path.c_str());
        return r;
    }
    int fds[2];
    if (::pipe(fds) != 0) return nullptr;
    // A pipe holds a limited amount, so writing runs beside the reading, and a partial write is
    // continued from where it stopped. Closing the write end gives the reader its end of file.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fds[1]);
    });
    auto r = WavReader::open(::fdopen(fds[0], "rb"), error);
    // bytes and fds are captured by reference, so the thread must end before this function
    // returns.
    writer.join();
    return r;
}

// Chunk sizes that lie: each ends the parse with an error (never a loop or a
// misread body), except a data chunk, which is cut to what the file holds.
// Both with a size to check against and through a pipe.
TEST(WavFile, LyingChunkSizesEndInAnErrorOrACutRead) {
    const std::vector<int16_t> four = {1000, -1000, 2000, -2000};
    const std::vector<unsigned char> fmt = fmtChunk(), data = dataChunk(four, 8);
    // Rounded up to an even size in 32 bits, 0xFFFFFFFF becomes 0: the skip would go nowhere, and
    // the chunks placed right behind would then read as a valid file. An error shows that the size
    // was not wrapped.
    std::vector<unsigned char> fullJunk = junk(0xFFFFFFFFu, 0);  // its "body" is a valid file's rest
    fullJunk.insert(fullJunk.end(), fmt.begin(), fmt.end());
    fullJunk.insert(fullJunk.end(), data.begin(), data.end());
    std::vector<unsigned char> secondFmt = fmtChunk(2);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* error;  // part of the message, or nullptr: reads `frames`
        int64_t frames;
    };
    // In the first case, 0xFFFFFFF8 plus the 8-byte chunk header is 0 in 32 bits, so a wrapped
    // position would return to the same chunk again and again.
    const Case cases[] = {
        {"skip of 0xFFFFFFF8", riff({junk(0xFFFFFFF8u, 0)}), "past the end", 0},
        {"skip of all ones", riff({fullJunk}), "past the end", 0},
        {"skip past the end", riff({fmt, junk(1000, 4), data}), "past the end", 0},
        {"format past the end", riff({{'f', 'm', 't', ' ', 0xF0, 0xFF, 0xFF, 0xFF}}), "format chunk", 0},
        {"second format chunk", riff({fmt, secondFmt, data}), "two format chunks", 0},
        {"data past the end", riff({fmt, dataChunk(four, 0x7FFFFFF0u)}), nullptr, 4},
        {"odd junk, padded", riff({junk(3, 4), fmt, data}), nullptr, 4},
    };
    for (bool viaPipe : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (viaPipe ? " (pipe)" : ""));
            std::string error;
            auto r = openBytes(c.bytes, viaPipe, error);
            if (c.error) {
                EXPECT_EQ(r, nullptr);
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
                continue;
            }
            ASSERT_NE(r, nullptr) << error;
            std::vector<double> got(16);
            EXPECT_EQ(r->read(got.data(), 8, 1), c.frames);
            EXPECT_EQ(got[3], -2000.0 / 32768.0);
            EXPECT_EQ(r->read(got.data(), 8, 1), 0);
        }
    }
}

// Only the channels asked for are kept, from any number the file has,
// across the reader's internal chunks.
TEST(WavFile, ReadKeepsTheFirstChannelsAndDropsTheRest) {
    const uint16_t channels = 3000;  // one frame is 6000 bytes: a few frames per chunk
    const int frames = 50;
    std::vector<int16_t> samples(size_t(channels) * frames);
    // A sample tells its frame and, among the first channels, its channel: frame 3, channel 1
    // holds 49. The largest, 49 * 16 + 6 = 790, is well within int16_t.
    for (int t = 0; t < frames; ++t)
        for (int c = 0; c < channels; ++c) samples[size_t(t) * channels + size_t(c)] = int16_t(t * 16 + c % 7);
    const auto bytes = riff({fmtChunk(channels), dataChunk(samples, uint32_t(samples.size() * 2))});
    for (int keep : {1, 2}) {
        SCOPED_TRACE(keep);
        std::string error;
        auto r = openBytes(bytes, false, error);
        ASSERT_NE(r, nullptr) << error;
        // -9.0 cannot come from a 16-bit sample, so it marks places the read left alone; 64 frames
        // are asked for but only 50 exist.
        std::vector<double> got(size_t(keep) * 64, -9.0);
        ASSERT_EQ(r->read(got.data(), 64, keep), frames);
        for (int t = 0; t < frames; ++t)
            for (int c = 0; c < keep; ++c) EXPECT_EQ(got[size_t(t * keep + c)] * 32768.0, t * 16 + c);
        EXPECT_EQ(got[size_t(frames * keep)], -9.0);  // nothing past the frames read
    }
}

// Into a pipe the header cannot be patched afterwards: the sizes announced
// up front must be what is written, or close() says the file is wrong.
TEST(WavFile, PipeGetsAnnouncedSizesAndAShortRenderFails) {
    for (int64_t written : {int64_t(5), int64_t(4)}) {
        SCOPED_TRACE(written);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::vector<unsigned char> received;
        std::thread reader([&] {
            unsigned char buf[256];
            for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) received.insert(received.end(), buf, buf + n);
            ::close(fds[0]);
        });
        const std::string path = "/dev/fd/" + std::to_string(fds[1]);
        std::string error;
        auto w = WavWriter::create(path, 1, 44100, SampleFormat::Pcm16, error, 5);
        ::close(fds[1]);  // the writer has its own descriptor
        ASSERT_NE(w, nullptr) << error;
        const double samples[5] = {0.5, -0.5, 0.25, 0, 0};
        // Writing four of five announced frames is not itself an error; the shortfall is reported
        // by close().
        ASSERT_TRUE(w->write(samples, written));
        EXPECT_EQ(w->close(), written == 5);
        // The writer is destroyed before the join, because the reader thread's loop ends only once
        // no write end of the pipe is open.
        w.reset();
        reader.join();
        // 54 bytes for five frames, 52 for four; the data size stays at the announced 5 * 2 = 10
        // either way.
        ASSERT_EQ(received.size(), 44u + 2u * size_t(written));
        const uint32_t dataSize = received[40] | received[41] << 8 | received[42] << 16 | uint32_t(received[43]) << 24;
        EXPECT_EQ(dataSize, 10u);
        if (written == 5) {
            const std::string copy = tempPath("piped.wav");
            writeBytes(copy, received);
            AudioInfo info;
            EXPECT_EQ(readAll(copy, info), std::vector<double>({0.5, -0.5, 0.25, 0, 0}));
            std::remove(copy.c_str());
        }
    }
}

}  // namespace
}  // namespace host
