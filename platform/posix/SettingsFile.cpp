/*
 * Finds, reads and parses a line-based name=value settings file under the XDG configuration
 * directories. OpenFile reads at most MAX_FILE_BYTES from a regular file and passes the text to
 * ParseText, which keeps each line that is neither blank nor a comment as an Entry with its line
 * number. An absent file leaves an unopened object with no warning; other failures set
 * m_strWarning and skip parsing. Find searches the entries from the end, so a later assignment of
 * the same name wins, and QueryNumber and QueryString build on it.
 */
#include "platform/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

std::string Trim(const std::string& text)
{
    const char* blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    // Only spaces and tabs are removed, so "  a b \t" gives "a b".
    return text.substr(first, last - first + 1);
}

std::string InDirectory(std::string directory)
{
    if (directory.empty() || directory.back() != '/')
        directory.push_back('/');
    return directory + "Tessivar/Orvanta/Install Tool/" VX_FIXED_VERSION_TEXT ".conf";
}

}  // namespace

std::string SettingsFile::UserSettingsPath()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] != '\0') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset this yields "/.config".
        base = std::string(home ? home : "") + "/.config";
    }
    return InDirectory(base);
}

std::vector<std::string> SettingsFile::SearchPaths()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = (dirs != nullptr && dirs[0] != '\0') ? dirs : "/etc/xdg";
    std::vector<std::string> paths;
    std::istringstream directories(list);
    std::string directory;
    // Relative entries are skipped. Each kept directory is inserted at the front, so "/a:/b" gives
    // the paths for b, then a, then the user path last.
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && directory[0] == '/')
            paths.insert(paths.begin(), InDirectory(directory));  // the first is the most preferred
    }
    paths.push_back(UserSettingsPath());
    return paths;
}

SettingsFile SettingsFile::OpenForUser()
{
    return OpenFile(UserSettingsPath());
}

SettingsFile SettingsFile::OpenFile(const std::string& path)
{
    SettingsFile settings;
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or a path component that is not a directory is no error: the object stays
        // unopened with no warning.
        if (errno != ENOENT && errno != ENOTDIR)
            settings.m_strWarning = std::string("cannot be opened: ") + std::strerror(errno);
        return settings;
    }
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) != 0) {
        settings.m_strWarning = std::string("cannot be examined: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        settings.m_strWarning = "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > MAX_FILE_BYTES) {
        settings.m_strWarning = "larger than 64 KiB";
    } else {
        // Read one byte past the limit: the file may have grown since fstat.
        text.resize(MAX_FILE_BYTES + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, &text[got], text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                settings.m_strWarning = std::string("cannot be read: ") + std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // got exceeds the limit only when the extra byte was read, meaning the file grew after
        // fstat.
        if (settings.m_strWarning.empty() && got > MAX_FILE_BYTES)
            settings.m_strWarning = "larger than 64 KiB";
        text.resize(got);
    }
    ::close(fd);
    if (!settings.m_strWarning.empty())
        return settings;
    return ParseText(text);
}

SettingsFile SettingsFile::ParseText(const std::string& text)
{
    SettingsFile settings;
    // Marked opened even for empty text, which yields no entries.
    settings.m_bOpened = true;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (++number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        // A file edited on Windows ends its lines in CR LF; the CR belongs to
        // the line end, not to the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        // Blank lines and lines whose first non-blank character is '#' are skipped, but they still
        // count toward entry.line.
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::size_t equals = line.find('=');
        Entry entry;
        entry.line = number;
        // A line without '=' keeps its name with hasEquals false, so Find never returns it.
        if (equals == std::string::npos) {
            entry.name = Trim(line);
            entry.hasEquals = false;
        } else {
            entry.name = Trim(line.substr(0, equals));
            // The value is kept untrimmed: ParseNumber trims it, QueryString returns it as is.
            entry.value = line.substr(equals + 1);
        }
        settings.m_entries.push_back(std::move(entry));
    }
    return settings;
}

const SettingsFile::Entry* SettingsFile::Find(const std::string& name) const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->hasEquals && it->name == name)
            return &*it;
    }
    return nullptr;
}

std::optional<uint32_t> SettingsFile::ParseNumber(const std::string& value)
{
    const std::string text = Trim(value);
    if (text.empty())
        return std::nullopt;
    uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so "4294967295" passes and "4294967296" fails. The uint64_t
        // never overflows, because it stays below 2^32 before each multiplication.
        if (number > 0xFFFFFFFFull)
            return std::nullopt;  // does not fit the 4-byte value
    }
    return static_cast<uint32_t>(number);
}

std::optional<uint32_t> SettingsFile::QueryNumber(const std::string& name) const
{
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return std::nullopt;
    return ParseNumber(entry->value);
}

std::optional<std::string> SettingsFile::QueryString(const std::string& name) const
{
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return std::nullopt;
    return entry->value;
}
