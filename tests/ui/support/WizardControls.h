#pragma once
// Reaches the wizard's pages and controls the way the templates name them:
// a page by the template it was built from, a control by its id. Tests see
// what the user sees, without accessors in the wizard's classes.
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "ui/templates/DialogTemplate.h"
#include "ui/templates/TemplateBuilder.h"

namespace vx::test {

// The page of the frame built from templateId; null before its window exists.
inline QWidget* WizardPage(const QWidget* frame, int templateId)
{
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(TemplateBuilder::kTemplateIdProperty).toInt() == templateId)
            return child;
    }
    return nullptr;
}

// The template id of the page on show; 0 when none is.
inline int ShownPage(const QWidget* frame)
{
    for (int id : {IDD_INITIAL_PAGE, IDD_INSTALL_PAGE}) {
        if (const QWidget* page = WizardPage(frame, id); page && page->isVisible())
            return id;
    }
    return 0;
}

// A control of a page by its id; null while the page has no window.
template <class T = QWidget>
T* PageControl(const QWidget* frame, int templateId, int controlId)
{
    return TemplateBuilder::Control<T>(WizardPage(frame, templateId), controlId);
}

inline QPushButton* NextButton(const QWidget* frame)
{
    return TemplateBuilder::Control<QPushButton>(frame, FrameControl::kNext);
}
inline QPushButton* BackButton(const QWidget* frame)
{
    return TemplateBuilder::Control<QPushButton>(frame, FrameControl::kBack);
}

}  // namespace vx::test
