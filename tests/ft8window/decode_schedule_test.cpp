// When the window decodes: the slot clock, the early decode and the decode
// at the slot boundary, the hand-back of results (and the dropping of stale
// ones), interference cancellation, the deep engine, the tick wrap and the
// day change, all on a simulated clock with stand-in codec libraries.
#include "receive_fixture.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QToolButton>

namespace
{

class PlanDecodeTest : public RecepcionTest
{
  protected:
    // Holds the main decode that starts at `desde` for `duracionMs` of the
    // window's clock, then lets it finish.
    void RetenerDecode(const QDateTime &desde, int duracionMs)
    {
        // Turned off before the decode is held, because the clock has to keep moving while the
        // engine is stopped; it goes back on only once the result has been collected.
        sim->esperarDecodes = false;
        principal.retener = true;
        Hasta(desde);
        // A fatal assertion leaves only this helper, not the calling test, so after a failure here
        // the test's own checks still run.
        ASSERT_TRUE(principal.EsperarRetenido()) << "no decode started at " << desde.toString().toStdString();
        Hasta(desde.addMSecs(duracionMs));
        principal.retener = false;
        // The hold flag is cleared before the release, so later decodes are not stopped as well.
        // The clock already stands at desde + duracionMs, and that difference is the duration the
        // window measures.
        principal.Soltar();
        ASSERT_TRUE(sim->EsperarDecodePrincipal());
        sim->esperarDecodes = true;
    }
};

// Capture opens at 12:00:05, so the slot of 12:00:00 lacks its first 5 s and is skipped. The slot
// of 12:00:15 is the first whole one, and its decode point is 12:00:29.
TEST_F(PlanDecodeTest, CaptureStartedFiveSecondsIntoASlotFirstDecodesFourteenSecondsIntoTheNext)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    ASSERT_TRUE(v.IniciarCaptura());
    Hasta(Utc(12, 0, 30));

    const std::vector<Pasada> p = Pasadas(false);
    // Fatal on purpose: the lines below index the vector and would read past its end if no pass
    // had run.
    ASSERT_EQ(p.size(), 1u) << "the partial slot is not decoded";
    EXPECT_EQ(p[0].cuando, Utc(12, 0, 29));
    EXPECT_EQ(p[0].inicio, Utc(12, 0, 15));
    EXPECT_NEAR(p[0].offset, 0.1, 1e-9)
        << "the block that crossed the boundary holds the last 0.1 s before it";
    ASSERT_EQ(principal.Decodes().size(), 1u);
    // 141 blocks are 14.1 s of audio at a point 14.0 s into the slot, which gives the 0.1 s offset
    // above.
    EXPECT_EQ(principal.Decodes()[0], 141 * 1200) << "about 14 s of audio in the handle";
    EXPECT_TRUE(Estado().contains("Decode: 0 ms; quedan 1000 ms para el límite"));
}

// The decode point is 14.0 s into a 15 s slot for FT8 and 6.8 s into a 7.5 s slot for FT4. The
// audio left over at the end of a slot goes to the next handle, so from the second pass on the
// offset is 15.0 - 14.0 = 1.0 s or 7.5 - 6.8 = 0.7 s.
TEST_F(PlanDecodeTest, EverySlotIsDecodedEarlyWithItsOffsetFT8AndFT4)
{
    for (const bool ft8 : {true, false}) {
        SCOPED_TRACE(ft8 ? "FT8" : "FT4");
        PonerAmbos();
        TForm59 &v = CrearVentana(ft8);
        ASSERT_TRUE(v.IniciarCaptura());
        const int P = ft8 ? 15000 : 7500;
        // Five periods from 12:00:00 cover the partial first slot and four whole ones, hence four
        // passes. In FT4 the last of them falls at 12:00:36.8, before the clock stops at
        // 12:00:37.5.
        Hasta(Utc(12, 0, 0).addMSecs(5 * P));
        const std::vector<Pasada> p = Pasadas(false);
        ASSERT_EQ(p.size(), 4u);
        for (size_t i = 0; i < p.size(); ++i) {
            const QDateTime inicio = p[0].inicio.addMSecs(qint64(i) * P);
            EXPECT_EQ(p[i].inicio, inicio) << i;
            EXPECT_EQ(p[i].cuando, inicio.addMSecs(ft8 ? 14000 : 6800)) << i;
            // The next handle is made at once and fed from the block after
            // the decode point: one slot of audio at the next decode point.
            if (i > 0) {
                EXPECT_NEAR(p[i].offset, ft8 ? 1.0 : 0.7, 1e-9) << i;
            }
        }
        Rehacer();
    }
}

