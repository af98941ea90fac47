/*
 * Drives WriteLog and WriteLogA against a real log file in a temporary folder and inspects the
 * bytes they leave behind. Each test starts from a fresh DebugSettings in file mode and resets the
 * logger's own state. Helpers read the raw file, require a single FF FE mark, turn the UTF-16LE
 * text into UTF-8, split it at CR LF and strip the "[stamp][pid][tid]" prefix from each line. The
 * tests cover line shaping, prefix contents, errno preservation, formatting limits, size-cap
 * wraparound, recreation, refusal of linked files, concurrent writers, the stderr channel and
 * memory tracing.
 */
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/Settings.h"
#include "harness/TempDir.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "[yyyymmddhhmmssmmm][pid][tid]" at the start of a line.
struct Prefix {
    // Holds exactly 17 digits, as ParsePrefix requires.
    std::string stamp;
    unsigned long pid = 0;
    unsigned long tid = 0;
    std::string rest;
};

// Reads one "[digits]" group starting at `at` and moves `at` past its ']'. An exact of 0 accepts
// any non-empty run of digits. For example, "[123]" passes with exact 0 but fails with exact 17.
// On failure, `at` may already have moved past the '['.
bool ReadDigits(const std::string& line, std::size_t& at, std::size_t exact, std::string& digits)
{
    if (at >= line.size() || line[at] != '[')
        return false;
    std::size_t end = ++at;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9')
        ++end;
    if (end == at || end >= line.size() || line[end] != ']' || (exact != 0 && end - at != exact))
        return false;
    digits = line.substr(at, end - at);
    at = end + 1;
    return true;
}

bool ParsePrefix(const std::string& line, Prefix& prefix)
{
    std::size_t at = 0;
    std::string pid, tid;
    // The stamp must be exactly 17 digits, while pid and tid may have any length. The body then
    // starts right after the third ']' with no separator skipped.
    if (!ReadDigits(line, at, 17, prefix.stamp) || !ReadDigits(line, at, 0, pid) || !ReadDigits(line, at, 0, tid))
        return false;
    prefix.pid = std::stoul(pid);
    prefix.tid = std::stoul(tid);
    prefix.rest = line.substr(at);
    return true;
}

// Matches only the text produced by the concurrent test's format: "worker " (7 chars), one digit,
// " line " (6), three digits, which makes 17, then the padding tail, whose leading space is part
// of it.
bool IsWorkerBody(const std::string& body)
{
    const std::string tail = " padding to make the line longer";
    return body.size() == 17 + tail.size() && body.compare(0, 7, "worker ") == 0 && std::isdigit(body[7]) &&
        body.compare(8, 6, " line ") == 0 && std::isdigit(body[14]) && std::isdigit(body[15]) &&
        std::isdigit(body[16]) && body.compare(17, std::string::npos, tail) == 0;
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from default settings in file mode pointing at this test's path, and
        // ResetLogStateForTesting keeps logger state from an earlier test from carrying over.
        DebugSettings = DebugSettingsRecord {};
        DebugSettings.debugMode = DEBUG_MODE_FILE;
        DebugSettings.logFilePath = Utf8ToUtf16(m_path);
        ResetLogStateForTesting();
    }
    void TearDown() override
    {
        DebugSettings = DebugSettingsRecord {};
        ResetLogStateForTesting();
    }

    std::string ReadBytes() const
    {
        std::ifstream in(m_path, std::ios::binary);
        // A missing file reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string Utf16LeToUtf8(const std::string& bytes)
    {
        std::u16string text;
        // Each byte pair is read low byte first; a trailing odd byte is dropped. Surrogate pairs
        // pass through to Utf16ToUtf8 intact.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return Utf16ToUtf8(text);
    }

    // The file's lines (after the mark) split at CR LF, prefixes included.
    std::vector<std::string> Lines() const
    {
        const std::string bytes = ReadBytes();
        EXPECT_EQ(bytes.compare(0, 2, "\xFF\xFE"), 0) << "missing byte-order mark";
        // The text is converted before splitting because CR LF occupies four bytes in UTF-16LE. A
        // lone LF inside a message stays inside its line.
        const std::string text = Utf16LeToUtf8(bytes.substr(2));
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            lines.push_back(text.substr(start, at - start));
        // A final piece without CR LF is still returned, so a torn last line would show up as an
        // extra line.
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }

    // The line without its prefix; fails the test when the prefix is malformed.
    static std::string Body(const std::string& line)
    {
        Prefix prefix;
        EXPECT_TRUE(ParsePrefix(line, prefix)) << line;
        return prefix.rest;
    }

    vx::test::TempDir m_dir {"vx_logfile"};
    // Declared after m_dir, so the folder exists before File builds the path from it.
    const std::string m_path = m_dir.File("OV_Installer_1.0.0.0.log");
};

