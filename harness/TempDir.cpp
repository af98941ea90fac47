/*
 * Creates a unique directory with mkdtemp, removes it recursively on destruction, and writes files
 * into it.
 */
#include "harness/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vx::test {

TempDir::TempDir(const std::string& tag)
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR counts only when it starts with '/'; mkdtemp replaces the XXXXXX of pattern in place.
    std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/" + tag + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are swallowed so that the destructor never throws.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const
{
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // The stream is checked only after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace vx::test
