#pragma once
// The wizard's forms (the .ui files beside their classes) name each control
// twice: by an identifier as its object name ("nextButton"), and by the
// numeric id the design gives it, kept as the dynamic property "controlId".
// The root widget of a form carries its form id the same way. A control's
// text is the string-table entry named by its dynamic property "textId"
// (the window title, for a form's root), set when the form is built, in the
// wizard's language.
//
// Tests and the automation programs find controls by id, through layouts
// and containers, with FindControl.
#include <QWidget>

#include "foundation/StringTable.h"

enum FormId : int {
    kAboutForm = 100,
    kFrameForm = 102,
    kPackagePageForm = 103,
    kDevicePageForm = 104,
    kStatusForm = 131,
};

// Control ids, per form.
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

inline constexpr char kControlIdProperty[] = "controlId";
inline constexpr char kTextIdProperty[] = "textId";

// The widget under root (root excluded) whose "controlId" is id, nearest
// first: a form's own controls are found before those of a form nested in
// it. Null when there is none.
QWidget* FindControlWidget(const QWidget* root, int id);

template <class T = QWidget>
T* FindControl(const QWidget* root, int id)
{
    return root != nullptr ? qobject_cast<T*>(FindControlWidget(root, id)) : nullptr;
}

// Sets the texts of a built form from the string table: every widget under
// form (form included) with a "textId".
void ApplyFormTexts(QWidget* form, Language language);
