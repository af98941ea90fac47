#pragma once
// The CSV report of an install run: one row per device of the run, with the
// columns address,device_name,status,status_name,message. Devices whose
// installation never started are listed with status 0.
#include <string>
#include <vector>

struct ReportRow {
    std::string address;
    std::string deviceName;
    int status = 0;
    std::string statusName;
    std::string message;
};

constexpr int kReportStatusSucceeded = 2;

std::string FormatInstallReport(const std::vector<ReportRow>& rows);
bool WriteInstallReport(const std::string& path, const std::vector<ReportRow>& rows, std::string& error);

bool ParseInstallReport(const std::string& text, std::vector<ReportRow>& rows, std::string& error);
// The addresses of the rows whose status is not a success, in report order,
// each once.
bool LoadRetryAddresses(const std::string& path, std::vector<std::string>& addresses, std::string& error);
