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
#include "platform/text_codec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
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
    // Pasar until `p` holds, `ms` at most.
    bool PasarHasta(VentanaPrueba &w, const std::function<bool()> &p, int ms)
    {
        for (int hecho = 0; hecho < ms; hecho += 100) {
            if (p())
                return true;
            Pasar(w, 100);
        }
        return p();
    }
    QString Estado() const { return orv::FromCp1252(Registro()); }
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

// A rig answering in 4 s confirms a keying when far more than a quarter of
// the message's tones have been played: the message cannot be read. The
// window says so (label, pane, status log), stops the transmission at once
// without counting it sent, and automatic transmission stops.
TEST_F(PttConfirmacionTest, ARigTooSlowForTheSlotIsSaidAndAutomaticTransmissionStops)
{
    VentanaPrueba &w = Ventana();
    ASSERT_TRUE(WaitFor([&] {
        w.ActualizarEstadoCAT();
        return w.LabelFreqInfo->text().contains("14.074000");
    })) << w.LabelFreqInfo->text().toStdString();
    // The rig has turned slow: its pace is measured before the keying (so
    // the keying is awaited long enough to be confirmed at all).
    rele_.Retrasar(4000);
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->RespuestaAltaMs() >= 3000; }, 30000));
    const QByteArray antes = Registro();
    w.MarcarEnableTX(true);
    Pasar(w, 1500); // into the next slot: the audio playing, the keying awaited
    ASSERT_TRUE(EsperarReal(
        w, [&] { return w.FEstadoTX == txLibre; }, 30000));
    const QString registro = QString::fromLatin1(Registro().mid(antes.size()));
    EXPECT_TRUE(
        w.LabelEstadoTX->text().startsWith("Equipo demasiado lento para la ranura: confirmó la transmisión"))
        << w.LabelEstadoTX->text().toStdString();
    EXPECT_TRUE(Panel(w).join("\n").contains("Equipo demasiado lento para la ranura"));
    EXPECT_TRUE(registro.contains(QStringLiteral("TX perdido: el equipo confirmó la transmisión")))
        << registro.toStdString();
    EXPECT_FALSE(registro.contains("TX en el aire")) << registro.toStdString();
    EXPECT_FALSE(w.FAutoTX);
    EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
    EXPECT_FALSE(w.FEnviados[0]);
    EXPECT_TRUE(Emitidos(w).isEmpty());
    rele_.Retrasar(0);
    EXPECT_TRUE(EsperarReal(
        w, [&] { return ptt.contains("OFF CAT"); }, 30000));
    EXPECT_EQ(PttRadio(), "0");
    Pasar(w, 30000);
    EXPECT_EQ(w.FEstadoTX, txLibre);
    EXPECT_EQ(rele_.OrdenesPTT().count("T 1"), 1) << rele_.OrdenesPTT().join(",").toStdString();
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