TEST_F(PlanDecodeTest, ASlowDecodeLeavesTheNextSlotToTheBoundaryAndSwitchesCancellationOff)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    v.CheckBoxMotorProfundo->setChecked(false);
    ASSERT_TRUE(v.IniciarCaptura());
    EXPECT_EQ(stubPrincipal->Contadores().ultimoSic, 1) << "switched on when the window was made";
    // The decode starts at 12:00:29.0 and comes back at 12:00:30.6, past the boundary and over the
    // 1500 ms limit for cancellation. The next handle therefore misses the start of the slot of
    // 12:00:30.
    RetenerDecode(Utc(12, 0, 29), 1600);
    EXPECT_TRUE(Estado().contains("SIC desactivada: decode 1600 ms"));
    EXPECT_EQ(stubPrincipal->Contadores().ultimoSic, 0);
    EXPECT_TRUE(v.MemoQSO->toPlainText().contains("Motor: SIC desactivada (equipo lento)"));

    Hasta(Utc(12, 0, 46));
    const std::vector<Pasada> p = Pasadas(false);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].inicio, Utc(12, 0, 30));
    EXPECT_EQ(p[1].cuando, Utc(12, 0, 45)) << "too little audio at 14.0 s: decoded at the boundary";
    EXPECT_NEAR(p[1].offset, 14.3 - 15.0, 1e-9) << "the handle started 0.6 s into the slot";
    // 143 blocks are 14.3 s; measured at the boundary, 15.0 s into the slot, that makes the offset
    // -0.7 s.
    EXPECT_EQ(principal.Decodes()[1], 143 * 1200);

    // The next slot has its whole audio again and is decoded early; a fast
    // decode switches cancellation back on.
    Hasta(Utc(12, 1, 0));
    ASSERT_EQ(Pasadas(false).size(), 3u);
    EXPECT_EQ(Pasadas(false)[2].cuando, Utc(12, 0, 59));
    EXPECT_TRUE(Estado().contains("SIC reactivada: decode 0 ms"));
    EXPECT_EQ(stubPrincipal->Contadores().ultimoSic, 1);
}

// The switch has hysteresis: above 1500 ms it goes off, below 1000 ms it comes on, and both limits
// themselves leave it as it was. This keeps a decode time that hovers around one value from
// toggling the engine at each slot.
TEST_F(PlanDecodeTest, CancellationKeepsItsStateBetweenOneAndOneAndAHalfSeconds)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    ASSERT_TRUE(v.IniciarCaptura());
    // The order of the cases matters, since each starts from the state the last one left: 1200 ms
    // keeps it on the first time but keeps it off after 1501 ms.
    const struct {
        uint32_t ms;
        bool activa;
    } casos[] = {{1200, true}, {1501, false}, {1200, false}, {1000, false}, {999, true}, {1500, true}};
    for (const auto &c : casos) {
        v.AjustarSIC(c.ms);
        EXPECT_EQ(v.FSICActiva, c.activa) << c.ms;
        EXPECT_EQ(stubPrincipal->Contadores().ultimoSic, c.activa ? 1 : 0) << c.ms;
    }
}

