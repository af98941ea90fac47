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
    void SetUp() override { DebugSettings = DebugSettingsRecord {}; }
    void TearDown() override { DebugSettings = DebugSettingsRecord {}; }

    void Load(const std::string& content)
    {
        const std::string path = m_dir.File("settings.conf");
        std::ofstream(path, std::ios::binary) << content;
        LoadSettingsFromFile(path);
    }

    vx::test::TempDir m_dir {"vx_settings"};
    ScopedEnv m_tmpdir {"TMPDIR", m_dir.Path().c_str()};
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
        {"DebugMode=0x7\nDebugLogSize=1\n", 7, 1048576u, 2, "public"},
        {"DebugLogSize=0\n", 0, 0, 2, "public"},
        {"DebugLogSize=4095\n", 0, 4095u * 1048576u, 2, "public"},
        {"DebugLogSize=4096\n", 0, 0xFFFFFFFFu, 2, "public"},  // 2^32 does not wrap to 0
        {"DebugLogSize=4097\n", 0, 0xFFFFFFFFu, 2, "public"},
        {"DebugLogSize=0xFFFFFFFF\n", 0, 0xFFFFFFFFu, 2, "public"},
        {"DebugLogSize=4294967296\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "public"},  // too wide: no effect
        {"MaxThreadCount=0\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "public"},
        {"MaxThreadCount=8\n", 0, DEFAULT_LOG_SIZE_CAP, 8, "public"},
        {"MaxThreadCount=0xFFFFFFFF\n", 0, DEFAULT_LOG_SIZE_CAP, -1, "public"},
        {"SnmpCommunity=s3cr3t=x\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "s3cr3t=x"},
        {"SnmpCommunity=\n", 0, DEFAULT_LOG_SIZE_CAP, 2, ""},
        {"# DebugMode=2\nUnknown=9\n", 0, DEFAULT_LOG_SIZE_CAP, 2, "public"},
    };
    for (const Case& c : cases) {
        // Load something else first: every load starts from the defaults.
        Load("DebugMode=5\nDebugLogSize=9\nMaxThreadCount=7\nSnmpCommunity=other\n");
        Load(c.content);
        EXPECT_EQ(DebugSettings.debugMode, c.debugMode) << c.content;
        EXPECT_EQ(DebugSettings.logSizeCap, c.logSizeCap) << c.content;
        EXPECT_EQ(DebugSettings.maxThreadCount, c.maxThreadCount) << c.content;
        EXPECT_EQ(DebugSettings.snmpCommunity, c.community) << c.content;
    }
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndStillAPath)
{
    LoadSettingsFromFile(m_dir.File("absent.conf"));
    EXPECT_EQ(DebugSettings.debugMode, 0u);
    EXPECT_EQ(DebugSettings.logSizeCap, DEFAULT_LOG_SIZE_CAP);
    EXPECT_EQ(DebugSettings.maxThreadCount, 2);
    EXPECT_EQ(DebugSettings.snmpCommunity, "public");
    const std::u16string dir(m_dir.Path().begin(), m_dir.Path().end());
    EXPECT_EQ(DebugSettings.logFilePath, dir + u"/OV_Installer_1.0.0.0.log");
}

TEST_F(SettingsTest, LogPathIsCutAt259Characters)
{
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
        {"", 120},
        {"HttpRequestTimeout=15\n", 15},
        {"HttpRequestTimeout=0\n", 120},  // never "no limit"
        {"HttpRequestTimeout=abc\n", 120},
    };
    for (const Case& c : cases) {
        Load("HttpRequestTimeout=33\n");
        Load(c.content);
        EXPECT_EQ(DebugSettings.httpRequestTimeoutSeconds, c.seconds) << c.content;
        EXPECT_EQ(GetHttpTimeouts().totalMilliseconds, c.seconds * 1000u) << c.content;
    }
    SetHttpTimeoutsForTesting(HttpTimeouts {});
}

TEST_F(SettingsTest, OnlyASmallRegularFileIsRead)
{
    // Each of these once hung the start or grew without end.
    const std::string fifo = m_dir.File("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = m_dir.File("zero.conf");
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string large = m_dir.File("large.conf");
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
        Load("DebugMode=5\n");
        LoadSettingsFromFile(c.path);
        EXPECT_EQ(DebugSettings.debugMode, 0u) << c.path;
        EXPECT_NE(DebugSettings.settingsWarning.find(c.reason), std::string::npos) << c.path;
    }

    // Exactly 64 KiB is still read; a missing file warns of nothing.
    const std::string body = "DebugMode=3\n";
    std::ofstream(large, std::ios::trunc) << body << std::string(64 * 1024 - body.size() - 1, '#') << "\n";
    LoadSettingsFromFile(large);
    EXPECT_EQ(DebugSettings.debugMode, 3u);
    EXPECT_EQ(DebugSettings.settingsWarning, "");
    LoadSettingsFromFile(m_dir.File("absent.conf"));
    EXPECT_EQ(DebugSettings.settingsWarning, "");
}

}  // namespace
