/*
 * Builds the package page from its form and lets the user pick the package file in a file dialog.
 * On Next, it checks the typed or picked path and stores it in the session as PackagePath.
 */
#include "ui/pages/InitialPage.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "jobs/InstallerSession.h"
#include "platform/PackagePath.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/forms/FormControls.h"
#include "ui/forms/UiStrings.h"
#include "ui_InitialPage.h"

InitialPage::InitialPage(InstallerSession& session) : CDefinedPropertyPage(session) {}

void InitialPage::BuildControls()
{
    Ui::InitialPage form;
    form.setupUi(this);
    ApplyFormTexts(this, UiLanguage());
    m_pathEdit = form.filePath;
    connect(form.browseButton, &QPushButton::clicked, this, &InitialPage::OnBrowse);
}

void InitialPage::OnBrowse()
{
    // "*.*" of the Windows filter would hide files without a dot here.
    const QString filter = UiString(IDS_FILTER_PACKAGE_FILES) + QStringLiteral(";;") + UiString(IDS_FILTER_ALL_FILES);
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    // A cancelled dialog gives an empty path, so the box keeps whatever text it had.
    if (!path.isEmpty())
        m_pathEdit->setText(path);
}

int InitialPage::ValidatePage()
{
    const QString text = m_pathEdit->text();
    // An empty box is reported before the path is looked up; after either failure the page returns
    // 0 and PackagePath keeps its old value.
    if (text.isEmpty()) {
        MessageBox::ShowString(this, IDS_SELECT_INSTALL_FILE);
        return 0;
    }
    if (!PackagePathFound(text.toStdString())) {
        MessageBox::ShowString(this, IDS_FILE_NOT_EXISTS);
        return 0;
    }
    // The path is looked up as an 8-bit string above but stored as UTF-16.
    m_session.PackagePath = text.toStdU16String();
    return 1;
}