TEST_F(LogFileTest, LinesGetOnePrefixAndOneCrLf)
{
    struct Case {
        const char16_t* message;
        const char* body;
    } cases[] = {
        {u"plain", "plain"},
        {u"ends in LF\n", "ends in LF"},
        {u"ends in CR LF\r\n", "ends in CR LF"},
        {u"two LFs\n\n", "two LFs"},
        {u"", ""},
        {u"inner\nbreak\n", "inner\nbreak"},
        {u"space kept \n", "space kept "},
        {u"\u4E2D\u6587 \U0001F600", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteLog(c.message), 1);

    const std::string bytes = ReadBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // One mark only: no second FF FE pair at any even offset.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        EXPECT_FALSE(bytes[i] == '\xFF' && bytes[i + 1] == '\xFE') << "second mark at " << i;

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Body(lines[i]), cases[i].body);
    // After plain appends, the next write offset equals the file size.
    EXPECT_EQ(DebugSettings.logWriteOffset, bytes.size());
}

TEST_F(LogFileTest, PrefixCarriesLocalTimeProcessAndThread)
{
    const time_t before = time(nullptr);
    // "%lx" with 0x1f2e prints "1f2e", and the trailing newline is replaced by the line end.
    ASSERT_EQ(WriteLog(u"CTaskQueue::Start(): Thread created:0x%lx\n", 0x1f2eul), 1);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    Prefix prefix;
    ASSERT_TRUE(ParsePrefix(lines[0], prefix)) << lines[0];
    tm local {};
    localtime_r(&before, &local);
    EXPECT_EQ(std::stoi(prefix.stamp.substr(0, 4)), local.tm_year + 1900);
    const int month = std::stoi(prefix.stamp.substr(4, 2));
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_LE(std::stoi(prefix.stamp.substr(8, 2)), 23);
    EXPECT_EQ(prefix.pid, static_cast<unsigned long>(getpid()));
    // gettid is called from the test's own thread, which is the thread that wrote the line.
    EXPECT_EQ(prefix.tid, static_cast<unsigned long>(gettid()));
    EXPECT_EQ(prefix.rest, "CTaskQueue::Start(): Thread created:0x1f2e");
}

TEST_F(LogFileTest, ErrnoSurvivesEveryPath)
{
    errno = ECONNREFUSED;
    // WriteLog keeps errno on success, on a format failure (which returns 0) and in its narrow
    // form, whose %s takes the char16_t argument.
    EXPECT_EQ(WriteLog(u"written %d\n", 1), 1);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_EQ(WriteLog(u"bad %d\n", u"arg"), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_EQ(WriteLogA("narrow %s\n", u"wide arg"), 1);
    EXPECT_EQ(errno, ECONNREFUSED);

    DebugSettings.logFilePath = Utf8ToUtf16(m_dir.File("missing/dir/log"));  // open fails
    errno = EHOSTUNREACH;
    // The return value reflects formatting only: the line is formatted and counted even though the
    // file cannot be opened.
    EXPECT_EQ(WriteLog(u"dropped line\n"), 1);
    EXPECT_EQ(errno, EHOSTUNREACH);
    DebugSettings.logFilePath = Utf8ToUtf16(m_path);

    errno = ENOENT;
    // LogLastErrorText returns the errno it found and logs its strerror text followed by a space.
    EXPECT_EQ(LogLastErrorText(), ENOENT);
    EXPECT_EQ(errno, ENOENT);

    const std::vector<std::string> lines = Lines();
    // Only three lines exist, because the bad format and the line for the unopenable path left
    // nothing in this file.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[0]), "written 1");
    EXPECT_EQ(Body(lines[1]), "narrow wide arg");
    EXPECT_EQ(Body(lines[2]), std::string(strerror(ENOENT)) + " ");
}

TEST_F(LogFileTest, UnformattableMessagesAreDropped)
{
    // Mismatched arguments, null formats and an over-long narrow message all return 0 without
    // creating the file.
    EXPECT_EQ(WriteLog(u"%s and %d\n", u"only one"), 0);
    EXPECT_EQ(WriteLog(u"%d\n", u"not a number"), 0);
    EXPECT_EQ(WriteLog(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(WriteLogA(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(WriteLogA(std::string(65536, 'a').c_str()), 0);
    EXPECT_FALSE(fs::exists(m_path));

    // 65,535 characters still fit the largest buffer with their NUL.
    EXPECT_EQ(WriteLog(u"%s", std::u16string(65536, u'x')), 0);
    EXPECT_FALSE(fs::exists(m_path));
    // Exactly 65535 characters is the largest message accepted.
    EXPECT_EQ(WriteLog(u"%s", std::u16string(65535, u'x')), 1);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), std::string(65535, 'x'));
}

TEST_F(LogFileTest, ZeroCapWritesEveryLineAfterTheFirstAtByteTwo)
{
    // With a cap of 0, every write after the first finds its offset past the cap and restarts at
    // byte 2, just after the mark.
    DebugSettings.logSizeCap = 0;
    ASSERT_EQ(WriteLog(u"first line, the longest of them all\n"), 1);
    const std::size_t firstSize = ReadBytes().size();
    ASSERT_EQ(WriteLog(u"second line\n"), 1);
    ASSERT_EQ(WriteLog(u"third\n"), 1);

    const std::string bytes = ReadBytes();
    // Wrapping overwrites in place and never shortens the file. The longer first line keeps its
    // tail after the newer, shorter lines.
    EXPECT_EQ(bytes.size(), firstSize);  // never truncated
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), "third");
    // The rest of the first line stays behind the newest one.
    EXPECT_NE(Utf16LeToUtf8(bytes).find("of them all\r\n"), std::string::npos);
    // The first CR LF after the mark ends "third"; the next write would start 4 bytes later.
    const std::size_t lineEnd = bytes.find(std::string("\r\0\n\0", 4), 2);
    EXPECT_EQ(DebugSettings.logWriteOffset, lineEnd + 4);
}

TEST_F(LogFileTest, LineCrossingTheCapIsWholeThenLogWraps)
{
    ASSERT_EQ(WriteLog(u"line 0\n"), 1);
    // All lines here have the same length, since the stamp, pid, tid and the single-digit "line N"
    // bodies are fixed in size.
    const uint32_t lineBytes = DebugSettings.logWriteOffset - 2;
    DebugSettings.logSizeCap = 2 + lineBytes * 5 / 2;  // passed by the third line
    for (int i = 1; i <= 6; ++i)
        ASSERT_EQ(WriteLog(u"line %d\n", i), 1);

    EXPECT_EQ(ReadBytes().size(), 2 + 3 * lineBytes);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[0]), "line 6");
    EXPECT_EQ(Body(lines[1]), "line 4");
    EXPECT_EQ(Body(lines[2]), "line 5");
    EXPECT_EQ(DebugSettings.logWriteOffset, 2 + lineBytes);
}

