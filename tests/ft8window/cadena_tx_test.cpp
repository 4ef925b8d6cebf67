// One transmission from start to end on a clock the test moves: output,
// PTT around the audio, end by the audio, by the slot end, by TUNE again,
// and by the watchdog when nothing else ends it.
#include "../rig/rig_test_support.h"
#include "linea_falsa.h"

#include "ft8window/ft8_cadena_tx.h"
#include "ft8window/ft8_salida_wav.h"
#include "ft8window/ft8_tx.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

// An output whose end never comes.
class SalidaMuda : public TSalidaAudio
{
  public:
    bool Abrir(int, int, QString *, int *) override { return true; }
    void FijarNivel(int) override {}
    bool Reproducir(std::vector<int16_t>, TFin) override { return true; }
    void Cerrar() override {}
};

class CadenaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // An even FT8 slot start.
        reloj_.utc = QDateTime::fromMSecsSinceEpoch(qint64(120000000) * 15000, Qt::UTC);
        orv::SetClockForTests(&reloj_);
        destino_ = std::make_shared<TDestinoWav>(dir_.path());
        destino_->frecuencias = {48000};
        FijarFabricaSalidaAudio([d = destino_] { return CrearSalidaWav(d); });
        SetFabricaLineaSerieForTests([this] { return std::make_unique<LineaFalsa>(&lineas_); });
        TCadenaTX::TEventos ev;
        ev.registro = [this](const QString &l) { registro_ << l; };
        ev.estado = [this](const QString &t) { estado_ = t; };
        ev.fin = [this](bool forzado, bool completo, bool tune) {
            fines_ << QStringLiteral("%1 %2 %3").arg(forzado).arg(completo).arg(tune);
        };
        ev.ptt = [this](bool on, const QString &como) {
            ptt_ << (on ? QStringLiteral("ON ") + como : "OFF");
        };
        cadena_ = std::make_unique<TCadenaTX>(ev);
    }
    void TearDown() override
    {
        cadena_.reset();
        FijarFabricaSalidaAudio(nullptr);
        SetFabricaLineaSerieForTests(nullptr);
        orv::SetClockForTests(nullptr);
    }

    QDateTime Ahora() const { return reloj_.utc; }
    // Moves the clock in steps of 20 ms as the window's timer does, then
    // lets the outputs and the watchdog (which look at the clock every
    // 10 ms of real time) see where it stands.
    void Avanzar(int ms, bool tick = true)
    {
        for (int hecho = 0; hecho < ms; hecho += 20) {
            reloj_.Advance(20);
            if (tick)
                cadena_->Tick(Ahora());
        }
        QThread::msleep(25);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    orv::ManualClock reloj_;
    std::shared_ptr<TDestinoWav> destino_;
    Lineas lineas_;
    QStringList registro_, fines_, ptt_;
    QString estado_;
    std::unique_ptr<TCadenaTX> cadena_;
};

} // namespace

TEST_F(CadenaTest, TransmissionKeysAroundTheAudioAndEndsWithIt)
{
    cadena_->PTT().Configurar({pttCom, 4, 1});
    cadena_->mensaje = QStringLiteral("CQ EA4ABC IN80");
    std::vector<int16_t> buf = ConstruirFTXBuf(std::vector<int16_t>(151680, 1000).data(), 151680);
    ASSERT_TRUE(cadena_->Armar(buf, Ahora().addMSecs(100)));
    EXPECT_EQ(cadena_->Fase(), TFaseTX::esperando);
    Avanzar(100);
    ASSERT_EQ(cadena_->Fase(), TFaseTX::transmitiendo);
    EXPECT_EQ(ptt_, QStringList({"ON COM5 RTS"}));
    EXPECT_EQ(lineas_.eventos, QStringList({"open COM5", "DTR 0", "RTS 1"}));
    EXPECT_EQ(cadena_->FrecuenciaSalida(), 48000);
    EXPECT_TRUE(registro_.contains(QStringLiteral("TX en el aire: CQ EA4ABC IN80 (48000 Hz)")));
    EXPECT_EQ(cadena_->Destino(), dir_.filePath(QStringLiteral("tx-001.wav")));
    EXPECT_EQ(QFileInfo(cadena_->Destino()).size(), 44 + (2400 + 151680) * 4 * 2);

    // 12.84 s of audio: still keyed just before, released at its end.
    Avanzar(12820);
    EXPECT_EQ(cadena_->Fase(), TFaseTX::transmitiendo);
    Avanzar(60);
    EXPECT_EQ(cadena_->Fase(), TFaseTX::libre);
    EXPECT_EQ(fines_, QStringList({"0 1 0"}));
    EXPECT_EQ(ptt_, QStringList({"ON COM5 RTS", "OFF"}));
    EXPECT_EQ(lineas_.eventos.mid(3), QStringList({"RTS 0", "close"}));
    EXPECT_EQ(lineas_.abiertos, 0);
}

