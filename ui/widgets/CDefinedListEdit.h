#pragma once
// The in-place cell editor of the device list: a frameless line edit over
// the cell, with its text vertically centred. Escape does nothing (an edit
// cannot be abandoned); Enter moves the focus to the list, which ends the
// edit. The list's delegate (CellEditDelegate) ends the edit whenever the
// editor loses the focus.
#include <QLineEdit>

class CDefinedListEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDefinedListEdit(QWidget* parent = nullptr);

    // Plain text, or every character as "*".
    void SetPasswordMode(bool password);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
