/*
 * Reads and writes whole files through stdio, with a unique_ptr deleter closing the stream on
 * every early return. Reading accepts only a regular file and stops once the text would exceed
 * maxBytes. Writing closes the stream itself so that a failed final flush is still reported. Every
 * failure sets error to "path: reason".
 */
#include "jobs/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

std::string Reason(const std::string& path, const char* what)
{
    return path + ": " + what;
}

}  // namespace

bool ReadTextFile(const std::string& path, std::string& text, std::string& error, std::size_t maxBytes)
{
    // On failure, text may still hold the bytes read before the problem was found.
    text.clear();
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = Reason(path, std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = Reason(path, "not a regular file");
        return false;
    }
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // The limit is checked before appending. With maxBytes 16 MiB, text at 16 MiB minus 100
        // and a full 8192-byte chunk, the read fails and nothing of that chunk is added.
        if (text.size() + got > maxBytes) {
            error = Reason(path, "file is too large");
            return false;
        }
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        error = Reason(path, "read error");
        return false;
    }
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error)
{
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = Reason(path, std::strerror(errno));
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        error = Reason(path, "write error");
        return false;
    }
    // Released so the deleter cannot close the stream a second time. fclose flushes buffered
    // bytes, and its failure would go unseen inside the deleter.
    FILE* raw = file.release();
    if (std::fclose(raw) != 0) {
        error = Reason(path, "write error");
        return false;
    }
    return true;
}
