// The rig panel's number work: entry-panel MHz texts, band windows, the
// pointer and the mode names.
#include "rig/rig_panel.h"

#include <gtest/gtest.h>

namespace
{

// Checks the free functions and tables behind the panel with fixed inputs, without a window, a
// radio or an event loop. The poll's path is covered piece by piece: a frequency in Hz becomes a
// kHz text, a band window and a pointer position, and the trimmed kHz text becomes the entry
// panel's MHz text. The button tables are checked against the same functions, so a button and the
// poll that follows it agree on the band.
struct AdifCase {
    const char *band;
    const char *khz;
    const char *mhz;
};

TEST(FormatAdifFreq, PointAfterTheBandsMhzDigits)
{
    // The digits are kept and a point is set after as many as the band's MHz part has: one for
    // 40M, so 7042.5 gives 70425 and then 7.0425; two for 20M; three for 2M; four for 23CM. If no
    // digit would be left behind the point, none is set, as with 144 on 2M.
    const AdifCase cases[] = {
        {"40M", "7042.5", "7.0425"}, // the poll's own example
        {"20M", "14070", "14.070"},  // trailing zeros of the kHz stay
        {"11M", "27165", "27.165"},
        {"160M", "1870", "1.870"},
        {"6M", "51000", "51.000"},
        {"4m", "70150", "70.150"}, // band compared in upper case
        {"2M", "144300", "144.300"},
        {"1.25M", "222100", "222.100"},
        {"23CM", "1296200", "1296.200"},
        {"3CM", "10368100", "10368.100"},
        {"OUT", "9000", "9000"},        // unknown band: no point
        {"40M", "0007042.5", "7.0425"}, // leading zeros dropped
        {"40M", "0000", "0"},           // ...while one digit remains
        {"40M", "", "0"},
        {"40M", "7,04a2", "7.042"}, // anything but digits dropped
        {"6MM", "123", "123"},      // no room for a point
        {"2M", "144", "144"},
    };
    for (const AdifCase &c : cases)
        EXPECT_EQ(FormatAdifFreq(QLatin1String(c.band), QLatin1String(c.khz)), QLatin1String(c.mhz))
            << c.band << " " << c.khz;
}

struct WindowCase {
    qint64 hz;
    // The labels min and max are whole kHz on the lower bands but MHz on 6M and 70CM, while lower
    // and upper are in Hz throughout.
    const char *band;
    const char *min;
    const char *max;
    qint64 lower, upper;
};

TEST(PollWindows, BandOrOutWindowAroundTheFrequency)
{
    // Both limits belong to the window: 14350000 is still 20M, and 1 Hz more is OUT. An OUT window
    // is the frequency plus and minus 100000 Hz, and its labels drop the part below 1 kHz, so
    // 14250001 shows as 14250.
    const WindowCase cases[] = {
        {7042500, "40M", "7000", "7300", 7000000, 7300000},
        {9000000, "OUT", "8900", "9100", 8900000, 9100000},
        {27165000, "11M", "26500", "27999", 26500000, 27999999},
        {27999999, "11M", "26500", "27999", 26500000, 27999999},
        {28000000, "10M", "28000", "29700", 28000000, 29700000},
        {14350000, "20M", "14000", "14350", 14000000, 14350000},
        {14350001, "OUT", "14250", "14450", 14250001, 14450001},
        {5300000, "60M", "5200", "5500", 5200000, 5500000},
        {50313000, "6M", "50", "54", 50000000, 54000000},
        {70154000, "OUT", "70054", "70254", 70054000, 70254000}, // no 4 m window
        {432200000, "70CM", "430", "440", 430000000, 440000000},
        {2400000000LL, "OUT", "2399900", "2400100", 2399900000LL, 2400100000LL}, // past 32 bits
    };
    for (const WindowCase &c : cases) {
        const TVentanaDial v = VentanaDeFrecuencia(c.hz);
        EXPECT_EQ(v.banda, QLatin1String(c.band)) << c.hz;
        EXPECT_EQ(v.etiquetaMin, QLatin1String(c.min)) << c.hz;
        EXPECT_EQ(v.etiquetaMax, QLatin1String(c.max)) << c.hz;
        EXPECT_EQ(v.desde, c.lower) << c.hz;
        EXPECT_EQ(v.hasta, c.upper) << c.hz;
    }
}

TEST(BandButtons, WindowsDifferFromThePollOnlyFor60And11Metres)
{
    ASSERT_EQ(BotonesBanda().size(), 14u);
    for (const TBotonBanda &b : BotonesBanda()) {
        // The button's lower limit serves as the probe frequency. For 60M that is 5250000, which
        // the poll places in its wider window from 5200000 to 5500000.
        const TVentanaDial poll = VentanaDeFrecuencia(b.ventana.desde);
        ASSERT_EQ(poll.banda, b.ventana.banda) << b.boton.toStdString();
        const bool differs = poll.desde != b.ventana.desde || poll.hasta != b.ventana.hasta;
        // Fails both ways: when another band's windows drift apart, and when those of 60M or 11M
        // become equal.
        EXPECT_EQ(differs, b.ventana.banda == QLatin1String("60M") || b.ventana.banda == QLatin1String("11M"))
            << b.boton.toStdString();
        // Every memory starts inside its own button's window.
        EXPECT_GE(b.memoriaInicial, b.ventana.desde) << b.boton.toStdString();
        EXPECT_LE(b.memoriaInicial, b.ventana.hasta) << b.boton.toStdString();
    }
}

TEST(Pointer, PositionAcrossTheBar)
{
    EXPECT_EQ(PosicionPuntero(7042500, 7000000, 7300000), 67);
    EXPECT_EQ(PosicionPuntero(9000000, 8900000, 9100000), 216);
    EXPECT_EQ(PosicionPuntero(7000000, 7000000, 7300000), 8);
    EXPECT_EQ(PosicionPuntero(7300000, 7000000, 7300000), 424);
    // The function does not clamp: 100 kHz below the band gives a negative position. Keeping the
    // pointer on the bar is left to the drag.
    EXPECT_LT(PosicionPuntero(6900000, 7000000, 7300000), 8); // off the bar
    // The drag formula is the inverse at the ends and in the middle.
    EXPECT_EQ(FrecuenciaDePuntero(8, 14000000, 14350000), 14000000);
    EXPECT_EQ(FrecuenciaDePuntero(424, 14000000, 14350000), 14350000);
    // (216 - 8) / 416 * 350000 = 175000 Hz above the lower limit. One pixel is about 841 Hz here,
    // so a frequency between two pixels does not survive the round trip.
    EXPECT_EQ(FrecuenciaDePuntero(216, 14000000, 14350000), 14175000);
}

TEST(RigModeName, FlagsAndTheRest)
{
    // The value is matched as a whole, not bit by bit: USB combined with the transmit flag falls
    // through to "FSK", just as 0 does. Both CW sidebands share one name, while the SSB and
    // digital ones keep theirs apart.
    const std::pair<int, const char *> cases[] = {
        {PM_CW_U, "CW"},     {PM_CW_L, "CW"}, {PM_SSB_U, "USB"}, {PM_SSB_L, "LSB"}, {PM_DIG_U, "DIG/U"},
        {PM_DIG_L, "DIG/L"}, {PM_AM, "AM"},   {PM_FM, "FM"},     {0, "FSK"},        {PM_SSB_U | PM_TX, "FSK"},
    };
    for (const auto &[mode, name] : cases)
        EXPECT_EQ(RigModeName(mode), QLatin1String(name)) << mode;
}

TEST(HamlibModes, RoundTripForEveryButtonMode)
{
    for (const TBotonModo &m : BotonesModo()) {
        const QString name = ModoHamlibDePm(m.modo);
        // An empty name means that the mode has no Hamlib counterpart, so a button with such a
        // mode could not tune the rig.
        ASSERT_FALSE(name.isEmpty()) << m.texto.toStdString();
        EXPECT_EQ(PmDeModoHamlib(name), m.modo) << name.toStdString();
        // The name shown after the rig reports the mode back must be the button's own text.
        EXPECT_EQ(RigModeName(PmDeModoHamlib(name)), m.texto);
    }
    EXPECT_EQ(PmDeModoHamlib(QStringLiteral("RTTY")), 0); // shown as "FSK"
    EXPECT_EQ(PmDeModoHamlib(QStringLiteral("pktusb")), PM_DIG_U);
    EXPECT_TRUE(ModoHamlibDePm(PM_TX).isEmpty());
}

TEST(KhzTexts, ThreeDecimalsAndTrimmed)
{
    EXPECT_EQ(TextoKhz(7042500), QStringLiteral("7042.500"));
    EXPECT_EQ(TextoKhz(0), QStringLiteral("0.000"));
    EXPECT_EQ(TextoKhz(2400000001LL), QStringLiteral("2400000.001"));
    EXPECT_EQ(KhzSinCeros(7042500), QStringLiteral("7042.5"));
    // Only zeros behind the decimal point are trimmed; the last zero of 14070 is part of the kHz
    // number.
    EXPECT_EQ(KhzSinCeros(14070000), QStringLiteral("14070"));
    EXPECT_EQ(KhzSinCeros(9000000), QStringLiteral("9000"));
    // Both steps together: 14074010 Hz becomes 14074.01 kHz, then 14.07401 MHz, with the 10 Hz
    // digit kept.
    EXPECT_EQ(FormatAdifFreq(QStringLiteral("20M"), KhzSinCeros(14074010)), QStringLiteral("14.07401"));
}

} // namespace