namespace
{

// Whatever keys the rig, nothing goes out while the CAT link reports a dial
// that puts the whole signal (dial plus the audio offset, with its width)
// outside the band the window shows: the dial moved by hand to 14.3495 MHz
// puts a message at 1500 Hz on 14.351 MHz, out of 20M. The rig is keyed by
// CAT, by a serial line (DTR, RTS) or by VOX on our audio, which the WAV
// output measures: a transmission that never went out leaves no file. Back
// on the band, the stale "TX bloqueado" goes and the station transmits; a
// dial moved off the band during a transmission stops it.
TEST_F(PttConfirmacionTest, NothingLeavesTheShownBandWhateverKeysTheRig)
{
    auto wav = std::make_shared<TDestinoWav>(home.file("tx"));
    ASSERT_TRUE(QDir().mkpath(wav->carpeta));
    FijarFabricaSalidaAudio([wav] { return CrearSalidaWav(wav); });
    Lineas lineas;
    SetFabricaLineaSerieForTests([&lineas] { return std::make_unique<LineaFalsa>(&lineas); });
    struct Caso {
        const char *nombre, *config, *llave;
    } casos[] = {
        {"CAT", "Transceiver=2", "T 1"},
        {"VOX", "Transceiver=0", ""},
        {"DTR", "Transceiver=1\r\nComport=3\r\nPortBool=0", "DTR 1"},
        {"RTS", "Transceiver=1\r\nComport=3\r\nPortBool=1", "RTS 1"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        ConfigIni(QByteArray("[section 1]\r\n") + c.config + "\r\n");
        ptt.clear();
        emitidos.clear(); // a new window may take the old one's address
        lineas.eventos.clear();
        rigctld_.Rigctl({"F", "145000000"});
        VentanaPrueba &w = Ventana();
        const auto timers = [&] {
            w.Timer1Timer();
            w.TimerTXTimer();
        };
        // Shown with the link up: the window tunes the rig to its band.
        ASSERT_TRUE(WaitFor([&] {
            timers();
            return w.FUltimaFrecuenciaCAT == 14074000 && rig_->Rig1->Freq() == 14074000;
        })) << w.LabelFreqInfo->text().toStdString();
        w.CheckBoxFijarTX->setChecked(true);
        w.EditFreq->setText("1500");
        w.ConfirmarFrecuenciaTX();
        const qsizetype ordenesAntes = rele_.OrdenesPTT().size();
        const qsizetype wavAntes = wav->escritos.size();
        const auto llaves = [&] {
            return rele_.OrdenesPTT().mid(ordenesAntes).contains("T 1") || lineas.eventos.contains("DTR 1") ||
                   lineas.eventos.contains("RTS 1");
        };

        // Moved by hand near the top of 20M: the dial is inside, the
        // signal is not.
        rigctld_.Rigctl({"F", "14349500"});
        ASSERT_TRUE(WaitFor([&] {
            timers();
            return w.FUltimaFrecuenciaCAT == 14349500;
        }));
        EXPECT_TRUE(w.LabelFreqInfo->text().contains("Fuera de la banda 20M: no se transmite"))
            << w.LabelFreqInfo->text().toStdString();
        w.MarcarEnableTX(true);
        Pasar(w, 16000);
        Pump(300);
        const QString bloqueado =
            QStringLiteral("TX bloqueado: la señal saldría en %1-%2 MHz")
                .arg(QLocale().toString(14.351, 'f', 6), QLocale().toString(14.35105, 'f', 6));
        EXPECT_TRUE(w.LabelEstadoTX->text().startsWith(bloqueado)) << w.LabelEstadoTX->text().toStdString();
        EXPECT_TRUE(w.LabelEstadoTX->text().endsWith("fuera de la banda 20M"));
        EXPECT_FALSE(w.FAutoTX);
        EXPECT_FALSE(llaves()) << lineas.eventos.join(",").toStdString();
        EXPECT_EQ(wav->escritos.size(), wavAntes) << "audio went out";
        EXPECT_TRUE(ptt.isEmpty()) << ptt.join(",").toStdString();
        EXPECT_TRUE(Emitidos(w).isEmpty());
        // TUNE's carrier at 1000 Hz would go out at 14.3505 MHz: the same.
        w.TForm59::ButtonTuneClick();
        Pasar(w, 2000);
        EXPECT_FALSE(w.FTuneActivo);
        EXPECT_TRUE(w.LabelEstadoTX->text().startsWith("TX bloqueado: la señal saldría en"))
            << w.LabelEstadoTX->text().toStdString();
        EXPECT_FALSE(llaves());
        EXPECT_EQ(wav->escritos.size(), wavAntes);

        // Back on the band: the block goes by itself, and the station
        // transmits.
        rigctld_.Rigctl({"F", "14074000"});
        ASSERT_TRUE(WaitFor([&] {
            timers();
            return w.FUltimaFrecuenciaCAT == 14074000;
        }));
        EXPECT_EQ(w.LabelEstadoTX->text(), "TX listo");
        EXPECT_FALSE(w.LabelFreqInfo->text().contains("no se transmite"));
        w.MarcarEnableTX(true);
        ASSERT_TRUE(PasarHasta(
            w, [&] { return w.FEstadoTX == txTransmitiendo; }, 16000))
            << w.LabelEstadoTX->text().toStdString();
        ASSERT_TRUE(EsperarReal(w, [&] { return !ptt.isEmpty(); })) << w.LabelEstadoTX->text().toStdString();
        if (*c.llave == 'T') {
            EXPECT_TRUE(rele_.OrdenesPTT().mid(ordenesAntes).contains(c.llave));
        } else if (*c.llave) {
            EXPECT_TRUE(lineas.eventos.contains(c.llave)) << lineas.eventos.join(",").toStdString();
        }

        // Moved off the band while on the air: the transmission stops.
        rigctld_.Rigctl({"F", "14349500"});
        ASSERT_TRUE(WaitFor([&] {
            timers();
            return w.FEstadoTX != txTransmitiendo;
        })) << w.LabelEstadoTX->text().toStdString();
        EXPECT_TRUE(w.LabelEstadoTX->text().startsWith(bloqueado)) << w.LabelEstadoTX->text().toStdString();
        EXPECT_FALSE(w.FAutoTX);
        if (*c.llave == 'T') {
            EXPECT_TRUE(EsperarReal(w, [&] { return PttRadio() == "0"; }));
        } else if (*c.llave) {
            EXPECT_EQ(lineas.abiertos, 0);
        }
        EXPECT_TRUE(Estado().contains(QStringLiteral("TX cortado: la señal saldría en")));
        EXPECT_EQ(wav->escritos.size(), wavAntes + 1);
        estaciones.clear();
        reloj.Advance(60000);
    }
    SetFabricaLineaSerieForTests(nullptr);
    FijarFabricaSalidaAudio(nullptr);
}

// Where no CAT link reports the dial, the window cannot check the band: the
// band line says so instead of saying that nothing is sent.
TEST_F(PttConfirmacionTest, WithoutACatDialTheBandLineSaysTheBandIsNotChecked)
{
    ConfigIni("[section 1]\r\nTransceiver=0\r\n");
    enlace_.rig = nullptr;
    VentanaPrueba &w = Ventana();
    w.Timer1Timer();
    EXPECT_TRUE(w.LabelFreqInfo->text().startsWith("Sin CAT: pon")) << w.LabelFreqInfo->text().toStdString();
    EXPECT_TRUE(w.LabelFreqInfo->text().endsWith("; la banda no se comprueba"));
    EXPECT_FALSE(w.LabelFreqInfo->text().contains("no se transmite"));
    estaciones.clear();
    enlace_.rig = rig_.get();
}

// A tuning the radio refuses is said, never shown as sent, and nothing is
// keyed on the band the radio stayed off; the next band change sends the
// band again.
TEST_F(PttConfirmacionTest, AFrequencyTheRigRefusesIsSaidAndTriedAgainAtTheNextBandChange)
{
    rigctld_.Rigctl({"F", "145000000"});
    rele_.RechazarFrecuencia(14074000);
    VentanaPrueba &w = Ventana();
    QStringList lineasBanda;
    const auto timers = [&] {
        w.Timer1Timer();
        w.TimerTXTimer();
        lineasBanda << w.LabelFreqInfo->text();
    };
    const QString rechazo =
        QStringLiteral("el equipo rechaza la frecuencia %1 MHz").arg(QLocale().toString(14.074, 'f', 6));
    ASSERT_TRUE(WaitFor([&] {
        timers();
        return w.LabelFreqInfo->text().contains(rechazo);
    })) << w.LabelFreqInfo->text().toStdString();
    EXPECT_TRUE(Estado().contains(QStringLiteral("CAT: el equipo rechaza la frecuencia 14074000 Hz")));
    Pasar(w, 1500);
    EXPECT_TRUE(w.LabelFreqInfo->text().contains(rechazo)) << w.LabelFreqInfo->text().toStdString();
    EXPECT_TRUE(w.LabelFreqInfo->text().contains("Fuera de la banda 20M: no se transmite"));
    EXPECT_FALSE(lineasBanda.join("\n").contains("Frecuencia enviada"))
        << lineasBanda.join("\n").toStdString();
    EXPECT_EQ(rigctld_.Rigctl({"f"}).value(0), "145000000");
    w.MarcarEnableTX(true);
    Pasar(w, 16000);
    EXPECT_FALSE(rele_.OrdenesPTT().contains("T 1"));
    EXPECT_TRUE(w.LabelEstadoTX->text().contains("fuera de la banda 20M"));

    // The radio takes it now: the next band change sends it again.
    rele_.RechazarFrecuencia(0);
    w.ComboBoxBanda->setCurrentIndex(3);
    w.ComboBoxBandaChange();
    w.ComboBoxBanda->setCurrentIndex(5);
    w.ComboBoxBandaChange();
    ASSERT_TRUE(WaitFor([&] {
        w.SeguirSintonia();
        return w.LabelFreqInfo->text() ==
               QStringLiteral("Frecuencia enviada: %1 MHz").arg(QLocale().toString(14.074, 'f', 6));
    })) << w.LabelFreqInfo->text().toStdString();
    EXPECT_EQ(rigctld_.Rigctl({"f"}).value(0), "14074000");
    timers();
    EXPECT_FALSE(w.LabelFreqInfo->text().contains("rechaza")) << w.LabelFreqInfo->text().toStdString();
}

} // namespace

namespace
{

// With a CAT link set up, a dial that cannot be read now keys nothing,
// whatever keys the rig: the rig falls silent (RF in the CAT line) or its
// rigctld goes away (the link is being opened again) with the dial last read
// inside 20M, and TUNE is pressed with PTT by VOX or by a serial line. No
// audio goes out (the WAV output keeps none), no line is raised, and the
// window says why; once the rig answers again the station may transmit.
TEST_F(PttConfirmacionTest, ADialThatCannotBeReadKeysNothingWhateverKeysTheRig)
{
    auto wav = std::make_shared<TDestinoWav>(home.file("tx"));
    ASSERT_TRUE(QDir().mkpath(wav->carpeta));
    FijarFabricaSalidaAudio([wav] { return CrearSalidaWav(wav); });
    Lineas lineas;
    SetFabricaLineaSerieForTests([&lineas] { return std::make_unique<LineaFalsa>(&lineas); });
    struct Caso {
        const char *nombre, *config;
        bool rigctldFuera; // else the relay falls silent
    } casos[] = {
        {"VOX, equipo callado", "Transceiver=0", false},
        {"VOX, rigctld fuera", "Transceiver=0", true},
        {"DTR, equipo callado", "Transceiver=1\r\nComport=3\r\nPortBool=0", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        ConfigIni(QByteArray("[section 1]\r\n") + c.config + "\r\n");
        ptt.clear();
        lineas.eventos.clear();
        VentanaPrueba &w = Ventana();
        const auto timers = [&] {
            w.Timer1Timer();
            w.TimerTXTimer();
        };
        ASSERT_TRUE(WaitFor([&] {
            timers();
            return rig_->Rig1->Freq() == 14074000 && w.LabelFreqInfo->text().startsWith("CAT OK");
        })) << w.LabelFreqInfo->text().toStdString();
        const qsizetype wavAntes = wav->escritos.size();
        if (c.rigctldFuera)
            rigctld_.Stop();
        else
            rele_.Congelar();
        ASSERT_TRUE(WaitFor(
            [&] {
                timers();
                return w.LabelFreqInfo->text().startsWith("CAT sin respuesta");
            },
            9000))
            << w.LabelFreqInfo->text().toStdString();
        EXPECT_TRUE(w.LabelFreqInfo->text().endsWith("; no se transmite"))
            << w.LabelFreqInfo->text().toStdString();
        w.TForm59::ButtonTuneClick();
        Pasar(w, 2000);
        Pump(300);
        EXPECT_FALSE(w.FTuneActivo);
        EXPECT_TRUE(w.LabelEstadoTX->text().startsWith("TX bloqueado: el "))
            << w.LabelEstadoTX->text().toStdString();
        EXPECT_TRUE(w.LabelEstadoTX->text().contains(QStringLiteral("no se sabe en qué frecuencia está")))
            << w.LabelEstadoTX->text().toStdString();
        EXPECT_EQ(wav->escritos.size(), wavAntes) << "audio went out";
        EXPECT_TRUE(ptt.isEmpty()) << ptt.join(",").toStdString();
        EXPECT_FALSE(lineas.eventos.contains("DTR 1")) << lineas.eventos.join(",").toStdString();

        if (c.rigctldFuera)
            ASSERT_TRUE(rigctld_.Restart());
        else
            rele_.Despertar();
        ASSERT_TRUE(WaitFor(
            [&] {
                timers();
                return w.LabelFreqInfo->text().startsWith("CAT OK");
            },
            15000))
            << w.LabelFreqInfo->text().toStdString();
        estaciones.clear();
        reloj.Advance(60000);
    }
    SetFabricaLineaSerieForTests(nullptr);
    FijarFabricaSalidaAudio(nullptr);
}

// A transmission on the air is watched to its end: TUNE by VOX goes on while
// the rig answers, and is cut (automatic TX off, "TX cortado" logged) once
// its dial has gone unread for longer than the rig's pace allows, or its
// link is being opened again (the rigctld gone, then back). Nothing is
// keyed again before the dial is read back inside the band.
TEST_F(PttConfirmacionTest, ATransmissionIsCutWhenTheDialCannotBeReadAnyLonger)
{
    ConfigIni("[section 1]\r\nTransceiver=0\r\n");
    VentanaPrueba &w = Ventana();
    // The window's clock stands (the slot never ends): only the guard ends
    // the carrier.
    const auto timers = [&] {
        w.Timer1Timer();
        w.TimerTXTimer();
    };
    const struct {
        const char *nombre;
        bool rigctldFuera; // else the rig falls silent
        const char *motivo;
    } casos[] = {{"equipo callado", false, "el equipo no responde"},
                 {"rigctld fuera y de vuelta", true, "el "}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(WaitFor([&] {
            timers();
            return rig_->Rig1->Status() == ST_ONLINE && rig_->Rig1->Freq() == 14074000 &&
                   w.LabelFreqInfo->text().startsWith("CAT OK");
        })) << w.LabelFreqInfo->text().toStdString();
        w.TForm59::ButtonTuneClick();
        ASSERT_TRUE(w.FTuneActivo);
        ASSERT_EQ(w.FEstadoTX, txTransmitiendo) << w.LabelEstadoTX->text().toStdString();
        rigtest::Pump(1000);
        timers();
        EXPECT_EQ(w.FEstadoTX, txTransmitiendo) << w.LabelEstadoTX->text().toStdString();
        if (c.rigctldFuera)
            rigctld_.Stop();
        else
            rele_.Congelar();
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(WaitFor(
            [&] {
                timers();
                return w.FEstadoTX == txLibre;
            },
            6000))
            << w.LabelEstadoTX->text().toStdString();
        EXPECT_LT(t.elapsed(), 3000);
        EXPECT_TRUE(w.LabelEstadoTX->text().startsWith(QStringLiteral("TX bloqueado: ") + c.motivo))
            << w.LabelEstadoTX->text().toStdString();
        EXPECT_FALSE(w.FTuneActivo);
        EXPECT_FALSE(w.FAutoTX);
        EXPECT_TRUE(Estado().contains(QStringLiteral("TX cortado: ") + c.motivo)) << Estado().toStdString();
        EXPECT_TRUE(Panel(w).join("\n").contains(QStringLiteral("TX cortado: ") + c.motivo))
            << Panel(w).join("\n").toStdString();
        EXPECT_TRUE(ptt.endsWith("OFF VOX")) << ptt.join(",").toStdString();
        if (c.rigctldFuera) {
            // While the link is opened again TUNE keys nothing; the rig
            // comes back with its dial where a rigctld starts, off the band,
            // and nothing is keyed on that dial.
            const qsizetype antes = ptt.size();
            w.TForm59::ButtonTuneClick();
            EXPECT_FALSE(w.FTuneActivo);
            ASSERT_TRUE(rigctld_.Restart());
            ASSERT_TRUE(WaitFor(
                [&] {
                    timers();
                    EXPECT_FALSE(ptt.mid(antes).contains("ON VOX")) << ptt.join(",").toStdString();
                    return rig_->Rig1->Status() == ST_ONLINE && rig_->Rig1->Freq() != 14074000;
                },
                15000));
        } else {
            rele_.Despertar();
        }
    }
}

// Our tuning to 20M on its way to a rig that answers late (one second, or
// two) and holds its dial at 14.500 MHz: TUNE pressed meanwhile waits for
// the tuning and the dial read back, which is off the band, so the rig is
// never keyed.
TEST_F(PttConfirmacionTest, AKeyingWaitsForTheTuningAndTheDialReadBack)
{
    rigctld_.Rigctl({"F", "14500000"});
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Freq() == 14500000; }));
    rele_.RetenerDial(true);
    for (const int retrasoMs : {1000, 2000}) {
        SCOPED_TRACE(retrasoMs);
        rele_.Retrasar(retrasoMs);
        ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->RespuestaAltaMs() >= retrasoMs; }, 15000));
        ptt.clear();
        VentanaPrueba &w = Ventana();
        w.TForm59::ButtonTuneClick();
        // Real time, the window's clock standing: the rig answers meanwhile.
        EXPECT_TRUE(WaitFor(
            [&] {
                w.Timer1Timer();
                w.TimerTXTimer();
                return !w.FTuneActivo && w.LabelEstadoTX->text().contains("fuera de la banda 20M");
            },
            8 * retrasoMs + 5000))
            << w.LabelEstadoTX->text().toStdString();
        Pump(300);
        EXPECT_FALSE(rele_.OrdenesPTT().contains("T 1")) << rele_.OrdenesPTT().join(",").toStdString();
        EXPECT_FALSE(ptt.contains("ON CAT")) << ptt.join(",").toStdString();
        EXPECT_EQ(PttRadio(), "0");
        EXPECT_EQ(rigctld_.Rigctl({"f"}).value(0), "14500000");
        estaciones.clear();
        reloj.Advance(60000);
    }
    rele_.Retrasar(0);
    rele_.RetenerDial(false);
}

} // namespace