TEST_F(PlanDecodeTest, BlocksThatComeWhileTheHandleIsAwayStillFillTheSlotForTheDeepEngine)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    v.CheckBoxMotorProfundo->setChecked(true);
    // With more than two cores the deep engine takes each slot, so the choice of slots cannot
    // affect the result here.
    v.FNumCores = 4;
    profundo.texto = "-10.0\t+0.60\t  800\tCQ DL1ABC JO62\n";
    ASSERT_TRUE(v.IniciarCaptura());
    // For 600 ms the main engine owns the handle and six blocks arrive with no handle to take
    // them. The deep engine's audio must be gathered apart from that handle, or its slot would be
    // short by those blocks.
    RetenerDecode(Utc(12, 0, 29), 600);
    Hasta(Utc(12, 0, 45));

    const std::vector<Pasada> hondas = Pasadas(true);
    ASSERT_EQ(hondas.size(), 1u);
    EXPECT_EQ(hondas[0].inicio, Utc(12, 0, 15));
    EXPECT_EQ(hondas[0].cuando, Utc(12, 0, 30, 900)) << "after its 900 ms pause";
    ASSERT_EQ(profundo.Decodes().size(), 1u);
    EXPECT_EQ(profundo.Decodes()[0], 150 * 1200) << "the whole slot, blocks of the decode time included";

    // The new handle is fed from the moment it is made, as before.
    const std::vector<Pasada> p = Pasadas(false);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].cuando, Utc(12, 0, 44));
    // The new handle starts at 12:00:29.6, 0.4 s before the slot of 12:00:30.
    EXPECT_NEAR(p[1].offset, 0.4, 1e-9);
}

// Only one main decode may be outstanding. While FDecodeThread is set the early point passes
// unused, and the slot is not decoded late at 12:00:44.5 but waits for the boundary at 12:00:45.
TEST_F(PlanDecodeTest, AnUncollectedResultMakesTheBoundaryDecodeTheSlot)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    ASSERT_TRUE(v.IniciarCaptura());
    Hasta(Utc(12, 0, 43, 900));
    // A thread of another capture still waits to be collected.
    auto *otro = new QThread;
    v.FDecodeThread = otro;
    sim->esperarDecodes = false;
    Hasta(Utc(12, 0, 44, 500));
    EXPECT_EQ(Pasadas(false).size(), 1u) << "no early decode while a result waits";
    // Cleared before the delete, so the window is never left pointing at a destroyed thread.
    v.FDecodeThread = nullptr;
    delete otro;
    sim->esperarDecodes = true;
    Hasta(Utc(12, 0, 46));
    const std::vector<Pasada> p = Pasadas(false);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].inicio, Utc(12, 0, 30));
    EXPECT_EQ(p[1].cuando, Utc(12, 0, 45));
}

TEST_F(PlanDecodeTest, AResultThatComesAfterReceiveStoppedAndStartedIsDropped)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    v.CheckBoxMotorProfundo->setChecked(false);
    ASSERT_TRUE(v.IniciarCaptura());
    sim->esperarDecodes = false;
    principal.retener = true;
    Hasta(Utc(12, 0, 29));
    ASSERT_TRUE(principal.EsperarRetenido());

    // Receive stops while the engine still holds the old handle. The engine finishes before the
    // restart, but its result is collected only afterwards, when a new capture and a new handle
    // already exist.
    v.ButtonPararClick();
    principal.retener = false;
    principal.Soltar();
    ASSERT_TRUE(EsperarHecho(v));
    v.ButtonIniciarClick();
    ASSERT_TRUE(v.CapturaAbierta());
    void *nuevo = v.FDecoder;
    ASSERT_NE(nuevo, nullptr);
    ASSERT_TRUE(sim->EsperarDecodePrincipal());

    EXPECT_TRUE(pasadas.empty());
    EXPECT_FALSE(Estado().contains("Decode: ")) << "not even its status line";
    EXPECT_EQ(v.FDecoder, nuevo) << "the new capture's handle is untouched";
    const StubContadores c = stubPrincipal->Contadores();
    // Exactly one handle is left alive: the old one was destroyed although its result was dropped,
    // and the new one was not destroyed in its place.
    EXPECT_EQ(c.creados - c.destruidos, 1);

    // The new capture decodes the first whole slot it hears.
    sim->esperarDecodes = true;
    Hasta(Utc(12, 0, 45));
    ASSERT_EQ(Pasadas(false).size(), 1u);
    EXPECT_EQ(Pasadas(false)[0].inicio, Utc(12, 0, 30));
}

