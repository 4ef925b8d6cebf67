// Push-to-talk by CAT through the rig panel, on real Hamlib: rigctld with
// Hamlib's dummy radio on a free loopback port, the transmit state read
// back with rigctl as another program would.
#include "orv_test.h"
#include "platform/dialogs.h"
#include "platform/ptt.h"
#include "platform/settings_store.h"
#include "rele_rig.h"
#include "rig/rig_panel.h"
#include "rig/rig_ptt_link.h"
#include "rig_test_support.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using namespace rigtest;

namespace
{

class PttCatTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_TRUE(rigctld_.Start()) << "rigctld no arrancó";
        grabakey(QString(), QStringLiteral("HamlibModelo"), QStringLiteral("2"));
        grabakey(QString(), QStringLiteral("HamlibPuerto"), rigctld_.Address());
        panel_ = std::make_unique<TForm13>();
        panel_->FormCreate();
        // The program's rig panel, as the start-up makes it.
        Form13 = panel_.get();
        EnlaceCATSlot().Set(&enlace_);
    }

    void TearDown() override
    {
        EnlaceCATSlot().Set(nullptr);
        panel_.reset();
        rigctld_.Stop();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
    }

    QString Ptt() { return rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(); }

    orvtest::TempHome home_;
    FakeMainWindow main_;
    orv::DialogRecorder dialogs_;
    DummyRigctld rigctld_;
    std::unique_ptr<TForm13> panel_;
    TEnlaceCATPanelRig enlace_;
};

} // namespace

TEST_F(PttCatTest, KeysTheRigAndReleasesItTheWayItWasKeyed)
{
    TPTT ptt;
    ptt.Configurar({pttCat, 0, 0});
    // The rig panel is not linked yet.
    EXPECT_FALSE(CATConectado());
    EXPECT_FALSE(ptt.Disponible());

    panel_->conecta->setChecked(true);
    panel_->conectaClick();
    ASSERT_TRUE(panel_->conectado);
    ASSERT_TRUE(CATConectado());
    ASSERT_TRUE(ptt.Disponible());
    // Keying needs the radio online, which its first reading tells.
    ASSERT_TRUE(WaitFor([&] { return panel_->OmniRig->Rig1->Status() == ST_ONLINE; }));

    QString error, registro;
    ASSERT_TRUE(ptt.Activar(&error, &registro)) << error.toStdString();
    EXPECT_EQ(ptt.Descripcion(), QStringLiteral("CAT"));
    ASSERT_TRUE(WaitFor([&] { return Ptt() == QLatin1String("1"); }));
    ptt.Desactivar();
    ASSERT_TRUE(WaitFor([&] { return Ptt() == QLatin1String("0"); }));

    // Keyed by CAT, switched to VOX before the end: the rig is released.
    ASSERT_TRUE(ptt.Activar(&error, &registro));
    ASSERT_TRUE(WaitFor([&] { return Ptt() == QLatin1String("1"); }));
    ptt.Configurar({pttVox, 0, 0});
    ptt.Desactivar();
    ASSERT_TRUE(WaitFor([&] { return Ptt() == QLatin1String("0"); }));

    // Keyed and never released by hand: the teardown releases the rig.
    {
        TPTT otro;
        otro.Configurar({pttCat, 0, 0});
        ASSERT_TRUE(otro.Activar(&error, &registro));
        ASSERT_TRUE(WaitFor([&] { return Ptt() == QLatin1String("1"); }));
    }
    ASSERT_TRUE(WaitFor([&] { return Ptt() == QLatin1String("0"); }));
    EXPECT_TRUE(dialogs_.requests.isEmpty());
}

