/*
 * Builds an IPv4 entry out of four frameless child line edits placed side by side; the widget
 * itself paints the sunken frame and the dots in the gaps between them. One shared validator
 * limits each field to three digits. OnFieldEdited caps a value and moves on after the third
 * digit, and the key filter moves the caret across field borders. A text change in any field emits
 * AddressChanged. LayoutFields runs on construction, on resize and on a font or style change, and
 * paintEvent places the dots from the fields' geometries.
 */
#include "ui/widgets/Ipv4AddressEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
constexpr int kFieldCount = 4;
constexpr int kMaxFieldValue = 255;
}  // namespace

Ipv4AddressEdit::Ipv4AddressEdit(QWidget* parent) : QWidget(parent)
{
    // The frame around the four fields is drawn here; the widget itself
    // never holds the focus, its fields do.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // One validator serves all four fields and allows zero to three digits, so an empty field is
    // accepted and the 255 cap is left to OnFieldEdited.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < kFieldCount; ++i) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        // One tab stop: Tab reaches the first field only; the others take
        // the focus by click or by moving on from the field before.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        // The control filters its own fields' key presses; eventFilter maps the watched object
        // back to a field through FieldIndex.
        field->installEventFilter(this);
        // textEdited fires only on user input, not on setText, so SetAddress and the cap in
        // OnFieldEdited do not start the auto-advance again.
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        // textChanged also fires on programmatic changes, so SetAddress and ClearAddress emit
        // AddressChanged once for each field whose text changes.
        connect(field, &QLineEdit::textChanged, this, &Ipv4AddressEdit::AddressChanged);
        m_fields[i] = field;
    }
    LayoutFields();
}

int Ipv4AddressEdit::GetAddress(std::array<int, 4>& fields) const
{
    // A blank field reads as 0 but is left out of the returned count. For example, "10", "", "7",
    // "1" gives {10, 0, 7, 1} and returns 3.
    int filled = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const QString text = m_fields[i]->text();
        if (text.isEmpty()) {
            fields[i] = 0;
            continue;
        }
        ++filled;
        fields[i] = qMin(text.toInt(), kMaxFieldValue);
    }
    return filled;
}

int Ipv4AddressEdit::GetAddress(uint32_t& address) const
{
    std::array<int, 4> fields {};
    const int filled = GetAddress(fields);
    // Field values lie between 0 and 255, so each shift fills its own byte. For example, 192, 168,
    // 0, 1 gives 0xC0A80001.
    address = (static_cast<uint32_t>(fields[0]) << 24) | (static_cast<uint32_t>(fields[1]) << 16) |
        (static_cast<uint32_t>(fields[2]) << 8) | static_cast<uint32_t>(fields[3]);
    return filled;
}

void Ipv4AddressEdit::SetAddress(uint32_t address)
{
    for (int i = 0; i < kFieldCount; ++i)
        m_fields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFFu));
}

void Ipv4AddressEdit::ClearAddress()
{
    for (QLineEdit* field : m_fields)
        field->clear();
}

bool Ipv4AddressEdit::IsBlank() const
{
    for (QLineEdit* field : m_fields) {
        if (!field->text().isEmpty())
            return false;
    }
    return true;
}

int Ipv4AddressEdit::FieldIndex(QObject* object) const
{
    // Returns -1 for any object that is not one of the four fields; eventFilter then passes that
    // object on untouched.
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[i] == object)
            return i;
    }
    return -1;
}

void Ipv4AddressEdit::FocusField(int index, bool selectAll)
{
    // An index outside 0 to 3 does nothing.
    if (index < 0 || index >= kFieldCount)
        return;
    QLineEdit* field = m_fields[index];
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        field->selectAll();
}

void Ipv4AddressEdit::OnFieldEdited(int index)
{
    QLineEdit* field = m_fields[index];
    const QString text = field->text();
    // Typing "259" sets the text to "255" and beeps. The focus still moves on: the capped text has
    // three characters, and setText leaves the cursor at its end.
    if (!text.isEmpty() && text.toInt() > kMaxFieldValue) {
        field->setText(QString::number(kMaxFieldValue));
        QApplication::beep();
    }
    // The third digit moves on to the next field.
    if (field->text().size() == 3 && field->cursorPosition() == 3 && index + 1 < kFieldCount)
        FocusField(index + 1, true);
}

