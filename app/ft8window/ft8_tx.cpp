/*
 * Decides when a transmission starts and builds the 16-bit audio for it. CalcularInicioTX picks
 * the slot and leaves the chosen parity in the state its caller passes in. CodificarMensajeTX
 * picks one of the supplied encoder functions by the message's slot and form, then has
 * ConstruirFTXBuf put silence before the samples. The resampling and level functions work on
 * finished buffers, and the last ones limit and judge the transmit frequency. Nothing here keeps
 * state between calls.
 */
#include "ft8window/ft8_tx.h"

#include "ft8window/ft8_rutinas.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Nearest integer, halves to the even neighbour.
inline long long Redondear(double v)
{
    return std::llrint(v);
}

inline int16_t Recortar(long long v)
{
    return int16_t(std::clamp<long long>(v, -32768, 32767));
}

// A call in angle brackets, "<CALL>": the call inside.
QString SinCorchetes(const QString &w)
{
    return w.size() > 2 && w.startsWith(QLatin1Char('<')) && w.endsWith(QLatin1Char('>'))
               ? w.mid(1, w.size() - 2)
               : QString();
}

// How a sequencer text goes on the air. Its calls in angle brackets travel
// as hashes: a text of two calls, one of them bracketed and the other not
// standard, with nothing or RRR, RR73 or 73 after them, is the form for one
// full and one hashed call (the bracketed second call keeps its brackets,
// which tell the encoder to swap the roles); any other text goes to the
// ordinary packer without the brackets, which packs a call that is not
// standard as its hash by itself.
struct TFormaAire {
    bool unoCompleto = false;
    QByteArray to, de, extra; // the form for one full call
    QByteArray texto;         // the ordinary packer's text
};

TFormaAire FormaEnElAire(const QString &mensaje)
{
    TFormaAire f;
    QStringList w = mensaje.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString extra = w.size() == 3 ? w[2] : QString();
    const bool acuse = extra.isEmpty() || extra == QLatin1String("RRR") || extra == QLatin1String("RR73") ||
                       extra == QLatin1String("73");
    // Four or more words also leave extra empty and acuse true, so the word count has to be
    // checked as well.
    if ((w.size() == 2 || w.size() == 3) && acuse) {
        const QString h0 = SinCorchetes(w[0]), h1 = SinCorchetes(w[1]);
        if (!h0.isEmpty() && h1.isEmpty() && !EsIndicativoEstandar(w[1])) {
            f.unoCompleto = true;
            f.to = orv::ToCp1252(h0);
            f.de = orv::ToCp1252(w[1]);
        } else if (h0.isEmpty() && !h1.isEmpty() && !EsIndicativoEstandar(w[0])) {
            f.unoCompleto = true;
            f.to = orv::ToCp1252(w[0]);
            f.de = orv::ToCp1252(w[1]);
        }
        f.extra = orv::ToCp1252(extra);
    }
    // texto is filled even when unoCompleto is set, because CodificarMensajeTX falls back to it
    // when there is no encodeNonStd. A bare "<>" is too short for SinCorchetes and stays as it is.
    for (QString &p : w)
        if (!SinCorchetes(p).isEmpty())
            p = SinCorchetes(p);
    f.texto = orv::ToCp1252(w.join(QLatin1Char(' ')));
    return f;
}

} // namespace

// ---------------------------------------------------------------- start

qint64 RanuraTX(const QDateTime &t, int periodoMs)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    // Division truncates toward zero, so negative times are shifted first to round down: -1 ms
    // with a period of 15000 gives -15000 / 15000 = -1, not 0.
    return ms >= 0 ? ms / periodoMs : (ms - periodoMs + 1) / periodoMs;
}

QDateTime FinRanuraTX(const QDateTime &t, int periodoMs)
{
    return QDateTime::fromMSecsSinceEpoch((RanuraTX(t, periodoMs) + 1) * periodoMs, Qt::UTC);
}

