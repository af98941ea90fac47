/*
 * Reads a credentials CSV of at most 1 MiB, parses it and merges each entry's texts into the list
 * row with the same address. Reading and parsing both finish before any row is touched, so either
 * failure leaves the model as it was, with bRead false and a prefixed error. Addresses without a
 * row are collected in notListed, in the order file.addresses gives. applied counts the rows that
 * were merged.
 */
#include "ui/services/CredentialsImport.h"

#include "jobs/CredentialsCsv.h"
#include "jobs/TextFile.h"
#include "ui/models/DeviceListModel.h"

namespace {

// The most a credentials file may hold, as on the command line.
constexpr std::size_t kMaxCredentialsBytes = 1024u * 1024u;

std::u16string FromUtf8(const std::string& text)
{
    // The bytes are decoded as UTF-8 and the result is handed on as UTF-16.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

}  // namespace

CredentialsImportResult ImportCredentialsFile(const std::string& path, DeviceListModel& model)
{
    CredentialsImportResult result;
    std::string text;
    // On failure, the message from ReadTextFile is kept after the prefix.
    if (!ReadTextFile(path, text, result.error, kMaxCredentialsBytes)) {
        result.error = "cannot read credentials file " + result.error;
        return result;
    }
    CredentialsFile file;
    if (!ParseCredentialsCsv(text, file, result.error)) {
        result.error = "credentials file " + path + ": " + result.error;
        return result;
    }
    result.bRead = true;
    for (const std::string& address : file.addresses) {
        const QString key = QString::fromStdString(address);
        // A negative row means the list has no row with this address text.
        const int row = model.RowOfAddress(key);
        if (row < 0) {
            result.notListed << key;
            continue;
        }
        // Empty cells keep what the row already had, because MergeCredentials changes only the
        // non-empty texts.
        const CredentialTexts& cells = file.rows.at(address);
        DeviceCredentials creds;
        creds.adminId = FromUtf8(cells.adminId);
        creds.adminPin = FromUtf8(cells.adminPin);
        creds.remotePin = FromUtf8(cells.remotePin);
        model.MergeCredentials(row, creds);
        ++result.applied;
    }
    return result;
}
