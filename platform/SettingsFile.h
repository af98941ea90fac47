#pragma once
// The settings file: per-user settings in place of the tool's registry key.
//
// The file lives at
//   ${XDG_CONFIG_HOME:-$HOME/.config}/Tessivar/Orvanta/Install Tool/1.0.0.0.conf
// and holds one Name=value per line (UTF-8). Lines starting with '#' are
// comments, unknown names are ignored. The file is only ever read, and only
// when it is a regular file of at most MAX_FILE_BYTES: anything else (a FIFO,
// a device, a link to one, a huge file) is not read and Warning() says why.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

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

    static constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

    bool Opened() const { return m_bOpened; }
    // Why an existing settings file was not read; "" when it was read or
    // does not exist.
    const std::string& Warning() const { return m_strWarning; }
    // A 32-bit number, decimal or 0x-hexadecimal. Absent, malformed or wider
    // than 32 bits: nothing.
    std::optional<uint32_t> QueryNumber(const std::string& name) const;
    // The rest of the line after '=', as it stands.
    std::optional<std::string> QueryString(const std::string& name) const;

private:
    bool m_bOpened = false;
    std::string m_strWarning;
    std::map<std::string, std::string> m_values;
};