TEST_F(LogFileTest, FirstLineAppendsToAnOversizedFileThenWraps)
{
    {
        std::ofstream out(m_path, std::ios::binary);
        out << std::string("\xFF\xFE", 2) << std::string(200, 'z');
    }
    // This gives the pre-made file the same owner-only mode the logger gives the files it creates.
    chmod(m_path.c_str(), 0600);
    DebugSettings.logSizeCap = 100;
    // The 202-byte file is already past the cap of 100, yet the first write appends at its end;
    // only the second write wraps to byte 2.
    ASSERT_EQ(WriteLog(u"appended\n"), 1);
    const std::size_t afterFirst = ReadBytes().size();
    EXPECT_GT(afterFirst, 202u);
    EXPECT_EQ(DebugSettings.logWriteOffset, afterFirst);
    ASSERT_EQ(WriteLog(u"wrapped\n"), 1);
    EXPECT_EQ(ReadBytes().size(), afterFirst);
    EXPECT_EQ(Body(Lines()[0]), "wrapped");
}

TEST_F(LogFileTest, DeletedFileIsRecreatedWithAMark)
{
    DebugSettings.logSizeCap = 0;  // the write offset is beyond the cap
    ASSERT_EQ(WriteLog(u"one\n"), 1);
    ASSERT_EQ(WriteLog(u"two\n"), 1);
    ASSERT_TRUE(fs::remove(m_path));
    // The recreated file holds the mark and the new line only, not padding up to the old offset.
    ASSERT_EQ(WriteLog(u"three\n"), 1);
    const std::string bytes = ReadBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), "three");
}

TEST_F(LogFileTest, CreatesOwnerOnlyFileAndRefusesSymlink)
{
    ASSERT_EQ(WriteLog(u"private\n"), 1);
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(fs::remove(m_path));

    const std::string victim = m_dir.File("victim");
    std::ofstream(victim) << "keep";
    // With a symlink in place of the log path, WriteLog still returns 1, but the link's target
    // must stay at its 4 bytes.
    ASSERT_EQ(symlink(victim.c_str(), m_path.c_str()), 0);
    EXPECT_EQ(WriteLog(u"redirected?\n"), 1);  // formatted, but the line is dropped
    EXPECT_EQ(fs::file_size(victim), 4u);
}

