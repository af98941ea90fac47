/*
 * Checks SettingsFile. It reads name=value lines and skips comment lines, including one right
 * after a leading byte order mark. Every other line is kept as an entry with its line number, and
 * the last line with a given name answers QueryNumber and QueryString. It also checks the search
 * paths built from XDG_CONFIG_DIRS and XDG_CONFIG_HOME, the user path's fallback to HOME, and that
 * a missing file acts as a file with no keys.
 */
#include "platform/SettingsFile.h"

#include "harness/TempDir.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    // Each call rewrites the same settings.conf, so each loop case reads only its own content;
    // binary mode keeps the bytes, such as CR LF, exactly as given.
    std::string Write(const std::string& content)
    {
        const std::string path = m_dir.File("settings.conf");
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    vx::test::TempDir m_dir {"vx_regset"};
};

TEST_F(SettingsFileTest, NumbersAreDecimalWithin32Bits)
{
    // Only decimal digits count, with spaces allowed around them; 4294967295 is the largest
    // accepted value and 4294967296 gives nothing. A sign, hex prefix, fraction, trailing letters
    // or empty value also give no number.
    struct Case {
        const char* line;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"V=0", 0u},
        {"V=100", 100u},
        {"V=007", 7u},
        {"V=4294967295", 0xFFFFFFFFu},
        {"V= 7 ", 7u},
        {"V=0x10", std::nullopt},  // hexadecimal is not read as a number
        {"V=+1", std::nullopt},
        {"V=3.5", std::nullopt},
        {"V=4294967296", std::nullopt},  // does not fit in 4 bytes
        {"V=99999999999999999999999", std::nullopt},
        {"V=-1", std::nullopt},
        {"V=12abc", std::nullopt},
        {"V=0x", std::nullopt},
        {"V=", std::nullopt},
        {"V=0x1G", std::nullopt},
    };
    for (const Case& c : cases) {
        const SettingsFile settings = SettingsFile::OpenFile(Write(std::string(c.line) + "\n"));
        // Asserting the open means a file that failed to open can't pass the nullopt cases by
        // accident.
        ASSERT_TRUE(settings.Opened());
        EXPECT_EQ(settings.QueryNumber("V"), c.expected) << c.line;
    }
}

TEST_F(SettingsFileTest, CommentsUnknownNamesAndStringValues)
{
    // The value after the first '=' is kept whole for QueryString, with its spaces and later '='
    // signs, while the CR before LF is dropped from the value.
    const SettingsFile settings = SettingsFile::OpenFile(Write("\xEF\xBB\xBF# DebugMode=7\n"
                                                               "   # indented comment=1\n"
                                                               "Unknown=5\n"
                                                               "no equals sign here\n"
                                                               "DebugLogSize=3\r\n"
                                                               "SnmpCommunity= secret=with equals \n"
                                                               "\n"
                                                               "MaxThreadCount=4\n"
                                                               "MaxThreadCount=6\n"));
    ASSERT_TRUE(settings.Opened());
    EXPECT_FALSE(settings.QueryNumber("DebugMode").has_value());
    // A commented line yields no key, either under its plain name or under its text with the '#'.
    EXPECT_FALSE(settings.QueryNumber("# DebugMode").has_value());
    EXPECT_EQ(settings.QueryNumber("DebugLogSize"), 3u);  // CR LF line end
    EXPECT_EQ(settings.QueryString("SnmpCommunity"), std::string(" secret=with equals "));
    EXPECT_FALSE(settings.QueryNumber("SnmpCommunity").has_value());
    EXPECT_EQ(settings.QueryNumber("MaxThreadCount"), 6u);  // the last line wins
    EXPECT_EQ(settings.QueryNumber("Unknown"), 5u);
    EXPECT_FALSE(settings.QueryString("Missing").has_value());

    // Every line that is not a comment, with its line number, in file order.
    std::vector<std::pair<std::string, int>> lines;
    for (const SettingsFile::Entry& entry : settings.Entries())
        lines.emplace_back(entry.hasEquals ? entry.name : "!" + entry.name, entry.line);
    const std::vector<std::pair<std::string, int>> expected = {{"Unknown", 3},        {"!no equals sign here", 4},
                                                               {"DebugLogSize", 5},   {"SnmpCommunity", 6},
                                                               {"MaxThreadCount", 8}, {"MaxThreadCount", 9}};
    EXPECT_EQ(lines, expected);
}

TEST_F(SettingsFileTest, SystemDirectoriesLeastPreferredFirstThenUser)
{
    ScopedEnv home("XDG_CONFIG_HOME", "/home/u/cfg");
    const std::string suffix = "/Tessivar/Orvanta/Install Tool/1.0.0.0.conf";
    // XDG_CONFIG_DIRS lists the most preferred directory first, so the expected order is its
    // reverse, followed by the user path. /etc/xdg stands in when the variable is unset or empty,
    // and a trailing slash such as in /b/ is dropped before the suffix.
    struct Case {
        const char* dirs;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, {"/etc/xdg" + suffix, "/home/u/cfg" + suffix}},
        {"", {"/etc/xdg" + suffix, "/home/u/cfg" + suffix}},
        {"/a:/b/", {"/b" + suffix, "/a" + suffix, "/home/u/cfg" + suffix}},
        {"rel::/a", {"/a" + suffix, "/home/u/cfg" + suffix}},  // relative and empty entries are not used
    };
    for (const Case& c : cases) {
        ScopedEnv dirs("XDG_CONFIG_DIRS", c.dirs);
        EXPECT_EQ(SettingsFile::SearchPaths(), c.expected) << (c.dirs ? c.dirs : "(unset)");
    }
}

TEST_F(SettingsFileTest, MissingFileIsAMissingKey)
{
    // Not being opened is not an error: queries simply find no key.
    const SettingsFile settings = SettingsFile::OpenFile(m_dir.File("absent.conf"));
    EXPECT_FALSE(settings.Opened());
    EXPECT_FALSE(settings.QueryNumber("DebugMode").has_value());
    EXPECT_FALSE(settings.QueryString("SnmpCommunity").has_value());
}

TEST_F(SettingsFileTest, UserPathFollowsXdgConfigHomeThenHome)
{
    // When XDG_CONFIG_HOME is set it decides the user path, and OpenForUser reads the file found
    // there.
    ScopedEnv xdg("XDG_CONFIG_HOME", m_dir.Path().c_str());
    EXPECT_EQ(SettingsFile::UserSettingsPath(), m_dir.File("Tessivar/Orvanta/Install Tool/1.0.0.0.conf"));
    fs::create_directories(m_dir.File("Tessivar/Orvanta/Install Tool"));
    std::ofstream(m_dir.File("Tessivar/Orvanta/Install Tool/1.0.0.0.conf")) << "DebugMode=2\n";
    EXPECT_EQ(SettingsFile::OpenForUser().QueryNumber("DebugMode"), 2u);

    xdg.Set(nullptr);
    const char* home = std::getenv("HOME");
    // After XDG_CONFIG_HOME is unset, the path falls under HOME/.config; that is checked only when
    // the host has HOME set and non-empty.
    if (home != nullptr && home[0] != '\0') {
        EXPECT_EQ(SettingsFile::UserSettingsPath(),
                  std::string(home) + "/.config/Tessivar/Orvanta/Install Tool/1.0.0.0.conf");
    }
}

}  // namespace