TEST_F(CadenaTest, ModeSwitchedMidTransmissionStillReleasesTheLine)
{
    cadena_->PTT().Configurar({pttCom, 0, 0});
    ASSERT_TRUE(cadena_->Armar(GenerarTonoTune(), Ahora()));
    ASSERT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::enAire);
    cadena_->PTT().Configurar({pttCat, 0, 0});
    Avanzar(1000);
    cadena_->Finalizar(true); // STOP TX
    EXPECT_EQ(fines_, QStringList({"1 0 0"}));
    EXPECT_EQ(lineas_.eventos, QStringList({"open COM1", "RTS 0", "DTR 1", "DTR 0", "close"}));
    EXPECT_EQ(lineas_.abiertos, 0);
}

TEST_F(CadenaTest, TuneInFt4EndsAtTheSlotEnd)
{
    cadena_->periodoMs = 7500;
    reloj_.utc = QDateTime::fromMSecsSinceEpoch(qint64(240000000) * 7500 + 5000, Qt::UTC);
    cadena_->Tune(Ahora());
    ASSERT_EQ(cadena_->Fase(), TFaseTX::transmitiendo);
    EXPECT_TRUE(cadena_->TuneActivo());
    EXPECT_TRUE(registro_.contains(QStringLiteral("TUNE en el aire (48000 Hz)")));
    // TUNE again while it waits or runs starts nothing new.
    Avanzar(2480);
    EXPECT_EQ(cadena_->Fase(), TFaseTX::transmitiendo);
    Avanzar(20);
    EXPECT_EQ(cadena_->Fase(), TFaseTX::libre);
    EXPECT_EQ(fines_, QStringList({"0 0 1"}));
    EXPECT_EQ(estado_, QStringLiteral("TUNE finalizado"));
    EXPECT_EQ(ptt_, QStringList({"ON VOX", "OFF"}));

    // Pressed while it runs, TUNE stops it.
    cadena_->Tune(Ahora());
    ASSERT_TRUE(cadena_->TuneActivo());
    cadena_->Tune(Ahora());
    EXPECT_EQ(cadena_->Fase(), TFaseTX::libre);
    EXPECT_FALSE(cadena_->TuneActivo());
}

TEST_F(CadenaTest, WatchdogReleasesThePttWhenNothingElseEndsIt)
{
    FijarFabricaSalidaAudio([] { return std::make_unique<SalidaMuda>(); });
    cadena_->PTT().Configurar({pttCom, 1, 0});
    reloj_.Advance(14000); // 1 s before the slot end
    ASSERT_TRUE(cadena_->Armar(std::vector<int16_t>(24000, 1), Ahora()));
    ASSERT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::enAire);
    // The window's timer does not run (no Tick): the watchdog ends the
    // transmission one second after the slot end, not before.
    Avanzar(1980, false);
    EXPECT_EQ(cadena_->Fase(), TFaseTX::transmitiendo);
    EXPECT_EQ(lineas_.abiertos, 1);
    Avanzar(40, false);
    EXPECT_EQ(cadena_->Fase(), TFaseTX::libre);
    EXPECT_EQ(lineas_.abiertos, 0);
    EXPECT_EQ(lineas_.eventos.mid(3), QStringList({"DTR 0", "close"}));
    EXPECT_EQ(fines_, QStringList({"0 0 0"}));
}

