/*
 * Reads a credentials file: comment lines are emptied first, the rest goes through ParseCsv, then
 * the first row must be the four-cell header and each later row a device or the single '*' default
 * row. Parsing stops at the first bad row with a message naming its line; rows read before it
 * remain in file. Cells with blanks at their ends only add warnings.
 */
#include "jobs/CredentialsCsv.h"

#include "jobs/Csv.h"
#include "jobs/TargetAddresses.h"
#include "protocol/DeviceCredentials.h"

namespace {

const char* const kHeader[] = {"address", CredentialFieldName(CredentialField::AdminId),
                               CredentialFieldName(CredentialField::AdminPin),
                               CredentialFieldName(CredentialField::RemotePin)};

// Only the cell's ASCII capitals are folded, so b is compared exactly as given, and both must end
// together: "Address" matches "address", "addresses" does not.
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
    // A leading byte order mark is copied and skipped, so a '#' right after it still starts a
    // comment and ParseCsv can still strip the mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out = text.substr(0, 3);
        i = 3;
    }
    while (i < text.size()) {
        // The inner loop stops at the comment's '\n' without consuming it, so that line feed is
        // copied on the next pass and line numbers stay right; a CR before it goes with the
        // comment.
        if (lineStart && !inQuotes && text[i] == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        lineStart = text[i] == '\n';
        // Every quote toggles, so a doubled quote inside a field toggles twice and leaves the
        // state unchanged.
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
        const bool isDefault = row[0] == kDefaultRowAddress;
        // The '*' row skips the address check; any other address must pass DeviceAddressProblem,
        // whose non-empty text becomes the error.
        const std::string problem = isDefault ? std::string() : DeviceAddressProblem(row[0]);
        if (!problem.empty()) {
            error = AtLine(line, problem);
            return false;
        }
        // Duplicates are checked separately: a second '*' row, or an address already in rows.
        if (isDefault ? file.defaultRow.has_value() : file.rows.count(row[0]) > 0) {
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
        if (isDefault) {
            file.defaultRow = CredentialTexts {row[1], row[2], row[3]};
            continue;
        }
        file.addresses.push_back(row[0]);
        file.rows[row[0]] = CredentialTexts {row[1], row[2], row[3]};
    }
    return true;
}
