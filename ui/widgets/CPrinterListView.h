#pragma once
// The device list: product name, address, administrator ID, administrator
// PIN and remote PIN per row, with a check box, over a DeviceListModel that
// holds the rows and the credentials typed into them. A double-click on one
// of the three credential cells, or F2 on the current one, opens the
// in-place editor over it (CellEditDelegate). PIN cells show "********" when
// a PIN is set and never the PIN itself.
//
// Keys on the list: Left and Right move between the cells of a row, Home
// and End to the first and last row, PageUp and PageDown by a page; Space
// ticks or unticks the current row whatever its current cell. The columns
// keep their proportions when the list changes its width.
#include <QPersistentModelIndex>
#include <QString>

#include "protocol/DeviceCredentials.h"
#include "ui/models/DeviceListModel.h"
#include "ui/widgets/CCheckListView.h"

class CellEditDelegate;

class CPrinterListView : public CCheckListView {
    Q_OBJECT
public:
    enum Column {
        kColumnDeviceName = DeviceListModel::kColumnDeviceName,
        kColumnAddress = DeviceListModel::kColumnAddress,
        kColumnAdminId = DeviceListModel::kColumnAdminId,
        kColumnAdminPin = DeviceListModel::kColumnAdminPin,
        kColumnRemotePin = DeviceListModel::kColumnRemotePin,
    };

    explicit CPrinterListView(QWidget* parent = nullptr);

    // Column widths from the list's width W = width - 20: W*15/43 and four
    // times W*7/43; row height and header font.
    void InitListView() override;

    // Inserts a ticked row for a device at its place in address order;
    // returns its index.
    int AddDevice(const QString& productName, const QString& address);
    int AddDevice(const DeviceListModel::DeviceInfo& device);
    // Drops every row and every credential typed into the list.
    void ClearDevices();
    // A copy of the row's credentials (three empty strings when none).
    DeviceCredentials GetRowCredentials(int row) const;

    // Stores the text of a running cell edit and closes the editor. A reader
    // of credentials or check marks that may run while the editor still has
    // the focus (Setup pressed by its mnemonic) calls this first.
    void CommitPendingEdit();

    DeviceListModel* Model() const { return m_model; }

    // Wide enough that every column, at its share, shows its heading on one
    // line; tall enough for the heading and a few rows. Fewer rows scroll.
    QSize sizeHint() const override;
    // Wide enough for every word of every heading at its column's share;
    // the heading on two lines and two rows.
    QSize minimumSizeHint() const override;

    using CCheckListView::edit;

protected:
    // Opens the editor with the caret at the end of its text and nothing
    // selected.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Widths from W = the list's width less 20 pixels: W*15/43 for the
    // device name, W*7/43 for each other column.
    void SetColumnWidths();
    // Makes the header as tall as the heading that needs the most lines.
    void FitHeadingHeight();
    // The list's width at which every column shows its heading (or, word
    // by word, every word of it) on one line.
    int WidthForHeadings(bool wordByWord) const;

    bool m_bColumnsSet = false;  // InitListView has run
    DeviceListModel* m_model = nullptr;
    CellEditDelegate* m_delegate = nullptr;
    QPersistentModelIndex m_editIndex;  // the cell being edited
};
