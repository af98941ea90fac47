#include "ui/widgets/PasswordEcho.h"

#include <QLineEdit>

namespace {
// 42 is '*'. A style sheet is the one per-widget way to set the character.
const char kAsteriskSheet[] = "QLineEdit { lineedit-password-character: 42; }";
}  // namespace

void PasswordEcho::Apply(QLineEdit* edit)
{
    if (edit->styleSheet() != QLatin1String(kAsteriskSheet))
        edit->setStyleSheet(QLatin1String(kAsteriskSheet));
    edit->setEchoMode(QLineEdit::Password);
}

void PasswordEcho::Remove(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Normal);
}
