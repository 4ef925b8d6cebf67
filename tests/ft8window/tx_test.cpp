// The transmit chain's pieces: start rule on a fixed clock, encoder choice,
// transmit buffer, TUNE carrier, resampling, level and TX frequency.
#include "ft8window/ft8_codec_binding.h"
#include "ft8window/ft8_tx.h"

#include "ftsim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A time `ms` into slot `k` of the mode.
QDateTime EnRanura(qint64 k, qint64 ms, int periodoMs)
{
    // Slots are counted from the epoch, so at 15000 ms slot 100000 begins 1500000000 ms after it,
    // and the parity of a slot is that of `k`.
    return QDateTime::fromMSecsSinceEpoch(k * periodoMs + ms, Qt::UTC);
}

struct CasoInicio {
    const char *que;
    int periodoMs;
    qint64 ranura; // slot armed in
    qint64 ms;     // ms into that slot
    TEstadoInicioTX e;
    // Negative when the slot began before arming: 400 ms into the slot that is used gives -400.
    qint64 esperaMs; // start minus arming time
    int paridadTX;   // parity fixed afterwards
};

} // namespace

TEST(TxStart, TableOfCases)
{
    const qint64 k = 100000; // an even slot
    TEstadoInicioTX par;
    // The two parity fields count differently: 1 here selects the even slots, while `paridadTX` is
    // 0 for even and 1 for odd, as the expected column shows.
    par.paridad = 1;
    TEstadoInicioTX parUsada = par;
    // Slot k counts as used, so arming 100 ms into it, otherwise early enough to start at once,
    // waits for k + 2: 30000 - 100 = 29900 ms.
    parUsada.ultimoSlotTX = k;
    TEstadoInicioTX inmediato = par;
    inmediato.txInmediato = true;
    inmediato.txManual = true;
    TEstadoInicioTX autoLibre; // "Auto", nothing fixed
    TEstadoInicioTX fijadaImpar;
    fijadaImpar.paridadTX = 1;
    // A late start is still taken at 400 ms in FT8 and 200 ms in FT4, but not at 600 and 400 ms;
    // the wait is then two periods less the delay, as in 30000 - 600 = 29400. A coming slot 200 ms
    // away is too near unless the start is immediate, while one 1000 ms away is taken. So 14800 ms
    // into k + 1 gives 200 + 30000 = 30200, or 200 when immediate. "Auto" has no parity to keep
    // and moves on by a single slot: 200 + 15000 = 15200.
    const CasoInicio casos[] = {
        {"FT8 Par, 0.4 s late: at once", 15000, k, 400, par, -400, 0},
        {"FT8 Par, 0.6 s late: next even slot", 15000, k, 600, par, 29400, 0},
        {"FT4 Par, 0.2 s late: at once", 7500, k, 200, par, -200, 0},
        {"FT4 Par, 0.4 s late: next even slot", 7500, k, 400, par, 14600, 0},
        {"FT8 14.8 s into the other parity", 15000, k + 1, 14800, par, 30200, 0},
        {"the same, immediate", 15000, k + 1, 14800, inmediato, 200, 0},
        {"slot already used", 15000, k, 100, parUsada, 29900, 0},
        {"Auto, 2 s into slot 100", 15000, 100, 2000, autoLibre, 13000, 1},
        {"immediate, 10 s into its slot", 15000, k, 10000, inmediato, -10000, 0},
        {"fixed odd, 1 s before an odd slot", 15000, k, 14000, fijadaImpar, 1000, 1},
        {"fixed odd, 0.2 s before it: the one after", 15000, k, 14800, fijadaImpar, 30200, 1},
        {"Auto, 0.2 s before the next slot: the very next after", 15000, k, 14800, autoLibre, 15200, 0},
    };
    for (const CasoInicio &c : casos) {
        // A copy, because the call also writes the parity it settles on into the state.
        TEstadoInicioTX e = c.e;
        const QDateTime ahora = EnRanura(c.ranura, c.ms, c.periodoMs);
        const QDateTime inicio = CalcularInicioTX(ahora, c.periodoMs, e);
        EXPECT_EQ(ahora.msecsTo(inicio), c.esperaMs) << c.que;
        EXPECT_EQ(e.paridadTX, c.paridadTX) << c.que;
        // Every start is a slot start.
        EXPECT_EQ(inicio.toMSecsSinceEpoch() % c.periodoMs, 0) << c.que;
    }
    // The end of a slot is the start of the next one, here 2500 ms after the given time.
    EXPECT_EQ(FinRanuraTX(EnRanura(k, 5000, 7500), 7500), EnRanura(k + 1, 0, 7500));
}

