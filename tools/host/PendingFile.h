#pragma once
// An output file that appears only when complete. A new or plain output is
// written to a temporary file beside it, which is renamed over it at the end
// and removed on any failure or terminating signal. A symbolic link is
// followed and the file it names is the one replaced. A file with further
// hard links gets the finished render copied into it, so that every name
// keeps sharing it. A pipe or device is written directly; a read-only file
// is refused before anything is written.
#include <string>

#include "tools/host/Platform.h"

namespace host {

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Decides how `target` is written and, where a temporary file is used,
    // creates it fresh in the directory of the file finally written.
    bool reserve(const std::string& target, std::string& error);
    // Where the writer writes: the temporary file, or the target itself.
    const std::string& writePath() const { return temp.empty() ? dest.path : temp; }
    // Puts the finished file in place.
    bool commit(std::string& error);
    void discard();

private:
    bool copyInto(std::string& error);

    std::string target;   // as named on the command line, for messages
    OutputTarget dest;    // the file written, after links
    std::string temp;     // empty when writing the target directly
};

// The name of a temporary file for `name` that fits the 255 bytes a file
// name may have: an over-long name is cut and a hash of it added.
std::string temporaryName(const std::string& name, int processId, int attempt);

}  // namespace host
