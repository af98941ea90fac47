#pragma once
// The five dialog templates of the wizard as data, in English and Simplified
// Chinese: the controls in tab order (the order of the template), their ids,
// texts (string ids), positions and sizes in dialog units, kinds and styles.
// TemplateBuilder turns one into widgets.
//
// Object names: a control with an id is named by its id in decimal ("1009");
// a control without one (the templates' unnamed statics) by the readable
// name given here ("instruction").
#include <vector>

#include "foundation/StringTable.h"

enum TemplateId : int {
    IDD_ABOUTBOX = 100,
    IDD_INSTALLER_DIALOG = 102,
    IDD_INITIAL_PAGE = 103,
    IDD_INSTALL_PAGE = 104,
    IDD_STATUS_DLG = 131,
};

// Control ids, per template.
namespace AboutControl {
constexpr int kClose = 1;  // the OK id
}
namespace FrameControl {
constexpr int kNext = 1000;
constexpr int kBack = 1001;
constexpr int kPageArea = 1011;
}  // namespace FrameControl
namespace PackagePageControl {
constexpr int kFilePath = 1002;
constexpr int kBrowse = 1003;
}  // namespace PackagePageControl
namespace DevicePageControl {
constexpr int kIpAddressRadio = 1003;
constexpr int kAddress = 1004;
constexpr int kFoundDevicesRadio = 1005;
constexpr int kDeviceList = 1006;
constexpr int kSelectAll = 1007;
constexpr int kSearch = 1010;
constexpr int kAdminIdLabel = 1012;
constexpr int kAdminId = 1002;
constexpr int kAdminPinLabel = 1013;
constexpr int kAdminPin = 1008;
constexpr int kRemotePinLabel = 1014;
constexpr int kRemotePin = 1009;
}  // namespace DevicePageControl
namespace StatusControl {
constexpr int kCancel = 1008;
constexpr int kText = 1009;
}  // namespace StatusControl

enum class ControlKind {
    Static,         // text; a '&' names the next control as its buddy
    Icon,           // the application icon
    PushButton,     // never a default button
    Edit,           // single-line edit
    AutoRadio,      // automatic radio button; radios of one dialog exclude each other
    ThreeStateBox,  // three-state check box whose state only the program sets (SelectAllCheckBox)
    DeviceList,     // CPrinterListView
    Ipv4Address,    // Ipv4AddressEdit
};

enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleTabStop = 1u << 0,
    kStyleHidden = 1u << 1,    // created invisible
    kStyleDisabled = 1u << 2,  // created disabled
    kStyleBorder = 1u << 3,
    kStyleAutoHScroll = 1u << 4,
    kStylePassword = 1u << 5,  // shows every character as "*"
    kStyleCenter = 1u << 6,    // centred text
};

// The edges of its dialog a control keeps its distance to when the dialog
// grows beyond its template size. Left and right together stretch the
// control; right alone moves it. Top and bottom likewise.
enum ControlAnchor : unsigned {
    kAnchorLeft = 1u << 0,
    kAnchorTop = 1u << 1,
    kAnchorRight = 1u << 2,
    kAnchorBottom = 1u << 3,
    kAnchorTopLeft = kAnchorLeft | kAnchorTop,
    kAnchorBottomLeft = kAnchorLeft | kAnchorBottom,
    kAnchorBottomRight = kAnchorRight | kAnchorBottom,
    kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
};

enum DialogStyle : unsigned {
    kDialogChild = 1u << 0,    // a page: child window, created disabled and invisible
    kDialogCaption = 1u << 1,  // title bar with the caption
    kDialogSysMenu = 1u << 2,  // close button / window menu
    kDialogMinimizeBox = 1u << 3,
    kDialogModalFrame = 1u << 4,  // popup without caption
    kDialogAppWindow = 1u << 5,   // the application's main window, shown in the task bar
    kDialogResizable = 1u << 6,   // a frame that grows from its template size (the minimum)
    kDialogMaximizeBox = 1u << 7,
};

struct ControlTemplate {
    int id;            // -1 for an unnamed static
    const char* name;  // object name of an unnamed control; null when id >= 0
    ControlKind kind;
    int x, y, width, height;           // dialog units
    int textId;                        // string-table id of the text; 0 for none
    unsigned style;                    // ControlStyle bits
    unsigned anchor = kAnchorTopLeft;  // ControlAnchor bits
};

struct DialogTemplate {
    int id;
    int width, height;                      // client size, dialog units
    int captionTextId;                      // 0 for none
    unsigned style;                         // DialogStyle bits
    std::vector<ControlTemplate> controls;  // template order = tab order
};

// The template in the given language; null for an unknown id.
const DialogTemplate* FindDialogTemplate(int templateId, Language language);
// The control with that id; null when the template has none.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int controlId);
