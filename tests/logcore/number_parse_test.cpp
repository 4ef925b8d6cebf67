/*
 * Pins the conversions between typed text and numbers at several levels of strictness. The loose
 * parsers take a comma or a point and drop blanks, the decimal-text pair takes unsigned digits
 * with a digit on both sides of the separator, and the strict parser refuses the comma and inner
 * blanks. On bad input ParseLooseFloatDef returns the caller's default, while TryParseLooseFloat
 * returns false and sets its output to zero. The last tests fix the rounding and the
 * number-to-text forms.
 */
#include "logcore/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct LooseCase {
    const char16_t *text;
    double expected; // NAN: the default comes back
};

TEST(NumberParse, ParseLooseFloatDefAcceptsWhatOperatorsType)
{
    // "inf" and "nan" are in the list because C's strtod reads them as numbers; here they count as
    // junk.
    const LooseCase cases[] = {
        {u"7.042", 7.042},
        {u"7,042", 7.042},
        {u"  14.070\t", 14.07},
        {u"1\u00A0234,5", 1234.5}, // no-break space as thousands gap
        {u"1\u202F234\u2007\u2009,5", 1234.5},
        {u"\u22123.5", -3.5}, // typographic minus
        {u"-5.958", -5.958},
        {u"--1", 1}, // the sign comes off once, the rest reads -1
        {u"\r\n27.405\r\n", 27.405},
        {u"-", NAN},
        {u"", NAN},
        {u"   ", NAN},
        {u"abc", NAN},
        {u"7.0.4", NAN},
        {u"12 MHz", NAN},
        {u"inf", NAN},
        {u"nan", NAN},
    };
    for (const LooseCase &c : cases) {
        const QString t = QString::fromUtf16(c.text);
        const double got = ParseLooseFloatDef(t, -999);
        // NaN is unequal to itself, so the marker has to be found with isnan and not by comparing.
        if (std::isnan(c.expected))
            EXPECT_EQ(got, -999) << t.toStdString();
        else
            EXPECT_DOUBLE_EQ(got, c.expected) << t.toStdString();
    }
}

TEST(NumberParse, CleanDecimalTextKeepsOnlyPlainDecimals)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"7,042", u"7.042"},
        {u" 14 070 ", u"14070"},
        {u"28.5\u00A0", u"28.5"},
        {u"5", u"5"},
        {u".5", u""},
        {u"5.", u""},
        {u"1.2.3", u""},
        {u"-5", u""},
        {u"\u22125", u""},
        {u"", u""},
        {u"abc", u""},
        {u".", u""},
    };
    for (const auto &[in, out] : cases) {
        const QString t = QString::fromUtf16(in);
        EXPECT_EQ(CleanDecimalText(t), QString::fromUtf16(out)) << t.toStdString();
        // IsDecimalText has to agree with CleanDecimalText: it is true exactly where the cleaned
        // text is not empty.
        EXPECT_EQ(IsDecimalText(t), !QString::fromUtf16(out).isEmpty()) << t.toStdString();
    }
}

TEST(NumberParse, TryParseLooseFloat)
{
    double v = 7;
    EXPECT_TRUE(TryParseLooseFloat(QStringLiteral("43,5"), v));
    EXPECT_DOUBLE_EQ(v, 43.5);
    EXPECT_TRUE(TryParseLooseFloat(QStringLiteral(" -5.958 "), v));
    EXPECT_DOUBLE_EQ(v, -5.958);
    EXPECT_TRUE(TryParseLooseFloat(QStringLiteral("1 234,5"), v));
    EXPECT_DOUBLE_EQ(v, 1234.5);
    for (const char *bad : {"", "  ", "abc", "43.5N", "1,2,3"}) {
        // Set again before each bad text, so that the zero checked below must come from the failed
        // call.
        v = 7;
        EXPECT_FALSE(TryParseLooseFloat(QString::fromLatin1(bad), v)) << bad;
        EXPECT_EQ(v, 0) << bad;
    }
}

TEST(NumberParse, StrictParseFloatRefusesCommaAndJunk)
{
    double v = 0;
    EXPECT_TRUE(StrictParseFloat(QStringLiteral(" 43.021 "), v));
    EXPECT_DOUBLE_EQ(v, 43.021);
    EXPECT_TRUE(StrictParseFloat(QStringLiteral("-5.958"), v));
    EXPECT_DOUBLE_EQ(v, -5.958);
    // "4 3" is refused although the outer blanks of " 43.021 " pass above.
    for (const char *bad : {"", "43,021", "43.021x", "4 3", "-"})
        EXPECT_FALSE(StrictParseFloat(QString::fromLatin1(bad), v)) << bad;
}

TEST(NumberParse, RoundHalfEvenAndGeneralFormat)
{
    // Ties go to the even neighbour: 1234.5 goes down to 1234 and 1235.5 up to 1236. 2.51 below is
    // no tie and rounds up as usual.
    EXPECT_EQ(RoundHalfEven(1234.5), 1234);
    EXPECT_EQ(RoundHalfEven(1235.5), 1236);
    EXPECT_EQ(RoundHalfEven(-3.5), -4);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);

    EXPECT_EQ(FormatGeneral(12), QStringLiteral("12"));
    EXPECT_EQ(FormatGeneral(0), QStringLiteral("0"));
    // Negative zero must lose its sign.
    EXPECT_EQ(FormatGeneral(-0.0), QStringLiteral("0"));
    EXPECT_EQ(FormatGeneral(95.5), QStringLiteral("95.5"));
    // Fifteen significant digits are kept: two before the point and thirteen after it here, one
    // and fourteen in the next case.
    EXPECT_EQ(FormatGeneral(43.0208333333333333), QStringLiteral("43.0208333333333"));
    EXPECT_EQ(FormatGeneral(-5.9583333333333428), QStringLiteral("-5.95833333333334"));
}

TEST(NumberParse, CoordinateText)
{
    // Values are first rounded to five significant digits and then written with three decimals, so
    // 123.4583 becomes 123.46 and prints as 123.460, and 12345.678 becomes 12346.000.
    const std::pair<double, const char *> cases[] = {
        {43.0208, "43.021"},     {-5.95833, "-5.958"}, {123.4583, "123.460"}, {0, "0.000"},
        {-179.9583, "-179.960"}, {0.5, "0.500"},       {89.99999, "90.000"},  {12345.678, "12346.000"},
    };
    for (const auto &[x, text] : cases)
        EXPECT_EQ(CoordText(x), QString::fromLatin1(text)) << x;
}

} // namespace
