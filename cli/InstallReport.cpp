/*
 * Writes the install report as CSV, reads it back, and turns it into a list of addresses to retry.
 * FormatInstallReport puts the fixed header before one CsvLine per row, and WriteInstallReport
 * hands that text to WriteTextFile. ParseInstallReport is strict and stops at the first bad line
 * with a "line N: " message. LoadRetryAddresses reads a file through it and keeps the addresses of
 * rows that did not succeed.
 */
#include "cli/InstallReport.h"

#include <cerrno>
#include <cstdlib>
#include <set>

#include "cli/Csv.h"
#include "discovery/AddressText.h"
#include "cli/TextFile.h"

namespace {

// This is both the first line written and the exact first row a parsed report must have, so a
// renamed or reordered column makes the whole report fail to parse.
const CsvRow kHeader = {"address", "device_name", "status", "status_name", "message"};

// Accepts only plain base-10 text. strtol alone would skip a leading space and take a '+', so both
// are refused here, and any trailing character leaves end short of the terminator. The
// 11-character limit still fits "-2147483648".
bool ParseStatus(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == ' ' || text[0] == '+') return false;
    value = static_cast<int>(v);
    return v >= -2147483647L - 1 && v <= 2147483647L;
}

}  // namespace

std::string FormatInstallReport(const std::vector<ReportRow>& rows)
{
    std::string out = CsvLine(kHeader);
    for (const ReportRow& r : rows)
        out += CsvLine({r.address, r.deviceName, std::to_string(r.status), r.statusName, r.message});
    return out;
}

bool WriteInstallReport(const std::string& path, const std::vector<ReportRow>& rows, std::string& error)
{
    if (!WriteTextFile(path, FormatInstallReport(rows), error)) {
        error = "cannot write report " + error;
        return false;
    }
    return true;
}

bool ParseInstallReport(const std::string& text, std::vector<ReportRow>& rows, std::string& error)
{
    rows.clear();
    CsvDocument doc;
    if (!ParseCsv(text, doc, error)) return false;
    if (doc.rows.empty() || doc.rows.front() != kHeader) {
        error = "header must be address,device_name,status,status_name,message";
        return false;
    }
    for (std::size_t i = 1; i < doc.rows.size(); ++i) {
        const CsvRow& f = doc.rows[i];
        // The text line recorded for row i goes into every error for that row.
        const std::string where = "line " + std::to_string(doc.lines[i]) + ": ";
        if (f.size() != kHeader.size()) {
            error = where + "expected 5 fields, found " + std::to_string(f.size());
            return false;
        }
        if (!IsDottedIPv4(f[0])) {
            error = where + "address is not a dotted IPv4 address";
            return false;
        }
        ReportRow row;
        if (!ParseStatus(f[2], row.status)) {
            error = where + "status is not a number";
            return false;
        }
        row.address = f[0];
        row.deviceName = f[1];
        row.statusName = f[3];
        row.message = f[4];
        rows.push_back(row);
    }
    return true;
}

bool LoadRetryAddresses(const std::string& path, std::vector<std::string>& addresses, std::string& error)
{
    addresses.clear();
    std::string text;
    if (!ReadTextFile(path, text, error)) {
        error = "cannot read report " + error;
        return false;
    }
    std::vector<ReportRow> rows;
    if (!ParseInstallReport(text, rows, error)) {
        error = "report " + path + ": " + error;
        return false;
    }
    // Rows with status 0, which never started, are retried too. The set drops repeats, while the
    // vector keeps the order in which each address first appears.
    std::set<std::string> seen;
    for (const ReportRow& r : rows)
        if (r.status != kReportStatusSucceeded && seen.insert(r.address).second) addresses.push_back(r.address);
    return true;
}
