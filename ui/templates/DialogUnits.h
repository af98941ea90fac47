#pragma once
// Dialog units to pixels, the way Windows converts dialog templates: a
// horizontal unit is a quarter of the dialog font's average letter width
// (the mean width of the 52 letters A-Z and a-z, not averageCharWidth(),
// which is near full width for CJK fonts); a vertical unit is an eighth of
// the font's height.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "foundation/StringTable.h"

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // For given base units in pixels (tests and fixed layouts).
    DialogUnits(int baseUnitX, int baseUnitY);

    // Average letter width and font height, in pixels.
    int BaseUnitX() const { return m_baseUnitX; }
    int BaseUnitY() const { return m_baseUnitY; }

    // Rounded like MulDiv(units, base, 4) and MulDiv(units, base, 8).
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QPoint ToPixels(QPoint units) const;
    QSize ToPixels(QSize units) const;
    QRect ToPixels(const QRect& units) const;

    // The font that stands in for the templates' 8-point "MS Shell Dlg": the
    // desktop's default UI font, and in Chinese a CJK family at its size.
    static QFont DialogFont(Language language);

private:
    int m_baseUnitX;
    int m_baseUnitY;
};