namespace
{

// Encoders that record which one ran and with what.
QString gLlamada;
// Return value shared by the three fakes: a sample count, or -1 for a refused message. A test that
// changes it has to put it back for those that follow.
int32_t gResultado = 151680;

int32_t FakeEncode(const char *msg, int32_t protocol, int16_t *out, int32_t max, int32_t freq)
{
    gLlamada =
        QStringLiteral("encode %1 %2 %3 %4").arg(QString::fromLatin1(msg)).arg(protocol).arg(max).arg(freq);
    // The ramp runs from 1 to 1000 and is never 0, so these samples can't be mistaken for the
    // leading silence. With a result of -1 nothing is written.
    for (int i = 0; i < std::min(gResultado, max); ++i)
        out[i] = int16_t(i % 1000 + 1);
    return gResultado;
}
// Records the call but writes no samples, so only the standard encoder's output is compared sample
// by sample.
int32_t FakeFree(const char *msg, int32_t protocol, int16_t *, int32_t, int32_t)
{
    gLlamada = QStringLiteral("free %1 %2").arg(QString::fromLatin1(msg)).arg(protocol);
    return gResultado;
}
int32_t FakeNonStd(const char *to, const char *de, const char *extra, int32_t, int16_t *, int32_t, int32_t)
{
    // The square brackets make an empty third part visible in the record.
    gLlamada = QStringLiteral("nonstd %1 %2 [%3]")
                   .arg(QString::fromLatin1(to), QString::fromLatin1(de), QString::fromLatin1(extra));
    return gResultado;
}

} // namespace

