#pragma once
// The user-visible texts of both front ends, in English and Simplified
// Chinese, looked up by their string id.
#include <string>
#include <vector>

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

    // Texts of the dialog templates: template id x 100 + n.
    IDS_DLG_ABOUT_CAPTION = 10000,
    IDS_DLG_ABOUT_PRODUCT = 10001,
    IDS_DLG_ABOUT_VERSION = 10002,
    IDS_DLG_ABOUT_LEGAL = 10003,
    IDS_DLG_ABOUT_MAKER = 10004,
    IDS_DLG_ABOUT_CLOSE = 10005,
    IDS_DLG_FRAME_CAPTION = 10200,
    IDS_DLG_FRAME_BACK = 10201,
    IDS_DLG_FRAME_NEXT = 10202,
    IDS_DLG_PACKAGE_INTRO = 10300,
    IDS_DLG_PACKAGE_HINT = 10301,
    IDS_DLG_PACKAGE_FILE_PATH = 10302,
    IDS_DLG_PACKAGE_BROWSE = 10303,
    IDS_DLG_DEVICE_INSTRUCTION = 10400,
    IDS_DLG_DEVICE_FOUND_DEVICES = 10401,
    IDS_DLG_DEVICE_SEARCH = 10402,
    IDS_DLG_DEVICE_EDIT_HINT = 10403,
    IDS_DLG_DEVICE_SELECT_ALL = 10404,
    IDS_DLG_DEVICE_IP_ADDRESS = 10405,
    IDS_DLG_DEVICE_ADMIN_ID = 10406,
    IDS_DLG_DEVICE_ADMIN_PIN = 10407,
    IDS_DLG_DEVICE_REMOTE_PIN = 10408,
    IDS_DLG_STATUS_CANCEL = 13100,

    // The details of a Setup run's result message: one row per device with
    // address, device name, status and install result.
    IDS_DETAILS_ADDRESS = 20000,
    IDS_DETAILS_DEVICE_NAME = 20001,
    IDS_DETAILS_STATUS = 20002,
    IDS_DETAILS_RESULT = 20003,
    // A status s in words: IDS_RESULT_STATUS_BASE + s for the statuses 0-2
    // and 4-10, IDS_RESULT_UP_TO_DATE for 11, IDS_RESULT_OTHER for any
    // other (the status table of jobs/InstallStatus).
    IDS_RESULT_STATUS_BASE = 20100,
    IDS_RESULT_OTHER = 20111,
    IDS_RESULT_UP_TO_DATE = 20112,

    // Further texts of the wizard.
    IDS_CREDENTIAL_NOT_REPRESENTABLE = 21000,  // %1 the field, %2 the device
    IDS_FILTER_PACKAGE_FILES = 21001,
    IDS_FILTER_ALL_FILES = 21002,
    IDS_TIP_DEVICE_NAME = 21003,  // %1
    IDS_TIP_PRODUCT_NAME = 21004,
    IDS_TIP_ADDRESS = 21005,
    IDS_TIP_PLATFORM_VERSION = 21006,
    IDS_TIP_SERVICE_VERSION = 21007,
    IDS_MENU_CHECK_FAILED = 21008,
    // Credentials in bulk: the list's menu, the dialog, the import.
    IDS_MENU_SET_CREDENTIALS = 21009,
    IDS_MENU_IMPORT_CREDENTIALS = 21010,
    IDS_BULK_CREDENTIALS_CAPTION = 21011,
    IDS_BULK_CREDENTIALS_HINT = 21012,  // %1 the number of checked devices
    IDS_BUTTON_OK = 21013,
    IDS_BUTTON_CANCEL = 21014,
    IDS_FILTER_CSV_FILES = 21015,
    IDS_IMPORT_FAILED = 21016,      // %1 what is wrong with the file
    IDS_IMPORT_NOT_LISTED = 21017,  // %1 how many rows; the addresses follow
    IDS_IMPORT_CAPTION = 21018,
    // The details box of a Setup run.
    IDS_DETAILS_CAUSE = 21019,
    IDS_DETAILS_CAPTION = 21020,
    IDS_BUTTON_SHOW_DETAILS = 21021,
    IDS_BUTTON_SAVE = 21022,
    IDS_BUTTON_CLOSE = 21023,
    IDS_SAVE_CAPTION = 21024,
    IDS_SAVE_FAILED = 21025,  // %1 why
    // The command-line front end's texts of an installation run. %1, %2, ...
    // stand for the values, in the order the comment gives them.
    IDS_RUN_TOTALS = 20200,             // succeeded, devices, duration
    IDS_RUN_TOTALS_CHECK = 20201,       // ready, devices, duration
    IDS_RUN_OTHERS = 20202,             // failed, not started
    IDS_INSTALL_RESULT_CLAUSE = 20203,  // install result
    IDS_REASON_SEPARATOR = 20204,
    IDS_CHECK_READY = 20205,
    IDS_NO_CREDENTIALS_GIVEN = 20206,
    IDS_MAX_FAILURES_REACHED = 20207,  // the limit
    IDS_NOT_IDENTIFIED = 20208,
    IDS_REPORT_NOT_STARTED = 20209,
    IDS_REPORT_CUT_OFF = 20210,
    IDS_CHECK_SUMMARY = 20211,    // ready, devices
    IDS_ALREADY_AT = 20212,       // version
    IDS_RUN_SPLIT = 20213,        // installed, up to date, version
    IDS_RUN_SPLIT_CHECK = 20214,  // up to date, version
    // Why a device failed (CauseText): IDS_CAUSE_BASE + FailureKind, and
    // for a time limit that fired IDS_CAUSE_LIMIT_BASE + TimeLimit. "%1"
    // stands for the value.
    IDS_CAUSE_BASE = 20300,
    IDS_CAUSE_LIMIT_BASE = 20320,
    // Why an identified device is left out (IdentifyVerdictText).
    IDS_VERDICT_MODEL = 20400,  // the model
    IDS_VERDICT_NO_PRODUCT_NAME = 20401,
    IDS_VERDICT_TOO_OLD = 20402,           // which versions
    IDS_VERDICT_PLATFORM_VERSION = 20403,  // version, the least accepted
    IDS_VERDICT_SERVICE_VERSION = 20404,   // version, the least accepted
    IDS_VERDICT_AND = 20405,
    IDS_VERDICT_ITS_VERSIONS = 20406,
    IDS_VERDICT_NO_SERVICE_ANSWER = 20407,
};

// The text of a string id in UTF-8, with %1, %2, ... replaced by values[0],
// values[1], ...
std::string LocalText(int id, Language language, const std::vector<std::string>& values = {});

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
