#include "foundation/StringTable.h"

#include <cstdlib>

namespace {

struct StringEntry {
    int id;
    const char16_t* english;
    const char16_t* chinese;
};

const StringEntry kStrings[] = {
    {IDS_ABOUTBOX, u"&About...", u"关于(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, u"Windows sockets initialization failed.", u"程序初始化失败。"},
    {IDS_SEARCHING, u"Searching, please wait ...", u"正在搜索，请稍侯......"},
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
};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char16_t* LoadStringText(int id, Language language)
{
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id)
            return language == Language::SimplifiedChinese ? entry.chinese : entry.english;
    }
    return u"";
}

Language LanguageForLocaleName(const char* localeName)
{
    if (localeName == nullptr)
        return Language::English;
    static const char kChina[] = "zh_cn";
    const size_t prefix = sizeof(kChina) - 1;
    for (size_t i = 0; i < prefix; ++i) {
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
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return LanguageForLocaleName(value);
    }
    return Language::English;
}
