#include "tools/host/PendingFile.h"

#include "tools/host/Platform.h"

namespace host {

PendingFile::~PendingFile() { discard(); }

bool PendingFile::reserve(const std::string& targetPath, std::string& error) {
    target = targetPath;
    const std::string dir = directoryOf(target);
    const std::string name = fileNameOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = dir + "/." + name + "." + std::to_string(processId()) + "-" +
                                std::to_string(attempt) + ".part";
        if (createExclusive(candidate)) {
            temp = candidate;
            return true;
        }
        if (!fileExists(candidate)) break;  // the directory itself refuses
    }
    error = "cannot create output in '" + dir + "': " + lastSystemError();
    return false;
}

bool PendingFile::commit(std::string& error) {
    if (temp.empty()) return false;
    if (!renameReplacing(temp, target)) {
        error = "cannot write '" + target + "': " + lastSystemError();
        discard();
        return false;
    }
    temp.clear();
    return true;
}

void PendingFile::discard() {
    if (!temp.empty()) removeFile(temp);
    temp.clear();
}

}  // namespace host