bool Ipv4AddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    const int index = FieldIndex(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = m_fields[index];
    switch (key->key()) {
    // A period or space is always consumed, so neither ever reaches the field. It moves on only
    // when the field has text and nothing is selected.
    case Qt::Key_Period:
    case Qt::Key_Space:
        // A dot (or blank) ends a field that holds a value.
        if (!field->text().isEmpty() && !field->hasSelectedText() && index + 1 < kFieldCount)
            FocusField(index + 1, true);
        return true;
    case Qt::Key_Backspace:
        // Backspace at the start of a field jumps to the end of the previous field and deletes
        // nothing there.
        if (field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0) {
            FocusField(index - 1, false);
            m_fields[index - 1]->end(false);
            return true;
        }
        break;
    case Qt::Key_Left:
        // With a modifier held, such as Shift to extend a selection, the arrow stays inside the
        // field.
        if (field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0 &&
            key->modifiers() == Qt::NoModifier) {
            FocusField(index - 1, false);
            m_fields[index - 1]->end(false);
            return true;
        }
        break;
    case Qt::Key_Right:
        // Mirrors Left: at the end of the text, the caret enters the next field at its start.
        if (field->cursorPosition() == field->text().size() && !field->hasSelectedText() && index + 1 < kFieldCount &&
            key->modifiers() == Qt::NoModifier) {
            FocusField(index + 1, false);
            m_fields[index + 1]->home(false);
            return true;
        }
        break;
    case Qt::Key_Backtab:
        // Leave the control backwards from any field: go through the first
        // field, the control's only stop in the focus chain.
        if (index > 0) {
            // The focus goes to field 0 first. A fresh copy of the key is then sent there, and
            // field 0 lets it take the normal Backtab path out of the control's single tab stop.
            // In field 0 itself, the key falls through without this.
            m_fields[0]->setFocus(Qt::OtherFocusReason);
            QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(m_fields[0], &again);
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

QSize Ipv4AddressEdit::sizeHint() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const QSize field = m_fields[0]->sizeHint();
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("2555"));
    const int dotWidth = fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2;
    return QSize(kFieldCount * digits + 3 * dotWidth + 2 * frame, field.height() + 2 * frame);
}

void Ipv4AddressEdit::LayoutFields()
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const int frame = option.lineWidth;
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int dotWidth = fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2;
    // Each field gets an equal share of the width left after the three dot gaps, and the last
    // field takes the remainder. For example, with an inner width of 105 and a gap of 5,
    // fieldWidth is 90 / 4 = 22, fields start at 0, 27, 54 and 81, and the last is 105 - 81 = 24
    // wide.
    const int fieldWidth = qMax(1, (inner.width() - 3 * dotWidth) / kFieldCount);
    int x = inner.left();
    for (int i = 0; i < kFieldCount; ++i) {
        const int width = (i == kFieldCount - 1) ? inner.right() + 1 - x : fieldWidth;
        m_fields[i]->setGeometry(x, inner.top(), qMax(1, width), inner.height());
        x += fieldWidth + dotWidth;
    }
}

void Ipv4AddressEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutFields();
}

void Ipv4AddressEdit::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes the dot width and a new style can change the frame width, so both need a
    // new layout.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        LayoutFields();
}

void Ipv4AddressEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    // The panel is drawn sunken like a line edit's; the frameless fields sit inside it.
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    // The dots between the fields.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    for (int i = 0; i + 1 < kFieldCount; ++i) {
        const QRect left = m_fields[i]->geometry();
        const QRect right = m_fields[i + 1]->geometry();
        // Each dot is centred in the gap between neighbouring fields, which LayoutFields made
        // dotWidth wide.
        const QRect gap(left.right() + 1, left.top(), right.left() - left.right() - 1, left.height());
        painter.drawText(gap, Qt::AlignCenter, QStringLiteral("."));
    }
}
