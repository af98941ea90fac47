/*
 * Builds a file's identity from stat data: device, inode, size, and modification and status-change
 * times to the nanosecond. Two identities compare equal only when all seven values match. The data
 * can come from a path or from an open descriptor.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace {

FileIdentity FromStat(const struct stat& info)
{
    return FileIdentity {static_cast<uint64_t>(info.st_dev),        static_cast<uint64_t>(info.st_ino),
                         static_cast<uint64_t>(info.st_size),       info.st_mtim.tv_sec,
                         info.st_mtim.tv_nsec,                      info.st_ctim.tv_sec,
                         info.st_ctim.tv_nsec};
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modifiedSec == other.modifiedSec &&
        modifiedNsec == other.modifiedNsec && changedSec == other.changedSec && changedNsec == other.changedNsec;
}

bool FileIdentityOfPath(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    // An empty path is refused before calling stat. On any failure, identity is left untouched.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    identity = FromStat(info);
    return true;
}

bool FileIdentityOfDescriptor(int fd, FileIdentity& identity)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    identity = FromStat(info);
    return true;
}
