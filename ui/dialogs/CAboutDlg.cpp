#include "ui/dialogs/CAboutDlg.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui_CAboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    if (parent != nullptr)
        setWindowIcon(parent->windowIcon());
    Ui::CAboutDlg form;
    form.setupUi(this);
    ApplyFormTexts(this, UiLanguage());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QIcon icon = windowIcon().isNull() ? QApplication::windowIcon() : windowIcon();
    form.icon->setPixmap(icon.pixmap(side, side));
    // The Close button carries the OK id: Enter closes the box, as OK does
    // in any dialog.
    form.closeButton->setDefault(true);
    connect(form.closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // As large as its lines, no larger.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}
