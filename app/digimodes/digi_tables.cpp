/*
 * Holds the fixed lists behind the window's choices and the small conversions that go with them.
 * The mode table is indexed by the mode list's item number, and ModoDigital is the access to it
 * that MedioAnchoSenal uses as well. Frequency presets are built as text and later taken apart
 * again by KHzDePreset and ModoDePreset, so the three must agree on the format.
 */
#include "digimodes/digi_tables.h"

#include "logcore/band_plan.h"

#include "logcore/number_parse.h"
#include "platform/omnirig.h"

#include <QLocale>

#include <cmath>
#include <iterator>

namespace
{

// A row's position is its item number, and TextosModos offers the texts in the same order.
// Reordering rows therefore changes what an item number means, also for ModoLogDeItem, which has
// its own ranges. The first row doubles as the fallback.
const TModoDigital kModos[kModosDigitales] = {
    {"BPSK - Standard bpsk", 4, 0, "31.25", "PSK", 0, true},
    {"RTTY/L- RTTY BAUDOT (LSB)", 5, 1, "45.45", "RTTY", PM_SSB_L, true},
    {"RTTY/U - RTTY BAUDOT (USB)", 6, 1, "45.45", "RTTY", PM_SSB_U, true},
    {"MFSK/L - MFSK (LSB)", 7, 2, "31.25", "PSK", PM_SSB_L, false},
    {"MFSK/U - MFSK (USB)", 8, 2, "31.25", "PSK", PM_SSB_U, false},
    {"QPSK/L - Standard qpsk (LSB)", 9, 0, "31.25", "PSK", PM_SSB_L, false},
    {"QPSK/U -Standard qpsk (USB)", 10, 0, "31.25", "PSK", PM_SSB_U, false},
    {"GMSK - MBCS experiment (HF)", 0, 0, "31.25", "PSK", 0, false},
    {"FSK - MBCS experiment (V/UHF)", 1, 0, "31.25", "PSK", 0, false},
    {"FSK/W - MBCS experiment (V/UHF, satellite)", 2, 0, "31.25", "PSK", 0, false},
    {"BPSK - MBCS experiment (HF)", 3, 0, "31.25", "PSK", 0, false},
    {"CW - Morse Code", -1, 0, "31.25", nullptr, 0, false},
};

} // namespace

const TModoDigital &ModoDigital(int item)
{
    // An item outside the table, such as -1 for no selection, gives the first row, so callers
    // always get a valid reference.
    return kModos[item >= 0 && item < kModosDigitales ? item : 0];
}

QStringList TextosModos()
{
    QStringList r;
    for (const TModoDigital &m : kModos)
        r << QString::fromLatin1(m.texto);
    return r;
}

QStringList ListaVelocidades(int lista)
{
    switch (lista) {
    case 1:
        return {QStringLiteral("45.45"), QStringLiteral("75"), QStringLiteral("110")};
    case 2:
        return {QStringLiteral("3.9063"), QStringLiteral("7.8125"), QStringLiteral("10.767"),
                QStringLiteral("15.625"), QStringLiteral("21.533"), QStringLiteral("31.25"),
                QStringLiteral("32"),     QStringLiteral("62.5")};
    // Any list number other than 1 or 2 ends here, so the result is not empty.
    default:
        return {QStringLiteral("15.625"), QStringLiteral("20"),    QStringLiteral("31.25"),
                QStringLiteral("62.5"),   QStringLiteral("93.75"), QStringLiteral("125"),
                QStringLiteral("250")};
    }
}

QStringList PresetsFrecuencia()
{
    static const int bpsk[] = {1807,  3580,  7030,  7070,  10135, 14070,
                               18100, 21070, 24920, 27365, 27375, 28120};
    static const int rtty[] = {1800,  1830,  1840,  3520,  3525,  3570,  3590,  3600,  3620,  3630,
                               7020,  7025,  7035,  7040,  7045,  7050,  7080,  7100,  10120, 10140,
                               10150, 14060, 14080, 14100, 14120, 18110, 21060, 21080, 21100, 21120,
                               21150, 24910, 24930, 28050, 28060, 28080, 28100, 28150};
    // The heading takes item 0, so the first frequency is item 1.
    QStringList r{QStringLiteral("Selecciona una frecuencia...")};
    // KHzDePreset relies on the ending after the kHz figure being nine characters long, as ".000
    // BPSK" and ".000 RTTY" are. A mode name of another length would break it.
    for (int k : bpsk)
        r << QStringLiteral("%1.000 BPSK").arg(k);
    for (int k : rtty)
        r << QStringLiteral("%1.000 RTTY").arg(k);
    return r;
}

double KHzDePreset(const QString &item)
{
    // "14070.000 BPSK" has 14 characters, so the first 5 remain and give 14070. The lower limit of
    // 0 matters because left() returns the whole string for a negative count.
    return ParseLooseFloatDef(item.left(std::max<qsizetype>(0, item.size() - 9)), -1);
}

QString BandaDePreset(double khz)
{
    // Rounded to whole kHz before the band is looked up: 7029.6 is treated as 7030.
    return NombreBandaDeKhz(double(std::llround(khz)));
}

int MedioAnchoSenal(int item)
{
    switch (ModoDigital(item).lista) {
    case 1: // RTTY: half the 170 Hz shift plus a baud
        return 150;
    case 2: // MFSK: up to sixteen tones
        return 300;
    default: // PSK, QPSK, CW; the MBCS experiments are wider
        // The lower bound keeps the -1 of the CW row out of the wide group, so CW gets 60.
        return ModoDigital(item).kalviMode >= 0 && ModoDigital(item).kalviMode <= 2 ? 300 : 60;
    }
}

QString ModoDePreset(const QString &item)
{
    // Gives the log's mode text rather than the preset's, hence PSK for BPSK. The heading has
    // neither ending and gives empty text.
    if (item.endsWith(QLatin1String(" BPSK")))
        return QStringLiteral("PSK");
    if (item.endsWith(QLatin1String(" RTTY")))
        return QStringLiteral("RTTY");
    return {};
}

QString BandaDeMemoria(qint64 khz)
{
    return NombreBandaDeKhz(double(khz));
}

QString MHzDeKHz(double khz)
{
    // QString::number ignores the system's locale, so the separator is a point everywhere: 14070
    // gives "14.070".
    return QString::number(khz / 1000.0, 'f', 3);
}

QString IntercambioDigital(const QString &texto)
{
    const QString t = texto.trimmed();
    bool entero = false;
    t.toLongLong(&entero);
    // Only numbers shorter than three characters are padded, so the count of zeros stays positive:
    // "7" gives "007" and "59" gives "059". Empty text does not convert to a number and stays
    // empty.
    if (entero && t.size() < 3)
        return QString(3 - t.size(), QLatin1Char('0')) + t;
    return t;
}
