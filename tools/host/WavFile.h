#pragma once
// A small RIFF/WAVE codec: 16/24/32-bit PCM and 32/64-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, little-endian. Integer samples map to [-1, 1)
// by 2^(bits-1) both ways, so an unprocessed sample survives a round trip.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/AudioIo.h"

namespace host {

class WavReader final : public AudioReader {
public:
    static std::unique_ptr<WavReader> open(const std::string& path, std::string& error);
    // Reads from an open stream, which it then owns and closes.
    static std::unique_ptr<WavReader> open(std::FILE* file, std::string& error);
    ~WavReader() override;

    const AudioInfo& info() const override { return audioInfo; }
    int64_t read(double* interleaved, int64_t frames, int keep) override;

private:
    WavReader() = default;
    bool parseHeader(std::string& error);
    bool skip(uint64_t bytes);

    std::FILE* file = nullptr;
    int64_t fileSize = -1;  // -1 for a stream without a size (a pipe)
    int64_t position = 0;   // bytes consumed, for seeking by absolute offsets
    AudioInfo audioInfo;
    int bytesPerSample = 0;
    bool isFloat = false;
    int64_t framesLeft = 0;
    std::vector<unsigned char> raw;
};

class WavWriter final : public AudioWriter {
public:
    // `format` is any but Other. The header first announces
    // `expectedFrames` (0: unknown, sizes left open) and is corrected at the
    // end where the file can seek; a pipe must get what was announced.
    static std::unique_ptr<WavWriter> create(const std::string& path, int channels, int sampleRate,
                                             SampleFormat format, std::string& error, int64_t expectedFrames = 0);
    ~WavWriter() override;

    bool write(const double* interleaved, int64_t frames) override;
    bool close() override;

private:
    WavWriter() = default;
    bool writeHeader(uint64_t bytes, bool open);

    std::FILE* file = nullptr;
    int channels = 0;
    int sampleRate = 0;
    SampleFormat format = SampleFormat::Pcm16;
    int bytesPerSample = 2;
    uint64_t dataBytes = 0;
    uint64_t announcedBytes = 0;
    bool announcedOpen = false;
    bool failed = false;
    std::vector<unsigned char> raw;
};

}  // namespace host
