/*
 * Turns the cluster node's raw bytes into text lines and spot records, and builds the text sent
 * back. TDxLineSplitter holds an unfinished line between reads; the other functions keep no state
 * between calls. Spot parsing and the band filter both read numbers through LeeKhz, so they agree
 * on what counts as a frequency.
 */
#include "services/dx_spot.h"

#include "logcore/band_plan.h"

#include "logcore/number_parse.h"
#include "platform/text_codec.h"

namespace
{

QString SinBlancos(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

// Limits in kHz, both included. The rows of kFiltro must follow the order of BandasFiltroCluster,
// shifted by one for its leading TODAS.
struct RangoKhz {
    const char *banda;
    double desde, hasta;
};

// The list's band filter, item 1 to 14.
constexpr RangoKhz kFiltro[] = {
    {"160M", 1810, 2700},   {"80M", 3500, 3800},      {"60M", 5351, 5367},   {"40M", 7000, 7200},
    {"30M", 10000, 10150},  {"20M", 14000, 14350},    {"17M", 18068, 18168}, {"15M", 21000, 21450},
    {"12M", 24890, 24990},  {"10M", 28000, 29700},    {"6M", 50000, 52000},  {"4M", 70150, 70200},
    {"2M", 144000, 146000}, {"70CM", 430000, 440000},
};

bool LeeKhz(const QString &khz, double *v)
{
    return StrictParseFloat(khz, *v);
}

} // namespace

bool ParseDxSpotLine(const QString &linea, TDxSpot *spot)
{
    if (linea.left(5).toUpper() != QLatin1String("DX DE"))
        return false;
    // A spot names its spotter before a ":" and has a frequency in its
    // column; anything else (talk, announcements, a cut line) is no spot.
    const int dosPuntos = int(linea.indexOf(QLatin1Char(':')));
    if (dosPuntos < 6 || dosPuntos > 17)
        return false;
    const QString frecuencia = SinBlancos(linea.mid(17, 9));
    double khz = 0;
    // The negated test also turns away NaN, which a plain khz <= 0 would let through.
    if (!LeeKhz(frecuencia, &khz) || !(khz > 0))
        return false;
    // The caller's spot is written only from here on, so a rejected line leaves it as it was. With
    // "DX de EA1ABC:" the colon sits at index 12 and the 6 characters from index 6 are EA1ABC.
    // Columns past the end of a short line come out empty or cut.
    spot->spotter = SinBlancos(linea.mid(6, dosPuntos - 6));
    spot->frecuencia = frecuencia;
    spot->indicativo = SinBlancos(linea.mid(26, 12));
    spot->comentario = linea.mid(39, 30);
    spot->hora = SinBlancos(linea.mid(70, 4));
    return true;
}

bool EsPeticionLogin(const QString &texto)
{
    return texto.left(5).toUpper() == QLatin1String("LOGIN");
}

QByteArray RespuestaLogin(const QString &usuario, const QString &clave)
{
    return orv::ToCp1252(usuario + QStringLiteral("\r\n") + clave + QStringLiteral("\r\n"));
}

QStringList TDxLineSplitter::Feed(const QByteArray &bytes)
{
    pending_ += bytes;
    QStringList lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = pending_.indexOf('\n', start);
        if (lf < 0)
            break;
        qsizetype end = lf;
        // A CR that came in an earlier read is still in pending_, so a CR LF pair split between
        // reads is handled here too. The end > start test keeps an empty line from looking before
        // its own start.
        if (end > start && pending_[end - 1] == '\r')
            --end;
        lines << orv::FromCp1252(pending_.constData() + start, end - start);
        start = lf + 1;
    }
    // Finished lines leave in one removal: for "ab" CR LF "cd" the call returns "ab" and keeps
    // "cd".
    pending_.remove(0, start);
    // A node that never ends its line cannot make the buffer grow forever.
    if (pending_.size() > kMaxLine)
        pending_.clear();
    return lines;
}

QString TDxLineSplitter::Pending() const
{
    QByteArray p = pending_;
    if (p.endsWith('\r'))
        p.chop(1);
    return orv::FromCp1252(p);
}

const QStringList &BandasFiltroCluster()
{
    static const QStringList l = {
        QStringLiteral("TODAS"), QStringLiteral("160M"), QStringLiteral("80M"),  QStringLiteral("60M"),
        QStringLiteral("40M"),   QStringLiteral("30M"),  QStringLiteral("20M"),  QStringLiteral("17M"),
        QStringLiteral("15M"),   QStringLiteral("12M"),  QStringLiteral("10M"),  QStringLiteral("6M"),
        QStringLiteral("4M"),    QStringLiteral("2M"),   QStringLiteral("70CM"),
    };
    return l;
}

const QStringList &ModosFiltroCluster()
{
    static const QStringList l = {
        QStringLiteral("TODOS"),        QStringLiteral("SSB"),  QStringLiteral("CW"),  QStringLiteral("AM"),
        QStringLiteral("FM"),           QStringLiteral("RTTY"), QStringLiteral("PSK"), QStringLiteral("ROS"),
        QStringLiteral("SSTV"),         QStringLiteral("FT4"),  QStringLiteral("FT8"), QStringLiteral("FT2"),
        QStringLiteral("DIGITALVOICE"),
    };
    return l;
}

bool PasaFiltroBanda(int item, const QString &khz)
{
    if (item < 1 || item > int(std::size(kFiltro)))
        return true;
    double v = 0;
    if (!LeeKhz(khz, &v))
        return false;
    // Item 3 reads row 2, so for 60M a spot passes from 5351 to 5367.
    const RangoKhz &r = kFiltro[item - 1];
    return v >= r.desde && v <= r.hasta;
}

QString BandOfKhz(const QString &khz)
{
    return NombreBandaDeTextoKhz(khz);
}

QString LineaSpotAlta(qint64 hz, const QString &indicativo)
{
    // Tenths of a kHz, rounded to the nearest: 14074050 Hz gives 140741, printed as 14074.1, while
    // 14074049 Hz prints as 14074.0.
    const qint64 decimas = (hz + 50) / 100;
    return QStringLiteral("DX %1.%2 %3 TU QSO. 73 by Orv Desktop\r\n")
        .arg(decimas / 10)
        .arg(decimas % 10)
        .arg(indicativo);
}
