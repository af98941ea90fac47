#include "ui/wizard/SetupDetails.h"

#include <QStringList>

#include "foundation/CauseText.h"
#include "platform/CodePage.h"

namespace {

QString Text(int id, Language language)
{
    return QString::fromUtf16(LoadStringText(id, language));
}

const QString kSeparator = QStringLiteral(" | ");

std::string Utf8Text(int id, Language language)
{
    return Utf16ToUtf8(LoadStringText(id, language));
}

std::u16string DetailOf(const DeviceOutcomeRow& row, Language language)
{
    return row.cause ? CauseText(row.cause, language) : row.detail;
}

}  // namespace

QString BuildSetupDetails(const std::vector<DeviceOutcomeRow>& rows, Language language)
{
    QStringList lines;
    lines << QStringList {Text(IDS_DETAILS_ADDRESS, language), Text(IDS_DETAILS_DEVICE_NAME, language),
                          Text(IDS_DETAILS_STATUS, language), Text(IDS_DETAILS_RESULT, language)}
                 .join(kSeparator);
    for (const DeviceOutcomeRow& row : rows) {
        const QString name = QString::fromStdU16String(row.deviceName);
        QString result = Text(InstallResultTextId(row.status), language);
        if (row.installRan && row.status != STATUS_SUCCEEDED)
            result += QStringLiteral(" (%1)").arg(static_cast<int>(row.installResult));
        // The cause, when known, in the wizard's language.
        const std::u16string detail = DetailOf(row, language);
        if (!detail.empty())
            result += QStringLiteral(": ") + QString::fromStdU16String(detail);
        lines << QStringList {QString::fromStdU16String(row.address), name.isEmpty() ? QStringLiteral("-") : name,
                              QString::number(row.status), result}
                     .join(kSeparator);
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<ReportRow> SetupReportRows(const std::vector<DeviceOutcomeRow>& rows, Language language)
{
    std::vector<ReportRow> out;
    out.reserve(rows.size());
    for (const DeviceOutcomeRow& row : rows) {
        ReportRow r;
        r.address = Utf16ToUtf8(row.address);
        r.deviceName = Utf16ToUtf8(row.deviceName);
        r.status = row.status;
        r.statusName = InstallStatusName(row.status);
        r.message = Utf8Text(InstallResultTextId(row.status), language);
        if (row.installRan && row.status != STATUS_SUCCEEDED)
            r.message += QString::fromUtf16(LoadStringText(IDS_INSTALL_RESULT_CLAUSE, language))
                             .arg(static_cast<int>(row.installResult))
                             .toStdString();
        r.detail = Utf16ToUtf8(DetailOf(row, language));
        out.push_back(r);
    }
    return out;
}
