#pragma once
// Read-only handle on the package file, read chunk by chunk. The size is
// fixed when the file is opened: the package is that many bytes, whatever
// happens to the file afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileIdentity.h"

class PackageFile {
public:
    PackageFile() = default;
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // Opens a regular file; false for folders and anything else. Never
    // waits: a FIFO put in the package's place is refused, not opened.
    bool Open(const std::u16string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to size bytes, never past the size fixed at opening. False
    // on a read error, and when the file ends before that size (it shrank).
    bool Read(unsigned char* buffer, std::size_t size, std::size_t& bytesRead);
    // Bytes read so far.
    uint64_t Position() const { return m_nPosition; }
    // The size at opening.
    uint64_t Size() const { return m_nSize; }
    // The open file's identity now; false when it cannot be read.
    bool Identity(FileIdentity& identity) const;
    // Whether the open file still has that identity (one fstat).
    bool Unchanged(const FileIdentity& identity) const;

private:
    int m_fd = -1;
    uint64_t m_nPosition = 0;
    uint64_t m_nSize = 0;
};

// The path as the file system spells it.
std::string PackagePathToNative(const std::u16string& path);
