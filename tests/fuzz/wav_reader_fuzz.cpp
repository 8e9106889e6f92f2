// libFuzzer target for the host tool's WAV reader: every input is read twice,
// once as a file with a size (chunks skipped by seeking) and once as a pipe
// (no size, chunks skipped by reading), to the end of its data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>

#include "tools/host/WavFile.h"

namespace {

struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

ssize_t readCursor(void* cookie, char* buf, size_t n) {
    Cursor* c = static_cast<Cursor*>(cookie);
    const size_t left = c->size - c->pos;
    if (n > left) n = left;
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(c->data[c->pos + i]);
    c->pos += n;
    return static_cast<ssize_t>(n);
}

int seekCursor(void* cookie, off64_t* offset, int whence) {
    Cursor* c = static_cast<Cursor*>(cookie);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(c->pos) : int64_t(c->size);
    const int64_t to = base + *offset;
    if (to < 0) return -1;
    // Past the end reads nothing, as with a file.
    c->pos = size_t(to) > c->size ? c->size : size_t(to);
    *offset = to;
    return 0;
}

int bytesOf(host::SampleFormat f) {
    switch (f) {
        case host::SampleFormat::Pcm16: return 2;
        case host::SampleFormat::Pcm24: return 3;
        case host::SampleFormat::Pcm32: return 4;
        case host::SampleFormat::Float32: return 4;
        case host::SampleFormat::Float64: return 8;
        default: return 0;
    }
}

void readAll(const uint8_t* data, size_t size, bool seekable) {
    Cursor cursor{data, size, 0};
    cookie_io_functions_t io = {readCursor, nullptr, seekable ? seekCursor : nullptr, nullptr};
    std::FILE* f = fopencookie(&cursor, "rb", io);
    if (!f) return;
    std::string error;
    std::unique_ptr<host::WavReader> r = host::WavReader::open(f, error);
    if (!r) {
        if (error.empty()) std::abort();  // every refusal says why
        return;
    }
    const host::AudioInfo& info = r->info();
    const int bytes = bytesOf(info.format);
    if (info.channels < 1 || info.sampleRate < 1 || bytes == 0) std::abort();
    const bool isInt = info.format == host::SampleFormat::Pcm16 || info.format == host::SampleFormat::Pcm24 ||
                       info.format == host::SampleFormat::Pcm32;
    double buf[2 * 97];
    uint64_t frames = 0;
    for (int keep = 1;; keep = 3 - keep) {
        const int64_t got = r->read(buf, 97, keep);
        if (got < 0 || got > 97) std::abort();
        if (got == 0) break;
        frames += uint64_t(got);
        const int kept = keep < info.channels ? keep : info.channels;
        for (int64_t i = 0; i < got * kept; ++i)
            if (isInt && !(buf[i] >= -1.0 && buf[i] < 1.0)) std::abort();
        // No frame is made up: every one read came from the input.
        if (frames * uint64_t(bytes) * uint64_t(info.channels) > size) std::abort();
    }
    if (info.frames > 0 && frames > uint64_t(info.frames)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAll(data, size, true);
    readAll(data, size, false);
    return 0;
}