// The restart falls within the 900 ms pause before the deep decode. The engine still runs once in
// both cases, so the result is dropped at the hand-back, not by cancelling the work; the run
// without a restart shows that the same result is otherwise delivered.
TEST_F(PlanDecodeTest, ADeepResultThatComesAfterReceiveStoppedAndStartedIsDropped)
{
    for (const bool reiniciar : {false, true}) {
        SCOPED_TRACE(reiniciar ? "RX OFF/ON" : "receive running");
        PonerAmbos();
        TForm59 &v = CrearVentana();
        v.CheckBoxMotorProfundo->setChecked(true);
        v.FNumCores = 4;
        ASSERT_TRUE(v.IniciarCaptura());
        Hasta(Utc(12, 0, 30));
        ASSERT_NE(v.FExtraThread, nullptr) << "the deep decode of 12:00:15 is in its pause";
        if (reiniciar) {
            v.ButtonPararClick();
            v.ButtonIniciarClick();
        }
        ASSERT_TRUE(sim->EsperarTodo());
        EXPECT_EQ(Pasadas(true).size(), reiniciar ? 0u : 1u);
        EXPECT_EQ(profundo.Decodes().size(), 1u);
        Rehacer();
    }
}

// With one or two cores the deep engine takes every other slot, starting with the first whole one.
// The clock stops at 12:01:35 so that the slot of 12:01:15, whose deep decode starts at
// 12:01:30.9, is counted.
TEST_F(PlanDecodeTest, DeepDecodesAlternateOnTwoCoresAndRunEverySlotOnMore)
{
    const struct {
        int nucleos;
        std::vector<int> segundos; // slot starts after 12:00:00 that get a deep decode
    } casos[] = {{1, {15, 45, 75}}, {2, {15, 45, 75}}, {3, {15, 30, 45, 60, 75}}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nucleos);
        PonerAmbos();
        TForm59 &v = CrearVentana();
        v.CheckBoxMotorProfundo->setChecked(true);
        v.FNumCores = c.nucleos;
        ASSERT_TRUE(v.IniciarCaptura());
        Hasta(Utc(12, 1, 35));
        const std::vector<Pasada> p = Pasadas(true);
        ASSERT_EQ(p.size(), c.segundos.size());
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].inicio, Utc(12, 0, 0).addSecs(c.segundos[i])) << i;
            EXPECT_EQ(profundo.Decodes()[i], 150 * 1200) << i;
        }
        Rehacer();
    }
}

TEST_F(PlanDecodeTest, TheRepeatGuardCountsAcrossTheTickWrap)
{
    PonerAmbos();
    reloj.tick = 0xFFFFFFFFu - 30000; // wraps at 12:00:35, between the first two decodes
    TForm59 &v = CrearVentana();
    ASSERT_TRUE(v.IniciarCaptura());
    Hasta(Utc(12, 1, 0));
    const std::vector<Pasada> p = Pasadas(false);
    ASSERT_EQ(p.size(), 3u);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_EQ(p[i].cuando, Utc(12, 0, 29).addSecs(15 * qint64(i))) << i;

    // Two decodes never start within 4 s of each other, across the wrap too.
    v.FUltimoDecodeTick = 0xFFFFFFFFu - 1000;
    reloj.tick = 2998; // 3999 ms later
    ASSERT_NE(v.FDecoder, nullptr);
    v.IniciarDecode();
    EXPECT_NE(v.FDecoder, nullptr) << "refused";
    reloj.tick = 2999;
    v.IniciarDecode();
    // A started decode takes the handle away from the window, so a null FDecoder is the sign that
    // it was accepted; a refusal leaves the handle in place.
    EXPECT_EQ(v.FDecoder, nullptr) << "handed over";
    ASSERT_TRUE(sim->EsperarDecodePrincipal());
}

