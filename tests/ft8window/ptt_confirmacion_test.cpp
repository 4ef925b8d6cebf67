// Push-to-talk by CAT as the radio confirms it, on real Hamlib: the window
// keys Hamlib's dummy radio (rigctld on loopback) through a relay that
// passes, refuses keyings, or freezes after or before the keying, as RF in
// the CAT line does. The radio's own PTT is read directly from rigctld all
// along. A transmission is on the air (log, pane, sent mark) only once the
// keying is confirmed; PTT is OFF only once the release is; a release the
// radio does not confirm is told, stops automatic TX, and is sent again
// until the radio, awake again, carries it out.
#include "linea_falsa.h"
#include "qso_fixture.h"

#include "../rig/rele_rig.h"
#include "../rig/rig_test_support.h"
#include "ft8window/ft8_audio_salida.h"
#include "ft8window/ft8_salida_wav.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

using namespace rigtest;

namespace
{

class PttConfirmacionTest : public Ft8QSOTest
{
  protected:
    void SetUp() override
    {
        Ft8QSOTest::SetUp();
        FijarFabricaSalidaAudio(nullptr);
        if (!DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_NO_FATAL_FAILURE(ArrancarTrasRele(rigctld_, rele_, rig_, enlace_));
        SetEnlaceCATPrograma(&enlace_);
        ConfigIni("[section 1]\r\nTransceiver=2\r\n");
    }
    void TearDown() override
    {
        estaciones.clear();
        SetEnlaceCATPrograma(nullptr);
        rig_.reset();
        rigctld_.Stop();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
        Ft8QSOTest::TearDown();
    }

    VentanaPrueba &Ventana()
    {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        QObject::connect(&w, &TForm59::PTTCambiado, [this](bool on, const QString &como) {
            ptt << (on ? QStringLiteral("ON ") : QStringLiteral("OFF ")) + como;
        });
        // Shorter waits than on the air, the same rules.
        w.FCadenaTX->PTT().plazoConfirmacionMs = 800;
        w.FCadenaTX->PTT().primerReenvioMs = 200;
        return w;
    }
    // The window's clock in the 20 ms steps of its TX timer, the half-second
    // timer with it; the radio answers in real time meanwhile.
    void Pasar(VentanaPrueba &w, int ms)
    {
        for (int hecho = 0; hecho < ms; hecho += 20) {
            reloj.Advance(20);
            w.TimerTXTimer();
            if (reloj.utc.toMSecsSinceEpoch() % 500 == 0)
                w.Timer1Timer();
            QThread::usleep(300);
            QCoreApplication::processEvents();
        }
    }
    // Real time, the window's clock standing (the radio's answers come).
    bool EsperarReal(VentanaPrueba &w, const std::function<bool()> &p, int ms = 8000)
    {
        return WaitFor(
            [&] {
                w.TimerTXTimer();
                return p();
            },
            ms);
    }
    QString PttRadio() const { return rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(); }

    DummyRigctld rigctld_;
    ReleRig rele_;
    std::unique_ptr<TOmniRigX> rig_;
    EnlaceCATDePrueba enlace_;
    QStringList ptt;
};

TEST_F(PttConfirmacionTest, OnTheAirAndReleasedOnlyAsTheRadioConfirms)
{
    // Each transmission as a file: one that never went on the air leaves
    // none.
    auto wav = std::make_shared<TDestinoWav>(home.file("tx"));
    ASSERT_TRUE(QDir().mkpath(wav->carpeta));
    FijarFabricaSalidaAudio([wav] { return CrearSalidaWav(wav); });
    for (const CasoRele &c : kCasosRele) {
        SCOPED_TRACE(c.nombre);
        const qsizetype wavAntes = wav->escritos.size();
        ptt.clear();
        emitidos.clear(); // a new window may take the old one's address
        rele_.Preparar(c.radio);
        VentanaPrueba &w = Ventana();
        const QByteArray registroAntes = Registro();
        w.MarcarEnableTX(true);
        ASSERT_EQ(w.FEstadoTX, txEsperando);
        Pasar(w, 1500); // into the next slot: keyed, the audio playing
        const bool llaveOk = LlaveConfirmada(c.radio);
        if (llaveOk) {
            ASSERT_TRUE(EsperarReal(w, [&] { return ptt.contains("ON CAT"); }));
            EXPECT_EQ(PttRadio(), "1");
            EXPECT_TRUE(Registro().mid(registroAntes.size()).contains("TX en el aire: CQ EA1AB IN73"));
            EXPECT_EQ(Emitidos(w).size(), 1);
            EXPECT_TRUE(w.FEnviados[0]);
        } else {
            // Not confirmed: the transmission stops with the reason and
            // nothing says it was on the air.
            ASSERT_TRUE(EsperarReal(w, [&] { return w.FEstadoTX == txLibre; }));
            EXPECT_TRUE(w.LabelEstadoTX->text().startsWith("PTT CAT: "))
                << w.LabelEstadoTX->text().toStdString();
            EXPECT_FALSE(w.FAutoTX);
            EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
            EXPECT_FALSE(Registro().mid(registroAntes.size()).contains("TX en el aire"));
            EXPECT_TRUE(Emitidos(w).isEmpty());
            EXPECT_FALSE(Panel(w).join("\n").contains("TX <"));
            EXPECT_FALSE(w.FEnviados[0]);
            EXPECT_FALSE(ptt.contains("ON CAT"));
        }
        if (c.radio == RadioRele::congelaTrasLlave)
            rele_.Congelar();
        Pasar(w, 13500); // past the slot end: the release goes out

        if (c.radio == RadioRele::responde) {
            EXPECT_TRUE(EsperarReal(w, [&] { return ptt.contains("OFF CAT"); }));
            EXPECT_EQ(PttRadio(), "0");
        } else if (LlaveRechazada(c.radio)) {
            // Refused, never keyed: the PTT error alone, no alarm and no
            // release to follow.
            EXPECT_TRUE(w.LabelEstadoTX->text().startsWith("PTT CAT: "))
                << w.LabelEstadoTX->text().toStdString();
            EXPECT_FALSE(Panel(w).join("\n").contains("puede seguir transmitiendo"));
            EXPECT_FALSE(Registro().mid(registroAntes.size()).contains("liberación sin confirmar"));
            EXPECT_EQ(PttRadio(), "0");
        } else {
            // The radio is silent: it may still be transmitting, and the
            // program says so instead of reporting PTT OFF.
            ASSERT_TRUE(EsperarReal(w, [&] {
                return w.LabelEstadoTX->text().contains("puede seguir transmitiendo");
            })) << w.LabelEstadoTX->text().toStdString();
            EXPECT_FALSE(ptt.contains("OFF CAT"));
            EXPECT_TRUE(Panel(w).join("\n").contains("puede seguir transmitiendo"));
            EXPECT_FALSE(Registro().mid(registroAntes.size()).contains("PTT OFF (CAT)"));
            EXPECT_FALSE(w.FAutoTX);
            EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
            EXPECT_NE(w.FEstadoTX, txEsperando);
            if (c.radio == RadioRele::congelaTrasLlave) {
                EXPECT_EQ(PttRadio(), "1") << "the radio really is still keyed";
            }
            // It wakes up: the release reaches it behind anything held and
            // the radio confirms it; PTT OFF only for a keying that was
            // told ON.
            rele_.Despertar();
            EXPECT_TRUE(EsperarReal(
                w,
                [&] { return w.LabelEstadoTX->text().startsWith("PTT liberado: el transceptor confirmó"); },
                20000))
                << rele_.OrdenesPTT().join(",").toStdString();
            EXPECT_EQ(PttRadio(), "0");
            EXPECT_EQ(ptt.contains("OFF CAT"), llaveOk) << ptt.join(",").toStdString();
            EXPECT_EQ(Registro().mid(registroAntes.size()).contains("PTT OFF (CAT)"), llaveOk);
        }
        EXPECT_EQ(rele_.OrdenesPTT().last(), "T 0");
        EXPECT_EQ(wav->escritos.size(), wavAntes + (llaveOk ? 1 : 0))
            << wav->escritos.join(",").toStdString();
        EXPECT_EQ(QDir(wav->carpeta).entryList(QDir::Files).size(), wav->escritos.size());
        estaciones.clear();
        rele_.RechazarLlave(false);
        reloj.Advance(60000);
    }
    FijarFabricaSalidaAudio(nullptr);
}

// The window goes a second after a keying the radio, frozen before it,
// never answered: the release goes out behind the keying at once, the close
// waits a bounded time and tells the operator the radio may still be keyed;
// the program ends too, and the radio, once awake, carries out the keying
// and then the release.
TEST_F(PttConfirmacionTest, AWindowClosedWhileTheKeyingHangsLeavesTheRadioReleased)
{
    rele_.Preparar(RadioRele::congelaAntesDeLlave);
    VentanaPrueba &w = Ventana();
    w.FCadenaTX->PTT().plazoConfirmacionMs = 3000; // as on the air: the close comes first
    w.MarcarEnableTX(true);
    Pasar(w, 1500);
    ASSERT_TRUE(WaitFor([&] { return rele_.RetenidasPTT().contains("T 1"); }));
    Pump(1000);
    const int avisos = int(rec.requests.size());
    w.hide();
    ASSERT_GT(rec.requests.size(), avisos);
    EXPECT_TRUE(rec.requests.last().text.contains("compruebe que no sigue transmitiendo"))
        << rec.requests.last().text.toStdString();
    EXPECT_EQ(rele_.RetenidasPTT(), QStringList({"T 1", "T 0"}));
    EXPECT_FALSE(ptt.contains("OFF CAT"));

    estaciones.clear();
    SetEnlaceCATPrograma(nullptr);
    rig_.reset();
    rele_.Despertar();
    EXPECT_TRUE(WaitFor([&] { return rele_.OrdenesPTT().contains("T 1") && PttRadio() == "0"; }))
        << rele_.OrdenesPTT().join(",").toStdString();
    EXPECT_EQ(rele_.OrdenesPTT().last(), "T 0");
}

// A window hidden during a transmission reports its last release, as every
// other, once the radio confirms it: the output never ends on "ON".
TEST_F(PttConfirmacionTest, TheLastReleaseIsReportedWhenTheWindowGoes)
{
    VentanaPrueba &w = Ventana();
    w.MarcarEnableTX(true);
    Pasar(w, 1500);
    ASSERT_TRUE(EsperarReal(w, [&] { return ptt.contains("ON CAT"); }));
    w.hide();
    EXPECT_EQ(ptt, QStringList({"ON CAT", "OFF CAT"}));
    EXPECT_EQ(PttRadio(), "0");
}

// The band line says when the linked radio stops answering, and "CAT OK"
// again once it answers.
TEST_F(PttConfirmacionTest, TheBandLineSaysWhenTheRadioStopsAnswering)
{
    VentanaPrueba &w = Ventana();
    w.ActualizarEstadoCAT();
    EXPECT_TRUE(w.LabelFreqInfo->text().startsWith("CAT OK")) << w.LabelFreqInfo->text().toStdString();
    rele_.Congelar();
    EXPECT_TRUE(WaitFor(
        [&] {
            w.ActualizarEstadoCAT();
            return w.LabelFreqInfo->text().startsWith("CAT sin respuesta");
        },
        9000))
        << w.LabelFreqInfo->text().toStdString();
    rele_.Despertar();
    EXPECT_TRUE(WaitFor([&] {
        w.ActualizarEstadoCAT();
        return w.LabelFreqInfo->text().startsWith("CAT OK");
    })) << w.LabelFreqInfo->text().toStdString();
}

// The rigctld dies and is started again on its port: the band line says the
// link is being opened again, then "CAT OK" once the rigctld answers, and
// the window keys the radio again.
TEST_F(PttConfirmacionTest, ARigctldStartedAgainIsLinkedAndKeyedAgain)
{
    VentanaPrueba &w = Ventana();
    const auto linea = [&] {
        w.ActualizarEstadoCAT();
        return w.LabelFreqInfo->text();
    };
    EXPECT_TRUE(linea().startsWith("CAT OK")) << linea().toStdString();
    rigctld_.Stop();
    EXPECT_TRUE(WaitFor([&] {
        return linea().startsWith("CAT sin respuesta: Reconectando con el transceptor");
    })) << linea().toStdString();
    ASSERT_TRUE(rigctld_.Restart());
    EXPECT_TRUE(WaitFor([&] { return linea().startsWith("CAT OK"); })) << linea().toStdString();
    w.MarcarEnableTX(true);
    Pasar(w, 1500);
    EXPECT_TRUE(EsperarReal(w, [&] { return ptt.contains("ON CAT"); }))
        << w.LabelEstadoTX->text().toStdString();
    EXPECT_EQ(PttRadio(), "1");
}

} // namespace

namespace
{

// The radio sits on 145 MHz FM, as Hamlib's dummy radio starts, and its
// link comes up only after the window showed 20M (Hamlib takes several
// answers to open it, slowly over a slow line): the window tunes it to the
// band then. A radio moved off the band afterwards (its front panel, another
// program) is never keyed, and the band line says why.
TEST_F(PttConfirmacionTest, ALinkThatComesUpLaterGetsTheBandAndNothingIsKeyedOffIt)
{
    ASSERT_EQ(rigctld_.Rigctl({"f"}).value(0), "145000000");
    rele_.Retrasar(300);
    TRigConfig cfg;
    cfg.modelo = 2;
    cfg.puerto = rele_.Address();
    auto tarde = std::make_unique<TOmniRigX>();
    enlace_.rig = tarde.get();
    VentanaPrueba &w = Ventana();
    ASSERT_FALSE(w.CATConectado());
    ASSERT_TRUE(w.ComboBoxBanda->currentText().startsWith("20M"));
    tarde->Connect(cfg);
    const auto timers = [&] {
        w.Timer1Timer();
        w.TimerTXTimer();
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            timers();
            return rigctld_.Rigctl({"f"}).value(0) == "14074000" && rigctld_.Rigctl({"m"}).value(0) == "USB";
        },
        30000))
        << w.LabelFreqInfo->text().toStdString();
    rele_.Retrasar(0);

