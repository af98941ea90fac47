#include "platform/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Trim(const std::string& text)
{
    const char* blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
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
        base = std::string(home ? home : "") + "/.config";
    }
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    return base + "Tessivar/Orvanta/Install Tool/1.0.0.0.conf";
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
    settings.m_bOpened = true;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            first = false;
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
                line.erase(0, 3);
        }
        // A file edited on Windows ends its lines in CR LF; the CR belongs to
        // the line end, not to the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = Trim(line.substr(0, equals));
        if (name.empty())
            continue;
        settings.m_values[name] = line.substr(equals + 1);
    }
    return settings;
}

std::optional<uint32_t> SettingsFile::QueryNumber(const std::string& name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    const std::string text = Trim(found->second);
    int base = 10;
    std::size_t digitsAt = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digitsAt = 2;
    }
    if (digitsAt >= text.size())
        return std::nullopt;
    unsigned long long value = 0;
    for (std::size_t i = digitsAt; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;  // does not fit the 4-byte value
    }
    return static_cast<uint32_t>(value);
}

std::optional<std::string> SettingsFile::QueryString(const std::string& name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}