TEST_F(CadenaTest, FailuresToStartLeaveNothingKeyed)
{
    // No output at any rate.
    destino_->frecuencias = {};
    cadena_->PTT().Configurar({pttCom, 0, 0});
    ASSERT_TRUE(cadena_->Armar(std::vector<int16_t>(100), Ahora()));
    EXPECT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::sinSalida);
    EXPECT_EQ(estado_, QStringLiteral("No se pudo abrir la salida de audio (ver Orv_ft8.log)"));
    EXPECT_EQ(registro_.size(), 4); // three refused rates and the abort
    EXPECT_EQ(registro_.last(), QStringLiteral("TX abortado: no se pudo abrir la salida de audio"));
    EXPECT_TRUE(lineas_.eventos.isEmpty());
    EXPECT_EQ(cadena_->Fase(), TFaseTX::libre);

    // PTT by CAT without a link.
    destino_->frecuencias = {12000};
    cadena_->PTT().Configurar({pttCat, 0, 0});
    ASSERT_TRUE(cadena_->Armar(std::vector<int16_t>(100), Ahora()));
    EXPECT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::sinCAT);
    EXPECT_EQ(estado_, QStringLiteral("TX bloqueado: CAT no conectado"));
    cadena_->Tune(Ahora());
    EXPECT_EQ(estado_, QStringLiteral("TUNE necesita CAT conectado (PTT=CAT)"));
    EXPECT_EQ(cadena_->Fase(), TFaseTX::libre);

    // Nothing to play.
    cadena_->PTT().Configurar({pttVox, 0, 0});
    ASSERT_TRUE(cadena_->Armar({}, Ahora()));
    EXPECT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::nadaQueEnviar);
    EXPECT_EQ(estado_, QStringLiteral("Nada que transmitir"));
    EXPECT_EQ(ptt_, QStringList({"ON VOX", "OFF"}));
    EXPECT_TRUE(fines_.isEmpty());
}

