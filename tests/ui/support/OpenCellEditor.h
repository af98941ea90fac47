#pragma once
// The device list's cell editor while an edit is open, or null: the one
// visible line edit inside the list (a closed editor is hidden at once and
// deleted later).
#include <QLineEdit>

#include "ui/widgets/CPrinterListView.h"

namespace vx::test {

inline QLineEdit* OpenCellEditor(const CPrinterListView* list)
{
    for (QLineEdit* editor : list->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

}  // namespace vx::test
