#pragma once
// An output file that appears only when complete: data goes to a temporary
// file beside the target, which is renamed over it at the end and removed
// on any failure, so no half-written output is ever left behind.
#include <string>

namespace host {

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates a fresh temporary file in the target's directory.
    bool reserve(const std::string& target, std::string& error);
    const std::string& temporaryPath() const { return temp; }
    // Moves the finished temporary file into place.
    bool commit(std::string& error);
    void discard();

private:
    std::string target;
    std::string temp;
};

}  // namespace host
