#pragma once
// The settings file: per-user settings in place of the tool's registry key.
//
// The user's file lives at
//   ${XDG_CONFIG_HOME:-$HOME/.config}/Tessivar/Orvanta/Install Tool/1.0.0.0.conf
// and system-wide defaults under the same relative path in each directory of
// ${XDG_CONFIG_DIRS:-/etc/xdg}. A file holds one Name=value per line (UTF-8);
// lines starting with '#' are comments. The file is only ever read, and only
// when it is a regular file of at most MAX_FILE_BYTES: anything else (a FIFO,
// a device, a link to one, a huge file) is not read and Warning() says why.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fixed version text that names the settings file and the log, whatever
// the product's version (foundation/ProductVersion.h) is. A macro as well, so
// that the settings path is one literal in the program (the package check
// looks for it there).
#define VX_FIXED_VERSION_TEXT "1.0.0.0"
constexpr char kFixedVersionText[] = VX_FIXED_VERSION_TEXT;

class SettingsFile {
public:
    // Opens the current user's settings file. A missing file behaves like a
    // missing key: Opened() is false and every query answers nothing.
    static SettingsFile OpenForUser();
    // Opens an explicit file (tests).
    static SettingsFile OpenFile(const std::string& path);
    // Reads settings from the text of a file.
    static SettingsFile ParseText(const std::string& text);
    // The path OpenForUser() reads.
    static std::string UserSettingsPath();
    // Every file to read, in the order to apply them: the system-wide files
    // of XDG_CONFIG_DIRS, least preferred first, then the user's file.
    // Relative directories are ignored.
    static std::vector<std::string> SearchPaths();
    // A decimal number of at most 32 bits, blanks around it allowed.
    static std::optional<uint32_t> ParseNumber(const std::string& text);

    // One non-comment line, in file order. A line without '=' has an empty
    // value and hasEquals false; its name is the whole trimmed line.
    struct Entry {
        std::string name;
        std::string value;
        int line = 0;
        bool hasEquals = true;
    };

    static constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

    bool Opened() const { return m_bOpened; }
    // Why an existing settings file was not read; "" when it was read or
    // does not exist.
    const std::string& Warning() const { return m_strWarning; }
    // The last line of that name, as ParseNumber reads it. Absent, malformed
    // or wider than 32 bits: nothing.
    std::optional<uint32_t> QueryNumber(const std::string& name) const;
    // The rest of the last line of that name after '=', as it stands.
    std::optional<std::string> QueryString(const std::string& name) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    const Entry* Find(const std::string& name) const;

    bool m_bOpened = false;
    std::string m_strWarning;
    std::vector<Entry> m_entries;
};
