/*
 * Describes the five wizard templates as data, one function per template taking the language, and
 * looks them up by id. FindDialogTemplate builds an English and a Chinese table on its first call
 * and returns pointers into them, which stay valid for the rest of the program.
 * FindControlTemplate searches one template's control list by id. Only the About box and the
 * device page vary by language: the About box in one line's y, the device page in the x and width
 * of some controls.
 */
#include "ui/templates/DialogTemplate.h"

namespace {

// Every single-line edit uses this style: a border, a tab stop and horizontal scrolling. The
// device page adds kStylePassword for the two PIN fields.
constexpr unsigned kEditStyle = kStyleBorder | kStyleTabStop | kStyleAutoHScroll;

// Template 100: the About box. Sizes the design leaves open (icon, the first
// two lines) are those of the legal-notice lines.
DialogTemplate AboutTemplate(Language language)
{
    const bool chinese = language == Language::SimplifiedChinese;
    // The About box is 297 by 82 dialog units. Its controls keep the default kAnchorTopLeft, and
    // the box lacks kDialogResizable, so TemplateBuilder gives it a fixed size.
    return {IDD_ABOUTBOX,
            297,
            82,
            IDS_DLG_ABOUT_CAPTION,
            kDialogCaption | kDialogSysMenu,
            {
                {-1, "icon", ControlKind::Icon, 12, 11, 20, 20, 0, kStyleNone},
                {-1, "product", ControlKind::Static, 42, 12, 248, 8, IDS_DLG_ABOUT_PRODUCT, kStyleNone},
                {-1, "version", ControlKind::Static, 42, 24, 248, 8, IDS_DLG_ABOUT_VERSION, kStyleNone},
                {-1, "legal", ControlKind::Static, 42, chinese ? 35 : 36, 248, 8, IDS_DLG_ABOUT_LEGAL, kStyleNone},
                {-1, "maker", ControlKind::Static, 42, 48, 248, 8, IDS_DLG_ABOUT_MAKER, kStyleNone},
                {AboutControl::kClose, nullptr, ControlKind::PushButton, 240, 61, 50, 14, IDS_DLG_ABOUT_CLOSE,
                 kStyleTabStop},
            }};
}

// Template 102: the wizard frame.
DialogTemplate FrameTemplate(Language)
{
    // This is the only template that is resizable and an application window. Back starts hidden,
    // Back and Next keep to the bottom-right corner, and the page area stretches with kAnchorAll.
    // The page area is 434 units wide, the width of both page templates.
    return {IDD_INSTALLER_DIALOG,
            451,
            199,
            IDS_DLG_FRAME_CAPTION,
            kDialogCaption | kDialogSysMenu | kDialogMinimizeBox | kDialogMaximizeBox | kDialogResizable |
                kDialogAppWindow,
            {
                {FrameControl::kBack, nullptr, ControlKind::PushButton, 334, 178, 50, 14, IDS_DLG_FRAME_BACK,
                 kStyleTabStop | kStyleHidden, kAnchorBottomRight},
                {FrameControl::kNext, nullptr, ControlKind::PushButton, 392, 178, 50, 14, IDS_DLG_FRAME_NEXT,
                 kStyleTabStop, kAnchorBottomRight},
                {FrameControl::kPageArea, nullptr, ControlKind::Static, 7, 7, 434, 168, 0, kStyleNone, kAnchorAll},
            }};
}

// Template 103: the package page.
DialogTemplate PackagePageTemplate(Language)
{
    // This is a child page with no caption and no explicit anchors, so each control keeps its
    // template place when the page grows. The file-path edit ends at 0 + 380 = 380, leaving a
    // 4-unit gap before Browse at 384, which ends at 434, the page width.
    return {IDD_INITIAL_PAGE,
            434,
            145,
            0,
            kDialogChild,
            {
                {-1, "intro", ControlKind::Static, 0, 0, 275, 8, IDS_DLG_PACKAGE_INTRO, kStyleNone},
                {-1, "hint", ControlKind::Static, 0, 18, 275, 8, IDS_DLG_PACKAGE_HINT, kStyleNone},
                {-1, "filePathLabel", ControlKind::Static, 0, 35, 275, 8, IDS_DLG_PACKAGE_FILE_PATH, kStyleNone},
                {PackagePageControl::kFilePath, nullptr, ControlKind::Edit, 0, 46, 380, 14, 0, kEditStyle},
                {PackagePageControl::kBrowse, nullptr, ControlKind::PushButton, 384, 46, 50, 14, IDS_DLG_PACKAGE_BROWSE,
                 kStyleTabStop},
            }};
}

// Template 104: the device page. The Chinese template moves some controls
// for its longer labels.
DialogTemplate DevicePageTemplate(Language language)
{
    const bool zh = language == Language::SimplifiedChinese;
    using namespace DevicePageControl;
    // The anchors divide the page. The list stretches with kAnchorAll, controls above it stay
    // top-left and controls below it follow the bottom edge, so any extra height goes to the list.
    // In Chinese, Search, the address and the admin ID all start at x 74 (66 in English), so they
    // line up in one column. The remote PIN edit ends at 354 + 79 = 433, inside the 434 width.
    return {IDD_INSTALL_PAGE,
            434,
            180,
            0,
            kDialogChild,
            {
                {-1, "instruction", ControlKind::Static, 0, 0, 434, 8, IDS_DLG_DEVICE_INSTRUCTION, kStyleNone,
                 kAnchorTopLeft},
                {kFoundDevicesRadio, nullptr, ControlKind::AutoRadio, 0, 19, zh ? 60 : 65, 10,
                 IDS_DLG_DEVICE_FOUND_DEVICES, kStyleNone, kAnchorTopLeft},
                {kSearch, nullptr, ControlKind::PushButton, zh ? 74 : 66, 17, 50, 14, IDS_DLG_DEVICE_SEARCH,
                 kStyleTabStop, kAnchorTopLeft},
                {-1, "editHint", ControlKind::Static, zh ? 218 : 219, 19, zh ? 210 : 209, 8, IDS_DLG_DEVICE_EDIT_HINT,
                 kStyleNone, kAnchorTopLeft},
                {kDeviceList, nullptr, ControlKind::DeviceList, 10, 33, 423, 80, 0, kStyleBorder | kStyleTabStop,
                 kAnchorAll},
                {kSelectAll, nullptr, ControlKind::ThreeStateBox, 10, 116, zh ? 77 : 83, 10, IDS_DLG_DEVICE_SELECT_ALL,
                 kStyleTabStop, kAnchorBottomLeft},
                {kIpAddressRadio, nullptr, ControlKind::AutoRadio, 0, 133, zh ? 51 : 53, 10, IDS_DLG_DEVICE_IP_ADDRESS,
                 kStyleNone, kAnchorBottomLeft},
                {kAddress, nullptr, ControlKind::Ipv4Address, zh ? 74 : 66, 131, 79, 15, 0, kStyleTabStop,
                 kAnchorBottomLeft},
                {kAdminIdLabel, nullptr, ControlKind::Static, 10, 155, zh ? 62 : 56, 8, IDS_DLG_DEVICE_ADMIN_ID,
                 kStyleNone, kAnchorBottomLeft},
                {kAdminId, nullptr, ControlKind::Edit, zh ? 74 : 66, 152, 79, 15, 0, kEditStyle, kAnchorBottomLeft},
                {kAdminPinLabel, nullptr, ControlKind::Static, zh ? 158 : 153, 155, zh ? 50 : 60, 8,
                 IDS_DLG_DEVICE_ADMIN_PIN, kStyleNone, kAnchorBottomLeft},
                {kAdminPin, nullptr, ControlKind::Edit, zh ? 209 : 217, 152, 79, 15, 0, kEditStyle | kStylePassword,
                 kAnchorBottomLeft},
                {kRemotePinLabel, nullptr, ControlKind::Static, zh ? 293 : 305, 155, zh ? 60 : 42, 8,
                 IDS_DLG_DEVICE_REMOTE_PIN, kStyleNone, kAnchorBottomLeft},
                {kRemotePin, nullptr, ControlKind::Edit, 354, 152, 79, 15, 0, kEditStyle | kStylePassword,
                 kAnchorBottomLeft},
            }};
}

// Template 131: the progress dialog. "detail" is our addition: the optional
// second line ("3 / 12") under the text, hidden until a text is set.
DialogTemplate StatusTemplate(Language)
{
    // Text and detail span the full 169-unit width and are centred by kStyleCenter. The text is 16
    // units high, so TemplateBuilder turns on word wrap for it.
    return {IDD_STATUS_DLG,
            169,
            53,
            0,
            kDialogModalFrame,
            {
                {StatusControl::kText, nullptr, ControlKind::Static, 0, 13, 169, 16, 0, kStyleCenter},
                {-1, "detail", ControlKind::Static, 0, 22, 169, 8, 0, kStyleCenter | kStyleHidden},
                {StatusControl::kCancel, nullptr, ControlKind::PushButton, 52, 32, 71, 14, IDS_DLG_STATUS_CANCEL,
                 kStyleTabStop},
            }};
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int templateId, Language language)
{
    // Built once per language; the tables never change afterwards.
    static const DialogTemplate kEnglish[] = {
        AboutTemplate(Language::English),       FrameTemplate(Language::English),
        PackagePageTemplate(Language::English), DevicePageTemplate(Language::English),
        StatusTemplate(Language::English),
    };
    // Function-local statics are initialized thread-safely in C++11 and later, so even concurrent
    // first calls build each table only once.
    static const DialogTemplate kChinese[] = {
        AboutTemplate(Language::SimplifiedChinese),       FrameTemplate(Language::SimplifiedChinese),
        PackagePageTemplate(Language::SimplifiedChinese), DevicePageTemplate(Language::SimplifiedChinese),
        StatusTemplate(Language::SimplifiedChinese),
    };
    // Any language other than SimplifiedChinese selects the English table.
    const DialogTemplate* table = language == Language::SimplifiedChinese ? kChinese : kEnglish;
    // The bound 5 must equal the number of entries in both tables; a template added to a table
    // without raising this count would never be found.
    for (int i = 0; i < 5; ++i) {
        if (table[i].id == templateId)
            return &table[i];
    }
    // An id that is not in the table, such as 101, gives null, and TemplateBuilder::Build turns
    // that into false.
    return nullptr;
}

const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int controlId)
{
    // The search runs in template order and returns the first match, so an id of -1 finds the
    // first unnamed static.
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == controlId)
            return &control;
    }
    return nullptr;
}
