/*
 * Compares this process's network namespace with /run/netns/<LAB_TOOL_NS> by inode and device; an
 * unset or empty name, a name with '/', or a failed stat gives false.
 */
#include "harness/LabNamespace.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::lab {

bool InLabToolNamespace()
{
    const char* name = std::getenv("LAB_TOOL_NS");
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return false;
    struct stat self {
    }, lab {};
    if (::stat("/proc/self/ns/net", &self) != 0 || ::stat((std::string("/run/netns/") + name).c_str(), &lab) != 0)
        return false;
    return self.st_ino == lab.st_ino && self.st_dev == lab.st_dev;
}

}  // namespace vx::lab
