/*
 * Owns one file descriptor for a file that only the effective user owns, closing it on
 * destruction. A moved-from or failed object holds -1, which the destructor, Size and WriteAt
 * treat as closed.
 */
#include "platform/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PrivateFile::~PrivateFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

PrivateFile PrivateFile::OpenOrCreate(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return PrivateFile();
    PrivateFile file(fd);
    struct stat info {};
    // Rejects what O_NOFOLLOW cannot: a non-regular file, one owned by another user, or one with
    // extra hard links. Returning an empty object destroys file, which closes fd.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1)
        return PrivateFile();
    return file;
}

bool PrivateFile::Size(uint64_t& size) const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

long long PrivateFile::WriteAt(uint64_t offset, const void* data, std::size_t length)
{
    if (m_fd < 0)
        return -1;
    ssize_t written;
    do {
        written = ::pwrite(m_fd, data, length, static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    // May write fewer than length bytes; the caller must write the rest at a larger offset.
    return written;
}
