#include "cli/Credentials.h"

#include <set>

#include "cli/Csv.h"
#include "cli/InputFile.h"
#include "cli/TargetAddresses.h"

namespace {

const char* const kHeader[] = {"address", "admin_id", "admin_pin", "remote_pin"};

bool SameIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i])
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string AtLine(std::size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

// The text with comment lines emptied (their line ends stay, so line
// numbers in messages stay right).
std::string WithoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool inQuotes = false;
    bool lineStart = true;
    std::size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out = text.substr(0, 3);
        i = 3;
    }
    while (i < text.size()) {
        if (lineStart && !inQuotes && text[i] == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        lineStart = text[i] == '\n';
        if (text[i] == '"')
            inQuotes = !inQuotes;
        out += text[i++];
    }
    return out;
}

bool HasOuterBlank(const std::string& cell)
{
    if (cell.empty())
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return blank(cell.front()) || blank(cell.back());
}

}  // namespace

bool ParseCredentialsCsv(const std::string& text, CredentialsFile& file, std::string& error)
{
    file = CredentialsFile();
    CsvDocument doc;
    if (!ParseCsv(WithoutComments(text), doc, error))
        return false;
    if (doc.rows.empty()) {
        error = "no header line (address,admin_id,admin_pin,remote_pin)";
        return false;
    }
    const CsvRow& header = doc.rows.front();
    bool headerOk = header.size() == 4;
    for (std::size_t i = 0; headerOk && i < 4; ++i)
        headerOk = SameIgnoringCase(header[i], kHeader[i]);
    if (!headerOk) {
        error = AtLine(doc.lines.front(), "header must be address,admin_id,admin_pin,remote_pin");
        return false;
    }
    for (std::size_t r = 1; r < doc.rows.size(); ++r) {
        const CsvRow& row = doc.rows[r];
        const std::size_t line = doc.lines[r];
        if (row.size() != 4) {
            error = AtLine(line, "expected 4 fields, found " + std::to_string(row.size()));
            return false;
        }
        const std::string problem = DeviceAddressProblem(row[0]);
        if (!problem.empty()) {
            error = AtLine(line, problem);
            return false;
        }
        if (file.rows.count(row[0])) {
            error = AtLine(line, "address " + row[0] + " appears more than once");
            return false;
        }
        for (std::size_t c = 1; c < 4; ++c) {
            if (HasOuterBlank(row[c]))
                file.warnings.push_back(AtLine(line,
                                               std::string("the ") + kHeader[c] +
                                                   " cell starts or ends with a blank, which counts as "
                                                   "part of it"));
        }
        file.addresses.push_back(row[0]);
        file.rows[row[0]] = CredentialTexts {row[1], row[2], row[3]};
    }
    return true;
}

bool LoadCredentialsFile(const std::string& path, CredentialsFile& file, std::string& error)
{
    std::string text;
    InputFileInfo info;
    if (!ReadInputFile(path, text, error, &info)) {
        error = "cannot read credentials file " + error;
        return false;
    }
    const std::string name = path == "-" ? "standard input" : path;
    if (!ParseCredentialsCsv(text, file, error)) {
        error = "credentials file " + name + ": " + error;
        return false;
    }
    file.name = name;
    for (std::string& warning : file.warnings)
        warning = "credentials file " + name + ", " + warning;
    if (info.othersCanRead)
        file.warnings.push_back("credentials file " + name +
                                " can be read by other users; chmod 600 it to keep the PINs private");
    return true;
}

bool CredentialsFromEnvironment(const EnvironmentLookup& lookup, CredentialTexts& defaults, std::string& error)
{
    defaults = CredentialTexts();
    struct Source {
        const char* name;
        std::string CredentialTexts::*field;
    };
    static const Source sources[] = {
        {"VX_ADMIN_ID", &CredentialTexts::adminId},
        {"VX_ADMIN_PIN", &CredentialTexts::adminPin},
        {"VX_REMOTE_PIN", &CredentialTexts::remotePin},
    };
    for (const Source& s : sources) {
        const char* value = lookup(s.name);
        if (!value)
            continue;
        std::string text(value);
        if (!IsValidUtf8(text)) {
            error = std::string("environment variable ") + s.name + " is not valid UTF-8";
            return false;
        }
        defaults.*s.field = text;
    }
    return true;
}

bool BuildTargetList(const std::vector<std::string>& addresses, const CredentialsFile* file,
                     const CredentialTexts& defaults, std::vector<TargetDevice>& targets, std::string& error)
{
    targets.clear();
    const bool fileIsList = addresses.empty() && file;
    const std::vector<std::string>& list = fileIsList ? file->addresses : addresses;
    // Typed addresses and targets files were counted as they were read; a
    // file that is the list is counted here (its rows are distinct).
    if (fileIsList && !CheckRunTotal(list.size(), error)) {
        error = "credentials file" + (file->name.empty() ? std::string() : " " + file->name) + ": " + error;
        return false;
    }
    std::set<std::string> seen;
    for (const std::string& address : list) {
        if (!seen.insert(address).second)
            continue;
        TargetDevice target;
        target.address = address;
        target.credentials = defaults;
        if (file) {
            auto it = file->rows.find(address);
            if (it != file->rows.end()) {
                const CredentialTexts& row = it->second;
                if (!row.adminId.empty())
                    target.credentials.adminId = row.adminId;
                if (!row.adminPin.empty())
                    target.credentials.adminPin = row.adminPin;
                if (!row.remotePin.empty())
                    target.credentials.remotePin = row.remotePin;
            }
        }
        target.hasCredentials = target.credentials.Any();
        targets.push_back(target);
    }
    if (targets.empty()) {
        error = file ? "no device address: none on the command line and none in the credentials file"
                     : "no device address given";
        return false;
    }
    return true;
}