TEST_F(CadenaTest, CatKeyingIsConfirmedByTheRadioOrTheTransmissionStops)
{
    rigtest::ScopedFakeRadio falsa;
    TOmniRigX rig;
    rig.Connect(TRigConfig{});
    ASSERT_TRUE(rigtest::WaitFor([&] { return rig.Connected() && rig.Rig1->Status() == ST_ONLINE; }, 5000));
    rigtest::EnlaceCATDePrueba enlace;
    enlace.rig = &rig;
    EnlaceCATSlot().Set(&enlace);
    FijarFabricaSalidaAudio([] { return std::make_unique<SalidaMuda>(); });
    cadena_->PTT().Configurar({pttCat, 0, 0});
    cadena_->PTT().plazoConfirmacionMs = 300;
    cadena_->PTT().primerReenvioMs = 100;
    auto esperar = [&](const std::function<bool()> &p) {
        return rigtest::WaitFor(
            [&] {
                cadena_->VigilarPTT();
                return p();
            },
            5000);
    };

    // A radio that answers: the keying is reported once it has taken.
    ASSERT_TRUE(cadena_->Armar(std::vector<int16_t>(24000, 1), Ahora()));
    ASSERT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::enAire);
    EXPECT_TRUE(esperar([&] { return ptt_.contains("ON CAT"); }));
    cadena_->Finalizar(true);
    // PTT OFF only once the radio has confirmed the release.
    EXPECT_FALSE(ptt_.contains("OFF"));
    EXPECT_TRUE(esperar([&] { return ptt_.contains("OFF"); }));
    EXPECT_EQ(ptt_, QStringList({"ON CAT", "OFF"}));
    EXPECT_EQ(falsa.radio->Writes(), QStringList({"T 1", "T 0"}));
    EXPECT_EQ(cadena_->ErrorTX(), QString());

    // A radio that stopped answering, and one that refuses: the keying is
    // never reported, the transmission stops with the reason, and the
    // release still follows the keying.
    struct Caso {
        bool congelada;
        const char *motivo;
    } casos[] = {{true, "el transceptor no confirmó la transmisión en 0.3 s"},
                 {false, "el equipo rechaza el PTT"}};
    for (const Caso &c : casos) {
        ptt_.clear();
        fines_.clear();
        {
            QMutexLocker l(&falsa.radio->m);
            falsa.radio->writes.clear();
            falsa.radio->pttRefused = !c.congelada;
            falsa.radio->pttGate = c.congelada ? std::make_shared<QSemaphore>(0) : nullptr;
        }
        const auto puerta = falsa.radio->pttGate;
        reloj_.Advance(15000); // the next slot: one start per slot
        ASSERT_TRUE(cadena_->Armar(std::vector<int16_t>(120000, 1), Ahora()));
        // The time-out runs in real time, as the radio answers; it is armed
        // inside Iniciar, and a coarse timer may fire a few percent early.
        QElapsedTimer reloj;
        reloj.start();
        ASSERT_EQ(cadena_->Iniciar(Ahora()), TInicioTX::enAire) << c.motivo;
        EXPECT_EQ(cadena_->Fase(), TFaseTX::transmitiendo);
        esperar([&] { return cadena_->Fase() == TFaseTX::libre; });
        if (c.congelada) {
            EXPECT_GE(reloj.elapsed(), 280);
        }
        EXPECT_EQ(cadena_->Fase(), TFaseTX::libre) << c.motivo;
        const QString esperado = QStringLiteral("PTT CAT: ") + QString::fromUtf8(c.motivo);
        EXPECT_EQ(cadena_->ErrorTX(), esperado);
        EXPECT_EQ(estado_, esperado);
        EXPECT_TRUE(registro_.contains(QStringLiteral("PTT CAT error: ") + QString::fromUtf8(c.motivo)));
        EXPECT_EQ(fines_, QStringList({"0 0 0"}));
        EXPECT_FALSE(ptt_.contains("ON CAT"));
        EXPECT_FALSE(cadena_->PTT().Activo());
        if (puerta) {
            // The release queued behind the keying is not confirmed either:
            // the radio may still be keyed, PTT is not reported OFF, and the
            // release is sent again.
            EXPECT_TRUE(esperar([&] { return estado_.contains("puede seguir transmitiendo"); }))
                << estado_.toStdString();
            EXPECT_FALSE(ptt_.contains("OFF"));
            EXPECT_TRUE(cadena_->PTT().SueltaPendiente());
            // The radio wakes up: it carries out the keying, then the
            // releases queued behind it, and confirms them; a keying never
            // told ON has no OFF.
            puerta->release(1000);
            EXPECT_TRUE(esperar([&] { return estado_.startsWith("PTT liberado"); })) << estado_.toStdString();
            EXPECT_FALSE(ptt_.contains("OFF")) << ptt_.join(",").toStdString();
            const QStringList w = falsa.radio->Writes();
            EXPECT_EQ(w.value(0), "T 1");
            EXPECT_GE(w.size(), 2);
            EXPECT_EQ(w.mid(1), QStringList(w.size() - 1, "T 0")) << w.join(",").toStdString();
            {
                QMutexLocker l(&falsa.radio->m);
                falsa.radio->pttGate.reset();
            }
        } else {
            // A radio that refused the keying confirms the release at once;
            // a keying never told ON has no OFF.
            EXPECT_TRUE(esperar(
                [&] { return !cadena_->PTT().EsperaConfirmacion() && !cadena_->PTT().SueltaPendiente(); }));
            EXPECT_FALSE(ptt_.contains("OFF")) << ptt_.join(",").toStdString();
            EXPECT_EQ(falsa.radio->Writes(), QStringList({"T 0"}));
        }
        esperar([&] { return !cadena_->PTT().EsperaConfirmacion() && !cadena_->PTT().SueltaPendiente(); });
    }
    EnlaceCATSlot().Set(nullptr);
}