TEST_F(LogFileTest, RefusedFileIsReportedOnce)
{
    const std::string linked = m_dir.File("linked.log");
    std::ofstream(linked) << "";
    ASSERT_EQ(link(linked.c_str(), m_path.c_str()), 0);
    // The hard link and the missing folder are both cases the logger refuses. Each one must print
    // a single warning line across two writes, and the state is reset between cases so the
    // once-only report can fire again.
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"hard link", m_path},
        {"missing folder", m_dir.File("gone/OV_Installer_1.0.0.0.log")},
    };
    for (const Case& c : cases) {
        ResetLogStateForTesting();
        DebugSettings.logFilePath = Utf8ToUtf16(c.path);
        testing::internal::CaptureStderr();
        WriteLog(u"one\n");
        WriteLog(u"two\n");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.rfind("warning: log file \"" + c.path + "\" cannot be opened safely", 0), 0u) << c.name;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.name << ": " << printed;
    }
    // Nothing reached the hard-linked file.
    EXPECT_EQ(fs::file_size(linked), 0u);

    // A file that can be written is not reported.
    ResetLogStateForTesting();
    DebugSettings.logFilePath = Utf8ToUtf16(m_dir.File("fine.log"));
    testing::internal::CaptureStderr();
    WriteLog(u"fine\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogFileTest, ConcurrentWritersProduceWholeLines)
{
    constexpr int THREADS = 4;
    constexpr int LINES = 150;
    std::vector<std::thread> workers;
    // Four threads each write 150 lines. Every line must come out whole and unique, so none is
    // lost, merged or duplicated.
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([t] {
            for (int n = 0; n < LINES; ++n)
                WriteLog(u"worker %d line %03d %s\n", t, n, u"padding to make the line longer");
        });
    for (auto& worker : workers)
        worker.join();

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * LINES));
    std::set<std::string> bodies;
    for (const std::string& line : lines) {
        const std::string body = Body(line);
        EXPECT_TRUE(IsWorkerBody(body)) << body;
        bodies.insert(body);
    }
    EXPECT_EQ(bodies.size(), lines.size());
    // The offset must match the final size, so no concurrent write overlapped another.
    EXPECT_EQ(DebugSettings.logWriteOffset, ReadBytes().size());
}

TEST_F(LogFileTest, DebuggerChannelGetsTheBareMessage)
{
    DebugSettings.debugMode = DEBUG_MODE_DEBUGGER | DEBUG_MODE_FILE;
    ::testing::internal::CaptureStderr();
    // The stderr channel gets the message in UTF-8 without the prefix, ending in its own single LF
    // rather than CR LF.
    WriteLog(u"to both %s\n", u"\u00E9");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "to both \xC3\xA9\n");
    EXPECT_EQ(Body(Lines().at(0)), "to both \xC3\xA9");

    DebugSettings.debugMode = 0;
    ::testing::internal::CaptureStderr();
    // With no channel selected, the message is still formatted and counted, but nothing new is
    // written anywhere; the file still holds only the earlier line.
    EXPECT_EQ(WriteLog(u"nowhere\n"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LogFileTest, TrackedMemoryIsTracedWithItsComment)
{
    DebugSettings.debugMode = DEBUG_MODE_FILE | DEBUG_MODE_MEMORY;
    // AllocMemWithComment zero-fills the block; both the allocation and the free are logged with
    // the comment text.
    auto* block = static_cast<unsigned char*>(AllocMemWithComment(u"Test():pBlock", 24));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(block[i], 0) << i;
    FreeMemWithComment(u"Test():pBlock", block);

    char hex[32];
    // Addresses appear as 16 uppercase hex digits after "0x".
    snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
    std::u16string wide;
    ASSERT_TRUE(AstringToWstring("abc", wide));
    EXPECT_EQ(wide, u"abc");

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Body(lines[0]), std::string("AllocMemWithComment: (Test():pBlock) size: 24 address: 0x") + hex);
    EXPECT_EQ(Body(lines[1]), std::string("FreeMemWithComment: (Test():pBlock) address: 0x") + hex);
    // AstringToWstring("abc") allocates through AToW: four char16_t including the NUL, which is 8
    // bytes. It frees that buffer under its own comment.
    EXPECT_EQ(Body(lines[2]).rfind("AllocMemWithComment: (AToW():pOut) size: 8 address: 0x", 0), 0u);
    EXPECT_EQ(Body(lines[3]).rfind("FreeMemWithComment: (AstringToWstring():wSrc) address: 0x", 0), 0u);

    // Memory tracing alone reaches neither channel.
    DebugSettings.debugMode = DEBUG_MODE_MEMORY;
    // The log still holds the four earlier lines and nothing more.
    FreeMemWithComment(u"Test():pOther", AllocMemWithComment(u"Test():pOther", 1));
    EXPECT_EQ(Lines().size(), 4u);
}

}  // namespace
