/*
 * Tests the settings loader, which reads Name=value lines into the global DebugSettings record. It
 * applies defaults and range rules, prints each warning to stderr and keeps it in
 * settingsWarnings. The fixture resets the record around each test, points TMPDIR at a temporary
 * directory and points XDG_CONFIG_DIRS at a missing path. The tests cover value rules, one warning
 * per bad line, how system and user config directories combine, the log path built from TMPDIR,
 * the HTTP timeout handed to GetHttpTimeouts, and refusal of non-regular or oversized files.
 */
#include "foundation/Settings.h"
#include "platform/HttpRequest.h"

#include "harness/TempDir.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // DebugSettings is global, so it is reset before and after each test to keep values from
    // leaking into the next test.
    void SetUp() override { DebugSettings = DebugSettingsRecord {}; }
    void TearDown() override { DebugSettings = DebugSettingsRecord {}; }

    void Load(const std::string& content)
    {
        // Every call rewrites the same file, so only the latest content is loaded.
        const std::string path = m_dir.File("settings.conf");
        std::ofstream(path, std::ios::binary) << content;
        LoadSettingsFromFile(path);
    }

    vx::test::TempDir m_dir {"vx_settings"};
    // TMPDIR decides the directory of the log file path; the test on the 259-character cut changes
    // it through this member.
    ScopedEnv m_tmpdir {"TMPDIR", m_dir.Path().c_str()};
    // No system-wide file of the machine's may slip into a test.
    ScopedEnv m_configDirs {"XDG_CONFIG_DIRS", m_dir.File("no-system").c_str()};
};

