/*
 * Tests the built-in string table. LoadStringText returns English or Simplified Chinese text for a
 * numeric id, or empty text for an unknown id. LanguageForLocaleName maps a locale name to a
 * language. DetectUserLanguage consults LC_ALL, LC_MESSAGES and LANG. LocaleEnvironment saves
 * those three variables and restores them when a test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/StringTable.h"

namespace {

TEST(StringTableTest, TextsInBothLanguages)
{
    const struct {
        int id;
        std::u16string english;
        std::u16string chinese;
    } cases[] = {
        {101, u"&About...", u"关于(&A)..."},
        {105, u"Setting up, please wait ...", u"正在安装，请稍候......"},
        {119, u"Please select devices.", u"请选择设备。"},
        {130, u"There is not enough space in following devices(s):", u"以下设备空间不足:"},
        {131, u"Installation was not started on the following device(s):", u"以下设备未开始安装:"},
        {57344, u"Install Tool", u"安装工具"},
        {102, u"", u""},
        {0, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The result is not null even for ids with no text, such as 102 and 0, which compare equal
        // to empty strings.
        ASSERT_NE(LoadStringText(c.id, Language::English), nullptr);
        EXPECT_TRUE(LoadStringText(c.id, Language::English) == c.english);
        EXPECT_TRUE(LoadStringText(c.id, Language::SimplifiedChinese) == c.chinese);
    }
}

TEST(StringTableTest, EveryIdOfTheTableHasBothTexts)
{
    // Every listed id must have text in both languages, and the two texts must differ.
    for (int id : {101, 103, 104, 105, 106, 107, 108, 109, 111, 112, 114, 115, 116,
                   117, 118, 119, 120, 121, 125, 126, 127, 128, 129, 130, 131, 57344}) {
        const std::u16string english = LoadStringText(id, Language::English);
        const std::u16string chinese = LoadStringText(id, Language::SimplifiedChinese);
        EXPECT_FALSE(english.empty()) << id;
        EXPECT_FALSE(chinese.empty()) << id;
        EXPECT_NE(english, chinese) << id;
    }
}

TEST(StringTableTest, LanguageForLocaleName)
{
    const struct {
        const char* locale;
        Language language;
    } cases[] = {
        {"zh_CN.UTF-8", Language::SimplifiedChinese},
        {"zh_CN", Language::SimplifiedChinese},
        {"zh_CN.GB18030", Language::SimplifiedChinese},
        {"zh_CN@pinyin", Language::SimplifiedChinese},
        {"zh_TW", Language::English},
        {"zh_TW.UTF-8", Language::English},
        {"zh", Language::English},
        {"zh_CNX", Language::English},
        {"en_US.UTF-8", Language::English},
        {"C", Language::English},
        {"POSIX", Language::English},
        {"", Language::English},
        {nullptr, Language::English},
    };
    // Only zh_CN matches, optionally followed by an encoding after '.' or a modifier after '@'.
    // zh_CNX, zh_TW, zh, empty and null all give English.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageForLocaleName(c.locale), c.language) << (c.locale ? c.locale : "(null)");
}

// Sets or unsets the three locale variables for one case and restores them.
class LocaleEnvironment {
public:
    LocaleEnvironment()
    {
        // Presence is recorded apart from the value, so a variable that was unset is unset again
        // rather than set to empty.
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            m_had[i] = value != nullptr;
            if (value)
                m_saved[i] = value;
        }
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i) {
            if (m_had[i])
                setenv(kNames[i], m_saved[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    void Set(const char* lcAll, const char* lcMessages, const char* lang)
    {
        // A null argument unsets the variable; the order matches kNames.
        const char* values[] = {lcAll, lcMessages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool m_had[3] = {};
    std::string m_saved[3];
};

TEST(StringTableTest, UserLanguageFromTheFirstSetVariable)
{
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language language;
    } cases[] = {
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "zh_CN.UTF-8", Language::SimplifiedChinese},
        {"", "", "zh_CN.UTF-8", Language::SimplifiedChinese},
        {nullptr, "en_US.UTF-8", "zh_CN.UTF-8", Language::English},
        {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::SimplifiedChinese},
        {"C", nullptr, "zh_CN.UTF-8", Language::English},
        {nullptr, "zh_TW.UTF-8", nullptr, Language::English},
    };
    // One instance spans every case, so the original environment comes back once, after the loop.
    LocaleEnvironment environment;
    // The first variable that is set and non-empty decides. Empty LC_ALL and LC_MESSAGES fall
    // through to LANG, and "C" in LC_ALL gives English despite a Chinese LANG.
    for (const auto& c : cases) {
        environment.Set(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(DetectUserLanguage(), c.language)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

}  // namespace

// This test sits outside the anonymous namespace and uses the IDS_ constants from the header.
TEST(StringTableTest, DialogAndDetailTextsInBothLanguages)
{
    const struct {
        int id;
        std::u16string english;
        std::u16string chinese;
    } cases[] = {
        {IDS_DLG_FRAME_CAPTION, u"Vx Install Tool for Orvanta", u"Orvanta Vx 安装工具"},
        {IDS_DLG_FRAME_BACK, u"< &Back", u"< 上一步(&B)"},
        {IDS_DLG_PACKAGE_INTRO, u"This software program installs Orvanta into devices.",
         u"本应用程序用于将Orvanta安装到设备。"},
        {IDS_DLG_DEVICE_EDIT_HINT, u"* Please double-click the cells below to edit.",
         u"* 请双击下方的单元格编辑管理员识别码等信息。"},
        {IDS_DLG_DEVICE_ADMIN_PIN, u"Administrator &PIN:", u"管理员 PIN(&P):"},
        {IDS_DLG_STATUS_CANCEL, u"Cancel", u"取消"},
        {IDS_DLG_ABOUT_VERSION, u"Version 1.0.0.0", u"版本 1.0.0.0"},
        {IDS_DETAILS_ADDRESS, u"Address", u"地址"},
        {IDS_RESULT_STATUS_BASE + 4, u"failed to connect to the device", u"无法连接到设备"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(LoadStringText(c.id, Language::English) == c.english);
        EXPECT_TRUE(LoadStringText(c.id, Language::SimplifiedChinese) == c.chinese);
    }
    // Every text of the dialog and details ranges exists in both languages.
    for (int id = 10000; id < 20200; ++id) {
        const std::u16string english = LoadStringText(id, Language::English);
        const std::u16string chinese = LoadStringText(id, Language::SimplifiedChinese);
        EXPECT_EQ(english.empty(), chinese.empty()) << id;
    }
}

