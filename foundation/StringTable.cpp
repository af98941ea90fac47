/*
 * Holds the user-visible texts of both front ends in one constant table of rows, each with an id,
 * an English text and a Chinese text, and serves them by id. LoadStringText scans that table and
 * returns a pointer to a static UTF-16 literal. LocalText converts the chosen text to UTF-8 and
 * fills its %1..%9 placeholders from a vector of values. LanguageForLocaleName maps a POSIX-style
 * locale name to a Language, and DetectUserLanguage feeds it the first non-empty locale variable.
 * The only state is the constant table, so the functions can be called in any order.
 */
#include "foundation/StringTable.h"

#include <cstdlib>

#include "foundation/ProductVersion.h"
#include "platform/CodePage.h"

namespace {

// One row of the table: a string id and its two texts. Both are pointers to string literals with
// static storage, so LoadStringText can hand them out directly and no caller ever frees them.
struct StringEntry {
    int id;
    const char16_t* english;
    const char16_t* chinese;
};

// LoadStringText searches this table front to back, so if an id appeared twice the first row would
// win. Status and cause rows are written as a base plus an offset, so their ids follow the
// arithmetic the header describes. The version rows rely on adjacent literal concatenation, so
// VX_PRODUCT_VERSION must expand to a string literal.
const StringEntry kStrings[] = {
    {IDS_ABOUTBOX, u"&About...", u"关于(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, u"Windows sockets initialization failed.", u"程序初始化失败。"},
    {IDS_SEARCHING, u"Searching, please wait ...", u"正在搜索，请稍候......"},
    {IDS_SETTING_UP, u"Setting up, please wait ...", u"正在安装，请稍候......"},
    {IDS_SETUP_SUCCEED, u"Setup succeed.", u"安装成功。"},
    {IDS_SETUP_FAILED, u"Setup failed.", u"安装失败。"},
    {IDS_BUTTON_SETUP, u"&Setup", u"安装(&S)"},
    {IDS_BUTTON_NEXT, u"&Next >", u"下一步(&N) >"},
    {IDS_COLUMN_DEVICE_NAME, u"Device Name", u"设备名"},
    {IDS_COLUMN_IP_ADDRESS, u"IP Address", u"IP 地址"},
    {IDS_COLUMN_ADMIN_ID, u"Administrator ID", u"管理员识别码"},
    {IDS_COLUMN_ADMIN_PIN, u"Administrator PIN", u"管理员 PIN"},
    {IDS_COLUMN_REMOTE_PIN, u"Remote PIN", u"远程访问 PIN"},
    {IDS_FILE_NOT_EXISTS, u"File not exists.", u"文件不存在。"},
    {IDS_SELECT_INSTALL_FILE, u"Please select install file.", u"请选择安装文件。"},
    {IDS_SELECT_DEVICES, u"Please select devices.", u"请选择设备。"},
    {IDS_INPUT_VALID_IP, u"Please input valid IP address.", u"请输入有效的 IP 地址。"},
    {IDS_INPUT_IP, u"Please input IP address.", u"请输入 IP 地址。"},
    {IDS_GROUP_CONNECT_FAILED, u"Failed to connect to the following device(s):", u"以下设备连接失败:"},
    {IDS_GROUP_NOT_SUPPORTED, u"The following device(s) are not supported:", u"以下设备不支持安装:"},
    {IDS_GROUP_AUTH_FAILED, u"The authentication information of following device(s) are incorrect:",
     u"以下设备的认证信息不正确:"},
    {IDS_GROUP_INSTALL_FAILED, u"Installation failed on the following device(s):", u"以下设备安装失败:"},
    {IDS_FORMAT_UNSUPPORTED, u"The file format is not supported.", u"文件格式不支持。"},
    {IDS_GROUP_NO_SPACE, u"There is not enough space in following devices(s):", u"以下设备空间不足:"},
    {IDS_GROUP_NOT_STARTED, u"Installation was not started on the following device(s):", u"以下设备未开始安装:"},
    {IDS_APP_TITLE, u"Install Tool", u"安装工具"},

    // Template 100, the About box. The legal notice and maker lines are ours.
    {IDS_DLG_ABOUT_CAPTION, u"About", u"关于"},
    {IDS_DLG_ABOUT_PRODUCT, u"Vx Install Tool for Orvanta", u"Orvanta Vx 安装工具"},
    {IDS_DLG_ABOUT_VERSION, u"Version " VX_PRODUCT_VERSION, u"版本 " VX_PRODUCT_VERSION},
    {IDS_DLG_ABOUT_LEGAL, u"Copyright (C) 2026 Tessivar. All rights reserved.",
     u"版权所有 (C) 2026 Tessivar。保留所有权利。"},
    {IDS_DLG_ABOUT_MAKER, u"Tessivar", u"Tessivar"},
    {IDS_DLG_ABOUT_CLOSE, u"Close", u"关闭"},
    // Template 102, the wizard frame.
    {IDS_DLG_FRAME_CAPTION, u"Vx Install Tool for Orvanta", u"Orvanta Vx 安装工具"},
    {IDS_DLG_FRAME_BACK, u"< &Back", u"< 上一步(&B)"},
    {IDS_DLG_FRAME_NEXT, u"&Next >", u"下一步(&N) >"},
    // Template 103, the package page.
    {IDS_DLG_PACKAGE_INTRO, u"This software program installs Orvanta into devices.",
     u"本应用程序用于将Orvanta安装到设备。"},
    {IDS_DLG_PACKAGE_HINT, u"Please select install file and then click [Next].", u"请选择安装文件，然后点击[下一步]。"},
    {IDS_DLG_PACKAGE_FILE_PATH, u"&File path:", u"文件路径(&F):"},
    {IDS_DLG_PACKAGE_BROWSE, u"Bro&wse...", u"浏览(&W)..."},
    // Template 104, the device page.
    {IDS_DLG_DEVICE_INSTRUCTION, u"Please select device(s) and input Administrator ID/PIN or Remote PIN:",
     u"请选择设备，并输入管理员识别码/PIN 或 远程访问 PIN:"},
    {IDS_DLG_DEVICE_FOUND_DEVICES, u"&Found Devices:", u"选择设备(&F):"},
    {IDS_DLG_DEVICE_SEARCH, u"Sea&rch", u"搜索(&R)"},
    {IDS_DLG_DEVICE_EDIT_HINT, u"* Please double-click the cells below to edit.",
     u"* 请双击下方的单元格编辑管理员识别码等信息。"},
    {IDS_DLG_DEVICE_SELECT_ALL, u"Select &all/Unselect all", u"全选/取消全选(&A)"},
    {IDS_DLG_DEVICE_IP_ADDRESS, u"&IP Address:", u"IP 地址(&I):"},
    {IDS_DLG_DEVICE_ADMIN_ID, u"A&dministrator ID:", u"管理员识别码(&D):"},
    {IDS_DLG_DEVICE_ADMIN_PIN, u"Administrator &PIN:", u"管理员 PIN(&P):"},
    {IDS_DLG_DEVICE_REMOTE_PIN, u"Re&mote PIN:", u"远程访问 PIN(&M):"},
    // Template 131, the progress dialog.
    {IDS_DLG_STATUS_CANCEL, u"Cancel", u"取消"},

    // Details of a Setup run's result message.
    {IDS_DETAILS_ADDRESS, u"Address", u"地址"},
    {IDS_DETAILS_DEVICE_NAME, u"Device name", u"设备名称"},
    {IDS_DETAILS_STATUS, u"Status", u"状态"},
    {IDS_DETAILS_RESULT, u"Result", u"安装结果"},
    {IDS_RESULT_STATUS_BASE + 0, u"not started: the run was cancelled before this installation began",
     u"未开始：安装开始前运行已被取消"},
    {IDS_RESULT_STATUS_BASE + 1, u"identified, but the installation did not run", u"已识别，但未执行安装"},
    {IDS_RESULT_STATUS_BASE + 2, u"installed", u"已安装"},
    {IDS_RESULT_STATUS_BASE + 4, u"failed to connect to the device", u"无法连接到设备"},
    {IDS_RESULT_STATUS_BASE + 5, u"device model or firmware version not supported", u"设备型号或固件版本不支持"},
    {IDS_RESULT_STATUS_BASE + 6, u"administrator ID or PINs rejected", u"管理员识别码或 PIN 被拒绝"},
    {IDS_RESULT_STATUS_BASE + 7, u"installation failed", u"安装失败"},
    {IDS_RESULT_STATUS_BASE + 8, u"package file could not be read or sent", u"无法读取或发送安装文件"},
    {IDS_RESULT_STATUS_BASE + 9, u"package format not supported by the device", u"设备不支持该文件格式"},
    {IDS_RESULT_STATUS_BASE + 10, u"not enough space on the device", u"设备空间不足"},
    {IDS_RESULT_OTHER, u"installation failed", u"安装失败"},
    {IDS_RESULT_UP_TO_DATE, u"already at the wanted version", u"已是所需版本"},

    // Further texts of the wizard.
    {IDS_CREDENTIAL_NOT_REPRESENTABLE,
     u"The %1 of the device %2 contains characters that the system's character set cannot carry. "
     u"Please change it. Nothing was installed.",
     u"设备 %2 的%1含有系统字符集无法表示的字符。请修改后重试。未安装任何设备。"},
    {IDS_FILTER_PACKAGE_FILES, u"Orvanta Files (*.bin)", u"Orvanta 文件 (*.bin)"},
    {IDS_FILTER_ALL_FILES, u"All Files (*)", u"所有文件 (*)"},
    {IDS_TIP_DEVICE_NAME, u"Device name: %1", u"设备名称：%1"},
    {IDS_TIP_PRODUCT_NAME, u"Product name: %1", u"产品名称：%1"},
    {IDS_TIP_ADDRESS, u"IP address: %1", u"IP 地址：%1"},
    {IDS_TIP_PLATFORM_VERSION, u"Platform version: %1", u"平台版本：%1"},
    {IDS_TIP_SERVICE_VERSION, u"Command service version: %1", u"命令服务版本：%1"},
    {IDS_MENU_CHECK_FAILED, u"Check only the devices that failed", u"仅勾选安装失败的设备"},
    {IDS_MENU_SET_CREDENTIALS, u"Set credentials of the checked devices...", u"设置已勾选设备的认证信息..."},
    {IDS_MENU_IMPORT_CREDENTIALS, u"Import credentials...", u"导入认证信息..."},
    {IDS_BULK_CREDENTIALS_CAPTION, u"Credentials of the Checked Devices", u"已勾选设备的认证信息"},
    {IDS_BULK_CREDENTIALS_HINT, u"For the %1 checked device(s). An empty box keeps what a device has.",
     u"用于已勾选的 %1 台设备。留空的项保持不变。"},
    {IDS_BUTTON_OK, u"OK", u"确定"},
    {IDS_BUTTON_CANCEL, u"Cancel", u"取消"},
    {IDS_FILTER_CSV_FILES, u"CSV Files (*.csv)", u"CSV 文件 (*.csv)"},
    {IDS_IMPORT_FAILED, u"The credentials were not imported.\n%1", u"未导入认证信息。\n%1"},
    {IDS_IMPORT_NOT_LISTED, u"%1 row(s) of the file name devices that are not in the list and were not imported:",
     u"文件中有 %1 行的设备不在列表中，未导入:"},
    {IDS_IMPORT_CAPTION, u"Import Credentials", u"导入认证信息"},
    {IDS_DETAILS_CAUSE, u"Cause", u"原因"},
    {IDS_DETAILS_CAPTION, u"Setup Details", u"安装详情"},
    {IDS_BUTTON_SHOW_DETAILS, u"Show &Details...", u"显示详情(&D)..."},
    {IDS_BUTTON_SAVE, u"&Save...", u"保存(&S)..."},
    {IDS_BUTTON_CLOSE, u"Close", u"关闭"},
    {IDS_SAVE_CAPTION, u"Save Report", u"保存报告"},
    {IDS_SAVE_FAILED, u"The report was not saved.\n%1", u"未保存报告。\n%1"},
    // The command-line front end's run.
    {IDS_RUN_TOTALS, u"%1 of %2 devices succeeded in %3", u"%2 台设备中 %1 台安装成功，用时 %3"},
    {IDS_RUN_TOTALS_CHECK, u"%1 of %2 devices ready in %3", u"%2 台设备中 %1 台可以安装，用时 %3"},
    {IDS_RUN_OTHERS, u" (%1 failed, %2 not started)", u"（%1 台失败，%2 台未开始）"},
    {IDS_INSTALL_RESULT_CLAUSE, u" (install result %1)", u"（安装结果 %1）"},
    {IDS_REASON_SEPARATOR, u": ", u"："},
    {IDS_CHECK_READY, u"ready", u"可以安装"},
    {IDS_NO_CREDENTIALS_GIVEN, u"no credentials were given (VX_ADMIN_ID, VX_ADMIN_PIN, --credentials or --ask-pin)",
     u"未提供认证信息（VX_ADMIN_ID、VX_ADMIN_PIN、--credentials 或 --ask-pin）"},
    {IDS_MAX_FAILURES_REACHED, u"not started: --max-failures %1 was reached", u"未开始：已达到 --max-failures %1"},
    {IDS_NOT_IDENTIFIED, u"no answer by OSTRA or SNMP", u"OSTRA 和 SNMP 均无应答"},
    {IDS_REPORT_NOT_STARTED, u"not started", u"未开始"},
    {IDS_REPORT_CUT_OFF, u"cut off during the installation (the program was ended)", u"安装过程中被中断（程序已结束）"},
    {IDS_CHECK_SUMMARY, u"%1 of %2 devices are ready for the installation; nothing was uploaded.",
     u"%2 台设备中 %1 台可以安装；未上传任何内容。"},
    {IDS_ALREADY_AT, u"already at %1", u"已是版本 %1"},
    {IDS_RUN_SPLIT, u": %1 installed, %2 already at %3", u"：%1 台已安装，%2 台已是版本 %3"},
    {IDS_RUN_SPLIT_CHECK, u", %1 already at %2", u"，%1 台已是版本 %2"},
    // Causes of a failure.
    {IDS_CAUSE_BASE + 1, u"connection refused", u"连接被拒绝"},
    {IDS_CAUSE_BASE + 2, u"device unreachable", u"无法访问设备"},
    {IDS_CAUSE_BASE + 3, u"connection reset by the device", u"连接被设备重置"},
    {IDS_CAUSE_BASE + 4, u"connection closed by the device", u"连接被设备关闭"},
    {IDS_CAUSE_BASE + 5, u"no reply", u"无应答"},
    {IDS_CAUSE_BASE + 6, u"reply too large (over %1 MiB)", u"应答过大（超过 %1 MiB）"},
    {IDS_CAUSE_BASE + 7, u"malformed reply", u"应答格式错误"},
    {IDS_CAUSE_BASE + 8, u"HTTP status %1", u"HTTP 状态 %1"},
    {IDS_CAUSE_BASE + 9, u"device end code %1", u"设备结束码 %1"},
    {IDS_CAUSE_BASE + 10, u"malformed reply: headers too large", u"应答格式错误：头部过大"},
    {IDS_CAUSE_BASE + 11, u"the package file changed while it was being sent", u"程序包文件在发送过程中被更改"},
    {IDS_CAUSE_BASE + 12, u"application list not trusted: two entries for application %1",
     u"应用程序列表不可信：应用程序 %1 有两个条目"},
    {IDS_CAUSE_BASE + 13, u"application list not trusted: field %1 has the wrong type",
     u"应用程序列表不可信：字段 %1 的类型错误"},
    {IDS_CAUSE_BASE + 14, u"application list not trusted: field %1 is missing", u"应用程序列表不可信：缺少字段 %1"},
    {IDS_CAUSE_LIMIT_BASE + 1, u"no connection within %1 s", u"%1 秒内未能建立连接"},
    {IDS_CAUSE_LIMIT_BASE + 2, u"no data for %1 s (the transfer stalled)", u"%1 秒内无数据（传输停滞）"},
    {IDS_CAUSE_LIMIT_BASE + 3, u"no reply within %1 s (HttpRequestTimeout)", u"%1 秒内无应答（HttpRequestTimeout）"},
    {IDS_CAUSE_LIMIT_BASE + 4, u"no reply within %1 s (limit per device during a search)",
     u"%1 秒内无应答（搜索时每台设备的限制）"},
    {IDS_CAUSE_LIMIT_BASE + 5, u"no reply within %1 s (identification by OSTRA and SNMP)",
     u"%1 秒内无应答（通过 OSTRA 和 SNMP 识别）"},
    // Why an identified device is left out.
    {IDS_VERDICT_MODEL, u"the model %1 is not one this package supports", u"此程序包不支持型号 %1"},
    {IDS_VERDICT_NO_PRODUCT_NAME, u"(no product name)", u"（无产品名称）"},
    {IDS_VERDICT_TOO_OLD, u"too old: %1", u"版本过旧：%1"},
    {IDS_VERDICT_PLATFORM_VERSION, u"platform version %1 (needs %2 or later)", u"平台版本 %1（需要 %2 或更高版本）"},
    {IDS_VERDICT_SERVICE_VERSION, u"command service version %1 (needs %2 or later)",
     u"命令服务版本 %1（需要 %2 或更高版本）"},
    {IDS_VERDICT_AND, u" and ", u"，"},
    {IDS_VERDICT_ITS_VERSIONS, u"its versions", u"其版本"},
    {IDS_VERDICT_NO_SERVICE_ANSWER, u"its installer service did not answer", u"其安装服务无应答"},
};

// Lower-cases only ASCII A to Z and leaves every other byte as it is. The result therefore does
// not depend on the C locale, as std::tolower would, and bytes of a multibyte name pass through
// unchanged.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// A linear scan of kStrings. The language picks the column: SimplifiedChinese gives the chinese
// text, and any other value gives the english one.
const char16_t* LoadStringText(int id, Language language)
{
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id)
            return language == Language::SimplifiedChinese ? entry.chinese : entry.english;
    }
    // This empty literal also has static storage, so an unknown id still yields a pointer that is
    // never null and never dangles.
    return u"";
}

