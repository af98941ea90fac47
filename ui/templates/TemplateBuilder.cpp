#include "ui/templates/TemplateBuilder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVariant>

#include "ui/templates/ControlAnchors.h"
#include "ui/templates/UiStrings.h"
#include "ui/widgets/CPrinterListView.h"
#include "ui/widgets/Ipv4AddressEdit.h"
#include "ui/widgets/PasswordEcho.h"
#include "ui/widgets/SelectAllCheckBox.h"

const char* const TemplateBuilder::kTemplateIdProperty = "vxTemplateId";

namespace {

const char* const kFontProperty = "vxDialogFont";

QWidget* CreateControl(QWidget* dialog, const ControlTemplate& control, const QString& text)
{
    switch (control.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(text, dialog);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(((control.style & kStyleCenter) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        // Statics of two lines or more wrap at word boundaries; one-line
        // labels are cut at their right edge as on Windows.
        label->setWordWrap(control.height >= 16);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(dialog);
        const int side = dialog->style()->pixelMetric(QStyle::PM_LargeIconSize);
        QIcon icon = dialog->windowIcon();
        if (icon.isNull())
            icon = QApplication::windowIcon();
        label->setPixmap(icon.pixmap(side, side));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, dialog);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(dialog);
        edit->setFrame((control.style & kStyleBorder) != 0);
        if (control.style & kStylePassword)
            PasswordEcho::Apply(edit);
        return edit;
    }
    case ControlKind::AutoRadio: return new QRadioButton(text, dialog);
    case ControlKind::ThreeStateBox: {
        auto* box = new SelectAllCheckBox(dialog);
        box->setText(text);
        return box;
    }
    case ControlKind::DeviceList: return new CPrinterListView(dialog);
    case ControlKind::Ipv4Address: return new Ipv4AddressEdit(dialog);
    }
    return new QWidget(dialog);
}

bool TakesFocus(ControlKind kind)
{
    return kind != ControlKind::Static && kind != ControlKind::Icon;
}

// The width a one-line control needs for its whole text; 0 when it has no
// one-line text to fit.
int NeededWidth(QWidget* widget, const ControlTemplate& control)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (control.kind != ControlKind::Static || label->wordWrap() || label->text().isEmpty())
            return 0;
        QString shown = label->text();
        if (label->buddy() != nullptr)
            shown.remove(QLatin1Char('&'));
        return label->fontMetrics().horizontalAdvance(shown) + 1;
    }
    if (control.kind == ControlKind::AutoRadio || control.kind == ControlKind::ThreeStateBox)
        return widget->sizeHint().width();
    return 0;
}

// The desktop's font is seldom as narrow as the one the templates were drawn
// for, so a one-line label, radio button or check box may be a few pixels
// short of its text. Such a control gets a slightly smaller font (down to
// 85 %) instead of a cut-off text; its place and size stay the template's.
void FitTextToBox(QWidget* widget, const ControlTemplate& control)
{
    if (NeededWidth(widget, control) <= widget->width())
        return;
    QFont font = widget->font();
    const qreal original = font.pointSizeF();
    if (original <= 0)
        return;
    for (qreal size = original - 0.25; size >= original * 0.85; size -= 0.25) {
        font.setPointSizeF(size);
        widget->setFont(font);
        if (NeededWidth(widget, control) <= widget->width())
            return;
    }
}

}  // namespace

bool TemplateBuilder::Build(QWidget* dialog, int templateId, Language language)
{
    const DialogTemplate* dialogTemplate = FindDialogTemplate(templateId, language);
    if (dialogTemplate == nullptr || dialog == nullptr)
        return false;
    Build(dialog, *dialogTemplate, language);
    return true;
}

