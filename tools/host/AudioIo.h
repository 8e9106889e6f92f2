#pragma once
// Audio file access for the renderer: a reader and a writer of interleaved
// samples in [-1, 1]. Natively backed by libsndfile, on Windows by our own
// WAV codec; callers see only this interface.
#include <cstdint>
#include <memory>
#include <string>

namespace host {

enum class SampleFormat { Pcm16, Pcm24, Pcm32, Float32, Float64, Other };

struct AudioInfo {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;  // 0 when unknown; for a writer, what a file that cannot seek announces
    SampleFormat format = SampleFormat::Other;
    int nativeFormat = 0;  // backend's own format code, kept for "same as input"
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    virtual const AudioInfo& info() const = 0;
    // Reads up to `frames` frames and keeps the file's first `keep` channels
    // of each (`keep` values a frame in `interleaved`), dropping the others,
    // so memory follows `keep` however many channels the file has. Answers
    // the number read, 0 at the end, -1 on error.
    virtual int64_t read(double* interleaved, int64_t frames, int keep) = 0;
};

class AudioWriter {
public:
    virtual ~AudioWriter() = default;
    virtual bool write(const double* interleaved, int64_t frames) = 0;
    // Finishes the file; false when the data did not reach it.
    virtual bool close() = 0;
};

std::unique_ptr<AudioReader> openAudioReader(const std::string& path, std::string& error);

// Creates `path` with the channels, rate and sample format of `info`, as the
// file type that `typeName`'s extension names (a temporary file is written
// under another name); with `asFloat` samples are stored as 32-bit float.
std::unique_ptr<AudioWriter> createAudioWriter(const std::string& path, const std::string& typeName,
                                               const AudioInfo& info, bool asFloat, std::string& error);

}  // namespace host
