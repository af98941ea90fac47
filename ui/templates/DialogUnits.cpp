/*
 * Converts dialog units to pixels using two base units measured on a font, and chooses the font
 * dialogs are laid out in. The font constructor measures the average letter width and the font
 * height. MulDivRounded then scales units by base/4 horizontally and base/8 vertically, and the
 * QPoint, QSize and QRect overloads apply this per coordinate.
 */
#include "ui/templates/DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace {

// MulDiv: units * base / divisor rounded half away from zero.
int MulDivRounded(int units, int base, int divisor)
{
    // The product is formed in 64 bits, so a large unit times a base cannot overflow int. For
    // example, units 297, base 7 and divisor 4 give (2079 + 2) / 4 = 520 pixels.
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    // Negative products subtract half, so they also round away from zero: -5 * 7 / 4 gives (-35 -
    // 2) / 4 = -9, which is -8.75 rounded.
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

int AverageLetterWidth(const QFontMetrics& metrics)
{
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // total / 26 is twice the mean, truncated, and adding 1 before halving rounds it. For example,
    // total 390 gives 15, then (15 + 1) / 2 = 8, which is 7.5 rounded up.
    const int total = metrics.horizontalAdvance(kLetters);
    // Windows rounds the mean of the 52 widths to the nearest pixel.
    return (total / 26 + 1) / 2;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Clamping both base units to at least 1 keeps conversions nonzero even for a font that
    // measures zero.
    m_baseUnitX = qMax(1, AverageLetterWidth(metrics));
    m_baseUnitY = qMax(1, metrics.height());
}

DialogUnits::DialogUnits(int baseUnitX, int baseUnitY)
    : m_baseUnitX(qMax(1, baseUnitX)), m_baseUnitY(qMax(1, baseUnitY))
{
}

int DialogUnits::ToPixelsX(int units) const
{
    return MulDivRounded(units, m_baseUnitX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return MulDivRounded(units, m_baseUnitY, 8);
}

QPoint DialogUnits::ToPixels(QPoint units) const
{
    return QPoint(ToPixelsX(units.x()), ToPixelsY(units.y()));
}

QSize DialogUnits::ToPixels(QSize units) const
{
    return QSize(ToPixelsX(units.width()), ToPixelsY(units.height()));
}

QRect DialogUnits::ToPixels(const QRect& units) const
{
    // Corner and size are converted separately, so the right edge is the converted x plus the
    // converted width. This can differ by a pixel from converting the far edge directly.
    return QRect(ToPixels(units.topLeft()), ToPixels(units.size()));
}

QFont DialogUnits::DialogFont(Language language)
{
    QFont font = QApplication::font();
    // Languages other than Simplified Chinese use the application font unchanged.
    if (language != Language::SimplifiedChinese)
        return font;
    // Only the family changes; the application font's point size is kept.
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // Prefer a known small CJK family, then any family that writes Chinese.
    for (const QString& preferred : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                     QStringLiteral("Noto Sans SC"), QStringLiteral("Source Han Sans SC")}) {
        if (cjk.contains(preferred)) {
            font.setFamilies({preferred});
            return font;
        }
    }
    // With no family able to write Simplified Chinese, the application font is returned as is.
    if (!cjk.isEmpty())
        font.setFamilies({cjk.first()});
    return font;
}