void TemplateBuilder::Build(QWidget* dialog, const DialogTemplate& dialogTemplate, Language language)
{
    const QFont font = DialogUnits::DialogFont(language);
    dialog->setFont(font);
    dialog->setProperty(kFontProperty, QVariant::fromValue(font));
    dialog->setProperty(kTemplateIdProperty, dialogTemplate.id);
    const DialogUnits units(font);
    const QSize clientSize = units.ToPixels(QSize(dialogTemplate.width, dialogTemplate.height));

    if (dialogTemplate.style & kDialogChild) {
        // A page: created disabled and invisible; the frame places, shows and
        // enables it (at the frame's page rectangle, so its size is not fixed).
        dialog->resize(clientSize);
        dialog->setEnabled(false);
        dialog->setVisible(false);
    } else {
        Qt::WindowFlags flags = (dialogTemplate.style & kDialogAppWindow) ? Qt::Window : Qt::Dialog;
        flags |= Qt::CustomizeWindowHint;
        if (dialogTemplate.style & kDialogCaption)
            flags |= Qt::WindowTitleHint;
        if (dialogTemplate.style & kDialogSysMenu)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (dialogTemplate.style & kDialogMinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        if (dialogTemplate.style & kDialogMaximizeBox)
            flags |= Qt::WindowMaximizeButtonHint;
        dialog->setWindowFlags(flags);
        if (dialogTemplate.style & kDialogResizable) {
            // The template size is the smallest the frame gets.
            dialog->setMinimumSize(clientSize);
            dialog->resize(clientSize);
        } else {
            dialog->setFixedSize(clientSize);
        }
    }
    auto* anchors = new ControlAnchors(dialog, clientSize);
    if (dialogTemplate.captionTextId != 0)
        dialog->setWindowTitle(UiString(dialogTemplate.captionTextId, language));

    // Controls in template order: that order is also the focus chain, so Tab
    // visits the tab stops as the template lists them.
    std::vector<QWidget*> widgets;
    widgets.reserve(dialogTemplate.controls.size());
    for (const ControlTemplate& control : dialogTemplate.controls) {
        const QString text = control.textId != 0 ? UiString(control.textId, language) : QString();
        QWidget* widget = CreateControl(dialog, control, text);
        widget->setObjectName(control.id >= 0 ? ObjectName(control.id) : QString::fromLatin1(control.name));
        const QRect rect = units.ToPixels(QRect(control.x, control.y, control.width, control.height));
        widget->setGeometry(rect);
        anchors->Add(widget, rect, control.anchor);
        if (control.kind == ControlKind::Ipv4Address) {
            // The control manages the focus of its fields (one tab stop).
        } else if (!TakesFocus(control.kind)) {
            widget->setFocusPolicy(Qt::NoFocus);
        } else {
            widget->setFocusPolicy((control.style & kStyleTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
        }
        if (control.style & kStyleDisabled)
            widget->setEnabled(false);
        if (control.style & kStyleHidden)
            widget->setVisible(false);
        widgets.push_back(widget);
    }

    // A static's mnemonic focuses the next control that takes the focus.
    for (size_t i = 0; i < widgets.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(widgets[i]);
        if (label == nullptr || !label->text().contains(QLatin1Char('&')))
            continue;
        for (size_t j = i + 1; j < widgets.size(); ++j) {
            if (TakesFocus(dialogTemplate.controls[j].kind)) {
                label->setBuddy(widgets[j]);
                break;
            }
        }
    }
    for (size_t i = 0; i < widgets.size(); ++i)
        FitTextToBox(widgets[i], dialogTemplate.controls[i]);
    // A page may already have been given a larger size than its template.
    anchors->Apply();
}

DialogUnits TemplateBuilder::UnitsOf(const QWidget* dialog)
{
    const QVariant font = dialog ? dialog->property(kFontProperty) : QVariant();
    return DialogUnits(font.isValid() ? font.value<QFont>() : (dialog ? dialog->font() : QApplication::font()));
}

QString TemplateBuilder::ObjectName(int controlId)
{
    return QString::number(controlId);
}
