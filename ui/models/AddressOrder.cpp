/*
 * Orders address texts by the number their four octets make, with texts that do not parse last.
 */
#include "ui/models/AddressOrder.h"

#include <QStringList>
#include <optional>

namespace {

// The address as one number; none for a text that is not four decimal
// octets of 0 to 255.
std::optional<quint32> AddressValue(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        // Parts that are empty or longer than 3 characters are refused, and so are signs or
        // spaces, before toUInt runs.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

}  // namespace

bool AddressLess(const QString& a, const QString& b)
{
    const std::optional<quint32> left = AddressValue(a);
    const std::optional<quint32> right = AddressValue(b);
    if (left && right && *left != *right)
        return *left < *right;
    // When only one side parses, that side comes first.
    if (left.has_value() != right.has_value())
        return left.has_value();
    return a < b;
}

bool AddressLess(const std::u16string& a, const std::u16string& b)
{
    return AddressLess(QString::fromStdU16String(a), QString::fromStdU16String(b));
}