// Begins with the slot that holds ahora and moves forward when its parity is wrong, it was the
// last one sent or it is too late to join. The result can lie before ahora: 400 ms into an FT8
// slot of the right parity it is ahora minus 400 ms, and with inmediato the slot may have begun
// longer ago.
QDateTime CalcularInicioTX(const QDateTime &ahora, int periodoMs, TEstadoInicioTX &e)
{
    const qint64 t = ahora.toMSecsSinceEpoch();
    const qint64 P = periodoMs;
    // How late, in ms, a running slot may still be joined. kAdelanto is the least notice for a
    // slot yet to begin, and d(k) is negative once slot k has begun.
    const qint64 L = P >= 15000 ? 500 : 300;
    constexpr qint64 kAdelanto = 300;
    qint64 s = RanuraTX(ahora, periodoMs);
    auto d = [&](qint64 k) { return k * P - t; };
    auto paridadDe = [](qint64 k) { return int(k & 1); };
    // Must be taken before paridadTX is filled in below. A free choice may move on by one slot and
    // change parity; a fixed one has to keep it.
    const bool libre = e.paridadTX < 0 && e.paridad == 0;
    const bool inmediato = (e.respuestaCQ || e.txManual) && e.txInmediato;

    int p;
    if (e.paridadTX == 0 || e.paridadTX == 1)
        p = e.paridadTX;
    else if (e.paridad == 1)
        p = 0;
    else if (e.paridad == 2)
        p = 1;
    else
        p = e.paridadTX = paridadDe(s);

    if (paridadDe(s) != p || s == e.ultimoSlotTX) {
        // In FT8 with odd parity wanted at 14800 ms, slot 1 is only 200 ms away, less than
        // kAdelanto, so the start moves to slot 3 at 45000 ms.
        s += paridadDe(s + 1) == p ? 1 : 2;
        if (!inmediato && d(s) < kAdelanto)
            s += libre ? 1 : 2;
    }
    if (!inmediato && (d(s) < -L || (d(s) >= 0 && d(s) < kAdelanto))) {
        // In FT8, 3000 ms into slot 0 with even parity fixed, d is -3000: slot 1 fails the parity
        // test and slot 2 is taken. A free choice takes slot 1 and so becomes odd.
        ++s;
        if (!libre && paridadDe(s) != p)
            ++s;
        if (d(s) < kAdelanto)
            s += libre ? 1 : 2;
    }
    // Stored so that the next call with this state finds a parity and is no longer free.
    e.paridadTX = paridadDe(s);
    return ahora.addMSecs(d(s));
}

// ------------------------------------------------------------- encoding

TResultadoTX CodificarMensajeTX(const TCodificadoresTX &c, const TPeticionTX &p)
{
    TResultadoTX r;
    if (!c.encode) {
        r.estado = QStringLiteral("DLL de FT8 no cargada");
        r.registro = QStringLiteral("TX: DLL no cargada");
        return r;
    }
    if (!p.utilizable) {
        r.estado = QStringLiteral("Falta el indicativo DX para este mensaje");
        return r;
    }
    const QString mensaje = p.mensaje.trimmed();
    if (mensaje.isEmpty()) {
        r.estado = QStringLiteral("Mensaje vacío");
        return r;
    }
    const int protocolo = p.ft8 ? 1 : 0;
    std::vector<int16_t> codificado(kMaxMuestrasTX);
    const QByteArray texto = orv::ToCp1252(mensaje);
    const bool corto = mensaje.size() <= 13;
    const bool cb = p.intercambioCB;
    int32_t n = 0;
    if (c.encodeFree && corto && ((cb && p.slot >= 2 && p.slot <= 5) || (p.slot == 0 && p.miCallCB))) {
        r.codificador = QStringLiteral("free");
        n = c.encodeFree(texto.constData(), protocolo, codificado.data(), kMaxMuestrasTX, p.frecuencia);
    } else if (cb && p.slot == 1 && c.encodeNonStd) {
        r.codificador = QStringLiteral("nonstd");
        // With intercambioCB, slot 1 is encoded from dx and miCall here, not from mensaje.
        const QByteArray to = orv::ToCp1252(p.dx.trimmed().toUpper());
        const QByteArray de = orv::ToCp1252(p.miCall.trimmed().toUpper());
        n = c.encodeNonStd(to.constData(), de.constData(), "", protocolo, codificado.data(), kMaxMuestrasTX,
                           p.frecuencia);
    } else if (cb && p.slot == 1 && c.encodeFree && corto) {
        r.codificador = QStringLiteral("free");
        n = c.encodeFree(texto.constData(), protocolo, codificado.data(), kMaxMuestrasTX, p.frecuencia);
    } else if (cb && p.slot >= 2 && p.slot <= 5 && !corto) {
        // Reached whether or not encodeFree exists; a short text without encodeFree goes on to the
        // branches below.
        r.estado = QStringLiteral("Mensaje CB demasiado largo: ") + mensaje;
        return r;
    } else if (p.slot == 5) {
        // The operator's free text goes as typed.
        r.codificador = QStringLiteral("encode");
        n = c.encode(texto.constData(), protocolo, codificado.data(), kMaxMuestrasTX, p.frecuencia);
    } else {
        const TFormaAire f = FormaEnElAire(mensaje);
        if (f.unoCompleto && c.encodeNonStd) {
            r.codificador = QStringLiteral("nonstd");
            n = c.encodeNonStd(f.to.constData(), f.de.constData(), f.extra.constData(), protocolo,
                               codificado.data(), kMaxMuestrasTX, p.frecuencia);
        } else {
            r.codificador = QStringLiteral("encode");
            n = c.encode(f.texto.constData(), protocolo, codificado.data(), kMaxMuestrasTX, p.frecuencia);
        }
    }
    if (n <= 0) {
        r.estado = QStringLiteral("Mensaje no válido para este modo: ") + mensaje;
        r.registro = QStringLiteral("TX: encode fallo para \"") + mensaje + QLatin1Char('"');
        return r;
    }
    // An encoder never reports more than the room it was given.
    n = std::min<int32_t>(n, kMaxMuestrasTX);
    r.ok = true;
    r.buf = ConstruirFTXBuf(codificado.data(), n);
    r.registro = QStringLiteral("TX preparado: %1  (%2 Hz, %3)")
                     .arg(mensaje)
                     .arg(p.frecuencia)
                     .arg(p.ft8 ? QStringLiteral("FT8") : QStringLiteral("FT4"));
    return r;
}

