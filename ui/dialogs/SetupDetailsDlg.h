#pragma once
// The details of a Setup run: one device per line with its address, device
// name, status, result in words and the cause of a failure, in a box that
// can be resized, and "Save..." to write them as the command line's CSV
// report (same columns, same neutralised cells, written through the same
// .partial file and rename).
#include <QDialog>
#include <string>
#include <vector>

#include "jobs/InstallReport.h"

class QTableWidget;

class SetupDetailsDlg : public QDialog {
    Q_OBJECT
public:
    // rows: in the order to show them. inputs: files the report may never
    // replace (the package).
    SetupDetailsDlg(std::vector<ReportRow> rows, std::vector<std::string> inputs, QWidget* parent = nullptr);

    // Writes the report to path; on failure says why in a message box.
    bool SaveReport(const QString& path);

    QTableWidget* Table() const { return m_table; }

private:
    void FillTable();
    void FitToContents();
    void OnSave();

    std::vector<ReportRow> m_rows;
    std::vector<std::string> m_inputs;
    QTableWidget* m_table = nullptr;
};
