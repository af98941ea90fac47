/*
 * Builds a modal form with one line edit per credential field, masking those that IsPinField marks
 * as PINs, and Credentials reads the boxes back in the same order. kLabels, kNames,
 * kCredentialFields and m_boxes are all indexed by the same i, so box i always belongs to field
 * kCredentialFields[i].
 */
#include "ui/dialogs/BulkCredentialsDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/MessageBox.h"
#include "ui/forms/UiStrings.h"
#include "ui/widgets/PasswordEcho.h"

BulkCredentialsDlg::BulkCredentialsDlg(int checkedCount, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bulkCredentials"));
    setWindowTitle(UiString(IDS_BULK_CREDENTIALS_CAPTION));
    if (parent != nullptr)
        setWindowIcon(parent->windowIcon());
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // The hint's placeholder takes the device count, for example 5 checked devices give a hint
    // naming 5.
    auto* hint = new QLabel(UiString(IDS_BULK_CREDENTIALS_HINT).arg(checkedCount), this);
    hint->setObjectName(QStringLiteral("bulkHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // Order must match kCredentialFields and the accessors: 0 administrator ID, 1 administrator
    // PIN, 2 remote PIN.
    static const int kLabels[] = {IDS_DLG_DEVICE_ADMIN_ID, IDS_DLG_DEVICE_ADMIN_PIN, IDS_DLG_DEVICE_REMOTE_PIN};
    static const char* const kNames[] = {"bulkAdminId", "bulkAdminPin", "bulkRemotePin"};
    auto* form = new QFormLayout();
    for (int i = 0; i < 3; ++i) {
        m_boxes[i] = new QLineEdit(this);
        m_boxes[i]->setObjectName(QLatin1String(kNames[i]));
        // Masking follows the field's kind, not its position.
        if (IsPinField(kCredentialFields[i]))
            PasswordEcho::Apply(m_boxes[i]);
        auto* label = new QLabel(UiString(kLabels[i]), this);
        // The label's mnemonic moves focus to its box.
        label->setBuddy(m_boxes[i]);
        form->addRow(label, m_boxes[i]);
    }
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(UiString(IDS_BUTTON_OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("bulkOk"));
    // Enter in any box accepts the dialog.
    ok->setDefault(true);
    buttons->addButton(UiString(IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("bulkCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Wide enough for the caption, and the boxes for a long ID.
    setMinimumWidth(qMax(360, MessageBox::TitleWidth(windowTitle(), QApplication::font("QMdiSubWindowTitleBar"))));
    // Its size settled before it is shown: no resize once on screen.
    adjustSize();
}

DeviceCredentials BulkCredentialsDlg::Credentials() const
{
    DeviceCredentials creds;
    for (int i = 0; i < 3; ++i)
        creds.Field(kCredentialFields[i]) = m_boxes[i]->text().toStdU16String();
    return creds;
}
