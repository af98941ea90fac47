/*
 * Builds a page's window once, on demand, under the frame's page area, and stops Enter, Escape and
 * F1 inside a page.
 */
#include "ui/wizard/CDefinedPropertyPage.h"

#include <QKeyEvent>

CDefinedPropertyPage::CDefinedPropertyPage(InstallerSession& session) : QWidget(nullptr), m_session(session) {}

void CDefinedPropertyPage::CreatePageWindow(QWidget* owner)
{
    // Repeated calls return here, so the controls are never built twice.
    if (m_bWindowCreated)
        return;
    m_bWindowCreated = true;
    setParent(owner);
    setVisible(false);
    setEnabled(false);
    BuildControls();
    OnInitDialog();
}

void CDefinedPropertyPage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1: event->accept(); return;
    default: QWidget::keyPressEvent(event);
    }
}