std::vector<int16_t> ConstruirFTXBuf(const int16_t *codificado, int n)
{
    // A zero or negative n leaves just the kSilencioTX samples of silence.
    std::vector<int16_t> buf(size_t(kSilencioTX + std::max(0, n)), 0);
    if (n > 0)
        std::copy(codificado, codificado + n, buf.begin() + kSilencioTX);
    return buf;
}

std::vector<int16_t> GenerarTonoTune()
{
    constexpr int n = kSegundosTune * 12000;
    // 240 samples are 20 ms at 12000 per second. The gain rises as i / 240 from both ends, so the
    // first and last samples become 0 and the one at i = 120 keeps half its value.
    constexpr int rampa = 240;
    std::vector<int16_t> buf(n);
    for (int i = 0; i < n; ++i)
        buf[size_t(i)] = Recortar(
            Redondear(0.95 * 32767.0 * std::sin(2.0 * std::numbers::pi * kFrecuenciaTune * i / 12000.0)));
    for (int i = 0; i < rampa; ++i) {
        for (int k : {i, n - 1 - i}) {
            const long long producto = static_cast<long long>(i) * buf[size_t(k)];
            buf[size_t(k)] = Recortar(Redondear(double(producto) / rampa));
        }
    }
    return buf;
}

std::vector<int16_t> RemuestrearTX(const std::vector<int16_t> &x, int factor)
{
    if (x.empty())
        return {};
    if (factor <= 1)
        return x;
    const size_t n = x.size();
    std::vector<int16_t> y(n * size_t(factor));
    for (size_t i = 0; i < n; ++i) {
        const int a = x[i];
        // The last sample has no successor and is repeated: 0, 300 at factor 4 gives 0, 75, 150,
        // 225 and then 300 four times.
        const int b = i + 1 < n ? x[i + 1] : a;
        for (int j = 0; j < factor; ++j)
            y[i * size_t(factor) + size_t(j)] = Recortar(Redondear(a + double(b - a) * j / factor));
    }
    return y;
}

void AplicarNivelTX(std::vector<int16_t> &x, int nivel)
{
    nivel = std::clamp(nivel, 0, 100);
    if (nivel == 100)
        return;
    // Halves go to the even neighbour: 1001 at level 50 is 500.5 and becomes 500.
    for (int16_t &v : x)
        v = Recortar(Redondear(double(v) * nivel / 100.0));
}

// ------------------------------------------------------------ frequency

int LimitarFrecuenciaTX(int hz, int minimo, int maximo)
{
    // std::clamp requires minimo not to be above maximo; the callers have to keep that order.
    return std::clamp(hz, minimo, maximo);
}

int FrecuenciaTXDeTexto(const QString &texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    // A text with decimals such as 1500.5 is unreadable for toInt and gives 1000, not 1500.
    return LimitarFrecuenciaTX(ok ? v : 1000);
}

bool FrecuenciaTXFuera(int hz)
{
    // The limits 300 and 2400 themselves count as inside.
    return hz < 300 || hz > 2400;
}

QString AvisoFrecuenciaTX(int hz)
{
    return QStringLiteral("TX a %1 Hz: fuera de la zona recomendada (300-2400 Hz)").arg(hz);
}
