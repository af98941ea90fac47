#pragma once
// Read-only handle on the package file, read chunk by chunk.
#include <cstddef>
#include <cstdint>
#include <string>

class PackageFile {
public:
    PackageFile() = default;
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // Opens a regular file; false for folders and anything else.
    bool Open(const std::u16string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to size bytes, fewer only at the end of the file. False on a
    // read error.
    bool Read(unsigned char* buffer, std::size_t size, std::size_t& bytesRead);
    // Bytes read so far.
    uint64_t Position() const { return m_nPosition; }
    // The file's current length; false when it cannot be had.
    bool Length(uint64_t& length) const;

private:
    int m_fd = -1;
    uint64_t m_nPosition = 0;
};

// The path as the file system spells it.
std::string PackagePathToNative(const std::u16string& path);
