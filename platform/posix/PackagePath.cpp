/*
 * Tells whether a package path exists, letting only its last component be a '*' or '?' pattern,
 * and checks an existing path before it is used. CheckPackageFile calls PackagePathFound first,
 * then stats, opens and resolves the path. It returns the first problem found and fills facts only
 * when there is none.
 */
#include "platform/PackagePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// '*' any run of characters, '?' any one; nothing else is special.
bool WildcardMatch(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    // On a mismatch after a '*', the star takes one more character and matching resumes. For "a*c"
    // against "abc": 'a' matches, '*' records resume at 'b', then 'c' fails against 'b', so the
    // name restarts at 'c' and the pattern restarts after the star.
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

}  // namespace

bool PackagePathFound(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const std::size_t slash = path.rfind('/');
    // With no slash the folder is the current one, so "pkg.tar" gives folder "." and last
    // "pkg.tar"; "/x" gives folder "/".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Wildcards are only matched in the last component; one in the folder part fails outright.
    if (folder.find_first_of("*?") != std::string::npos)
        return false;
    if (last.find_first_of("*?") == std::string::npos) {
        struct stat info {};
        // lstat counts a symbolic link even when its target is missing; CheckPackageFile's stat
        // then reports NotFound for it.
        return ::lstat(path.c_str(), &info) == 0;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    // Every entry readdir returns is tried, including "." and ".." where it returns them, and the
    // first match ends the scan.
    while (const dirent* entry = ::readdir(dir)) {
        if (WildcardMatch(last.c_str(), entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

PackageFileProblem CheckPackageFile(const std::string& path, PackageFileFacts& facts)
{
    struct stat info {};
    if (!PackagePathFound(path) || ::stat(path.c_str(), &info) != 0)
        return PackageFileProblem::NotFound;
    if (!S_ISREG(info.st_mode))
        return PackageFileProblem::NotRegularFile;
    if (info.st_size == 0)
        return PackageFileProblem::Empty;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return PackageFileProblem::Unreadable;
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return PackageFileProblem::Unresolvable;
    facts.absolute = resolved.get();
    facts.size = static_cast<uint64_t>(info.st_size);
    return PackageFileProblem::None;
}