namespace
{

// A radio whose transmit changes the test steers: it answers, refuses the
// release, or stops answering reads; every transmit change is timed.
struct RadioSuelta {
    QMutex m;
    bool rechazaSuelta = false;
    bool callada = false;
    QList<qint64> intentosSuelta; // ms since the test began
    QElapsedTimer reloj;
};

class BackendSuelta : public TRigBackend
{
  public:
    explicit BackendSuelta(std::shared_ptr<RadioSuelta> r) : r_(std::move(r)) {}
    bool Open(QString *) override { return true; }
    void Close() override {}
    bool ReadFreq(qint64 *hz, QString *error) override
    {
        QMutexLocker l(&r_->m);
        *hz = 14074000;
        if (r_->callada)
            *error = QStringLiteral("el equipo no responde");
        return !r_->callada;
    }
    bool ReadMode(int *pm, QString *) override
    {
        *pm = PM_SSB_U;
        return true;
    }
    bool SetSimplex(qint64, QString *) override { return true; }
    bool SetMode(int, QString *) override { return true; }
    bool SetPtt(bool tx, QString *error) override
    {
        QMutexLocker l(&r_->m);
        if (tx)
            return true;
        r_->intentosSuelta << r_->reloj.elapsed();
        if (r_->rechazaSuelta || r_->callada) {
            *error = QStringLiteral("sin respuesta del equipo");
            return false;
        }
        return true;
    }

  private:
    std::shared_ptr<RadioSuelta> r_;
};

class PttSueltaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        radio_->reloj.start();
        auto r = radio_;
        SetRigBackendFactoryForTests([r](const TRigConfig &) { return std::make_unique<BackendSuelta>(r); });
        rig_ = std::make_unique<TOmniRigX>();
        rig_->Connect(TRigConfig{});
        ASSERT_TRUE(WaitFor([&] { return rig_->Connected() && rig_->Rig1->Status() == ST_ONLINE; }, 5000));
        enlace_.rig = rig_.get();
        EnlaceCATSlot().Set(&enlace_);
        ptt_.Configurar({pttCat, 0, 0});
        ptt_.plazoConfirmacionMs = 300;
        ptt_.primerReenvioMs = 100;
        ptt_.maxReenvios = 3;
    }
    void TearDown() override
    {
        EnlaceCATSlot().Set(nullptr);
        rig_.reset();
        SetRigBackendFactoryForTests(nullptr);
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 5000);
    }
    void Llave()
    {
        QString error, registro;
        ASSERT_TRUE(ptt_.Activar(&error, &registro)) << error.toStdString();
        ASSERT_TRUE(Hasta(TPTT::TAvisoPTT::llaveConfirmada));
        avisos_.clear();
    }
    // Follows the layer until it tells `aviso`; every outcome told on the
    // way is kept in avisos_.
    bool Hasta(TPTT::TAvisoPTT aviso, int ms = 10000)
    {
        return WaitFor(
            [&] {
                const TPTT::TEventoPTT e = ptt_.Vigilar();
                if (e.aviso != TPTT::TAvisoPTT::nada)
                    avisos_ << e;
                return e.aviso == aviso;
            },
            ms);
    }
    void Ajustar(bool rechaza, bool callada)
    {
        QMutexLocker l(&radio_->m);
        radio_->rechazaSuelta = rechaza;
        radio_->callada = callada;
    }
    QList<qint64> Intentos()
    {
        QMutexLocker l(&radio_->m);
        return radio_->intentosSuelta;
    }

    std::shared_ptr<RadioSuelta> radio_ = std::make_shared<RadioSuelta>();
    std::unique_ptr<TOmniRigX> rig_;
    EnlaceCATDePrueba enlace_;
    TPTT ptt_;
    QList<TPTT::TEventoPTT> avisos_;
};

} // namespace

TEST_F(PttSueltaTest, AnUnconfirmedReleaseIsToldOnceSentAgainBackingOffAndGivenUpInTheEnd)
{
    Llave();
    Ajustar(true, false);
    ptt_.Desactivar();
    ASSERT_TRUE(Hasta(TPTT::TAvisoPTT::sueltaAbandonada));
    // Told once that the radio may still transmit, then given up after the
    // three resends, each after a longer pause than the one before.
    ASSERT_EQ(avisos_.size(), 2);
    EXPECT_EQ(avisos_[0].aviso, TPTT::TAvisoPTT::sueltaSinConfirmar);
    EXPECT_EQ(avisos_[0].motivo, QStringLiteral("sin respuesta del equipo"));
    const QList<qint64> t = Intentos();
    ASSERT_EQ(t.size(), 4);
    for (int i = 2; i < t.size(); ++i)
        EXPECT_GT(t[i] - t[i - 1], t[i - 1] - t[i - 2]) << i;
    EXPECT_GE(t[1] - t[0], 90);
    EXPECT_FALSE(ptt_.SueltaPendiente());
}

