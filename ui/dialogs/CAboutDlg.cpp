#include "ui/dialogs/CAboutDlg.h"

#include <QPushButton>

#include "ui/templates/DialogTemplate.h"
#include "ui/templates/TemplateBuilder.h"
#include "ui/templates/UiStrings.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    if (parent != nullptr)
        setWindowIcon(parent->windowIcon());
    TemplateBuilder::Build(this, IDD_ABOUTBOX, UiLanguage());
    setModal(true);
    if (auto* close = TemplateBuilder::Control<QPushButton>(this, AboutControl::kClose)) {
        // The Close button carries the OK id: Enter closes the box, as OK
        // does in any dialog.
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
    }
}
