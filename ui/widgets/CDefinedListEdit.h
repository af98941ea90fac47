#pragma once
// The in-place cell editor of the device list: a frameless line edit, child
// of the list, with its text vertically centred. Losing the focus posts
// WM_END_CELL_EDIT to the list, so every way of leaving stores the text.
// Escape does nothing (an edit cannot be abandoned); Enter moves the focus
// to the list, which ends the edit.
#include <QLineEdit>

class CDefinedListEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDefinedListEdit(QWidget* parent = nullptr);

    // Plain text, or every character as "*".
    void SetPasswordMode(bool password);

    // The edit whose end the next WM_END_CELL_EDIT reports (wParam); set by
    // the list when an edit starts.
    void SetEditSerial(quintptr serial) { m_editSerial = serial; }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    quintptr m_editSerial = 0;
};
