// Native audio files through libsndfile: any format it reads; output keeps
// the input's encoding in the container the output's extension names.
#if !defined(_WIN32)

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/host/AudioIo.h"
#include "tools/host/Platform.h"
#include "tools/host/WavFile.h"

namespace host {

namespace {

// The mask strips the container and byte order and leaves the sample encoding. Encodings not
// listed, such as 8-bit PCM, become Other; the reader keeps the full code in nativeFormat.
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

// A dot counts only after the last slash: "take.WAV" gives "wav", while "dir.v2/take" gives an
// empty string. Only ASCII letters are lowered, whatever the locale.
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
    // Mapped by hand because the search below needs an exact match with the single extension that
    // libsndfile lists per container.
    if (ext == "aif") return SF_FORMAT_AIFF;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO fi;
        // The field carries the index in and the format code out, so it has to be set again on
        // each pass.
        fi.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension && ext == fi.extension)
            return fi.format;
    }
    return 0;
}

// Owns the handle from construction on and closes it in the destructor.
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
    int64_t read(double* interleaved, int64_t frames, int keep) override {
        const int channels = audioInfo.channels;
        // The limited value is also the stride of the output: a mono file asked for two channels
        // yields one value a frame.
        keep = std::max(1, std::min(keep, channels));
        // Whole frames through a scratch buffer of about kScratchSamples.
        const int64_t step = std::max<int64_t>(1, kScratchSamples / channels);
        // A stereo file is read in passes of 65536 / 2 = 32768 frames, so a request for 100000
        // frames takes three full passes and one of 1696.
        int64_t done = 0;
        while (done < frames) {
            const int64_t want = std::min(step, frames - done);
            scratch.resize(size_t(want) * size_t(channels));
            const sf_count_t got = sf_readf_double(file, scratch.data(), want);
            // A short count means either the end or a failure, and only sf_error tells them apart.
            // On failure the frames already copied are not reported.
            if (got < want && sf_error(file) != SF_ERR_NO_ERROR) return -1;
            for (int64_t t = 0; t < got; ++t)
                for (int c = 0; c < keep; ++c)
                    interleaved[size_t(done + t) * size_t(keep) + size_t(c)] = scratch[size_t(t) * size_t(channels) + size_t(c)];
            done += got;
            // The end of the file: this call returns what it has, and the next one finds nothing
            // and returns 0.
            if (got < want) break;
        }
        return done;
    }

private:
    static constexpr int64_t kScratchSamples = 1 << 16;

    SNDFILE* file;
    AudioInfo audioInfo;
    std::vector<double> scratch;
};

// Owns the handle until close, which sets it to null. The destructor closes a file that was never
// closed explicitly, but its result is then lost.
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
        // The error has to be read before sf_close frees the handle. Below, sf_close stands left
        // of && so that it runs even after an earlier error.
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
    // libsndfile expects the format field to be 0 when opening for reading, except for raw files.
    std::memset(&sf, 0, sizeof sf);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &sf);
    if (!f) {
        // With no handle to ask, the null argument fetches the error of the failed open.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // The reader divides by the channel count, so a count of zero must not get past here.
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
    // An unknown or absent extension falls back to the input's container. A 24-bit WAV input with
    // the type name "out.flac" gives FLAC with 24-bit PCM.
    if (major == 0) major = info.nativeFormat & SF_FORMAT_TYPEMASK;
    int sub = asFloat ? SF_FORMAT_FLOAT : info.nativeFormat & SF_FORMAT_SUBMASK;
    SF_INFO sf;
    std::memset(&sf, 0, sizeof sf);
    sf.channels = info.channels;
    sf.samplerate = info.sampleRate;
    sf.format = major | sub;
    // Checked before the open, which would create or truncate the output, so an unsupported
    // pairing such as FLAC with float leaves an existing file untouched.
    if (!sf_format_check(&sf)) {
        error = asFloat ? "the output's file type cannot hold 32-bit float samples"
                        : "the output's file type cannot hold the input's sample format (try --float or .wav)";
        return nullptr;
    }
    // libsndfile cannot write WAV into a pipe (it must seek back to the
    // header); our codec announces the sizes up front instead.
    OutputTarget target;
    std::string ignored;
    // A failed inspection is not fatal: its message is dropped and sf_open below reports any real
    // problem.
    if ((sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && inspectOutput(path, target, ignored) &&
        target.kind == OutputTarget::Kind::Special) {
        const SampleFormat format = asFloat ? SampleFormat::Float32 : info.format;
        return WavWriter::create(path, info.channels, info.sampleRate, format, error, info.frames);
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
