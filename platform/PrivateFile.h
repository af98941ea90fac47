#pragma once
// A file in a directory that other users may write to (the temporary
// directory): opened without following a symbolic link, created readable by
// its owner only, and refused unless it is a regular file of the current user
// with no other name (a hard link to it would let the writes land in another
// file).
#include <cstddef>
#include <cstdint>
#include <string>

class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Opens for reading and writing, creating the file (mode 0600) if absent.
    // An invalid object when the file cannot be opened safely.
    static PrivateFile OpenOrCreate(const std::string& path);

    bool IsOpen() const { return m_fd >= 0; }
    // Current size in bytes; false if it cannot be read.
    bool Size(uint64_t& size) const;
    // One positioned write; returns the bytes written, or -1.
    long long WriteAt(uint64_t offset, const void* data, std::size_t length);

private:
    explicit PrivateFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};
