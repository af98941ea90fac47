/*
 * Builds the details as one localised heading line and one line per row, four fields joined by " |
 * ", lines joined by newlines without a trailing one.
 */
#include "ui/wizard/SetupDetails.h"

#include <QStringList>

namespace {

QString Text(int id, Language language)
{
    return QString::fromUtf16(LoadStringText(id, language));
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString kSeparator = QStringLiteral(" | ");

}  // namespace

QString BuildSetupDetails(const std::vector<ReportRow>& rows, Language language)
{
    QStringList lines;
    lines << QStringList {Text(IDS_DETAILS_ADDRESS, language), Text(IDS_DETAILS_DEVICE_NAME, language),
                          Text(IDS_DETAILS_STATUS, language), Text(IDS_DETAILS_RESULT, language)}
                 .join(kSeparator);
    for (const ReportRow& row : rows) {
        QString result = FromUtf8(row.message);
        // A known cause follows the message after a colon, e.g. "Failed: timeout".
        if (!row.detail.empty())
            result += QStringLiteral(": ") + FromUtf8(row.detail);
        // An empty device name shows as "-"; the status appears as its number.
        lines << QStringList {FromUtf8(row.address),
                              row.deviceName.empty() ? QStringLiteral("-") : FromUtf8(row.deviceName),
                              QString::number(row.status), result}
                     .join(kSeparator);
    }
    return lines.join(QLatin1Char('\n'));
}
