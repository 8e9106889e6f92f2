// Windows audio files: WAV through our own codec.
#if defined(_WIN32)

#include "tools/host/AudioIo.h"
#include "tools/host/WavFile.h"

namespace host {

std::unique_ptr<AudioReader> openAudioReader(const std::string& path, std::string& error) {
    return WavReader::open(path, error);
}

std::unique_ptr<AudioWriter> createAudioWriter(const std::string& path, const std::string& typeName,
                                               const AudioInfo& info, bool asFloat, std::string& error) {
    const size_t dot = typeName.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : typeName.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext != "wav" && ext != "wave") {
        error = "this build writes WAV files only; name the output *.wav";
        return nullptr;
    }
    SampleFormat format = asFloat ? SampleFormat::Float32 : info.format;
    // 32-bit integer and 64-bit float inputs are written as float, which keeps them.
    if (format == SampleFormat::Pcm32 || format == SampleFormat::Float64) format = SampleFormat::Float32;
    return WavWriter::create(path, info.channels, info.sampleRate, format, error, info.frames);
}

}  // namespace host

#endif