TEST_F(PttSueltaTest, ALookDeliversNoEventsAndTakesAnAnswerThatCameInTime)
{
    // The radio confirms the release at once; its answer waits to be
    // delivered while the caller is busy past the wait. A look neither
    // delivers anything (the caller may be in the middle of its own work)
    // nor says the wait ran out on an answer that came in time: the look
    // after the event loop's turn takes it.
    Llave();
    ptt_.Desactivar();
    QThread::msleep(ptt_.PlazoConfirmacion() + 300);
    bool entregado = false;
    QMetaObject::invokeMethod(
        rig_.get(), [&] { entregado = true; }, Qt::QueuedConnection);
    EXPECT_EQ(ptt_.Vigilar().aviso, TPTT::TAvisoPTT::nada);
    EXPECT_FALSE(entregado);
    QCoreApplication::processEvents();
    ASSERT_TRUE(entregado);
    EXPECT_EQ(ptt_.Vigilar().aviso, TPTT::TAvisoPTT::sueltaConfirmada);
}

TEST_F(PttSueltaTest, ARadioThatAnswersAgainGetsTheReleaseAtOnce)
{
    Llave();
    // The radio stops answering altogether right after the keying.
    Ajustar(false, true);
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Status() != ST_ONLINE; }));
    ptt_.primerReenvioMs = 60000; // the next resend would come a minute later
    ptt_.Desactivar();
    ASSERT_TRUE(Hasta(TPTT::TAvisoPTT::sueltaSinConfirmar));
    const int antes = int(Intentos().size());
    // It answers again: the release goes out now, not a minute later.
    QElapsedTimer espera;
    espera.start();
    Ajustar(false, false);
    ASSERT_TRUE(Hasta(TPTT::TAvisoPTT::sueltaConfirmada, 5000));
    EXPECT_LT(espera.elapsed(), 5000);
    EXPECT_GT(Intentos().size(), antes);
    EXPECT_FALSE(ptt_.SueltaPendiente());
}

TEST_F(PttSueltaTest, AReleaseLeftWithTheLinkGoneIsGivenUpWithTheReason)
{
    Llave();
    Ajustar(true, false);
    ptt_.Desactivar();
    ASSERT_TRUE(Hasta(TPTT::TAvisoPTT::sueltaSinConfirmar));
    ptt_.primerReenvioMs = 60000;
    EnlaceCATSlot().Set(nullptr);
    rig_.reset();
    ASSERT_TRUE(Hasta(TPTT::TAvisoPTT::sueltaAbandonada, 2000));
    EXPECT_EQ(avisos_.last().motivo, QStringLiteral("El transceptor no está conectado"));
}

namespace
{

// The push-to-talk layer on Hamlib's dummy radio behind a relay that can
// freeze, as RF in the CAT line does.
class PttReleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_NO_FATAL_FAILURE(ArrancarTrasRele(rigctld_, rele_, rig_, enlace_));
        EnlaceCATSlot().Set(&enlace_);
        ptt_.Configurar({pttCat, 0, 0});
    }
    void TearDown() override
    {
        EnlaceCATSlot().Set(nullptr);
        rig_.reset();
        rigctld_.Stop();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
    }

    orvtest::TempHome home_;
    DummyRigctld rigctld_;
    ReleRig rele_;
    std::unique_ptr<TOmniRigX> rig_;
    EnlaceCATDePrueba enlace_;
    TPTT ptt_;
};

} // namespace

// A keying the frozen radio never answered, then its release: the release
// is on the radio's line behind the keying at once, not after the keying
// call's time-out (10 s in Hamlib), and the radio, awake again, carries out
// both in order and the release is confirmed.
TEST_F(PttReleTest, AReleaseFollowsAHungKeyingAtOnce)
{
    rele_.CongelarEnLlave();
    QString error, registro;
    ASSERT_TRUE(ptt_.Activar(&error, &registro)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return rele_.RetenidasPTT().contains("T 1"); }));
    Pump(400);
    ptt_.Desactivar();
    EXPECT_TRUE(WaitFor(
        [&] {
            return rele_.RetenidasPTT() == QStringList({"T 1", "T 0"});
        },
        4000))
        << rele_.RetenidasPTT().join(",").toStdString();
    // Out while the keying call still waits for its answer, not after it
    // gave up.
    Pump(50);
    EXPECT_EQ(std::max(rig_->Rig1->TxConfirmado(), rig_->Rig1->TxFallido()), 0u);
    rele_.Despertar();
    EXPECT_TRUE(WaitFor([&] { return ptt_.Vigilar().aviso == TPTT::TAvisoPTT::sueltaConfirmada; }))
        << rele_.OrdenesPTT().join(",").toStdString();
    EXPECT_EQ(rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(rele_.OrdenesPTT().mid(0, 2), QStringList({"T 1", "T 0"}));
    // The link reads the radio again on a connection in step.
    EXPECT_TRUE(WaitFor([&] { return rig_->Rig1->Status() == ST_ONLINE; }));
}

