#include "foundation/Settings.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { DebugSettings = DebugSettingsRecord{}; }
    void TearDown() override { DebugSettings = DebugSettingsRecord{}; }

    void Load(const std::string& content)
    {
        const std::string path = m_dir.File("settings.conf");
        std::ofstream(path, std::ios::binary) << content;
        LoadSettingsFromFile(path);
    }

    ScratchDirectory m_dir{"vx_settings"};
    ScopedEnv m_tmpdir{"TMPDIR", m_dir.Path().c_str()};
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
        {"DebugLogSize=4096\n", 0, 0, 2, "public"},        // 2^32 wraps to 0
        {"DebugLogSize=4097\n", 0, 1048576u, 2, "public"},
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

}  // namespace
