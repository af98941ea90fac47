#include "ui/widgets/CPrinterListView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>

#include "ui/widgets/CellEditDelegate.h"

CPrinterListView::CPrinterListView(QWidget* parent)
    : CCheckListView(parent), m_model(new DeviceListModel(this)), m_delegate(new CellEditDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // A double-click or F2 edits; typing on the list opens no editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

void CPrinterListView::InitListView()
{
    m_bColumnsSet = true;
    // A heading wider than its column at the column's share of the list
    // goes on to a second line (the model asks for word wrap) instead of
    // being cut; the header grows for it (SetColumnWidths).
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setFont(font());
    SetColumnWidths();
    // Rows as tight as a report list's: one line of text and the check box.
    const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    const int rowHeight = qMax(fontMetrics().height(), checkBox) + 6;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
}

void CPrinterListView::SetColumnWidths()
{
    const int w = width() - 20;
    const int wide = w * 15 / 43;
    const int narrow = w * 7 / 43;
    for (int column = 0; column < DeviceListModel::kColumnCount; ++column)
        horizontalHeader()->resizeSection(column, column == kColumnDeviceName ? wide : narrow);
    FitHeadingHeight();
}

void CPrinterListView::FitHeadingHeight()
{
    QHeaderView* header = horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int lines = 1;
    for (int column = 0; column < DeviceListModel::kColumnCount; ++column) {
        const QString heading = m_model->headerData(column, Qt::Horizontal).toString();
        const QRect room(0, 0, qMax(1, header->sectionSize(column) - 2 * margin), QWIDGETSIZE_MAX);
        const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap, heading);
        lines = qMax(lines, (needed.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing());
    }
    // One line: the header's own height; more: room for them.
    const int height = lines > 1 ? lines * metrics.lineSpacing() + 2 * margin + 2 : 0;
    if (header->minimumHeight() != height) {
        header->setMinimumHeight(height);
        updateGeometries();
    }
}

int CPrinterListView::WidthForHeadings(bool wordByWord) const
{
    const QFontMetrics metrics(horizontalHeader()->font());
    const int padding = 4 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    int columns = 0;
    for (int column = 0; column < DeviceListModel::kColumnCount; ++column) {
        const QString heading = m_model->headerData(column, Qt::Horizontal).toString();
        int needed = 0;
        for (const QString& part : wordByWord ? heading.split(QLatin1Char(' ')) : QStringList {heading})
            needed = qMax(needed, metrics.horizontalAdvance(part) + padding);
        const int share = column == kColumnDeviceName ? 15 : 7;
        columns = qMax(columns, (needed * 43 + share - 1) / share);
    }
    return columns + 20 + 2 * frameWidth();
}

QSize CPrinterListView::sizeHint() const
{
    constexpr int kRowsShown = 6;
    const int rows = verticalHeader()->defaultSectionSize() * kRowsShown;
    return QSize(WidthForHeadings(false), horizontalHeader()->sizeHint().height() + rows + 2 * frameWidth());
}

QSize CPrinterListView::minimumSizeHint() const
{
    constexpr int kRowsShown = 2;
    const QFontMetrics metrics(horizontalHeader()->font());
    const int headings = 2 * metrics.lineSpacing() + 4 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const int rows = verticalHeader()->defaultSectionSize() * kRowsShown;
    return QSize(WidthForHeadings(true), headings + rows + 2 * frameWidth());
}

void CPrinterListView::resizeEvent(QResizeEvent* event)
{
    CCheckListView::resizeEvent(event);
    if (m_bColumnsSet)
        SetColumnWidths();
}

int CPrinterListView::AddDevice(const QString& productName, const QString& address)
{
    return m_model->AddDevice(productName, address);
}

int CPrinterListView::AddDevice(const DeviceListModel::DeviceInfo& device)
{
    return m_model->AddDevice(device);
}

void CPrinterListView::ClearDevices()
{
    m_model->Clear();
}

DeviceCredentials CPrinterListView::GetRowCredentials(int row) const
{
    return m_model->Credentials(row);
}

void CPrinterListView::CommitPendingEdit()
{
    if (state() != EditingState || !m_editIndex.isValid())
        return;
    if (QWidget* editor = indexWidget(m_editIndex))
        m_delegate->EndEdit(editor);
}

bool CPrinterListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!CCheckListView::edit(index, trigger, event))
        return false;
    // True also when a click only toggled the check box: an editor is open
    // only if the view says so.
    if (state() == EditingState) {
        if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(index))) {
            m_editIndex = index;
            editor->deselect();
            editor->end(false);
        }
    }
    return true;
}

void CPrinterListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Below the rows: neither an edit nor the list's own handling.
    if (!index.isValid())
        return;
    // The edit starts here, whether or not the press before it reached the
    // list; only the credential cells open an editor.
    if (event->button() == Qt::LeftButton)
        edit(index, DoubleClicked, event);
    CCheckListView::mouseDoubleClickEvent(event);
}

void CPrinterListView::keyPressEvent(QKeyEvent* event)
{
    // Space ticks or unticks the current row from any of its cells.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && state() != EditingState) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            SetCheck(current.row(), !GetCheck(current.row()));
        event->accept();
        return;
    }
    CCheckListView::keyPressEvent(event);
}

QModelIndex CPrinterListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and the last row, in the current column.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() != nullptr && model()->rowCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const int row = cursorAction == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row, column);
    }
    return CCheckListView::moveCursor(cursorAction, modifiers);
}
