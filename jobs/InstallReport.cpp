/*
 * Writes the CSV report of an install run and reads one back for a retry. A ProgressiveReport
 * writes each finished device's row straight to PATH.partial as it arrives. On Complete it adds
 * rows for devices never written, rewrites the rows in address order and renames the file over
 * PATH. For standard output the rows go to an anonymous memory file and are copied out at the end.
 * The calls run in this order: CheckReportPath before the run, then Open, then SetDevices,
 * MarkStarted and Append from any thread, then Complete once. ParseInstallReport and
 * LoadRetryAddresses turn a finished or partial report into the addresses to retry.
 */
#include "jobs/InstallReport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Ipv4Address.h"
#include "foundation/TerminalText.h"
#include "jobs/Csv.h"
#include "jobs/InstallStatus.h"
#include "jobs/TargetAddresses.h"
#include "jobs/TextFile.h"
#include "platform/CodePage.h"

namespace {

// Six columns, in the order RowLine writes the cells; the in-place sort rebuilds the file from
// this header too.
const CsvRow kHeader = {"address", "device_name", "status", "status_name", "message", "detail"};
// The header of the reports before the detail column.
const CsvRow kFiveColumnHeader = {"address", "device_name", "status", "status_name", "message"};

// Accepts a plain decimal int only; strtol alone would also take a leading space or plus sign and
// ignore trailing text.
bool ParseStatus(const std::string& text, int& value)
{
    // Eleven characters fit "-2147483648", the longest int, so longer text is refused before
    // parsing.
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    // Cleared so that an ERANGE seen below comes from this strtol call.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == ' ' || text[0] == '+')
        return false;
    // The range check catches text like "3000000000" that a wider long holds but an int does not;
    // the result is then false.
    value = static_cast<int>(v);
    return v >= -2147483647L - 1 && v <= 2147483647L;
}

// Rows go to PATH plus this suffix until Complete renames the file over PATH.
const char kPartialSuffix[] = ".partial";

// A device name comes from the network: its control characters are
// escaped as on a terminal (a report is often looked at with cat or less),
// and a cell that a spreadsheet would run as a formula (=, +, -, @ in
// front) gets a leading apostrophe, the form spreadsheets show as text.
std::string SpreadsheetSafe(const std::string& cell)
{
    // The first character is tested after escaping, so it is the character the reader actually
    // sees; tab and carriage return get the apostrophe too.
    const std::string text = TerminalSafe(cell);
    if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        return "'" + text;
    return text;
}

std::string RowLine(const ReportRow& r)
{
    // Only the name, message and detail pass through SpreadsheetSafe; the address, status number
    // and status name are written as they are.
    return CsvLine({r.address, SpreadsheetSafe(r.deviceName), std::to_string(r.status), r.statusName,
                    SpreadsheetSafe(r.message), SpreadsheetSafe(r.detail)});
}

std::string FolderOf(const std::string& path)
{
    // "r.csv" gives ".", "/r.csv" gives "/", and "a/b/r.csv" gives "a/b".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Dotted IPv4 addresses in numeric order (10.0.0.2 before 10.0.0.10);
// anything else after them, by its text.
std::pair<uint64_t, std::string> AddressKey(const std::string& address)
{
    // A parsed address keys by its numeric value with empty text. Anything else keys at 2^32,
    // above every IPv4 value, and then sorts by its text.
    if (const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(address))
        return {parsed->Value(), ""};
    return {uint64_t {1} << 32, address};
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether both paths name one existing file (device and inode).
bool IsSameFile(const std::string& a, const std::string& b)
{
    // stat follows links, so a link and its target count as one file; an empty path is never the
    // same file.
    struct stat first {};
    struct stat second {};
    return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
        first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether PATH.partial is the report this run retries: a regular file (a
// link there is never taken for it), read before the run starts, so the
// run may replace it.
bool IsRetriedPartial(const std::string& partial, const std::string& retryReport)
{
    struct stat info {};
    // lstat sees the name itself, so a link named PATH.partial fails S_ISREG even when it points
    // at the retried report.
    return lstat(partial.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsSameFile(partial, retryReport);
}

// "a folder", "a character device" and the like, for a refusal.
std::string FileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    // Only an lstat result can be a link; stat would have followed it.
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

}  // namespace

// Checked before the run, so a bad path is refused before any device is contacted. The standard
// output marker skips every check.
bool CheckReportPath(const std::string& path, const std::vector<std::string>& inputPaths, std::string& error,
                     const std::string& retryReport)
{
    if (path == kReportToStandardOutput)
        return true;
    // A name ending in a slash names a folder, so no file could be created there.
    if (path.empty() || path.back() == '/') {
        error = "report " + path + " is not a file name";
        return false;
    }
    struct stat link {};
    // A link at PATH is refused too, since lstat does not follow it.
    if (lstat(path.c_str(), &link) == 0 && !S_ISREG(link.st_mode)) {
        // Renaming the finished report over a device node, a FIFO or a
        // socket would destroy it; a link may name any of them.
        error = "report " + path + " is " + FileKindText(link.st_mode) + ", not a regular file";
        return false;
    }
    for (const std::string& input : inputPaths) {
        // "-" stands for standard input, which is no file to compare.
        if (input != "-" && IsSameFile(input, path)) {
            error = "report " + path + " is an input of this run (" + input + "); choose another report file";
            return false;
        }
    }
    const std::string folder = FolderOf(path);
    // The folder needs write and search rights because the partial file is created in it and
    // renamed within it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error =
            "cannot write report " + path + ": folder " + folder + " is not writable (" + std::strerror(errno) + ")";
        return false;
    }
    const std::string partialPath = path + kPartialSuffix;
    struct stat partial {};
    // A partial file that exists blocks the run unless it is the very report being retried.
    if (lstat(partialPath.c_str(), &partial) == 0 && !IsRetriedPartial(partialPath, retryReport)) {
        error = "report " + path + kPartialSuffix +
            " exists (left by a run that was cut off?); use it with --retry-failed or remove it";
        return false;
    }
    return true;
}

ProgressiveReport::~ProgressiveReport()
{
    // When Complete never ran, the partial file is left with the rows written so far.
    if (m_fd >= 0)
        close(m_fd);
}

bool ProgressiveReport::Open(const std::string& path, std::string& error, const std::string& retryReport)
{
    // m_path decides in Complete whether to rename the file or copy it to standard output.
    std::lock_guard<std::mutex> lock(m_lock);
    m_path = path;
    if (path == kReportToStandardOutput) {
        // Rows are kept in a file of no name until the run ends, so
        // standard output gets the whole report in address order at once.
        m_fd = memfd_create("vxinstall-report", MFD_CLOEXEC);
        // The error text takes errno when memfd_create failed, else the error WriteLocked kept.
        if (m_fd < 0 || !WriteLocked(CsvLine(kHeader))) {
            error = std::string("cannot keep the report for standard output: ") +
                std::strerror(m_fd < 0 ? errno : m_nError);
            if (m_fd >= 0)
                close(m_fd);
            m_fd = -1;
            return false;
        }
        return true;
    }
    const std::string partial = path + kPartialSuffix;
    // The retried partial was already read, so it is removed to let the exclusive create below
    // succeed.
    if (IsRetriedPartial(partial, retryReport))
        unlink(partial.c_str());
    // O_EXCL with O_NOFOLLOW fails if anything, a link included, appeared at the partial path
    // after CheckReportPath.
    m_fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        error = "cannot create report " + partial + ": " + std::strerror(errno);
        return false;
    }
    if (!WriteLocked(CsvLine(kHeader))) {
        // No space for even the header: leave no empty file behind, which
        // would block the next run.
        error = "cannot write report " + partial + ": " + std::strerror(m_nError);
        close(m_fd);
        m_fd = -1;
        unlink(partial.c_str());
        return false;
    }
    return true;
}

bool ProgressiveReport::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fd >= 0;
}

void ProgressiveReport::SetDevices(const std::vector<ReportRow>& notStarted, const ReportRow& cutOff)
{
    // notStarted is the row for each device if it never finishes; Complete uses cutOff's status
    // and message for those whose upload had started.
    std::lock_guard<std::mutex> lock(m_lock);
    m_devices = notStarted;
    m_cutOff = cutOff;
}

void ProgressiveReport::MarkStarted(const std::string& address, const std::string& deviceName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty name here keeps the name the device's notStarted row already has.
    m_started[address] = deviceName;
}

bool ProgressiveReport::WriteLocked(const std::string& text)
{
    // One write per row, straight to the file: nothing waits in a buffer
    // of ours when the process dies.
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop carries on from where it stopped and
        // restarts after EINTR.
        const ssize_t n = write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 counts as EIO. m_bFailed stays set, so Complete reports this first
            // error even when it happened long before.
            m_bFailed = true;
            m_nError = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // m_nBytes counts only text fully written; the sort step relies on it matching the file's
    // length.
    m_nBytes += text.size();
    return true;
}

bool ProgressiveReport::Append(const ReportRow& row)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the first row for an address is written; a duplicate, or any row after Complete,
    // returns false.
    if (m_fd < 0 || m_bCompleted || !m_written.insert(row.address).second)
        return false;
    m_rows.push_back(row);
    return WriteLocked(RowLine(row));
}

void ProgressiveReport::WriteMissingRowsLocked(const std::vector<ReportRow>& finalRows)
{
    // Rows listed in finalRows are written first. Devices from SetDevices that appear in neither
    // the written rows nor finalRows come after them, with the cut-off status if their upload had
    // started.
    std::map<std::string, const ReportRow*> given;
    for (const ReportRow& row : finalRows)
        given.emplace(row.address, &row);
    std::vector<ReportRow> missing;
    for (const ReportRow& row : finalRows)
        if (!m_written.count(row.address))
            missing.push_back(row);
    for (ReportRow row : m_devices) {
        if (m_written.count(row.address) || given.count(row.address))
            continue;
        const auto started = m_started.find(row.address);
        if (started != m_started.end()) {
            if (!started->second.empty())
                row.deviceName = started->second;
            row.status = m_cutOff.status;
            row.statusName = m_cutOff.statusName;
            row.message = m_cutOff.message;
        }
        missing.push_back(row);
    }
    for (const ReportRow& row : missing) {
        // Skips an address that finalRows lists twice, and stops at the first failed write.
        if (!m_written.insert(row.address).second)
            continue;
        m_rows.push_back(row);
        if (!WriteLocked(RowLine(row)))
            break;
    }
}

void ProgressiveReport::SortInPlaceLocked()
{
    // Rows came in the order devices finished; the report lists them by
    // address. Same bytes, rewritten in place.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const ReportRow& a, const ReportRow& b) {
        return AddressKey(a.address) < AddressKey(b.address);
    });
    std::string text = CsvLine(kHeader);
    for (const ReportRow& row : m_rows)
        text += RowLine(row);
    // Rows are the same bytes in a new order, so the sorted text is normally exactly m_nBytes
    // long. If it is not, the file keeps its finishing order rather than risk a stale tail.
    if (text.size() != m_nBytes)
        return;
    std::size_t done = 0;
    while (done < text.size()) {
        // pwrite from offset 0 overwrites the file in place without moving the descriptor's
        // offset.
        const ssize_t n = pwrite(m_fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bFailed = true;
            m_nError = n < 0 ? errno : EIO;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

bool ProgressiveReport::Complete(const std::vector<ReportRow>& finalRows, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A second call returns whether the first one succeeded; a report never opened returns false.
    if (m_fd < 0 || m_bCompleted)
        return m_bCompleted && !m_bFailed;
    m_bCompleted = true;
    WriteMissingRowsLocked(finalRows);
    // A failed write leaves the file short, so sorting it would not be the same bytes.
    if (!m_bFailed)
        SortInPlaceLocked();
    if (m_path == kReportToStandardOutput)
        return CopyToStandardOutputLocked(error);
    const std::string partial = m_path + kPartialSuffix;
    // fsync comes before the rename, so the name PATH never points at data still waiting to be
    // written to disk.
    if (!m_bFailed && fsync(m_fd) != 0) {
        m_bFailed = true;
        m_nError = errno;
    }
    close(m_fd);
    m_fd = -1;
    if (m_bFailed) {
        // The old report stays; the rows written so far stay in .partial.
        // The error is the one of the write that failed, which may lie
        // long before this call.
        error = "cannot write report " + partial + ": " + std::strerror(m_nError);
        return false;
    }
    struct stat target {};
    // A regular file or a link at PATH is replaced by the rename; anything else is refused and the
    // rows stay in the partial file.
    if (lstat(m_path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
        // Something not a file took the report's place during the run;
        // the rename would destroy it. A link is replaced, never followed.
        error = "cannot replace report " + m_path + ": it is " + FileKindText(target.st_mode) + "; the report is in " +
            partial;
        m_bFailed = true;
        return false;
    }
    // rename replaces PATH in one step within the folder, so readers see either the old report or
    // the whole new one.
    if (rename(partial.c_str(), m_path.c_str()) != 0) {
        error = "cannot replace report " + m_path + ": " + std::strerror(errno);
        m_bFailed = true;
        return false;
    }
    return true;
}

bool ProgressiveReport::CopyToStandardOutputLocked(std::string& error)
{
    std::string text(static_cast<std::size_t>(m_nBytes), '\0');
    std::size_t done = 0;
    while (!m_bFailed && done < text.size()) {
        // pread from offset 0, since the descriptor's own offset sits at the end after the writes.
        const ssize_t n = pread(m_fd, &text[done], text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bFailed = true;
            m_nError = n < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    close(m_fd);
    m_fd = -1;
    if (m_bFailed) {
        error = std::string("cannot write the report to standard output: ") + std::strerror(m_nError);
        return false;
    }
    // A failed write to standard output is the program's exit status's
    // business, as for any other output.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
}

void ReportProgressObserver::OnUploadStarted(const std::u16string& address, uint64_t chunksTotal)
{
    // Marks the device as started so that a cut-off run lists it with the cut-off status; events
    // are then passed on to the next observer, if any.
    m_report.MarkStarted(Utf16ToUtf8(address), m_deviceName ? m_deviceName(address) : std::string());
    if (m_pNext)
        m_pNext->OnUploadStarted(address, chunksTotal);
}

void ReportProgressObserver::OnChunkDone(const std::u16string& address, uint64_t chunksDone, uint64_t chunksTotal)
{
    if (m_pNext)
        m_pNext->OnChunkDone(address, chunksDone, chunksTotal);
}

std::string FormatInstallReport(const std::vector<ReportRow>& rows)
{
    // Rows come out in the order given, with no sorting or removal of duplicates.
    std::string out = CsvLine(kHeader);
    for (const ReportRow& r : rows)
        out += RowLine(r);
    return out;
}

bool WriteInstallReport(const std::string& path, const std::vector<ReportRow>& rows, std::string& error,
                        const std::string& retryReport)
{
    // No row is appended first, so Complete writes every row, sorts them and renames the file;
    // either step may fill in error.
    ProgressiveReport report;
    return report.Open(path, error, retryReport) && report.Complete(rows, error);
}

bool ParseInstallReport(const std::string& input, std::vector<ReportRow>& rows, std::string& error, bool allowTornEnd)
{
    rows.clear();
    std::string text = input;
    // Drops a last line that a cut-off run left without its newline, so "h\nA\nB" parses as
    // "h\nA\n". Text with no newline at all becomes empty and fails the header check.
    if (allowTornEnd && !text.empty() && text.back() != '\n')
        text.erase(text.find_last_of('\n') + 1);
    CsvDocument doc;
    if (!ParseCsv(text, doc, error))
        return false;
    // The five-column header of older reports is accepted, and it fixes the field count required
    // of every row.
    if (doc.rows.empty() || (doc.rows.front() != kHeader && doc.rows.front() != kFiveColumnHeader)) {
        error = "header must be address,device_name,status,status_name,message[,detail]";
        return false;
    }
    const std::size_t columns = doc.rows.front().size();
    for (std::size_t i = 1; i < doc.rows.size(); ++i) {
        const CsvRow& f = doc.rows[i];
        const std::string where = "line " + std::to_string(doc.lines[i]) + ": ";
        if (f.size() != columns) {
            error = where + "expected " + std::to_string(columns) + " fields, found " + std::to_string(f.size());
            return false;
        }
        // An empty problem text means the address is acceptable.
        const std::string problem = DeviceAddressProblem(f[0]);
        if (!problem.empty()) {
            error = where + problem;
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
        // A five-column report leaves detail as it was default-built.
        if (columns > 5)
            row.detail = f[5];
        rows.push_back(row);
    }
    return true;
}

bool ReportReplacesRetried(const std::string& reportPath, const std::string& retryReport)
{
    // True when writing the report would replace the retried one, either as PATH itself or as its
    // partial file; standard output never replaces anything.
    return !reportPath.empty() && !retryReport.empty() && reportPath != kReportToStandardOutput &&
        (IsSameFile(reportPath, retryReport) || IsSameFile(reportPath + kPartialSuffix, retryReport));
}

bool LoadRetryAddresses(const std::string& path, std::vector<std::string>& addresses, std::string& error,
                        std::vector<ReportRow>* notRetried)
{
    addresses.clear();
    if (notRetried)
        notRetried->clear();
    std::string text;
    if (!ReadTextFile(path, text, error)) {
        error = "cannot read report " + error;
        return false;
    }
    std::vector<ReportRow> rows;
    // A partial report, chosen by its suffix, may end in a torn line.
    if (!ParseInstallReport(text, rows, error, EndsWith(path, kPartialSuffix))) {
        error = "report " + path + ": " + error;
        return false;
    }
    std::set<std::string> seen;
    // Each address counts once, in the order its first failed row appears.
    for (const ReportRow& r : rows)
        if (!InstallSucceeded(static_cast<InstallStatus>(r.status)) && seen.insert(r.address).second)
            addresses.push_back(r.address);
    // The address list is cleared on failure, so a caller gets no half-checked list.
    if (!CheckRunTotal(addresses.size(), error)) {
        error = "report " + path + ": " + error;
        addresses.clear();
        return false;
    }
    if (notRetried) {
        for (const ReportRow& r : rows)
            if (InstallSucceeded(static_cast<InstallStatus>(r.status)) && seen.insert(r.address).second)
                notRetried->push_back(r);
    }
    return true;
}