namespace
{

// A CAT rig set up in the settings and PTT by VOX: with no CAT link up (the
// rig panel disconnected, closed, or never opened) the dial cannot be read,
// and neither a message nor TUNE sends any audio; the window says why.
TEST_F(PttConfirmacionTest, ARigSetUpWithNoLinkKeysNothingByVox)
{
    auto wav = std::make_shared<TDestinoWav>(home.file("tx"));
    ASSERT_TRUE(QDir().mkpath(wav->carpeta));
    FijarFabricaSalidaAudio([wav] { return CrearSalidaWav(wav); });
    ConfigIni("[section 1]\r\nTransceiver=0\r\nHamlibModelo=2\r\nHamlibPuerto=" + rele_.Address().toUtf8() +
              "\r\n");
    const struct {
        const char *nombre;
        bool enlaceInstalado; // the panel exists, its client gone
    } casos[] = {{"Desconectar o panel cerrado", true}, {"panel nunca abierto", false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        emitidos.clear();
        enlace_.rig = nullptr;
        SetEnlaceCATPrograma(c.enlaceInstalado ? &enlace_ : nullptr);
        VentanaPrueba &w = Ventana();
        w.ActualizarEstadoCAT();
        EXPECT_TRUE(w.LabelFreqInfo->text().startsWith("CAT desconectado: el CAT no está conectado"))
            << w.LabelFreqInfo->text().toStdString();
        EXPECT_TRUE(w.LabelFreqInfo->text().endsWith("; no se transmite"))
            << w.LabelFreqInfo->text().toStdString();
        w.MarcarEnableTX(true);
        ASSERT_TRUE(PasarHasta(
            w, [&] { return !w.CheckBoxEnableTX->isChecked(); }, 31000))
            << w.LabelEstadoTX->text().toStdString();
        EXPECT_NE(w.FEstadoTX, txTransmitiendo);
        EXPECT_TRUE(w.LabelEstadoTX->text().startsWith("TX bloqueado: el CAT no está conectado; no se sabe"))
            << w.LabelEstadoTX->text().toStdString();
        w.ButtonTuneClick();
        EXPECT_NE(w.FEstadoTX, txTransmitiendo);
        EXPECT_FALSE(w.FTuneActivo);
        Pasar(w, 1000);
        EXPECT_TRUE(Emitidos(w).isEmpty());
        EXPECT_TRUE(ptt.isEmpty()) << ptt.join(",").toStdString();
        EXPECT_TRUE(wav->escritos.isEmpty()) << wav->escritos.join(",").toStdString();
        EXPECT_FALSE(rele_.OrdenesPTT().contains("T 1"));
        estaciones.clear();
    }
    enlace_.rig = rig_.get();
    FijarFabricaSalidaAudio(nullptr);
}

// FT8 goes out on upper sideband only. A rig turned to LSB by hand is set
// to USB again before the keying; one that takes our USB and stays in LSB
// is not keyed and the window says why. (Hamlib's dummy radio keeps its
// mode while it transmits; the cut on a mode change is the guard's rule,
// told in its own test.)
TEST_F(PttConfirmacionTest, FT8IsKeyedOnlyInUpperSideband)
{
    VentanaPrueba &w = Ventana();
    ASSERT_TRUE(WaitFor([&] { return rigctld_.Rigctl({"m"}).value(0) == "USB"; }));
    // Turned by hand after our tuning: set again, keyed in USB.
    rigctld_.Rigctl({"M", "LSB", "0"});
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Mode() == PM_SSB_L; }));
    const QByteArray antes = Registro();
    w.MarcarEnableTX(true);
    Pasar(w, 1500);
    ASSERT_TRUE(EsperarReal(w, [&] { return ptt.contains("ON CAT"); }))
        << w.LabelEstadoTX->text().toStdString();
    EXPECT_EQ(rigctld_.Rigctl({"m"}).value(0), "USB");
    EXPECT_EQ(PttRadio(), "1");
    EXPECT_TRUE(
        orv::FromCp1252(Registro().mid(antes.size())).contains("CAT: el equipo está en LSB; se pone USB"))
        << Registro().mid(antes.size()).toStdString();

    w.MarcarEnableTX(false);
    Pasar(w, 13500); // past the slot end: released
    ASSERT_TRUE(EsperarReal(w, [&] { return ptt.contains("OFF CAT"); })) << ptt.join(",").toStdString();
    EXPECT_EQ(PttRadio(), "0");

    // A rig that answers our USB and stays in LSB is never keyed.
    rele_.RetenerModo(true);
    rigctld_.Rigctl({"M", "LSB", "0"});
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Mode() == PM_SSB_L; }));
    Pasar(w, 30000);
    const qsizetype ordenes = rele_.OrdenesPTT().size();
    w.MarcarEnableTX(true);
    ASSERT_TRUE(w.CheckBoxEnableTX->isChecked());
    ASSERT_TRUE(PasarHasta(
        w, [&] { return !w.CheckBoxEnableTX->isChecked(); }, 60000))
        << w.LabelEstadoTX->text().toStdString();
    EXPECT_EQ(w.LabelEstadoTX->text(), "TX bloqueado: el equipo está en LSB, no en USB");
    EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
    Pasar(w, 1000);
    EXPECT_FALSE(rele_.OrdenesPTT().mid(ordenes).contains("T 1"))
        << rele_.OrdenesPTT().join(",").toStdString();
    EXPECT_EQ(rigctld_.Rigctl({"m"}).value(0), "LSB");
    w.ActualizarEstadoCAT();
    EXPECT_TRUE(w.LabelFreqInfo->text().contains("Modo LSB: FT8/FT4 sale en USB"))
        << w.LabelFreqInfo->text().toStdString();
    rele_.RetenerModo(false);
}

