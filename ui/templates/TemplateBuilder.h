#pragma once
// The one place that turns a dialog template into widgets: the dialog's font
// (DialogUnits::DialogFont), its fixed client size, caption and window
// style, and one child widget per control, named by its id (or readable
// name), placed through the dialog-unit converter, with its text from the
// string table, its style, enabled and visible state, its anchor
// (ControlAnchors), and the tab order of the template. Statics with a mnemonic get the next control as buddy.
// Push buttons are never auto-default, so Enter never presses one.
//
// Widget classes per kind: Static QLabel, Icon QLabel (window icon),
// PushButton QPushButton, Edit QLineEdit, AutoRadio QRadioButton,
// ThreeStateBox SelectAllCheckBox, DeviceList CPrinterListView,
// Ipv4Address Ipv4AddressEdit.
#include <QString>
#include <QWidget>

#include "foundation/StringTable.h"
#include "ui/templates/DialogTemplate.h"
#include "ui/templates/DialogUnits.h"

class TemplateBuilder {
public:
    // Builds template templateId in the language into dialog (which has no
    // children yet). False for an unknown template.
    static bool Build(QWidget* dialog, int templateId, Language language);
    static void Build(QWidget* dialog, const DialogTemplate& dialogTemplate, Language language);

    // The converter for the font the dialog was built with.
    static DialogUnits UnitsOf(const QWidget* dialog);

    // The object name of a control ("1009").
    static QString ObjectName(int controlId);
    // A control of a built dialog by its id; null if missing or of another type.
    template <class T = QWidget>
    static T* Control(const QWidget* dialog, int controlId)
    {
        return dialog ? dialog->findChild<T*>(ObjectName(controlId), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Object name property that holds the template id of a built dialog.
    static const char* const kTemplateIdProperty;
};
