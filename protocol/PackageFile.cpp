/*
 * Gives read-only, chunked access to the package through one POSIX descriptor. Open checks with
 * fstat that the path names a regular file and fixes the size from that same descriptor. Read then
 * counts bytes against that size, so a file that grows is never read past it and one that shrinks
 * fails the read. Identity and Unchanged compare the identity of the open descriptor, not of the
 * path, to notice that the open file has changed. Open must succeed before Read returns data;
 * Close and the destructor release the descriptor.
 */
#include "protocol/PackageFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"

std::string PackagePathToNative(const std::u16string& path)
{
    return Utf16ToUtf8(path);
}

PackageFile::~PackageFile()
{
    Close();
}

bool PackageFile::Open(const std::u16string& path)
{
    // Reopening closes any earlier descriptor first, so one object never holds two.
    Close();
    const std::string native = PackagePathToNative(path);
    // An embedded NUL would cut the path short at c_str(), so such a path is refused instead of
    // opening a different file.
    if (native.empty() || native.find('\0') != std::string::npos)
        return false;
    // O_NONBLOCK: the path may name a FIFO by now, whose open would wait
    // for a writer. What it names at this moment must be a regular file.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return false;
    }
    // The descriptor is kept only after every check has passed; each failed check closes it first.
    m_fd = fd;
    m_nPosition = 0;
    m_nSize = static_cast<uint64_t>(info.st_size);
    return true;
}

bool PackageFile::Identity(FileIdentity& identity) const
{
    return FileIdentityOfDescriptor(m_fd, identity);
}

// Also false when the identity cannot be read now, so a failed fstat never counts as unchanged.
bool PackageFile::Unchanged(const FileIdentity& identity) const
{
    FileIdentity now;
    return Identity(now) && now == identity;
}

void PackageFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Reset after closing so IsOpen turns false and a second Close does not close the number
    // again.
    m_fd = -1;
}

bool PackageFile::Read(unsigned char* buffer, std::size_t size, std::size_t& bytesRead)
{
    bytesRead = 0;
    if (m_fd < 0)
        return false;
    // The request is clamped to the bytes left. With a size of 40000, position 32768 and a request
    // of 16384, only 7232 bytes are read.
    if (size > m_nSize - m_nPosition)
        size = static_cast<std::size_t>(m_nSize - m_nPosition);
    while (bytesRead < size) {
        const ssize_t n = ::read(m_fd, buffer + bytesRead, size - bytesRead);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // End of file before the clamped count means the file shrank after Open; bytesRead and the
        // position still count what arrived.
        if (n == 0)
            return false;  // shorter than at opening
        bytesRead += static_cast<std::size_t>(n);
        m_nPosition += static_cast<uint64_t>(n);
    }
    return true;
}
