#pragma once
// The settings file: per-user settings in place of the tool's registry key.
//
// The file lives at
//   ${XDG_CONFIG_HOME:-$HOME/.config}/Tessivar/Orvanta/Install Tool/1.0.0.0.conf
// and holds one Name=value per line (UTF-8). Lines starting with '#' are
// comments, unknown names are ignored. The file is only ever read.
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
    // The path OpenForUser() reads.
    static std::string UserSettingsPath();

    bool Opened() const { return m_bOpened; }
    // A 32-bit number, decimal or 0x-hexadecimal. Absent, malformed or wider
    // than 32 bits: nothing.
    std::optional<uint32_t> QueryNumber(const std::string& name) const;
    // The rest of the line after '=', as it stands.
    std::optional<std::string> QueryString(const std::string& name) const;

private:
    bool m_bOpened = false;
    std::map<std::string, std::string> m_values;
};
