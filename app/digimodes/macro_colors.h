// Colours of the macro buttons as the macro file stores them: the VCL's
// colour value (red, green and blue in the low three bytes from the lowest
// up; 0xFF in the high byte marks a system colour by its index) written as
// its identifier when it has one, else as "$" and eight upper-case
// hexadecimal digits.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

class QPalette;

namespace orv
{

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;

// The identifier of a colour, else "$" + eight hexadecimal digits.
QString ColorToString(TColor color);
// Reads an identifier (letter case ignored), "$" hexadecimal or a decimal
// number. False, and *color untouched, for anything else.
bool StringToColor(const QString &text, TColor *color);

// The colour grid's cell (0..15) of a standard colour identifier, compared
// exactly; -1 for any other text.
int ColorIndexOfName(const QString &text);
// The colour of a grid cell 0..15 (clBlack for any other index).
TColor ColorOfIndex(int index);

// What the colour looks like on screen; system colours come from the
// palette.
QColor ToQColor(TColor color, const QPalette &palette);

} // namespace orv