TEST_F(SettingsTest, ValuesApplyWithTheirRules)
{
    struct Case {
        const char* content;
        uint32_t debugMode;
        uint32_t logSizeCap;
        int32_t maxThreadCount;
        const char* community;
    } cases[] = {
        {"", 0, DEFAULT_LOG_SIZE_CAP, 2, "public"},
        {"DebugMode=3\n", 3, DEFAULT_LOG_SIZE_CAP, 2, "public"},
        {"DebugMode=7\nDebugLogSize=1\n", 7, 1048576u, 2, "public"},
        {"DebugMode= 4294967295 \r\n", 0xFFFFFFFFu, DEFAULT_LOG_SIZE_CAP, 2, "public"},
        {"DebugLogSize=0\n", 0, 0, 2, "public"},
        {"DebugLogSize=4095\n", 0, 4095u * 1048576u, 2, "public"},
        {"DebugLogSize=4096\n", 0, 0xFFFFFFFFu, 2, "public"},  // 2^32 does not wrap to 0
        {"DebugLogSize=4097\n", 0, 0xFFFFFFFFu, 2, "public"},
        {"DebugLogSize=4294967295\n", 0, 0xFFFFFFFFu, 2, "public"},
        {"MaxThreadCount=0\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "public"},
        {"MaxThreadCount=8\n", 0, DEFAULT_LOG_SIZE_CAP, 8, "public"},
        {"MaxThreadCount=2147483647\n", 0, DEFAULT_LOG_SIZE_CAP, 2147483647, "public"},
        {"MaxThreadCount=4294967295\n", 0, DEFAULT_LOG_SIZE_CAP, -1, "public"},
        {"SnmpCommunity=s3cr3t=x\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "s3cr3t=x"},
        {"# DebugMode=2\n\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "public"},
    };
    // Each case is loaded right after a file that sets every field, so an expected default proves
    // that loading resets the record rather than merging with it.
    for (const Case& c : cases) {
        // Load something else first: every load starts from the defaults.
        Load("DebugMode=5\nDebugLogSize=9\nMaxThreadCount=7\nSnmpCommunity=other\n");
        Load(c.content);
        EXPECT_EQ(DebugSettings.debugMode, c.debugMode) << c.content;
        // DebugLogSize counts MiB. A value of 1 gives 1048576 bytes and 4095 gives 4293918720. A
        // value of 4096 or more stays at 0xFFFFFFFF instead of wrapping.
        EXPECT_EQ(DebugSettings.logSizeCap, c.logSizeCap) << c.content;
        // maxThreadCount is signed, so 4294967295 is accepted but reads back as -1. A value of 0
        // keeps the default of 2.
        EXPECT_EQ(DebugSettings.maxThreadCount, c.maxThreadCount) << c.content;
        // The value starts after the first '=', so "s3cr3t=x" keeps its second '='.
        EXPECT_EQ(DebugSettings.snmpCommunity, c.community) << c.content;
        // None of these contents warns, including the commented line and the padded DebugMode
        // value that ends in CR LF.
        EXPECT_TRUE(DebugSettings.settingsWarnings.empty()) << c.content;
    }
}

TEST_F(SettingsTest, UnreadableLinesWarnOnceWithFileLineAndValueUsed)
{
    struct Case {
        const char* content;
        const char* warning;  // after "<file>:"
        // Returns the field that the warning says was used, widened so one function-pointer type
        // serves every case.
        uint64_t (*used)();
        uint64_t expected;
    };
    // These lambdas capture nothing, so each converts to the plain function pointer that
    // Case::used holds.
    const auto threads = [] { return uint64_t(DebugSettings.maxThreadCount); };
    const auto timeout = [] { return uint64_t(DebugSettings.httpRequestTimeoutSeconds); };
    const auto mode = [] { return uint64_t(DebugSettings.debugMode); };
    const auto cap = [] { return uint64_t(DebugSettings.logSizeCap); };
    const auto isPublic = [] { return uint64_t(DebugSettings.snmpCommunity == "public"); };
    const auto isSite = [] { return uint64_t(DebugSettings.snmpCommunity == "site"); };
    // Each warning names the file line, the raw value and the value kept. A bad value keeps the
    // default, or the good value read earlier in the same file.
    const Case cases[] = {
        {"MaxThreadCount=abc\n", "1: MaxThreadCount=abc is not a whole number from 0 to 4294967295; using 2", threads,
         2},
        {"MaxThreadCount=-1\n", "1: MaxThreadCount=-1 is not a whole number from 0 to 4294967295; using 2", threads, 2},
        {"HttpRequestTimeout=-1\n", "1: HttpRequestTimeout=-1 is not a whole number from 0 to 4294967295; using 120",
         timeout, 120},
        {"HttpRequestTimeout=abc\n", "1: HttpRequestTimeout=abc is not a whole number from 0 to 4294967295; using 120",
         timeout, 120},
        {"HttpRequestTimeout=3.5\n", "1: HttpRequestTimeout=3.5 is not a whole number from 0 to 4294967295; using 120",
         timeout, 120},
        {"HttpRequestTimeout=9223372036854775808\n",
         "1: HttpRequestTimeout=9223372036854775808 is not a whole number from 0 to 4294967295; using 120", timeout,
         120},
        // A bad line later in the file leaves the value read before it.
        {"\nHttpRequestTimeout=15\nHttpRequestTimeout=\n",
         "3: HttpRequestTimeout= is not a whole number from 0 to 4294967295; using 15", timeout, 15},
        {"DebugMode=abc\n", "1: DebugMode=abc is not a whole number from 0 to 4294967295; using 0", mode, 0},
        {"DebugMode=0x1\n", "1: DebugMode=0x1 is not a whole number from 0 to 4294967295; using 0", mode, 0},
        {"DebugLogSize=4294967296\n",
         "1: DebugLogSize=4294967296 is not a whole number from 0 to 4294967295; using 100", cap, DEFAULT_LOG_SIZE_CAP},
        {"# comment\nMaxThreads=4\n", "2: unknown setting \"MaxThreads\"; ignored", threads, 2},
        {"SnmpCommunity secret\n", "1: not a Name=value line; ignored", threads, 2},
        {"DebugMode=\x1b[2J\n", "1: DebugMode=\\x1b[2J is not a whole number from 0 to 4294967295; using 0", mode, 0},
        // The community is never repeated; the one in force stays.
        {"SnmpCommunity=\n", "1: SnmpCommunity is empty; using the default", isPublic, 1},
        {"SnmpCommunity=site\n\nSnmpCommunity=\r\n", "3: SnmpCommunity is empty; using the value set before", isSite,
         1},
        {"SnmpCommunity=se\x1b[2Jcret\n", "1: SnmpCommunity holds control characters; ignored", isPublic, 1},
        {"SnmpCommunity=site\nSnmpCommunity=a\tb\n", "2: SnmpCommunity holds control characters; ignored", isSite, 1},
        {"SnmpCommunity=se\x7f\n", "1: SnmpCommunity holds control characters; ignored", isPublic, 1},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.File("settings.conf");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        testing::internal::CaptureStderr();
        LoadSettingsFromFile(path);
        const std::string printed = testing::internal::GetCapturedStderr();
        // Exactly one stderr line is expected per case, prefixed with "warning: " and the path.
        // Control bytes in a value show as escapes such as \x1b.
        EXPECT_EQ(printed, "warning: " + path + ":" + c.warning + "\n") << c.content;
        EXPECT_EQ(DebugSettings.settingsWarnings.size(), 1u) << c.content;
        EXPECT_EQ(c.used(), c.expected) << c.content;
    }
}

TEST_F(SettingsTest, SystemDirectoriesThenUserFileNameByName)
{
    // Writes the versioned config file under the vendor and product folders inside the given
    // directory.
    const auto write = [this](const std::string& dir, const std::string& content) {
        fs::create_directories(m_dir.File(dir + "/Tessivar/Orvanta/Install Tool"));
        std::ofstream(m_dir.File(dir + "/Tessivar/Orvanta/Install Tool/1.0.0.0.conf")) << content;
    };
    // The first directory of the list is the most preferred.
    write("preferred", "MaxThreadCount=4\nHttpRequestTimeout=40\n");
    write("fallback", "DebugMode=1\nMaxThreadCount=3\nHttpRequestTimeout=30\nSnmpCommunity=site\n");
    write("user", "HttpRequestTimeout=50\nDebugLogSize=x\n");
    // Besides the two real directories, the list holds a relative entry and an empty entry.
    const std::string dirs = "relative:" + m_dir.File("preferred") + "::" + m_dir.File("fallback");
    ScopedEnv configDirs("XDG_CONFIG_DIRS", dirs.c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", m_dir.File("user").c_str());

    testing::internal::CaptureStderr();
    LoadSettings();
    const std::string printed = testing::internal::GetCapturedStderr();
    // DebugMode and SnmpCommunity come only from fallback. MaxThreadCount is 4 from preferred, not
    // 3 from fallback. HttpRequestTimeout goes 40, 30, then 50 from the user file, which wins.
    EXPECT_EQ(DebugSettings.debugMode, 1u);
    EXPECT_EQ(DebugSettings.maxThreadCount, 4);
    EXPECT_EQ(DebugSettings.httpRequestTimeoutSeconds, 50u);
    EXPECT_EQ(DebugSettings.snmpCommunity, "site");
    // Only the user file's bad DebugLogSize line warns, and the cap keeps its default of 100.
    EXPECT_EQ(printed,
              "warning: " + m_dir.File("user/Tessivar/Orvanta/Install Tool/1.0.0.0.conf") +
                  ":2: DebugLogSize=x is not a whole number from 0 to 4294967295; using 100\n");
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndStillAPath)
{
    // A missing file leaves the defaults and prints no warning, yet the log path is still built.
    LoadSettingsFromFile(m_dir.File("absent.conf"));
    EXPECT_EQ(DebugSettings.debugMode, 0u);
    EXPECT_EQ(DebugSettings.logSizeCap, DEFAULT_LOG_SIZE_CAP);
    EXPECT_EQ(DebugSettings.maxThreadCount, 2);
    EXPECT_EQ(DebugSettings.snmpCommunity, "public");
    const std::u16string dir(m_dir.Path().begin(), m_dir.Path().end());
    // The log path is TMPDIR followed by a fixed file name.
    EXPECT_EQ(DebugSettings.logFilePath, dir + u"/OV_Installer_1.0.0.0.log");
}

TEST_F(SettingsTest, LogPathIsCutAt259Characters)
{
    // The directory name is 301 characters, so the path cut to 259 keeps "/" plus 258 'd's, and no
    // file name is left.
    const std::string longDir = "/" + std::string(300, 'd');
    m_tmpdir.Set(longDir.c_str());
    LoadSettingsFromFile(m_dir.File("absent.conf"));
    EXPECT_EQ(DebugSettings.logFilePath.size(), 259u);
    EXPECT_EQ(DebugSettings.logFilePath, u"/" + std::u16string(258, u'd'));
}

TEST_F(SettingsTest, LoadSettingsReadsTheUserFile)
{
    ScopedEnv xdg("XDG_CONFIG_HOME", m_dir.Path().c_str());
    fs::create_directories(m_dir.File("Tessivar/Orvanta/Install Tool"));
    std::ofstream(m_dir.File("Tessivar/Orvanta/Install Tool/1.0.0.0.conf")) << "DebugMode=2\nMaxThreadCount=5\n";
    LoadSettings();
    EXPECT_EQ(DebugSettings.debugMode, 2u);
    EXPECT_EQ(DebugSettings.maxThreadCount, 5);
}

TEST_F(SettingsTest, HttpRequestTimeoutBoundsEveryRequest)
{
    struct Case {
        const char* content;
        uint32_t seconds;
    } cases[] = {
        {"", 120}, {"HttpRequestTimeout=15\n", 15}, {"HttpRequestTimeout=0\n", 120},  // never "no limit"
    };
    for (const Case& c : cases) {
        Load("HttpRequestTimeout=33\n");
        // HttpRequestTimeout=0 falls back to 120, so a request is never left without a limit.
        Load(c.content);
        EXPECT_EQ(DebugSettings.httpRequestTimeoutSeconds, c.seconds) << c.content;
        // Loading also passes the timeout to the HTTP layer in milliseconds, so 15 becomes 15000.
        EXPECT_EQ(GetHttpTimeouts().totalMilliseconds, c.seconds * 1000u) << c.content;
    }
    // Restores the default HTTP timeouts so later tests do not inherit the last loaded value.
    SetHttpTimeoutsForTesting(HttpTimeouts {});
}

TEST_F(SettingsTest, OnlyASmallRegularFileIsRead)
{
    // Each of these once hung the start or grew without end.
    const std::string fifo = m_dir.File("fifo.conf");
    // Reading a FIFO with no writer would block, so it has to be refused before it is opened for
    // reading.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = m_dir.File("zero.conf");
    // /dev/zero never ends and is reached through a symlink. It is refused as not regular, so the
    // type check looks at the link's target.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string large = m_dir.File("large.conf");
    // 12 + 65536 + 1 bytes, just over 64 KiB.
    std::ofstream(large) << "DebugMode=3\n" << std::string(64 * 1024, '#') << "\n";
    const std::string folder = m_dir.File("folder.conf");
    fs::create_directory(folder);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {folder, "not a regular file"},
        {large, "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        // Loads DebugMode=5 first, so the expected 0 shows that a refused file still resets the
        // record to defaults.
        Load("DebugMode=5\n");
        LoadSettingsFromFile(c.path);
        EXPECT_EQ(DebugSettings.debugMode, 0u) << c.path;
        ASSERT_EQ(DebugSettings.settingsWarnings.size(), 1u) << c.path;
        EXPECT_NE(DebugSettings.settingsWarnings[0].find(c.reason), std::string::npos) << c.path;
    }

    // Exactly 64 KiB is still read; a missing file warns of nothing.
    const std::string body = "DebugMode=3\n";
    // 12 + (65536 - 12 - 1) + 1 = 65536 bytes, exactly the limit.
    std::ofstream(large, std::ios::trunc) << body << std::string(64 * 1024 - body.size() - 1, '#') << "\n";
    LoadSettingsFromFile(large);
    EXPECT_EQ(DebugSettings.debugMode, 3u);
    EXPECT_TRUE(DebugSettings.settingsWarnings.empty());
    LoadSettingsFromFile(m_dir.File("absent.conf"));
    EXPECT_TRUE(DebugSettings.settingsWarnings.empty());
}

}  // namespace