TEST(TxEncode, EncoderChoiceAndRefusals)
{
    const TCodificadoresTX todos{&FakeEncode, &FakeFree, &FakeNonStd};
    struct Caso {
        const char *que;
        TCodificadoresTX c;
        TPeticionTX p;
        QString llamada; // "" = no encoder ran
        QString estado;
    };
    TPeticionTX estandar;
    // The blanks at both ends must not reach the encoder: the expected call has none.
    estandar.mensaje = QStringLiteral(" CQ EA4ABC IN80 ");
    estandar.frecuencia = 1230;
    TPeticionTX cb;
    cb.intercambioCB = true;
    cb.miCallCB = true;
    // Lower case and blanks on purpose; the calls expected from the nonstandard encoder are upper
    // case and trimmed.
    cb.miCall = QStringLiteral(" 30at01 ");
    cb.dx = QStringLiteral("14ab22");
    cb.slot = 3;
    cb.mensaje = QStringLiteral("14AB22 30AT01"); // 13 characters, the most free text holds
    TPeticionTX cbLargo = cb;
    // 18 characters, over the 13 that fit. Within a CB exchange this is refused; the copy below
    // without the exchange goes to the standard encoder.
    cbLargo.mensaje = QStringLiteral("14AB22 30AT01 R-10");
    TPeticionTX largoEstandar = cbLargo;
    largoEstandar.intercambioCB = false;
    TPeticionTX cbLlamada = cb;
    cbLlamada.slot = 1;
    TPeticionTX cqCB = cb;
    cqCB.slot = 0;
    // With the exchange off, the own CB call alone must still lead to the free text encoder.
    cqCB.intercambioCB = false;
    cqCB.mensaje = QStringLiteral("CQ 30AT01");
    TPeticionTX ft4 = estandar;
    ft4.ft8 = false;
    TPeticionTX sinDX = estandar;
    sinDX.utilizable = false;
    TPeticionTX vacio = estandar;
    vacio.mensaje = QStringLiteral("   ");
    // Sequencer texts with a hashed call in angle brackets.
    auto secuencia = [](int slot, const char *texto) {
        // The fields left alone keep their defaults, which the table expects to come out as
        // protocol 1 and 1000 Hz.
        TPeticionTX p;
        p.slot = slot;
        p.mensaje = QString::fromLatin1(texto);
        return p;
    };

    // For the sequencer texts, the nonstandard encoder gets two calls and an ending that is empty,
    // RR73 or 73. A text with a report or a grid goes to the standard encoder with its angle
    // brackets removed, and so does the rest when there is no nonstandard encoder. Slot 5 is free
    // text, so there the brackets stay.
    const Caso casos[] = {
        {"standard", todos, estandar, "encode CQ EA4ABC IN80 1 250000 1230", ""},
        {"FT4 protocol", todos, ft4, "encode CQ EA4ABC IN80 0 250000 1230", ""},
        {"CB exchange, short", todos, cb, "free 14AB22 30AT01 1", ""},
        {"CB exchange, too long", todos, cbLargo, "", "Mensaje CB demasiado largo: 14AB22 30AT01 R-10"},
        {"same text, standard exchange", todos, largoEstandar, "encode 14AB22 30AT01 R-10 1 250000 1000", ""},
        {"CB call: nonstandard", todos, cbLlamada, "nonstd 14AB22 30AT01 []", ""},
        {"CB call, no nonstandard encoder",
         {&FakeEncode, &FakeFree, nullptr},
         cbLlamada,
         "free 14AB22 30AT01 1",
         ""},
        {"CQ of a CB station", todos, cqCB, "free CQ 30AT01 1", ""},
        {"no free encoder: the standard one",
         {&FakeEncode, nullptr, nullptr},
         cb,
         "encode 14AB22 30AT01 1 250000 1000",
         ""},
        {"own nonstandard call, first call", todos, secuencia(6, "<EA1ABC> EA8/DL1ABC"),
         "nonstd EA1ABC EA8/DL1ABC []", ""},
        {"own nonstandard call, RR73", todos, secuencia(3, "<EA1ABC> EA8/DL1ABC RR73"),
         "nonstd EA1ABC EA8/DL1ABC [RR73]", ""},
        {"own nonstandard call, report", todos, secuencia(1, "EA1ABC <EA8/DL1ABC> -12"),
         "encode EA1ABC EA8/DL1ABC -12 1 250000 1000", ""},
        {"nonstandard DX, 73 with our call hashed", todos, secuencia(4, "PJ4/K1ABC <EA1ABC> 73"),
         "nonstd PJ4/K1ABC <EA1ABC> [73]", ""},
        {"nonstandard DX, call with grid", todos, secuencia(6, "<PJ4/K1ABC> EA1ABC IN80"),
         "encode PJ4/K1ABC EA1ABC IN80 1 250000 1000", ""},
        {"no nonstandard encoder: the standard one without brackets",
         {&FakeEncode, &FakeFree, nullptr},
         secuencia(4, "<EA1ABC> EA8/DL1ABC 73"),
         "encode EA1ABC EA8/DL1ABC 73 1 250000 1000",
         ""},
        {"free text goes as typed", todos, secuencia(5, "<HI> THERE"), "encode <HI> THERE 1 250000 1000", ""},
        {"no encoder", {}, estandar, "", "DLL de FT8 no cargada"},
        {"DX missing", todos, sinDX, "", "Falta el indicativo DX para este mensaje"},
        {"empty", todos, vacio, "", "Mensaje vacío"},
    };
    for (const Caso &c : casos) {
        // Cleared for each case, so an empty record proves that no encoder ran.
        gLlamada.clear();
        gResultado = 151680;
        const TResultadoTX r = CodificarMensajeTX(c.c, c.p);
        EXPECT_EQ(gLlamada.toStdString(), c.llamada.toStdString()) << c.que;
        // Success and an empty status text go together: a status is expected only with a refusal.
        EXPECT_EQ(r.ok, c.estado.isEmpty()) << c.que;
        EXPECT_EQ(r.estado.toStdString(), c.estado.toStdString()) << c.que;
    }

    // What the standard encode gives: silence, then the encoder's samples.
    const TResultadoTX r = CodificarMensajeTX(todos, estandar);
    // At 12000 samples a second this is 0.2 s of silence and 12.64 s of signal. The check is fatal
    // because the lines below index into the buffer.
    ASSERT_EQ(r.buf.size(), size_t(2400 + 151680));
    EXPECT_TRUE(std::all_of(r.buf.begin(), r.buf.begin() + 2400, [](int16_t v) { return v == 0; }));
    EXPECT_EQ(r.buf[2400], 1);
    EXPECT_EQ(r.buf[2400 + 151679], 151679 % 1000 + 1);
    EXPECT_EQ(r.registro, QStringLiteral("TX preparado: CQ EA4ABC IN80  (1230 Hz, FT8)"));

    // An encoder that refuses the message.
    gResultado = -1;
    const TResultadoTX malo = CodificarMensajeTX(todos, estandar);
    EXPECT_FALSE(malo.ok);
    EXPECT_EQ(malo.estado, QStringLiteral("Mensaje no válido para este modo: CQ EA4ABC IN80"));
    EXPECT_EQ(malo.registro, QStringLiteral("TX: encode fallo para \"CQ EA4ABC IN80\""));
    // A refusal must not leave even the leading silence behind as something to play.
    EXPECT_TRUE(malo.buf.empty());
    gResultado = 151680;
}

