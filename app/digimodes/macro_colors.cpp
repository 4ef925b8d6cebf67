/*
 * Converts colours between their integer value, their text form, their position in a 16-cell grid
 * and a Qt colour. One table of names serves both text directions, with numeric text as the
 * fallback for values that have no name. Grid lookups go through the same text form, and system
 * colours are resolved against a palette only when a Qt colour is asked for.
 */
#include "digimodes/macro_colors.h"

#include <QPalette>

namespace orv
{

namespace
{

// Searched by value when writing and by name when reading.
struct NamedColor {
    TColor value;
    const char *name;
};

// In the VCL's order: the first identifier of a value is the one written.
constexpr NamedColor kNamed[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clSystemColor | 10, "clActiveBorder"},
    {clSystemColor | 2, "clActiveCaption"},
    {clSystemColor | 12, "clAppWorkSpace"},
    {clSystemColor | 1, "clBackground"},
    {clSystemColor | 15, "clBtnFace"},
    {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 16, "clBtnShadow"},
    {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 9, "clCaptionText"},
    {clSystemColor | 27, "clGradientActiveCaption"},
    {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 17, "clGrayText"},
    {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"},
    {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 19, "clInactiveCaptionText"},
    {clSystemColor | 24, "clInfoBk"},
    {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 4, "clMenu"},
    {clSystemColor | 30, "clMenuBar"},
    {clSystemColor | 29, "clMenuHighlight"},
    {clSystemColor | 7, "clMenuText"},
    {clSystemColor | 0, "clScrollBar"},
    {clSystemColor | 21, "cl3DDkShadow"},
    {clSystemColor | 22, "cl3DLight"},
    {clSystemColor | 5, "clWindow"},
    {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 8, "clWindowText"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

// The cells of the colour grid, row by row.
constexpr TColor kGrid[] = {clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
                            clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
// Must equal the number of entries in kGrid, since it bounds every index into it.
constexpr int kGridColors = 16;

} // namespace

// A value without a name becomes "$" and eight upper-case hex digits: 0x123456 gives "$00123456",
// which StringToColor reads back.
QString ColorToString(TColor color)
{
    for (const NamedColor &n : kNamed)
        if (n.value == color)
            return QLatin1String(n.name);
    return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// Names are tried first, ignoring case and outer spaces, then "$" or "0x" hex, then decimal. On
// failure it returns false and leaves *color untouched, so a caller can preset a default.
bool StringToColor(const QString &text, TColor *color)
{
    const QString t = text.trimmed();
    for (const NamedColor &n : kNamed)
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *color = n.value;
            return true;
        }
    // Parsed in 64 bits so that both signed and unsigned 32-bit values fit: decimal -1 ends up as
    // the bits 0xFFFFFFFF. Empty text leaves ok false.
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // A 32-bit value, as the VCL's colour type holds; a sign is allowed for
    // decimal text only.
    if (!ok || v < INT32_MIN || v > static_cast<qlonglong>(UINT32_MAX))
        return false;
    // The range test alone would let extra leading zeros through; this holds "$" text to eight
    // digits, so "$0000000FF" is refused.
    if (t.startsWith(QLatin1Char('$')) && t.size() > 9)
        return false;
    *color = static_cast<TColor>(static_cast<uint32_t>(v));
    return true;
}

// Matches the exact spelling ColorToString writes: "clRed" gives 9, while "clred" or "$000000FF"
// gives -1.
int ColorIndexOfName(const QString &text)
{
    for (int i = 0; i < kGridColors; ++i)
        if (text == ColorToString(kGrid[i]))
            return i;
    return -1;
}

// Any index outside the grid, including the -1 of ColorIndexOfName, gives clBlack.
TColor ColorOfIndex(int index)
{
    return index >= 0 && index < kGridColors ? kGrid[index] : clBlack;
}

// For a system colour the low byte is the index listed in kNamed, and the palette decides the
// shade. Other values are read with red lowest: 0xF0CAA6 gives red 0xA6, green 0xCA, blue 0xF0.
QColor ToQColor(TColor color, const QPalette &palette)
{
    if ((color & 0xFF000000u) == clSystemColor) {
        switch (color & 0xFF) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
        case 7:
        case 23:
            return palette.color(QPalette::Text);
        case 13:
        case 29:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 18:
            return palette.color(QPalette::ButtonText);
        case 16:
            return palette.color(QPalette::Dark);
        case 20:
            return palette.color(QPalette::Light);
        case 17:
            // Grey text has no role of its own here, so the text colour of the disabled group
            // stands in.
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 1:
        case 12:
            return palette.color(QPalette::Window);
        // System indices without a case above, such as 15 for clBtnFace, share the button colour.
        default:
            return palette.color(QPalette::Button);
        }
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

} // namespace orv
