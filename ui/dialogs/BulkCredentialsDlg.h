#pragma once
// One set of credentials for every checked device of the list: the
// administrator ID in clear, both PINs masked. The caller applies them; an
// empty box keeps what a device has.
#include <QDialog>

#include "protocol/DeviceCredentials.h"

class QLineEdit;

class BulkCredentialsDlg : public QDialog {
    Q_OBJECT
public:
    // checkedCount: how many devices the credentials go to, for the hint.
    BulkCredentialsDlg(int checkedCount, QWidget* parent = nullptr);

    DeviceCredentials Credentials() const;

    QLineEdit* AdminIdBox() const { return m_boxes[0]; }
    QLineEdit* AdminPinBox() const { return m_boxes[1]; }
    QLineEdit* RemotePinBox() const { return m_boxes[2]; }

private:
    QLineEdit* m_boxes[3] = {nullptr, nullptr, nullptr};
};