namespace
{

// The same layer, the rig behind the relay answering every command slowly,
// as a rigctld far away over a slow link does.
class PttLentoTest : public PttReleTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

// A rig that answers, however slowly, is a working rig: the link learns its
// pace, its keying and release are confirmed in their turn on its own
// connection (nothing written behind a call, no new connection) and the
// rig stays online all along.
TEST_P(PttLentoTest, KeyingAndReleaseAreConfirmedInTheirTurn)
{
    const int retraso = GetParam();
    QStringList estados;
    QObject::connect(rig_.get(), &TOmniRigX::StatusChange, [&] {
        estados << QStringLiteral("%1 %2").arg(rig_->Rig1->Status()).arg(rig_->Rig1->LastError());
    });
    rele_.Retrasar(retraso);
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->RespuestaMs() >= retraso * 9 / 10; }));
    QList<TPTT::TAvisoPTT> avisos;
    const auto hasta = [&](TPTT::TAvisoPTT aviso) {
        return WaitFor([&] {
            const TPTT::TEventoPTT e = ptt_.Vigilar();
            if (e.aviso != TPTT::TAvisoPTT::nada)
                avisos << e.aviso;
            return e.aviso == aviso;
        });
    };
    QString error, registro;
    ASSERT_TRUE(ptt_.Activar(&error, &registro)) << error.toStdString();
    EXPECT_TRUE(hasta(TPTT::TAvisoPTT::llaveConfirmada));
    EXPECT_EQ(rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(), QStringLiteral("1"));
    ptt_.Desactivar();
    EXPECT_TRUE(hasta(TPTT::TAvisoPTT::sueltaConfirmada));
    EXPECT_EQ(avisos,
              (QList<TPTT::TAvisoPTT>{TPTT::TAvisoPTT::llaveConfirmada, TPTT::TAvisoPTT::sueltaConfirmada}));
    EXPECT_EQ(rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(rele_.OrdenesPTT(), QStringList({"T 1", "T 0"}));
    EXPECT_EQ(rele_.Conexiones(), 1);
    EXPECT_TRUE(estados.isEmpty()) << estados.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(RespuestaEn, PttLentoTest, ::testing::Values(400, 1000),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::to_string(i.param) + "ms";
                         });

// A release written behind a frequency read the rig did not answer for a
// while: the rig, awake again, answers the read, then the release, and the
// poll's mode read that follows reads its own answer. The link stays in
// step on its connection, the rig online, the release confirmed.
TEST_F(PttReleTest, EveryAnswerIsReadByItsOwnCall)
{
    QString error, registro;
    ASSERT_TRUE(ptt_.Activar(&error, &registro)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return ptt_.Vigilar().aviso == TPTT::TAvisoPTT::llaveConfirmada; }));
    QStringList estados;
    QObject::connect(rig_.get(), &TOmniRigX::StatusChange, [&] {
        estados << QStringLiteral("%1 %2").arg(rig_->Rig1->Status()).arg(rig_->Rig1->LastError());
    });
    // The release's answer comes a little behind the read's.
    rele_.Retrasar(100);
    rele_.CongelarEnLectura();
    ASSERT_TRUE(WaitFor([&] { return rele_.Congelada(); }));
    ptt_.Desactivar();
    ASSERT_TRUE(WaitFor([&] { return rele_.RetenidasPTT() == QStringList({"T 0"}); }, 5000))
        << rele_.RetenidasPTT().join(",").toStdString();
    rele_.Despertar();
    EXPECT_TRUE(WaitFor([&] { return ptt_.Vigilar().aviso == TPTT::TAvisoPTT::sueltaConfirmada; }));
    Pump(1000); // the polls go on
    EXPECT_TRUE(estados.isEmpty()) << estados.join(" | ").toStdString();
    EXPECT_EQ(rele_.Conexiones(), 1);
    EXPECT_EQ(rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(), QStringLiteral("0"));
}