Language LanguageForLocaleName(const char* localeName)
{
    if (localeName == nullptr)
        return Language::English;
    // The input is lower-cased before the comparison and the pattern is kept in lower case, so
    // "zh_CN", "ZH_CN" and "zh_cn" all match.
    static const char kChina[] = "zh_cn";
    // sizeof counts the terminating NUL, so prefix is 5, the length of "zh_cn".
    const size_t prefix = sizeof(kChina) - 1;
    for (size_t i = 0; i < prefix; ++i) {
        // The NUL test comes first, so a short name such as "zh" (NUL at index 2) ends the loop
        // before anything past its end is read, and returns English. A name such as "zh_TW" fails
        // at index 3, where 't' is not 'c'.
        if (localeName[i] == '\0' || AsciiLower(localeName[i]) != kChina[i])
            return Language::English;
    }
    // "zh_CN", "zh_CN.UTF-8", "zh_CN@modifier"; not "zh_CNX".
    const char next = localeName[prefix];
    if (next == '\0' || next == '.' || next == '@')
        return Language::SimplifiedChinese;
    return Language::English;
}

Language DetectUserLanguage()
{
    // The variables are checked in POSIX precedence order. The first one that is set and non-empty
    // decides alone, so LC_ALL=C with LANG=zh_CN.UTF-8 gives English. Only the environment is
    // read, so whether the locale is installed plays no part.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty value counts as unset, and the next variable is tried.
        if (value != nullptr && value[0] != '\0')
            return LanguageForLocaleName(value);
    }
    return Language::English;
}