TEST_F(PlanDecodeTest, TheDayChangeKeepsTheEarlyDecode)
{
    PonerAmbos();
    // Set before the window is made, so capture begins 5 s into the slot of 23:59:30 and the first
    // whole slot, 23:59:45, is decoded one second before midnight.
    reloj.utc = Utc(23, 59, 35);
    TForm59 &v = CrearVentana();
    ASSERT_TRUE(v.IniciarCaptura());
    Hasta(Utc(0, 0, 31, 0, QDate(2024, 3, 10)));
    const std::vector<Pasada> p = Pasadas(false);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].cuando, Utc(23, 59, 59));
    EXPECT_EQ(p[1].cuando, Utc(0, 0, 14, 0, QDate(2024, 3, 10)));
    EXPECT_EQ(p[2].cuando, Utc(0, 0, 29, 0, QDate(2024, 3, 10)));
}

TEST_F(PlanDecodeTest, AHandleThatCannotBeMadeAfterADecodeIsTriedAgainAndReportedOnce)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    v.CheckBoxMotorProfundo->setChecked(false);
    ASSERT_TRUE(v.IniciarCaptura());
    Hasta(Utc(12, 0, 28));
    // Set one second before the decode of 12:00:29, so the failures hit the handle made after it.
    // With one try for each 0.1 s block, creation succeeds again about 3 s later, which leaves the
    // slot of 12:00:30 without its start and undecoded.
    principal.fallosCrear = 30; // the next 3 s of blocks
    Hasta(Utc(12, 0, 33));
    const QString r = Estado();
    // Many tries fail but the log must carry a single error line, followed by one that tells the
    // user receive has recovered.
    EXPECT_EQ(r.count("ERROR: no se pudo crear el decodificador"), 1);
    EXPECT_TRUE(r.contains("Decodificador creado de nuevo; la recepción sigue"));
    EXPECT_EQ(v.LabelEstadoGlobal->text(), "RX");

    // Receive goes on: the next whole slot is decoded.
    Hasta(Utc(12, 1, 0));
    const std::vector<Pasada> p = Pasadas(false);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].inicio, Utc(12, 0, 45));
}

TEST_F(PlanDecodeTest, AStalledCaptureIsReportedAndNotRestarted)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    fuente.reset(); // the null device: opens, starts, never delivers
    ASSERT_TRUE(v.IniciarCaptura());
    const int creados = stubPrincipal->Contadores().creados;
    // Capture starts at 12:00:05 and the limit is 3 s without samples, so nothing may be reported
    // at 12:00:07.9. The later check at 12:00:20 also proves that the message is not repeated.
    Hasta(Utc(12, 0, 7, 900));
    EXPECT_FALSE(Estado().contains("no entrega muestras"));
    Hasta(Utc(12, 0, 20));
    EXPECT_EQ(Estado().count("ERROR: la entrada de audio no entrega muestras desde hace 3 s"), 1);
    EXPECT_TRUE(v.CapturaAbierta());
    EXPECT_EQ(stubPrincipal->Contadores().creados, creados) << "capture was not restarted";
}

