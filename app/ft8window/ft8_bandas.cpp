/*
 * Holds the band table and answers from it: dial frequency per mode, list texts and whether a
 * signal stays inside its band. It also tunes the radio, turning its exceptions into a false
 * return with a text, and watches the dial through one stored frequency that readings and band
 * changes share.
 */
#include "ft8window/ft8_bandas.h"

#include "logcore/band_plan.h"
#include "platform/omnirig.h"
#include "rig/rig_panel.h"

#include <cstdlib>

const std::array<TBandaFT8, kNumBandasFT8> &BandasFT8()
{
    static const std::array<TBandaFT8, kNumBandasFT8> t = {{
        {"160M", 1840000, 1840000},
        {"80M", 3573000, 3575000},
        {"60M", 5357000, 5357000},
        {"40M", 7074000, 7047500},
        {"30M", 10136000, 10140000},
        {"20M", 14074000, 14080000},
        {"17M", 18100000, 18104000},
        {"15M", 21074000, 21140000},
        {"12M", 24915000, 24919000},
        {"11M", 27265000, 27045000},
        {"11M-B", 27045000, 27045000},
        {"10M", 28074000, 28180000},
        {"6M", 50313000, 50318000},
        {"4M", 70154000, 70154000},
        {"2M", 144174000, 144170000},
    }};
    return t;
}

qint64 FrecuenciaDialBanda(int i, bool ft8)
{
    if (i < 0 || i >= kNumBandasFT8)
        return 0;
    const TBandaFT8 &b = BandasFT8()[size_t(i)];
    return ft8 ? b.ft8 : b.ft4;
}

int IndiceBandaValido(int i)
{
    return i >= 0 && i < kNumBandasFT8 ? i : kBandaFT8Defecto;
}

QString MHz(qint64 hz, int decimales)
{
    return QString::number(double(hz) / 1000000.0, 'f', decimales);
}

QStringList ElementosBandas(bool ft8)
{
    QStringList r;
    for (int i = 0; i < kNumBandasFT8; ++i)
        r << QString::fromLatin1(BandasFT8()[size_t(i)].nombre) + QStringLiteral("   ") +
                 MHz(FrecuenciaDialBanda(i, ft8), 4) + QStringLiteral(" MHz");
    return r;
}

QString NombreModoRig(int modo)
{
    // The window names the rig's mode as the rig panel does.
    return RigModeName(modo);
}

bool SintonizarBandaCAT(TRigX &rig, qint64 hz, QString *error, quint64 *numero)
{
    try {
        int modo = 0;
        try {
            modo = rig.Mode();
        } catch (const ERigError &) {
            // A mode that cannot be read is not a DATA mode.
        }
        const quint64 n = rig.SetSimplexMode(hz);
        if (numero)
            *numero = n;
        rig.SetMode(modo == PM_DIG_U || modo == PM_DIG_L ? PM_DIG_U : PM_SSB_U);
        return true;
    } catch (const std::exception &e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}

int AnchoSenalTX(bool ft8, bool tune)
{
    if (tune)
        return 0;
    return ft8 ? 50 : 84; // 8 x 6.25 Hz; 4 x 12000/576 Hz, rounded up
}

QString SenalFueraDeBanda(int indice, qint64 dialHz, int audioHz, int anchoHz)
{
    if (indice < 0 || indice >= kNumBandasFT8)
        return QString();
    // "11M-B" is a second FT8 spot in the same 11M band.
    const QString nombre = QString::fromLatin1(BandasFT8()[size_t(indice)].nombre);
    const QString banda = nombre == QLatin1String("11M-B") ? QStringLiteral("11M") : nombre;
    // Upper sideband puts the lowest tone at dial plus audio: 14074000 + 1500 with an FT8 width of
    // 50 covers 14075500 to 14075550 Hz.
    const qint64 desde = dialHz + audioHz;
    return ::SenalFueraDeBanda(banda, dialHz, desde, desde + anchoHz);
}

bool TVigiaDial::Lectura(qint64 hz)
{
    // Measured from the previous reading, not from a fixed point: 14074000 to 14074499 is no move,
    // 14074500 is one, and a slow drift in smaller steps never counts.
    const bool movido = ultima_ > 0 && std::llabs(hz - ultima_) >= 500;
    ultima_ = hz;
    return movido;
}

bool TVigiaDial::CambioBanda(qint64 hz)
{
    // Any difference counts here, without the 500 Hz margin. In FT4 11M and 11M-B share 27045000,
    // so changing between them gives false. Storing hz keeps the next reading of the same
    // frequency from counting as a second move.
    const bool cambio = ultima_ > 0 && hz != ultima_;
    ultima_ = hz;
    return cambio;
}