// Copies the text byte by byte and replaces each "%d", where d is 1 to 9, with values[d-1] when
// that value exists. Every other character, including a '%' that does not qualify, is copied as it
// stands.
std::string LocalText(int id, Language language, const std::vector<std::string>& values)
{
    // The text is converted to UTF-8 first, so the scan below works on bytes. ASCII '%' and digits
    // never occur inside a multibyte UTF-8 sequence, so a placeholder cannot be found in the
    // middle of a Chinese character.
    const std::string text = Utf16ToUtf8(LoadStringText(id, language));
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // n is the zero-based index named by the character after a '%': '1' gives 0 and '9' gives
        // 8. A character below '1', such as '0', a space or a negative char from a UTF-8 byte,
        // makes the difference negative, and the cast wraps it to a huge value that fails the test
        // below. At the last character there is no next one, so n is set to values.size() to force
        // the literal branch.
        const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : values.size();
        // A placeholder is filled only if its value exists, so with a single value "%2" stays as
        // written. The n < 9 test rejects ':' and later characters. For example, "Device name: %1"
        // with {"A"} gives "Device name: A", and the Chinese IDS_RUN_TOTALS takes values[1] before
        // values[0].
        if (text[i] == '%' && n < values.size() && n < 9) {
            out += values[n];
            // Skips the digit. The inserted value goes into out and is never scanned again, so a
            // value that contains "%1" is kept literally.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
