#pragma once
// The user-visible texts of both front ends, in English and Simplified
// Chinese, looked up by their string id.
#include <string>

enum class Language {
    English,            // 1033
    SimplifiedChinese,  // 2052
};

// String ids of the table.
enum StringId : int {
    IDS_ABOUTBOX = 101,
    IDS_SOCKETS_INIT_FAILED = 103,
    IDS_SEARCHING = 104,
    IDS_SETTING_UP = 105,
    IDS_SETUP_SUCCEED = 106,
    IDS_SETUP_FAILED = 107,
    IDS_BUTTON_SETUP = 108,
    IDS_BUTTON_NEXT = 109,
    IDS_COLUMN_DEVICE_NAME = 111,
    IDS_COLUMN_IP_ADDRESS = 112,
    IDS_COLUMN_ADMIN_ID = 114,
    IDS_COLUMN_ADMIN_PIN = 115,
    IDS_COLUMN_REMOTE_PIN = 116,
    IDS_FILE_NOT_EXISTS = 117,
    IDS_SELECT_INSTALL_FILE = 118,
    IDS_SELECT_DEVICES = 119,
    IDS_INPUT_VALID_IP = 120,
    IDS_INPUT_IP = 121,
    IDS_GROUP_CONNECT_FAILED = 125,
    IDS_GROUP_NOT_SUPPORTED = 126,
    IDS_GROUP_AUTH_FAILED = 127,
    IDS_GROUP_INSTALL_FAILED = 128,
    IDS_FORMAT_UNSUPPORTED = 129,
    IDS_GROUP_NO_SPACE = 130,
    IDS_GROUP_NOT_STARTED = 131,
    IDS_APP_TITLE = 57344,
};

// The text of a string id in the given language; an empty text (never null)
// for an id the table does not hold. The text lives as long as the process.
const char16_t* LoadStringText(int id, Language language);

// The language for a locale name such as "zh_CN.UTF-8": Simplified Chinese
// for zh_CN (with or without code set and modifier), English otherwise.
// A null or empty name is English.
Language LanguageForLocaleName(const char* localeName);

// The user's language, from the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty. Works whether or not the locale is installed.
Language DetectUserLanguage();