// Parity comes from the slot's place in the minute: even slots show P, odd ones I. In FT4, 22.5 s
// is slot 3 and odd; a time 1 ms before a boundary still belongs to the earlier slot.
TEST_F(PlanDecodeTest, SlotDisplayAndTransmitParity)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    const struct {
        int modo;
        QDateTime t;
        QString texto;
    } paridades[] = {
        {0, Utc(12, 0, 15), "TX 15/45 I"},
        {0, Utc(12, 0, 0), "TX 00/30 P"},
        {0, Utc(12, 0, 14, 999), "TX 00/30 P"},
        {1, Utc(12, 0, 7, 500), "TX 7,5 I"},
        {1, Utc(12, 0, 7, 499), "TX 00 P"},
        {1, Utc(12, 0, 22, 500), "TX 7,5 I"},
        {0, Utc(0, 0, 0, 0, QDate(2024, 3, 10)), "TX 00/30 P"},
    };
    for (const auto &c : paridades) {
        v.ComboBoxModo->setCurrentIndex(c.modo);
        EXPECT_EQ(v.TextoParidadTX(c.t), c.texto) << c.t.toString(Qt::ISODateWithMs).toStdString();
    }

    v.ComboBoxModo->setCurrentIndex(0);
    reloj.utc = Utc(12, 0, 5);
    const struct {
        int paridad;
        QString texto;
    } pantallas[] = {{0, "UTC 12:00:05 | 10 s | TX 15/45 I"},
                     {1, "UTC 12:00:05 | 10 s | TX 00/30 P"},
                     {2, "UTC 12:00:05 | 10 s | TX 15/45 I"}};
    for (const auto &c : pantallas) {
        v.FParidad = c.paridad;
        v.MostrarRanura();
        EXPECT_EQ(v.LabelUTC->text(), c.texto) << c.paridad;
        // 5 s of 15 s is 33.3 %, shown as 33.
        EXPECT_EQ(v.ProgressBarRanura->value(), 33);
    }
    // An armed transmission shows its own start.
    v.FEstadoTX = txEsperando;
    // FParidad is still 2 from the loop, which showed 15/45, so the 00/30 below can only come from
    // the armed slot start.
    v.FInicioRanura = Utc(12, 0, 30);
    v.MostrarRanura();
    EXPECT_EQ(v.LabelUTC->text(), "UTC 12:00:05 | 10 s | TX 00/30 P");
    v.FEstadoTX = txLibre;
}

TEST_F(PlanDecodeTest, UtcOffsetControls)
{
    PonerAmbos();
    TForm59 &v = CrearVentana();
    for (int i = 0; i < 3; ++i)
        v.UpDownDesfase->Arriba->click();
    EXPECT_EQ(v.EditDesfaseUTC->text(), "0.75");
    EXPECT_EQ(Ajuste("FT8DesfaseUTC"), "0.75");
    EXPECT_EQ(v.AhoraUTC(), reloj.utc.addMSecs(750));
    // A click moves the offset by 0.25 s, so 24 clicks down from 0.75 would reach -5.25; the last
    // one is held at -5.00.
    for (int i = 0; i < 24; ++i)
        v.UpDownDesfase->Abajo->click();
    EXPECT_EQ(v.EditDesfaseUTC->text(), "-5.00") << "kept within -5 ... 5";

    const struct {
        QString tecleado;
        double valor;
        QString guardado;
    } casos[] = {{"7", 5.0, "5"}, {"abc", 0.0, "0"}, {"-1,5", -1.5, "-1.5"}, {"2.25", 2.25, "2.25"}};
    // Typed text is clamped and parsed for the value and the saved setting only: 7 counts as 5,
    // unreadable text as 0, and a comma works as the decimal sign. Leaving the field alone lets
    // the user go on typing.
    for (const auto &c : casos) {
        v.EditDesfaseUTC->setText(c.tecleado);
        EXPECT_DOUBLE_EQ(v.FDesfaseUTC, c.valor) << c.tecleado.toStdString();
        EXPECT_EQ(v.EditDesfaseUTC->text(), c.tecleado) << "the field is not rewritten";
        EXPECT_EQ(Ajuste("FT8DesfaseUTC"), c.guardado);
    }

    // The slots follow the offset: two seconds fast moves the decode point.
    v.EditDesfaseUTC->setText("2");
    ASSERT_TRUE(v.IniciarCaptura());
    Hasta(Utc(12, 0, 28));
    ASSERT_EQ(Pasadas(false).size(), 1u);
    // The window's clock reads 12:00:29 when the simulated clock, which stamps the pass, reads
    // 12:00:27.
    EXPECT_EQ(Pasadas(false)[0].cuando, Utc(12, 0, 27));
}

} // namespace