// The rigctld dies while the rig transmits (a real rig goes on transmitting
// while its rigctld is away) and the release comes while the link is being
// opened again: no resend is spent on a link that cannot take it and the
// release is not given up; once the rigctld is back the release reaches
// the rig and is confirmed.
TEST_F(PttReleTest, AReleaseMadeWhileTheLinkIsOpenedAgainReachesTheRigOnceItIsBack)
{
    // Shorter waits than on the air, the same rules: every resend would be
    // spent within a second and a half.
    ptt_.plazoConfirmacionMs = 300;
    ptt_.primerReenvioMs = 100;
    ptt_.maxReenvios = 3;
    QList<TPTT::TAvisoPTT> avisos;
    // Follows the layer for up to `ms`, until it tells `hasta`.
    const auto seguir = [&](std::optional<TPTT::TAvisoPTT> hasta, int ms) {
        return WaitFor(
            [&] {
                const TPTT::TEventoPTT e = ptt_.Vigilar();
                if (e.aviso != TPTT::TAvisoPTT::nada)
                    avisos << e.aviso;
                return e.aviso != TPTT::TAvisoPTT::nada && e.aviso == hasta;
            },
            ms);
    };
    QString error, registro;
    ASSERT_TRUE(ptt_.Activar(&error, &registro)) << error.toStdString();
    ASSERT_TRUE(seguir(TPTT::TAvisoPTT::llaveConfirmada, 10000));
    rigctld_.Stop();
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Status() != ST_ONLINE; }));
    ptt_.Desactivar();
    seguir(std::nullopt, 2500);
    EXPECT_EQ(avisos, (QList<TPTT::TAvisoPTT>{TPTT::TAvisoPTT::llaveConfirmada,
                                              TPTT::TAvisoPTT::sueltaSinConfirmar}));
    const qsizetype antes = rele_.OrdenesPTT().size();
    ASSERT_TRUE(rigctld_.Restart());
    EXPECT_TRUE(seguir(TPTT::TAvisoPTT::sueltaConfirmada, 20000));
    EXPECT_EQ(avisos.last(), TPTT::TAvisoPTT::sueltaConfirmada);
    // Once: the link carries the release it kept, and the layer waits for
    // its answer instead of sending it again.
    Pump(1000);
    EXPECT_EQ(rele_.OrdenesPTT().mid(antes), QStringList({"T 0"}))
        << rele_.OrdenesPTT().join(",").toStdString();
    EXPECT_FALSE(ptt_.SueltaPendiente());
}

// The rigctld dies while the rig transmits and is back while the link waits
// out its longest pause between attempts (8 s); the program ends then: the
// close tries the link at once, and the release reaches the rig and is
// confirmed instead of being given up with the rig keyed.
TEST_F(PttReleTest, AClosingDuringTheReconnectionPauseTriesTheLinkOnceMore)
{
    QString error, registro;
    ASSERT_TRUE(ptt_.Activar(&error, &registro)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return ptt_.Vigilar().aviso == TPTT::TAvisoPTT::llaveConfirmada; }));
    rigctld_.Stop();
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->LastError().contains("intento 5 "); }, 30000))
        << rig_->Rig1->LastError().toStdString();
    ASSERT_TRUE(rigctld_.Restart());
    QList<TPTT::TAvisoPTT> avisos;
    QString motivos;
    EXPECT_TRUE(ptt_.Cerrar(ptt_.PlazoCierreMs(), [&](const TPTT::TEventoPTT &e) {
        avisos << e.aviso;
        motivos += e.motivo + QLatin1Char(' ');
    })) << motivos.toStdString();
    EXPECT_EQ(avisos, QList<TPTT::TAvisoPTT>({TPTT::TAvisoPTT::sueltaConfirmada}));
    EXPECT_EQ(rigctld_.Rigctl({QStringLiteral("t")}).value(0).trimmed(), QStringLiteral("0"));
}
