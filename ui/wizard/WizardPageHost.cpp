/*
 * Keeps the ordered page list and the index of the shown page: AdvancePage builds the list on
 * leaving the package page, asks the current page's consent unless skipped, creates a pending
 * window once, and hands the next page to ShowPage, which adds it to the stacked area on first
 * use.
 */
#include "ui/wizard/WizardPageHost.h"

#include <QStackedWidget>
#include <algorithm>
#include <cstdint>

#include "foundation/Log.h"
#include "ui/forms/FormControls.h"
#include "ui/pages/InitialPage.h"
#include "ui/pages/InstallPage.h"
#include "ui/wizard/WizardContext.h"

WizardPageHost::WizardPageHost(const WizardContext& context, QStackedWidget* owner)
    : m_context(context), m_pPackagePage(std::make_unique<InitialPage>(context.session)), m_pOwner(owner)
{
    m_pPackagePage->CreatePageWindow(owner);
    m_pages.push_back(m_pPackagePage.get());
}

WizardPageHost::~WizardPageHost() = default;

CDefinedPropertyPage* WizardPageHost::CurrentPage() const
{
    return m_nCurrent < m_pages.size() ? m_pages[m_nCurrent] : nullptr;
}

void WizardPageHost::ShowPage(CDefinedPropertyPage* page)
{
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    // A page not in the list is logged and ignored, and the current index stays as it was.
    if (found == m_pages.end()) {
        WriteLogA("Can not find window in list: %X.\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(page)));
        return;
    }
    if (m_pOwner->indexOf(page) < 0)
        m_pOwner->addWidget(page);
    // The page area hides the page on show and shows this one, at its
    // whole size.
    m_pOwner->setCurrentWidget(page);
    page->show();
    m_nCurrent = static_cast<unsigned>(found - m_pages.begin());
    page->OnPageShown();
    page->setEnabled(true);
}

void WizardPageHost::EstablishPageSequence()
{
    m_pages.clear();
    m_pages.push_back(m_pPackagePage.get());
    m_nCurrent = 0;
    if (!m_pDevicePage) {
        m_pDevicePage = std::make_unique<InstallPage>(m_context.session, m_context.search);
        // The window is deferred to the first advance onto this page; later rebuilds reuse this
        // page object.
        m_pendingWindows[m_pDevicePage.get()] = kDevicePageForm;
    }
    m_pages.push_back(m_pDevicePage.get());
}

void WizardPageHost::AdvancePage(bool skipConsent)
{
    CDefinedPropertyPage* page = CurrentPage();
    // Leaving the package page rebuilds the list and resets m_nCurrent to 0, so the device page
    // becomes index 1.
    if (page == m_pPackagePage.get())
        EstablishPageSequence();
    if (m_nCurrent + 1 >= m_pages.size())
        return;
    // With skipConsent set, CanGoNext is not asked.
    if (!skipConsent && page->CanGoNext() == 0)
        return;
    CDefinedPropertyPage* next = m_pages[m_nCurrent + 1];
    auto pending = m_pendingWindows.find(next);
    if (pending != m_pendingWindows.end()) {
        next->CreatePageWindow(m_pOwner);
        m_pendingWindows.erase(pending);
    }
    ShowPage(next);
}
