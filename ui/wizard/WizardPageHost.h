#pragma once
// Keeps the wizard's pages and switches between them inside the frame: the
// package page from the start, the device page from the first time the user
// leaves the package page, its window from the first time it is shown.
#include <QRect>
#include <map>
#include <memory>
#include <vector>

class CDefinedPropertyPage;
class InitialPage;
class InstallPage;
class QWidget;
struct WizardContext;

class WizardPageHost {
public:
    // Constructs the package page and creates its window at once.
    WizardPageHost(const WizardContext& context, QWidget* owner);
    ~WizardPageHost();
    WizardPageHost(const WizardPageHost&) = delete;
    WizardPageHost& operator=(const WizardPageHost&) = delete;

    void SetPageRect(const QRect& rect) { m_rcPage = rect; }
    QRect PageRect() const { return m_rcPage; }
    // The page rectangle's size at the frame's smallest size: the controls
    // of a page sit where their template puts them at this size, and follow
    // their anchors from there.
    void SetMinimumPageSize(const QSize& size) { m_szMinimumPage = size; }

    void ShowPage(CDefinedPropertyPage* page);
    void AdvancePage(bool skipConsent);
    void EstablishPageSequence();

    unsigned Current() const { return m_nCurrent; }
    const std::vector<CDefinedPropertyPage*>& Pages() const { return m_pages; }
    CDefinedPropertyPage* CurrentPage() const;
    InitialPage* PackagePage() const { return m_pPackagePage.get(); }
    InstallPage* DevicePage() const { return m_pDevicePage.get(); }

private:
    const WizardContext& m_context;
    std::unique_ptr<InitialPage> m_pPackagePage;
    std::unique_ptr<InstallPage> m_pDevicePage;
    QWidget* m_pOwner;
    QRect m_rcPage;
    QSize m_szMinimumPage;
    std::vector<CDefinedPropertyPage*> m_pages;
    std::map<CDefinedPropertyPage*, int> m_pendingWindows;  // page -> template id
    unsigned m_nCurrent = 0;
};
