// Native audio files through libsndfile: any format it reads; output keeps
// the input's encoding in the container the output's extension names.
#if !defined(_WIN32)

#include <sndfile.h>

#include <cstring>

#include "tools/host/AudioIo.h"

namespace host {

namespace {

SampleFormat formatOf(int sfFormat) {
    switch (sfFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16: return SampleFormat::Pcm16;
        case SF_FORMAT_PCM_24: return SampleFormat::Pcm24;
        case SF_FORMAT_PCM_32: return SampleFormat::Pcm32;
        case SF_FORMAT_FLOAT: return SampleFormat::Float32;
        case SF_FORMAT_DOUBLE: return SampleFormat::Float64;
        default: return SampleFormat::Other;
    }
}

std::string lowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The container libsndfile associates with the file name's extension, 0 if none.
int majorFormatFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext.empty()) return 0;
    if (ext == "aif") return SF_FORMAT_AIFF;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO fi;
        fi.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension && ext == fi.extension)
            return fi.format;
    }
    return 0;
}

class SndfileReader final : public AudioReader {
public:
    explicit SndfileReader(SNDFILE* f, const SF_INFO& sf) : file(f) {
        audioInfo.channels = sf.channels;
        audioInfo.sampleRate = sf.samplerate;
        audioInfo.frames = sf.frames > 0 ? sf.frames : 0;
        audioInfo.format = formatOf(sf.format);
        audioInfo.nativeFormat = sf.format;
    }
    ~SndfileReader() override { sf_close(file); }

    const AudioInfo& info() const override { return audioInfo; }
    int64_t read(double* interleaved, int64_t frames) override {
        sf_count_t got = sf_readf_double(file, interleaved, frames);
        if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) return -1;
        return got;
    }

private:
    SNDFILE* file;
    AudioInfo audioInfo;
};

class SndfileWriter final : public AudioWriter {
public:
    explicit SndfileWriter(SNDFILE* f) : file(f) {}
    ~SndfileWriter() override {
        if (file) sf_close(file);
    }

    bool write(const double* interleaved, int64_t frames) override {
        return sf_writef_double(file, interleaved, frames) == frames;
    }
    bool close() override {
        if (!file) return false;
        sf_write_sync(file);
        bool ok = sf_error(file) == SF_ERR_NO_ERROR;
        ok = sf_close(file) == 0 && ok;
        file = nullptr;
        return ok;
    }

private:
    SNDFILE* file;
};

}  // namespace

std::unique_ptr<AudioReader> openAudioReader(const std::string& path, std::string& error) {
    SF_INFO sf;
    std::memset(&sf, 0, sizeof sf);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &sf);
    if (!f) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (sf.channels < 1 || sf.samplerate < 1) {
        sf_close(f);
        error = "audio file without channels or sample rate";
        return nullptr;
    }
    return std::unique_ptr<AudioReader>(new SndfileReader(f, sf));
}

std::unique_ptr<AudioWriter> createAudioWriter(const std::string& path, const std::string& typeName,
                                               const AudioInfo& info, bool asFloat, std::string& error) {
    int major = majorFormatFor(typeName);
    if (major == 0) major = info.nativeFormat & SF_FORMAT_TYPEMASK;
    int sub = asFloat ? SF_FORMAT_FLOAT : info.nativeFormat & SF_FORMAT_SUBMASK;
    SF_INFO sf;
    std::memset(&sf, 0, sizeof sf);
    sf.channels = info.channels;
    sf.samplerate = info.sampleRate;
    sf.format = major | sub;
    if (!sf_format_check(&sf)) {
        error = asFloat ? "the output's file type cannot hold 32-bit float samples"
                        : "the output's file type cannot hold the input's sample format (try --float or .wav)";
        return nullptr;
    }
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &sf);
    if (!f) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // Overs are clipped rather than wrapped around when stored as integers.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::unique_ptr<AudioWriter>(new SndfileWriter(f));
}

}  // namespace host

#endif
