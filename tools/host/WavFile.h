#pragma once
// A small RIFF/WAVE codec: 16/24/32-bit PCM and 32/64-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, little-endian. Integer samples map to [-1, 1)
// by 2^(bits-1) both ways, so an unprocessed sample survives a round trip.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/AudioIo.h"

namespace host {

class WavReader final : public AudioReader {
public:
    static std::unique_ptr<WavReader> open(const std::string& path, std::string& error);
    ~WavReader() override;

    const AudioInfo& info() const override { return audioInfo; }
    int64_t read(double* interleaved, int64_t frames) override;

private:
    WavReader() = default;
    bool parseHeader(std::string& error);

    std::FILE* file = nullptr;
    AudioInfo audioInfo;
    int bytesPerSample = 0;
    bool isFloat = false;
    int64_t framesLeft = 0;
    std::vector<unsigned char> raw;
};

class WavWriter final : public AudioWriter {
public:
    // `format` must be Pcm16, Pcm24 or Float32.
    static std::unique_ptr<WavWriter> create(const std::string& path, int channels, int sampleRate,
                                             SampleFormat format, std::string& error);
    ~WavWriter() override;

    bool write(const double* interleaved, int64_t frames) override;
    bool close() override;

private:
    WavWriter() = default;
    bool writeHeader();

    std::FILE* file = nullptr;
    int channels = 0;
    int sampleRate = 0;
    SampleFormat format = SampleFormat::Pcm16;
    int bytesPerSample = 2;
    uint64_t dataBytes = 0;
    bool failed = false;
    std::vector<unsigned char> raw;
};

}  // namespace host
