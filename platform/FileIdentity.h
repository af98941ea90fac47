#pragma once
// What tells one state of a file from another without reading it: which
// file it is, its size, and when its content or its metadata last changed.
// Any write to the file moves its change time, so an equal identity means
// the bytes were not rewritten in between.
#include <cstdint>
#include <string>

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSec = 0;
    int64_t modifiedNsec = 0;
    int64_t changedSec = 0;
    int64_t changedNsec = 0;

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// False when the path (followed through links) or the descriptor cannot be
// examined.
bool FileIdentityOfPath(const std::string& path, FileIdentity& identity);
bool FileIdentityOfDescriptor(int fd, FileIdentity& identity);
