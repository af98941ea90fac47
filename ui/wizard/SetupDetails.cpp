#include "ui/wizard/SetupDetails.h"

#include <QStringList>

#include "foundation/CauseText.h"

namespace {

QString Text(int id, Language language)
{
    return QString::fromUtf16(LoadStringText(id, language));
}

const QString kSeparator = QStringLiteral(" | ");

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
        const std::u16string detail = row.cause ? CauseText(row.cause, language) : row.detail;
        if (!detail.empty())
            result += QStringLiteral(": ") + QString::fromStdU16String(detail);
        lines << QStringList {QString::fromStdU16String(row.address), name.isEmpty() ? QStringLiteral("-") : name,
                              QString::number(row.status), result}
                     .join(kSeparator);
    }
    return lines.join(QLatin1Char('\n'));
}
