#pragma once
// Reaches the wizard's pages and controls the way the forms name them: a
// page by its form id, a control by its id. Tests see what the user sees,
// without accessors in the wizard's classes.
#include <QPushButton>
#include <QWidget>

#include "ui/forms/FormControls.h"

namespace vx::test {

// The page of the frame built from form formId; null before its window exists.
inline QWidget* WizardPage(const QWidget* frame, int formId)
{
    return FindControl(frame, formId);
}

// The form id of the page on show; 0 when none is.
inline int ShownPage(const QWidget* frame)
{
    for (int id : {kPackagePageForm, kDevicePageForm}) {
        if (const QWidget* page = WizardPage(frame, id); page && page->isVisible())
            return id;
    }
    return 0;
}

// A control of a page by its id; null while the page has no window.
template <class T = QWidget>
T* PageControl(const QWidget* frame, int formId, int controlId)
{
    return FindControl<T>(WizardPage(frame, formId), controlId);
}

inline QPushButton* NextButton(const QWidget* frame)
{
    return FindControl<QPushButton>(frame, FrameControl::kNext);
}
inline QPushButton* BackButton(const QWidget* frame)
{
    return FindControl<QPushButton>(frame, FrameControl::kBack);
}

}  // namespace vx::test
