#include "ui/dialogs/MessageBox.h"

#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/StringTable.h"
#include "ui/templates/UiStrings.h"

namespace {

bool g_recording = false;
QList<MessageBox::Shown> g_recorded;
int g_echo = -1;  // -1: from the environment

bool EchoToStandardError()
{
    if (g_echo < 0) {
        const char* value = std::getenv("VX_MESSAGEBOX_STDERR");
        g_echo = (value != nullptr && std::strcmp(value, "1") == 0) ? 1 : 0;
    }
    return g_echo == 1;
}

}  // namespace

void MessageBox::Show(QWidget* parent, const QString& text, Icon icon, const QString& details)
{
    Shown shown;
    shown.caption = UiString(IDS_APP_TITLE);
    shown.text = text;
    shown.details = details;
    shown.icon = icon;

    if (EchoToStandardError()) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        std::fprintf(stderr, "vxinstall: message box (%s): %s\n", icon == Icon::Information ? "information" : "error",
                     line.toUtf8().constData());
        std::fflush(stderr);
    }
    if (g_recording) {
        g_recorded.append(shown);
        return;
    }

    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::Critical, shown.caption, text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Enter and Escape both close the box through its one button.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void MessageBox::ShowString(QWidget* parent, int stringId, Icon icon)
{
    Show(parent, UiString(stringId), icon);
}

void MessageBox::StartRecording()
{
    g_recording = true;
    g_recorded.clear();
}

void MessageBox::StopRecording()
{
    g_recording = false;
    g_recorded.clear();
}

bool MessageBox::IsRecording()
{
    return g_recording;
}

QList<MessageBox::Shown> MessageBox::Recorded()
{
    return g_recorded;
}

QList<MessageBox::Shown> MessageBox::TakeRecorded()
{
    QList<Shown> taken;
    taken.swap(g_recorded);
    return taken;
}

void MessageBox::SetEchoToStandardError(bool echo)
{
    g_echo = echo ? 1 : 0;
}
