#pragma once
// Programs that broadcast (the lab's search probe, the search benchmark)
// run only inside a lab's tool namespace, never on the machine's own network.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::lab {

// True when this process runs in the tool namespace of a lab: scripts/lab
// names it in LAB_TOOL_NS, and /run/netns/NAME is that namespace.
inline bool InLabToolNamespace()
{
    const char* name = std::getenv("LAB_TOOL_NS");
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return false;
    struct stat self {}, lab {};
    if (::stat("/proc/self/ns/net", &self) != 0 || ::stat((std::string("/run/netns/") + name).c_str(), &lab) != 0)
        return false;
    return self.st_ino == lab.st_ino && self.st_dev == lab.st_dev;
}

}  // namespace vx::lab
