#pragma once
// Keeps the wizard's pages and switches between them inside the frame: the
// package page from the start, the device page from the first time the user
// leaves the package page, its window from the first time it is shown.
#include <map>
#include <memory>
#include <vector>

class CDefinedPropertyPage;
class InitialPage;
class InstallPage;
class QStackedWidget;
struct WizardContext;

class WizardPageHost {
public:
    // Constructs the package page and creates its window at once. owner:
    // the frame's page area, which holds the page windows and shows one.
    WizardPageHost(const WizardContext& context, QStackedWidget* owner);
    ~WizardPageHost();
    WizardPageHost(const WizardPageHost&) = delete;
    WizardPageHost& operator=(const WizardPageHost&) = delete;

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
    QStackedWidget* m_pOwner;
    std::vector<CDefinedPropertyPage*> m_pages;
    std::map<CDefinedPropertyPage*, int> m_pendingWindows;  // page -> form id
    unsigned m_nCurrent = 0;
};
