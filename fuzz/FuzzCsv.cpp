// The CSV files a run reads: a credentials file and a retry report (the
// report of an earlier run). Any text must be read or refused without a
// crash, a leak or a slow pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Credentials.h"
#include "jobs/Csv.h"
#include "jobs/InstallReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    CsvDocument document;
    ParseCsv(text, document, error);

    CredentialsFile credentials;
    if (ParseCredentialsCsv(text, credentials, error)) {
        std::vector<TargetDevice> targets;
        BuildTargetList({}, &credentials, CredentialTexts {}, targets, error);
    }

    std::vector<ReportRow> rows;
    if (ParseInstallReport(text, rows, error)) {
        // What was read can be written again and reads the same.
        std::vector<ReportRow> again;
        if (!ParseInstallReport(FormatInstallReport(rows), again, error) || again.size() != rows.size())
            __builtin_trap();
    }
    return 0;
}
