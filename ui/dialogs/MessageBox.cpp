#include "ui/dialogs/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <cstdio>
#include <utility>

#include "foundation/StringTable.h"
#include "ui/forms/UiStrings.h"

namespace {

bool g_recording = false;
QList<MessageBox::Shown> g_recorded;
bool g_echo = false;

}  // namespace

void MessageBox::Show(QWidget* parent, const QString& text, Icon icon, const QString& details,
                      const std::function<void(QWidget*)>& openDetails)
{
    const Shown shown {UiString(IDS_APP_TITLE), text, details, icon, openDetails};

    if (g_echo) {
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

    Build(parent, shown)->exec();
}

std::unique_ptr<QMessageBox> MessageBox::Build(QWidget* parent, const Shown& shown)
{
    auto box = std::make_unique<QMessageBox>(shown.icon == Icon::Information ? QMessageBox::Information
                                                                             : QMessageBox::Critical,
                                             shown.caption, shown.text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    if (shown.openDetails) {
        // Added to the box's buttons but not one that closes it: the
        // details open over the message, which stays.
        auto* button = new QPushButton(UiString(IDS_BUTTON_SHOW_DETAILS), box.get());
        button->setObjectName(QStringLiteral("showDetails"));
        box->addButton(button, QMessageBox::ActionRole);
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        QMessageBox* owner = box.get();
        const std::function<void(QWidget*)> open = shown.openDetails;
        QObject::connect(button, &QAbstractButton::clicked, owner, [owner, open] { open(owner); });
    } else if (!shown.details.isEmpty()) {
        box->setDetailedText(shown.details);
    }
    // Enter and Escape both close the box through its one button.
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    // The box sizes itself to its text alone: a spacer across the whole
    // grid keeps it as wide as its caption needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int width = TitleWidth(shown.caption, QApplication::font("QMdiSubWindowTitleBar"));
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

int MessageBox::TitleWidth(const QString& caption, const QFont& font)
{
    // The title bar's font is often bold and larger than the dialog's; the
    // window icon and the close button take about a bar's height each, and
    // the window manager keeps margins around all of them.
    QFont title = font;
    title.setBold(true);
    const QFontMetrics metrics(title);
    const int bar = metrics.height() + 12;
    return metrics.horizontalAdvance(caption) * 5 / 4 + 4 * bar;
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

QList<MessageBox::Shown> MessageBox::Recorded()
{
    return g_recorded;
}

QList<MessageBox::Shown> MessageBox::TakeRecorded()
{
    return std::exchange(g_recorded, {});
}

void MessageBox::SetEchoToStandardError(bool echo)
{
    g_echo = echo;
}