TEST(TxEncode, RealCodecGivesTheFullLengthOfEachMode)
{
    brisa64::Codec codec;
    std::string error;
    // Fatal on failure, since the encoder pointers copied below come from the loaded library.
    // `codec` stays in scope for as long as they are used.
    ASSERT_TRUE(codec.Load(RutaBibliotecaCodec(ArchivoBrisa64()).toStdString(), &error)) << error;
    const TCodificadoresTX c{codec.encode, codec.encode_free, codec.encode_nonstd};
    TPeticionTX p;
    p.mensaje = QStringLiteral("CQ EA4ABC IN80");
    TResultadoTX r = CodificarMensajeTX(c, p);
    ASSERT_TRUE(r.ok) << r.estado.toStdString();
    EXPECT_EQ(r.buf.size(), size_t(2400 + 151680));
    p.ft8 = false;
    r = CodificarMensajeTX(c, p);
    ASSERT_TRUE(r.ok);
    // 60480 samples are 5.04 s at 12000 Hz; the 2400 samples of silence are the same in both
    // modes.
    EXPECT_EQ(r.buf.size(), size_t(2400 + 60480));
    // At 48000 Hz the played buffer is four times as long.
    p.ft8 = true;
    EXPECT_EQ(RemuestrearTX(CodificarMensajeTX(c, p).buf, 4).size(), size_t((2400 + 151680) * 4));
}

TEST(TxTune, CarrierWithFades)
{
    const std::vector<int16_t> t = GenerarTonoTune();
    ASSERT_EQ(t.size(), 144000u);
    EXPECT_EQ(t[0], 0);
    // Sample 143999 is at 330 degrees of the tone, where a sine is at -0.5, so this zero comes
    // from the fade-out. Sample 0 would be zero even without a fade.
    EXPECT_EQ(t[143999 - 0], 0);
    // Sample 3 of a 1000 Hz tone at 12000 Hz is at 90 degrees: full level,
    // faded to 3/240 of it.
    const int pico = int(std::lrint(0.95 * 32767));
    EXPECT_EQ(t[3], int16_t(std::lrint(3.0 * pico / 240)));
    // Again at 90 degrees, as 243 = 20 * 12 + 3, but past the fade, so at full level.
    EXPECT_EQ(t[243], pico);
    int maximo = 0;
    for (int16_t v : t)
        maximo = std::max(maximo, std::abs(int(v)));
    EXPECT_EQ(maximo, pico);
}

TEST(TxAudio, ResamplingAndLevel)
{
    const std::vector<int16_t> x = {0, 100, -100, 32767};
    EXPECT_EQ(RemuestrearTX(x, 1), x);
    // New samples lie on a straight line between neighbours: (-100 + 32767) / 2 = 16333.5 is
    // rounded to 16334. The last sample has no successor and is repeated.
    EXPECT_EQ(RemuestrearTX(x, 2), (std::vector<int16_t>{0, 50, 100, 0, -100, 16334, 32767, 32767}));
    EXPECT_EQ(RemuestrearTX(x, 4).size(), 16u);
    EXPECT_EQ(RemuestrearTX(x, 4)[1], 25);
    EXPECT_TRUE(RemuestrearTX({}, 4).empty());

    std::vector<int16_t> y = {1000, -1000, 32767, -32768, 5};
    AplicarNivelTX(y, 60);
    // Rounded to the nearest value: -32768 * 0.6 = -19660.8 gives -19661, where cutting off the
    // fraction would give -19660.
    EXPECT_EQ(y, (std::vector<int16_t>{600, -600, 19660, -19661, 3}));
    std::vector<int16_t> z = {1000};
    AplicarNivelTX(z, 100);
    EXPECT_EQ(z[0], 1000);
    AplicarNivelTX(z, 0);
    EXPECT_EQ(z[0], 0);
}

TEST(TxFrequency, TypedTextAndLimits)
{
    // Text that is no number falls back to 1000 Hz; numbers are held between 200 and 3000.
    EXPECT_EQ(FrecuenciaTXDeTexto(QStringLiteral("abc")), 1000);
    EXPECT_EQ(FrecuenciaTXDeTexto(QStringLiteral("50")), 200);
    EXPECT_EQ(FrecuenciaTXDeTexto(QStringLiteral(" 2600 ")), 2600);
    EXPECT_EQ(FrecuenciaTXDeTexto(QStringLiteral("9999")), 3000);
    // The recommended zone is narrower than the allowed range and includes both its ends, so 2600
    // Hz is accepted but brings a warning.
    EXPECT_TRUE(FrecuenciaTXFuera(2600));
    EXPECT_FALSE(FrecuenciaTXFuera(300));
    EXPECT_FALSE(FrecuenciaTXFuera(2400));
    EXPECT_TRUE(FrecuenciaTXFuera(299));
    EXPECT_EQ(AvisoFrecuenciaTX(2600),
              QStringLiteral("TX a 2600 Hz: fuera de la zona recomendada (300-2400 Hz)"));
    // A waterfall click at 1234 Hz gives 1230 Hz.
    EXPECT_EQ(LimitarFrecuenciaTX(int(std::lrint(1234 / 10.0)) * 10), 1230);
}
