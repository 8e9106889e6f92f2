#include "tools/host/PendingFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace host {

namespace {

// The longest file name (one path component) common file systems allow, in bytes.
constexpr size_t kNameMax = 255;

// Cuts `s` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string utf8Prefix(const std::string& s, size_t bytes) {
    if (s.size() <= bytes) return s;
    size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

std::string temporaryName(const std::string& name, int processId, int attempt) {
    const std::string suffix = "." + std::to_string(processId) + "-" + std::to_string(attempt) + ".part";
    if (1 + name.size() + suffix.size() <= kNameMax) return "." + name + suffix;
    // FNV-1a, so two long names that share their start still differ.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    char hex[10];
    std::snprintf(hex, sizeof hex, "~%08x", static_cast<unsigned>(hash));
    return "." + utf8Prefix(name, kNameMax - 1 - suffix.size() - 9) + hex + suffix;
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::reserve(const std::string& targetPath, std::string& error) {
    target = targetPath;
    if (!inspectOutput(target, dest, error)) return false;
    switch (dest.kind) {
        case OutputTarget::Kind::Directory:
            error = "cannot write '" + target + "': it is a directory";
            return false;
        case OutputTarget::Kind::Special:
            return true;  // a pipe or device takes the data as it comes
        case OutputTarget::Kind::Regular:
            if (dest.readOnly) {
                error = "cannot write '" + target + "': the file is read-only";
                return false;
            }
            break;
        case OutputTarget::Kind::Missing:
            break;
    }
    const std::string dir = directoryOf(dest.path);
    const std::string name = fileNameOf(dest.path);
    std::string why;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = dir + "/" + temporaryName(name, processId(), attempt);
        // Armed before the file exists, so no signal can come between.
        setSignalCleanupPath(candidate);
        if (createExclusive(candidate)) {
            temp = candidate;
            // A replaced file keeps its permissions.
            if (dest.kind == OutputTarget::Kind::Regular) setMode(temp, dest.mode);
            return true;
        }
        why = lastSystemError();  // before anything else can change it
        setSignalCleanupPath(std::string());
        if (!fileExists(candidate)) break;  // the directory itself refuses
    }
    error = "cannot create output in '" + dir + "': " + why;
    return false;
}

bool PendingFile::copyInto(std::string& error) {
    std::FILE* from = openFile(temp, "rb");
    std::FILE* to = from ? openFile(dest.path, "wb") : nullptr;
    bool ok = to != nullptr;
    std::vector<char> buf(1 << 16);
    while (ok) {
        const size_t n = std::fread(buf.data(), 1, buf.size(), from);
        if (n == 0) {
            ok = !std::ferror(from);
            break;
        }
        ok = std::fwrite(buf.data(), 1, n, to) == n;
    }
    if (!ok) error = "cannot write '" + target + "': " + lastSystemError();
    if (to && std::fclose(to) != 0 && ok) {
        error = "cannot write '" + target + "': " + lastSystemError();
        ok = false;
    }
    if (from) std::fclose(from);
    return ok;
}

bool PendingFile::commit(std::string& error) {
    if (temp.empty()) return true;  // written directly
    bool ok;
    if (dest.kind == OutputTarget::Kind::Regular && dest.links > 1) {
        ok = copyInto(error);
    } else {
        ok = renameReplacing(temp, dest.path);
        if (ok) {
            setSignalCleanupPath(std::string());
            temp.clear();
            return true;
        }
        error = "cannot write '" + target + "': " + lastSystemError();
    }
    discard();
    return ok;
}

void PendingFile::discard() {
    setSignalCleanupPath(std::string());
    if (!temp.empty()) removeFile(temp);
    temp.clear();
}

}  // namespace host