    // Moved off the band behind the window's back.
    rigctld_.Rigctl({"F", "145000000"});
    rigctld_.Rigctl({"M", "FM", "0"});
    ASSERT_TRUE(WaitFor([&] {
        timers();
        return w.FUltimaFrecuenciaCAT == 145000000;
    })) << w.FUltimaFrecuenciaCAT;
    EXPECT_TRUE(w.LabelFreqInfo->text().contains("Fuera de la banda 20M: no se transmite"))
        << w.LabelFreqInfo->text().toStdString();
    w.MarcarEnableTX(true);
    Pasar(w, 16000);
    Pump(500);
    EXPECT_FALSE(rele_.OrdenesPTT().contains("T 1")) << rele_.OrdenesPTT().join(",").toStdString();
    EXPECT_FALSE(ptt.contains("ON CAT"));
    EXPECT_EQ(PttRadio(), "0");
    EXPECT_TRUE(w.LabelEstadoTX->text().contains("fuera de la banda 20M"))
        << w.LabelEstadoTX->text().toStdString();
    EXPECT_FALSE(w.FAutoTX);
    // The window's own band stays on the radio's as set: not tuned back.
    EXPECT_EQ(rigctld_.Rigctl({"f"}).value(0), "145000000");
    estaciones.clear();
    enlace_.rig = rig_.get();
}

} // namespace
