#include "ui/pages/InitialPage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "jobs/InstallerSession.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/templates/DialogTemplate.h"
#include "ui/templates/TemplateBuilder.h"
#include "ui/templates/UiStrings.h"

namespace {

// Windows' wildcard match: '*' any run of characters, '?' any one; nothing
// else is special.
bool WildcardMatch(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

}  // namespace

InitialPage::InitialPage(InstallerSession& session) : CDefinedPropertyPage(session) {}

void InitialPage::BuildControls()
{
    TemplateBuilder::Build(this, IDD_INITIAL_PAGE, UiLanguage());
    m_pathEdit = TemplateBuilder::Control<QLineEdit>(this, PackagePageControl::kFilePath);
    m_browseButton = TemplateBuilder::Control<QPushButton>(this, PackagePageControl::kBrowse);
    connect(m_browseButton, &QPushButton::clicked, this, &InitialPage::OnBrowse);
}

void InitialPage::OnBrowse()
{
    // "*.*" of the Windows filter would hide files without a dot here.
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Orvanta Files (*.bin);;All Files (*)"));
    if (!path.isEmpty())
        m_pathEdit->setText(path);
}

bool InitialPage::FileSearchFinds(const QString& text)
{
    const std::string path = text.toStdString();
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (folder.find_first_of("*?") != std::string::npos)
        return false;  // wildcards only in the last component
    if (last.find_first_of("*?") == std::string::npos) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (WildcardMatch(last.c_str(), entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

int InitialPage::ValidatePage()
{
    const QString text = m_pathEdit->text();
    if (text.isEmpty()) {
        MessageBox::ShowString(this, IDS_SELECT_INSTALL_FILE);
        return 0;
    }
    if (!FileSearchFinds(text)) {
        MessageBox::ShowString(this, IDS_FILE_NOT_EXISTS);
        return 0;
    }
    m_session.PackagePath = text.toStdU16String();
    return 1;
}