// A rig that stopped answering about a second before a keying that never
// reached it: the keying fails saying the rig does not answer, and nothing
// says it may still be transmitting; awake again, it ends released.
TEST_F(PttConfirmacionTest, ARigSilentBeforeTheKeyingIsNotSaidToBeTransmitting)
{
    VentanaPrueba &w = Ventana();
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->LecturaAlDia() && rig_->Rig1->Status() == ST_ONLINE; }));
    const QByteArray antes = Registro();
    rele_.Congelar();
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->EdadLecturaMs() >= 650; }));
    w.MarcarEnableTX(true);
    Pasar(w, 1500);
    ASSERT_TRUE(EsperarReal(w, [&] { return w.FEstadoTX == txLibre; }))
        << w.LabelEstadoTX->text().toStdString();
    EXPECT_TRUE(w.LabelEstadoTX->text().startsWith("PTT CAT: el transceptor no responde desde hace"))
        << w.LabelEstadoTX->text().toStdString();
    // The release goes out all the same, followed quietly.
    Pasar(w, 5000);
    EsperarReal(
        w, [] { return false; }, 3000);
    const QString registro = orv::FromCp1252(Registro().mid(antes.size()));
    EXPECT_FALSE(registro.contains("liberación sin confirmar")) << registro.toStdString();
    EXPECT_FALSE(Panel(w).join("\n").contains("puede seguir transmitiendo"));
    EXPECT_FALSE(w.LabelEstadoTX->text().contains("transmitiendo")) << w.LabelEstadoTX->text().toStdString();
    EXPECT_FALSE(ptt.contains("ON CAT"));
    rele_.Despertar();
    EXPECT_TRUE(WaitFor([&] { return PttRadio() == "0" && !rele_.OrdenesPTT().isEmpty(); }))
        << rele_.OrdenesPTT().join(",").toStdString();
    EXPECT_EQ(rele_.OrdenesPTT().last(), "T 0");
    // Closing the window has nothing to warn about.
    const int avisos = int(rec.requests.size());
    w.hide();
    for (int i = avisos; i < int(rec.requests.size()); ++i)
        EXPECT_FALSE(rec.requests.at(i).text.contains("compruebe que no sigue transmitiendo"));
}

} // namespace
