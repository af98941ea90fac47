#pragma once
// The credentials CSV that both front ends read: the header
// address,admin_id,admin_pin,remote_pin, then one row per device and at most
// one default row, whose address is "*".
#include <map>
#include <optional>
#include <string>
#include <vector>

// UTF-8 texts as read; converted to the device's DeviceCredentials when a
// client is given them.
struct CredentialTexts {
    std::string adminId;
    std::string adminPin;
    std::string remotePin;

    bool Any() const { return !adminId.empty() || !adminPin.empty() || !remotePin.empty(); }
};

// The address cell of the default row.
constexpr const char* kDefaultRowAddress = "*";

struct CredentialsFile {
    std::string name;                    // for messages: the path or "standard input"
    std::vector<std::string> addresses;  // in file order
    std::map<std::string, CredentialTexts> rows;
    // The row "*": for every device without a row of its own. It is no
    // address and adds no device.
    std::optional<CredentialTexts> defaultRow;
    // Warnings for people: cells with blanks at their ends, a file others
    // can read. They never repeat a cell's content.
    std::vector<std::string> warnings;
};

// Parses the CSV text of a credentials file. Lines starting with '#' (outside
// a quoted field) are comments. Errors name the line and the
// problem but never a field's content.
bool ParseCredentialsCsv(const std::string& text, CredentialsFile& file, std::string& error);
