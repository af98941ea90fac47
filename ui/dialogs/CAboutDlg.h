#pragma once
// The About box (form 100): icon, product line, version, legal notice,
// maker, and a Close button. Opened from the frame's context menu.
#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
