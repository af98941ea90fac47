#include "ui/wizard/SetupDetails.h"

#include <QStringList>

namespace {

QString Text(int id, Language language)
{
    return QString::fromUtf16(LoadStringText(id, language));
}

const QString kSeparator = QStringLiteral(" | ");

}  // namespace

QString BuildSetupDetails(const InstallOutcomeMap& outcomes, const SetupProgress::OutcomeMap& finished,
                          const DeviceRecordMap& devices, Language language)
{
    QStringList lines;
    lines << QStringList {Text(IDS_DETAILS_ADDRESS, language), Text(IDS_DETAILS_DEVICE_NAME, language),
                          Text(IDS_DETAILS_STATUS, language), Text(IDS_DETAILS_RESULT, language)}
                 .join(kSeparator);
    for (const auto& [address, status] : outcomes) {
        QString name;
        auto record = devices.find(address);
        if (record != devices.end() && record->second != nullptr)
            name = QString::fromStdU16String(record->second->deviceName);
        QString result = Text(InstallResultTextId(status), language);
        auto reported = finished.find(address);
        if (reported != finished.end() && reported->second.installRan && status != STATUS_SUCCEEDED)
            result += QStringLiteral(" (%1)").arg(static_cast<int>(reported->second.installResult));
        lines << QStringList {QString::fromStdU16String(address), name.isEmpty() ? QStringLiteral("-") : name,
                              QString::number(status), result}
                     .join(kSeparator);
    }
    return lines.join(QLatin1Char('\n'));
}
