#pragma once
// Whether a package path names something, the one check the package page,
// the installation and the command line share, and the command line's
// stricter test of the file itself.
#include <cstdint>
#include <string>

// True when a search for path finds an entry (file, folder, or a link,
// whether or not it leads anywhere). '*' (any run of characters) and '?'
// (any one) may stand in the last component, where the first entry of the
// folder that matches is enough; a wildcard in a folder name finds nothing.
// An empty path, or one with a NUL, finds nothing.
bool PackagePathFound(const std::string& path);

enum class PackageFileProblem {
    None,
    NotFound,        // the search finds nothing, or the entry leads nowhere
    NotRegularFile,  // a folder, a device, a pipe ...
    Empty,
    Unreadable,    // cannot be opened for reading
    Unresolvable,  // its absolute path cannot be worked out
};

struct PackageFileFacts {
    std::string absolute;  // links and "." / ".." resolved
    uint64_t size = 0;
};

// The package file itself: found, a regular file, not empty, readable.
// Fills facts only when it returns None.
PackageFileProblem CheckPackageFile(const std::string& path, PackageFileFacts& facts);
