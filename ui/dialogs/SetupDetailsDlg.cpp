/*
 * Shows a Setup run's report rows in a modal, resizable table, one device per line under five
 * headings from the string table, with a Save button that writes the same rows as a report file.
 * The constructor builds the table and button box, fills the table, then sizes the dialog to it.
 * FitToContents depends on FillTable having already sized columns and rows. OnSave asks for a path
 * and passes it to SaveReport, which checks the path against the inputs before writing and reports
 * either failure in a message box.
 */
#include "ui/dialogs/SetupDetailsDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/dialogs/MessageBox.h"
#include "ui/forms/UiStrings.h"

namespace {
// The order here fixes both the heading order and the cell order in FillTable; kColumnCount must
// stay last because it sizes both arrays.
enum Column { kAddress, kDeviceName, kStatus, kResult, kCause, kColumnCount };
}  // namespace

SetupDetailsDlg::SetupDetailsDlg(std::vector<ReportRow> rows, std::vector<std::string> inputs, QWidget* parent)
    : QDialog(parent), m_rows(std::move(rows)), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("setupDetails"));
    setWindowTitle(UiString(IDS_DETAILS_CAPTION));
    // Without a parent the dialog keeps the default window icon.
    if (parent != nullptr)
        setWindowIcon(parent->windowIcon());
    setModal(true);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("detailsTable"));
    layout->addWidget(m_table);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(UiString(IDS_BUTTON_SAVE), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveReport"));
    // Save is kept from becoming the default button, so Enter goes to Close instead of opening the
    // file dialog.
    save->setAutoDefault(false);
    QPushButton* close = buttons->addButton(UiString(IDS_BUTTON_CLOSE), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeDetails"));
    close->setDefault(true);
    connect(save, &QPushButton::clicked, this, &SetupDetailsDlg::OnSave);
    // Close has RejectRole, so both it and Escape end the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The order matters: FitToContents measures the column widths and the header that FillTable
    // has just set.
    FillTable();
    FitToContents();
}

void SetupDetailsDlg::FillTable()
{
    // One heading per Column value, in the same order as the enum.
    static const int kHeadings[kColumnCount] = {IDS_DETAILS_ADDRESS, IDS_DETAILS_DEVICE_NAME, IDS_DETAILS_STATUS,
                                                IDS_DETAILS_RESULT, IDS_DETAILS_CAUSE};
    QStringList headings;
    for (int id : kHeadings)
        headings << UiString(id);
    m_table->setColumnCount(kColumnCount);
    m_table->setHorizontalHeaderLabels(headings);
    m_table->setRowCount(static_cast<int>(m_rows.size()));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const ReportRow& r = m_rows[static_cast<std::size_t>(row)];
        // An empty device name shows as "-"; the other fields show their text as it is, empty or
        // not.
        const QString cells[kColumnCount] = {QString::fromStdString(r.address),
                                             r.deviceName.empty() ? "-" : QString::fromStdString(r.deviceName),
                                             QString::fromStdString(r.statusName), QString::fromStdString(r.message),
                                             QString::fromStdString(r.detail)};
        for (int column = 0; column < kColumnCount; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without wrapping, resizeColumnsToContents sizes each column to its full text, which keeps
    // every device on one line.
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Once the dialog is wider than the columns, the cause column takes the spare width.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
}

void SetupDetailsDlg::FitToContents()
{
    // One device a line: as wide as the columns need, up to the screen.
    // A few pixels to spare: the header's own margins.
    int width = m_table->frameWidth() * 2 + m_table->verticalScrollBar()->sizeHint().width() + 8;
    // Adds every column's width to the frame, scroll bar and header allowance.
    for (int column = 0; column < kColumnCount; ++column)
        width += m_table->columnWidth(column);
    // At most 20 rows count towards the height, and more rows scroll. For 5 rows the height is the
    // header, two frame widths and 5 default row heights.
    const int rows = qMin(m_table->rowCount(), 20);
    int height = m_table->horizontalHeader()->height() + m_table->frameWidth() * 2 +
        rows * m_table->verticalHeader()->defaultSectionSize();
    const QMargins margins = layout()->contentsMargins();
    width += margins.left() + margins.right();
    // The fixed 60 pixels are the height allowed below the table for the button row.
    height += margins.top() + margins.bottom() + 60;
    // This area is used only when neither the parent nor the application reports a screen.
    QRect available(0, 0, 1600, 1000);
    if (const QScreen* screen = (parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen()))
        available = screen->availableGeometry();
    // The title bar font used is the one for MDI subwindow title bars, and the minimum keeps the
    // caption from being cut off, however narrow the table.
    setMinimumWidth(MessageBox::TitleWidth(windowTitle(), QApplication::font("QMdiSubWindowTitleBar")));
    // The size is capped at 90% of the available area: a 1920-pixel-wide area allows at most 1728.
    const int maxWidth = available.width() * 9 / 10;
    resize(qMin(width, maxWidth), qMin(height, available.height() * 9 / 10));
    // What the style's frames and margins take shows only once laid out.
    layout()->activate();
    // If the columns still overrun the viewport by, say, 12 pixels, the dialog grows by those 12,
    // never past maxWidth.
    const int missing = m_table->horizontalHeader()->length() - m_table->viewport()->width();
    if (missing > 0)
        resize(qMin(this->width() + missing, maxWidth), this->height());
}

void SetupDetailsDlg::OnSave()
{
    // ";;" separates Qt file-dialog filters: CSV files first, then all files.
    const QString filter = UiString(IDS_FILTER_CSV_FILES) + QStringLiteral(";;") + UiString(IDS_FILTER_ALL_FILES);
    const QString path = QFileDialog::getSaveFileName(this, UiString(IDS_SAVE_CAPTION), QString(), filter);
    // A cancelled file dialog returns an empty path, and nothing is written.
    if (!path.isEmpty())
        SaveReport(path);
}

bool SetupDetailsDlg::SaveReport(const QString& path)
{
    const std::string target = path.toStdString();
    std::string error;
    // The path check runs first, so a path naming one of the inputs is refused before any writing.
    // The error from whichever step failed fills the message's argument.
    if (!CheckReportPath(target, m_inputs, error) || !WriteInstallReport(target, m_rows, error)) {
        MessageBox::Show(this, UiString(IDS_SAVE_FAILED).arg(QString::fromStdString(error)));
        return false;
    }
    return true;
}
