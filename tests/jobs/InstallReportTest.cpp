/*
 * Exercises the install report's CSV format, the choice of addresses to retry, the checks on the
 * report path, and ProgressiveReport, which streams rows into a ".partial" file and renames it
 * over the report at the end. Tests work on real files in temporary folders, with symlinks, hard
 * links, FIFOs and, only as root, a character device, to see what is refused and what is left on
 * disk. ProgressiveReport tests call Open, then SetDevices, Append or MarkStarted, then Complete,
 * and inspect the files after each step. A file-size rlimit makes writes fail on demand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "harness/TempDir.h"
#include "jobs/InstallReport.h"

namespace {

TEST(InstallReport, FormatsHeaderAndQuotedRows)
{
    // Each row gives address, device name, status number, status name, message and detail; fields
    // holding a comma or a quote must come out quoted with inner quotes doubled, and every line
    // ends in CRLF.
    const std::string text = FormatInstallReport({
        {"10.0.0.1", "Office, 2nd floor", 2, "succeeded", "installed", ""},
        {"10.0.0.2", "Say \"hi\"", 4, "connect failed", "no connection", "no reply within 120 s (HttpRequestTimeout)"},
    });
    EXPECT_EQ(
        text,
        "address,device_name,status,status_name,message,detail\r\n"
        "10.0.0.1,\"Office, 2nd floor\",2,succeeded,installed,\r\n"
        "10.0.0.2,\"Say \"\"hi\"\"\",4,connect failed,no connection,no reply within 120 s (HttpRequestTimeout)\r\n");
    // Parsing the formatted text must give back the quoted fields unchanged, so formatting and
    // parsing round-trip.
    std::vector<ReportRow> rows;
    std::string error;
    ASSERT_TRUE(ParseInstallReport(text, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].deviceName, "Office, 2nd floor");
    EXPECT_EQ(rows[1].status, 4);
    EXPECT_EQ(rows[1].detail, "no reply within 120 s (HttpRequestTimeout)");
}

// Reports written before the detail column are still retried.
TEST(InstallReport, RetryReadsReportsWithAndWithoutTheDetailColumn)
{
    // A five-column report and a six-column one with the detail column; both must yield only the
    // row whose status is not 2.
    const std::string reports[] = {
        "address,device_name,status,status_name,message\r\n"
        "10.0.0.1,,2,STATUS_SUCCEEDED,installed\r\n"
        "10.0.0.2,,4,STATUS_CONNECT_FAILED,failed to connect to the device\r\n",
        "address,device_name,status,status_name,message,detail\r\n"
        "10.0.0.1,,2,STATUS_SUCCEEDED,installed,\r\n"
        "10.0.0.2,,4,STATUS_CONNECT_FAILED,failed to connect to the device,connection refused\r\n",
    };
    vx::test::TempDir dir("vx_report_columns");
    for (const std::string& text : reports) {
        // The same file name is written on each pass, so the second report replaces the first.
        const std::string path = dir.Write("r.csv", text);
        std::vector<std::string> addresses;
        std::string error;
        ASSERT_TRUE(LoadRetryAddresses(path, addresses, error)) << error;
        EXPECT_EQ(addresses, (std::vector<std::string> {"10.0.0.2"})) << text;
    }
}

TEST(InstallReport, RetryTakesEveryRowThatDidNotSucceed)
{
    // mkstemp creates the file, so WriteInstallReport must succeed over an existing empty regular
    // file at the path.
    char path[] = "/tmp/vx-cli-report-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string error;
    ASSERT_TRUE(WriteInstallReport(path,
                                   {
                                       {"10.0.0.1", "", 2, "succeeded", "", ""},
                                       {"10.0.0.2", "", 0, "not started", "", ""},
                                       {"10.0.0.3", "", 6, "authentication failed", "", ""},
                                       {"10.0.0.4", "", 2, "succeeded", "", ""},
                                       {"10.0.0.5", "", 1, "pending", "", ""},
                                   },
                                   error))
        << error;
    std::vector<std::string> addresses;
    ASSERT_TRUE(LoadRetryAddresses(path, addresses, error)) << error;
    // Every status but 2 counts as not succeeded, including 0 and 1, and the file's row order is
    // kept.
    EXPECT_EQ(addresses, (std::vector<std::string> {"10.0.0.2", "10.0.0.3", "10.0.0.5"}));
    unlink(path);
}

TEST(InstallReport, MalformedReportsAreRejected)
{
    const std::string header = "address,device_name,status,status_name,message\n";
    // Each case breaks one rule: empty text, a header missing columns, a non-numeric status, too
    // few or too many fields, a six-column header over a five-field row, an unknown sixth column
    // name, an octet above 255, and a status with a trailing space.
    const std::string cases[] = {
        "",
        "address,status\n10.0.0.1,2\n",
        header + "10.0.0.1,,two,x,y\n",
        header + "10.0.0.1,,2,x\n",
        header + "10.0.0.1,,2,x,y,z\n",
        "address,device_name,status,status_name,message,detail\n10.0.0.1,,2,x,y\n",
        "address,device_name,status,status_name,message,cause\n10.0.0.1,,2,x,y,z\n",
        header + "10.0.0.300,,2,x,y\n",
        header + "10.0.0.1,,2 ,x,y\n",
    };
    for (const std::string& text : cases) {
        std::vector<ReportRow> rows;
        std::string error;
        EXPECT_FALSE(ParseInstallReport(text, rows, error)) << text;
    }
}

std::string Slurp(const std::string& path)
{
    // Binary mode keeps the CRLF line ends, so comparisons are byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Put(const std::string& path, const std::string& text)
{
    // The temporary stream truncates any existing file and is flushed and closed at the end of the
    // statement.
    std::ofstream(path, std::ios::binary) << text;
}

// The header that every new report starts with; sizeof minus 1 is its length without the
// terminating NUL, used below as a file-size limit.
const char kHeaderLine[] = "address,device_name,status,status_name,message,detail\r\n";

TEST(ReportPath, InputsAreRefusedWhateverTheirPath)
{
    vx::test::TempDir dir("vx_report");
    const std::string package = dir.File("victim.bin");
    const std::string pins = dir.File("c.csv");
    Put(package, "package");
    Put(pins, "address,admin_id,admin_pin,remote_pin\n");
    ASSERT_EQ(symlink(package.c_str(), dir.File("link.csv").c_str()), 0);
    ASSERT_EQ(link(pins.c_str(), dir.File("hard.csv").c_str()), 0);
    // The package, the PIN file, "-" and "" are the inputs; the cases show that a report matching
    // an input by identity is refused too, whether reached through "./", a symlink or a hard link.
    const std::vector<std::string> inputs = {package, pins, "-", ""};
    struct Case {
        std::string report;
        bool allowed;
    } const cases[] = {
        {package, false},
        {pins, false},
        {dir.Path() + "/./c.csv", false},
        {dir.File("link.csv"), false},  // a link to the package
        {dir.File("hard.csv"), false},  // a second name of the PIN file
        {dir.File("new.csv"), true},
        {dir.Path(), false},  // a folder
        {dir.Path() + "/", false},
        {dir.File("missing/r.csv"), false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckReportPath(c.report, inputs, error), c.allowed) << c.report << ": " << error;
        if (!c.allowed) {
            // A refusal must also say why.
            EXPECT_FALSE(error.empty());
        }
    }
    // The report that --retry-failed reads is not among the inputs: allowed.
    std::string error;
    // An existing regular report that is not an input, such as the file --retry-failed reads, may
    // be replaced.
    Put(dir.File("r.csv"), kHeaderLine);
    EXPECT_TRUE(CheckReportPath(dir.File("r.csv"), {package}, error)) << error;
    // Nothing was created or changed by the checks.
    EXPECT_EQ(Slurp(package), "package");
    // Checking must not create the report it approves.
    EXPECT_NE(access(dir.File("new.csv").c_str(), F_OK), 0);
}

TEST(ReportPath, NothingButARegularFileIsReplaced)
{
    // Renaming the report over a device node would destroy it: as root,
    // --report /dev/null once left a CSV file in /dev/null's place. The
    // nodes here are the test's own.
    vx::test::TempDir dir("vx_report");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", dir.File("to-null").c_str()), 0);
    // A dangling link is refused like a live one, so a symlink is refused whether or not its
    // target exists.
    ASSERT_EQ(symlink(dir.File("none").c_str(), dir.File("dangling").c_str()), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // Making a character device needs root, so that case is skipped for other users.
        ASSERT_EQ(mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    struct Case {
        std::string name;
        const char* says;
    } const cases[] = {
        {"fifo", "is a FIFO"},
        {"to-null", "is a symbolic link"},
        {"dangling", "is a symbolic link"},
        {"null", "is a character device"},
    };
    for (const Case& c : cases) {
        if (c.name == "null" && !root)
            continue;
        std::string error;
        EXPECT_FALSE(CheckReportPath(dir.File(c.name), {}, error)) << c.name;
        // The error must name the kind of file found at the path.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ReportPath, LeftoverPartialFileIsNamed)
{
    vx::test::TempDir dir("vx_report");
    // A leftover ".partial" blocks a new report at "r.csv", and the error must name it.
    Put(dir.File("r.csv.partial"), kHeaderLine);
    std::string error;
    EXPECT_FALSE(CheckReportPath(dir.File("r.csv"), {}, error));
    EXPECT_NE(error.find("r.csv.partial"), std::string::npos) << error;
}

TEST(ReportPath, TheLeftoverPartialCanBeRetriedIntoItsReport)
{
    // The refusal says "use it with --retry-failed": doing so must work.
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    const std::string partial = path + ".partial";
    const std::string other = dir.File("other.csv");
    Put(partial, std::string(kHeaderLine) + "10.0.0.1,,4,connect failed,x,\r\n");
    Put(other, kHeaderLine);
    std::string error;
    // Passing the leftover as the retried report (fourth argument) lifts the refusal; passing any
    // other file does not.
    EXPECT_TRUE(CheckReportPath(path, {}, error, partial)) << error;
    EXPECT_FALSE(CheckReportPath(path, {}, error, other));

    ProgressiveReport report;
    // Open given the retried partial starts it over, holding only the header, while its old rows
    // have already been read.
    ASSERT_TRUE(report.Open(path, error, partial)) << error;
    EXPECT_EQ(Slurp(partial), kHeaderLine);  // a new file for the new run
    report.Append({"10.0.0.1", "", 2, "succeeded", "", ""});
    // Complete moves the partial into place at the report's own path.
    ASSERT_TRUE(report.Complete({}, error)) << error;
    EXPECT_NE(Slurp(path).find("10.0.0.1,,2,"), std::string::npos);

    // A link at .partial is never taken for the retried report.
    ASSERT_EQ(symlink(other.c_str(), (path + ".partial").c_str()), 0);
    // Even named as the retried report, a symlink at ".partial" is refused.
    EXPECT_FALSE(CheckReportPath(path, {}, error, path + ".partial"));
}

TEST(ProgressiveReport, RowsReachTheDiskAsDevicesFinish)
{
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    Put(path, "the previous report\n");
    ProgressiveReport report;
    std::string error;
    ASSERT_TRUE(report.Open(path, error)) << error;
    // The first list holds a placeholder row for each expected device; the second row is the
    // outcome given to a device that was started but never finished (status 7 here).
    report.SetDevices({{"10.0.0.1", "", 0, "not run", "not started", ""},
                       {"10.0.0.2", "", 0, "not run", "not started", ""},
                       {"10.0.0.3", "", 0, "not run", "not started", ""}},
                      {"", "", 7, "install failed", "cut off", ""});
    // Append must write the row through to ".partial" at once and leave the old report alone until
    // Complete.
    EXPECT_TRUE(report.Append({"10.0.0.2", "Hall", 2, "succeeded", "installed", ""}));
    // On disk at once, before the run ends; the old report is untouched.
    EXPECT_EQ(Slurp(path + ".partial"), std::string(kHeaderLine) + "10.0.0.2,Hall,2,succeeded,installed,\r\n");
    EXPECT_EQ(Slurp(path), "the previous report\n");
    // A crash now leaves a file --retry-failed reads, even with a torn row.
    std::ofstream(path + ".partial", std::ios::app) << "10.0.0.9,Lob";
    std::vector<std::string> retry;
    EXPECT_TRUE(LoadRetryAddresses(path + ".partial", retry, error)) << error;
    EXPECT_TRUE(retry.empty());
}

TEST(ProgressiveReport, CompletionFillsEveryDeviceAndReplacesALink)
{
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    const std::string elsewhere = dir.File("elsewhere.txt");
    Put(elsewhere, "not ours");
    // Complete must replace the symlink itself with a regular file and leave its target untouched.
    ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);  // planted at PATH

    ProgressiveReport report;
    std::string error;
    ASSERT_TRUE(report.Open(path, error)) << error;
    report.SetDevices({{"10.0.0.3", "", 0, "not run", "not started", ""},
                       {"10.0.0.10", "", 0, "not run", "not started", ""},
                       {"10.0.0.1", "", 0, "not run", "not started", ""}},
                      {"", "", 7, "install failed", "cut off", ""});
    report.Append({"10.0.0.10", "Hall", 2, "succeeded", "installed", ""});
    report.Append({"10.0.0.2", "Hall", 6, "auth failed", "PIN", ""});
    report.MarkStarted("10.0.0.3", "Lobby");
    ASSERT_TRUE(report.Complete({}, error)) << error;
    // Once complete, Append refuses new rows, while a second Complete succeeds without error.
    EXPECT_FALSE(report.Append({"10.0.0.1", "", 2, "succeeded", "", ""}));  // too late
    std::string again;
    EXPECT_TRUE(report.Complete({}, again));

    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Slurp(elsewhere), "not ours");
    EXPECT_NE(access((path + ".partial").c_str(), F_OK), 0);
    std::vector<ReportRow> rows;
    ASSERT_TRUE(ParseInstallReport(Slurp(path), rows, error)) << error;
    // In address order at the end, whatever order the devices finished in.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].address, "10.0.0.1");
    // A device never started keeps its placeholder row, status 0.
    EXPECT_EQ(rows[0].status, 0);
    EXPECT_EQ(rows[1].address, "10.0.0.2");
    EXPECT_EQ(rows[1].status, 6);
    EXPECT_EQ(rows[2].address, "10.0.0.3");
    EXPECT_EQ(rows[2].deviceName, "Lobby");  // identified before it was cut off
    EXPECT_EQ(rows[2].status, 7);
    EXPECT_EQ(rows[3].address, "10.0.0.10");
}

TEST(ProgressiveReport, PartialFileIsNeverReusedOrFollowed)
{
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    const std::string elsewhere = dir.File("elsewhere.txt");
    Put(elsewhere, "not ours");
    ASSERT_EQ(symlink(elsewhere.c_str(), (path + ".partial").c_str()), 0);
    ProgressiveReport report;
    std::string error;
    // Open must not write through a link at ".partial"; it fails and names the file.
    EXPECT_FALSE(report.Open(path, error));
    EXPECT_NE(error.find("r.csv.partial"), std::string::npos) << error;
    EXPECT_EQ(Slurp(elsewhere), "not ours");
    // After a failed Open, both Append and Complete fail.
    EXPECT_FALSE(report.Append({"10.0.0.1", "", 2, "succeeded", "", ""}));
    EXPECT_FALSE(report.Complete({}, error));
}

TEST(ProgressiveReport, ANodeThatTookThePlaceOfTheReportIsKept)
{
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    ProgressiveReport report;
    std::string error;
    ASSERT_TRUE(report.Open(path, error)) << error;
    report.Append({"10.0.0.1", "", 2, "succeeded", "", ""});
    // A FIFO takes the report's place after Open; Complete must refuse to rename over it and keep
    // the partial with its rows.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // appears during the run
    EXPECT_FALSE(report.Complete({}, error));
    EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_NE(Slurp(path + ".partial").find("10.0.0.1"), std::string::npos);
}

// Stands in for a full disk: writes past `bytes` fail (EFBIG) for the
// test's lifetime, as a disk without space fails them (ENOSPC).
class FileSizeLimit {
public:
    // Saves the current limit, ignores SIGXFSZ so that exceeding the limit fails the write with
    // EFBIG instead of ending the process, then lowers only the soft limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Restores the limit before the signal handler, so no write between them can raise SIGXFSZ
        // under the default handler.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved {};
    sighandler_t m_oldHandler = SIG_DFL;
};

TEST(ProgressiveReport, AFailedWriteIsNamedWhenTheReportEnds)
{
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    ProgressiveReport report;
    std::string error;
    ASSERT_TRUE(report.Open(path, error)) << error;
    {
        // The limit equals the header's length: the header already written fits, the next row does
        // not.
        FileSizeLimit full(sizeof kHeaderLine - 1);
        EXPECT_FALSE(report.Append({"10.0.0.1", "", 2, "succeeded", "", ""}));
    }
    // Other calls between the failed write and the end must not hide its
    // error behind a later errno ("Success").
    errno = 0;
    // Complete must report the errno kept from the failed Append, not the errno current when
    // Complete runs.
    EXPECT_FALSE(report.Complete({}, error));
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(error.find(std::strerror(0)), std::string::npos) << error;
}

TEST(ProgressiveReport, NoRoomForTheHeaderLeavesNoFile)
{
    // An empty .partial would block the next run with "exists".
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    ProgressiveReport report;
    std::string error;
    {
        // A zero limit leaves no room even for the header, so Open fails and must remove the
        // partial it began.
        FileSizeLimit full(0);
        EXPECT_FALSE(report.Open(path, error));
    }
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_NE(access((path + ".partial").c_str(), F_OK), 0);
    // With no partial left behind, the same path is accepted again.
    EXPECT_TRUE(CheckReportPath(path, {}, error)) << error;
}

TEST(ProgressiveReport, WholeReportAtOnceGoesThroughTheRename)
{
    vx::test::TempDir dir("vx_report");
    const std::string path = dir.File("r.csv");
    std::string error;
    // WriteInstallReport goes through the same partial-then-rename route, so no ".partial" remains
    // afterwards.
    ASSERT_TRUE(WriteInstallReport(path, {{"10.0.0.1", "", 0, "not run", "", ""}}, error)) << error;
    EXPECT_EQ(Slurp(path), std::string(kHeaderLine) + "10.0.0.1,,0,not run,,\r\n");
    EXPECT_NE(access((path + ".partial").c_str(), F_OK), 0);
}

}  // namespace
