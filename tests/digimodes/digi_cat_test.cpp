// The digital modes window keying, tuning and switching the sideband of a
// real Hamlib radio: rigctld with the dummy radio on a free loopback port,
// read back with rigctl as another program would.
#include "../rig/rele_rig.h"
#include "../rig/rig_test_support.h"
#include "digi_shell_support.h"
#include "digimodes/macro_control.h"
#include "digimodes/macro_setup_window.h"
#include "platform/settings_store.h"
#include "rig/rig_panel.h"
#include "rig/rig_ptt_link.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QUdpSocket>

namespace
{

struct DigiCat : DigiShell {
    void SetUp() override
    {
        DigiShell::SetUp();
        if (!rigtest::DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_TRUE(rigctld.Start()) << "rigctld no arrancó";
        ASSERT_TRUE(collector.bind(QHostAddress::LocalHost, 0));
        Config({"HamlibModelo=2", "HamlibPuerto=" + rigctld.Address(), "Transceiver=2",
                "MiravelHost=127.0.0.1", QStringLiteral("MiravelPuerto=%1").arg(collector.localPort())});
        panel = std::make_unique<TForm13>();
        panel->FormCreate();
        Form13 = panel.get();
        EnlaceCATSlot().Set(&enlace);
    }
    void TearDown() override
    {
        w.reset();
        EnlaceCATSlot().Set(nullptr);
        Form13 = nullptr;
        panel.reset();
        rigctld.Stop();
        rigtest::WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
        DigiShell::TearDown();
    }
    void Connect()
    {
        panel->conecta->setChecked(true);
        panel->conectaClick();
        ASSERT_TRUE(panel->conectado);
        ASSERT_TRUE(rigtest::WaitFor([&] { return RigReadsNow(); }));
    }
    QString Read(const char *cmd) { return rigctld.Rigctl({QLatin1String(cmd)}).value(0).trimmed(); }
    // The window shown on the linked rig with "14070.000 BPSK" chosen.
    void ShowOnTheBpskPreset()
    {
        Create();
        Connect();
        w->show();
        w->Frecuencia->setCurrentText(QStringLiteral("14070.000 BPSK"));
        w->FrecuenciaChange();
    }
    // The link reads the radio now: online, the reading fresh and no tuning
    // of ours on its way, what the band guard needs to let a keying
    // through. (The status alone can still be the last link's while a new
    // one is opened, or the last reading's after a freeze: on a loaded
    // machine a keying right after was refused.)
    bool RigReadsNow() const
    {
        const TRigX *rig = panel->OmniRig->Rig1;
        return rig->Status() == ST_ONLINE && !rig->Reconectando() && rig->LecturaAlDia() &&
               rig->EdadLecturaMs() >= 0 && rig->EdadLecturaMs() < rig->PlazoLecturaMs() / 2;
    }
    // TX keys the engine at once and says nothing; back to receive.
    void TXSinAviso()
    {
        messages.clear();
        fake.Clear();
        w->BtnTXClick();
        EXPECT_NE(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        w->VARI->SetbTX(false);
    }
    // The dial turned by hand (rigctld) and read back by the link, now.
    bool DialReads(qint64 hz)
    {
        rigctld.Rigctl({QStringLiteral("F"), QString::number(hz)});
        return rigtest::WaitFor([&] { return RigReadsNow() && panel->OmniRig->Rig1->Freq() == hz; });
    }

    rigtest::FakeMainWindow rigMain;
    rigtest::DummyRigctld rigctld;
    QUdpSocket collector;
    std::unique_ptr<TForm13> panel;
    TEnlaceCATPanelRig enlace;
};

TEST_F(DigiCat, KeysTunesAndReleasesTheRig)
{
    Create();
    // CAT chosen, the rig panel not linked: a mode change sends nothing.
    w->CBMode->setCurrentIndex(1);
    w->CBModeChange();
    Connect();
    w->show();
    // Showing sends the sideband of the selected mode.
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("m") == QLatin1String("LSB"); }));
    w->CBMode->setCurrentIndex(2);
    w->CBModeChange();
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("m") == QLatin1String("USB"); }));

    // A preset tunes the radio; only the frequency goes to the entry panel.
    main.banda = QStringLiteral("40M");
    w->Frecuencia->setCurrentText(QStringLiteral("14080.000 RTTY"));
    w->FrecuenciaChange();
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("f") == QLatin1String("14080000"); }));
    EXPECT_EQ(main.frecuencia, QStringLiteral("14.080"));
    EXPECT_EQ(main.banda, QStringLiteral("40M"));

    // The engine's PTT keys the radio once the tuning is read back (its
    // own keying waits for nothing); closing the window releases it.
    ASSERT_TRUE(rigtest::WaitFor([&] { return RigReadsNow(); }));
    Cb().ptt(Cb().ctx, 1);
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("t") == QLatin1String("1"); }));
    w->VARI->SetbTX(true);
    w->close();
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("t") == QLatin1String("0"); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// The same window with the radio behind a relay that refuses keyings or
// freezes (RF in the CAT line): the window keys through the one
// push-to-talk layer and follows the radio's confirmations as the FT8/FT4
// window does.
struct DigiCatRele : DigiCat {
    void SetUp() override
    {
        DigiCat::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(rele.Start(rigctld.Address()));
        Config({"HamlibModelo=2", "HamlibPuerto=" + rele.Address(), "Transceiver=2"});
    }
    QString Log() const
    {
        QFile f(QDir(home.path()).filePath(QStringLiteral("Orv_kalvi64.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    rigtest::ReleRig rele;
};

TEST_F(DigiCatRele, KeyingAndReleaseFollowTheRadiosConfirmation)
{
    using rigtest::RadioRele;
    Create();
    Connect();
    w->show();
    for (const rigtest::CasoRele &c : rigtest::kCasosRele) {
        SCOPED_TRACE(c.nombre);
        messages.clear();
        rele.Preparar(c.radio);
        const int lineasLog = Log().count(QLatin1Char('\n'));
        auto nuevas = [&] { return Log().split(QLatin1Char('\n')).mid(lineasLog).join(QLatin1Char('\n')); };

        Cb().ptt(Cb().ctx, 1);
        w->VARI->SetbTX(true);
        if (rigtest::LlaveConfirmada(c.radio)) {
            ASSERT_TRUE(rigtest::WaitFor([&] { return nuevas().contains("PTT ON (CAT)"); }))
                << nuevas().toStdString();
            EXPECT_EQ(Read("t"), QLatin1String("1"));
            EXPECT_TRUE(messages.isEmpty());
        } else {
            // Not confirmed: back to receive with the reason.
            ASSERT_TRUE(rigtest::WaitFor([&] { return !messages.isEmpty(); }, 30000));
            EXPECT_TRUE(messages.last().startsWith("No se pudo activar la transmisión (PTT): PTT CAT: "))
                << messages.join("|").toStdString();
            EXPECT_FALSE(w->VARI->bTX());
            EXPECT_FALSE(nuevas().contains("PTT ON (CAT)"));
        }
        if (c.radio == RadioRele::congelaTrasLlave)
            rele.Congelar();
        Cb().ptt(Cb().ctx, 0);
        if (c.radio == RadioRele::responde) {
            EXPECT_TRUE(rigtest::WaitFor([&] { return nuevas().contains("PTT OFF (CAT)"); }))
                << nuevas().toStdString();
            EXPECT_EQ(Read("t"), QLatin1String("0"));
        } else if (rigtest::LlaveRechazada(c.radio)) {
            // Refused, never keyed: the PTT error alone, no alarm.
            rigtest::Pump(1500);
            EXPECT_FALSE(messages.join("|").contains("puede seguir transmitiendo"))
                << messages.join("|").toStdString();
            EXPECT_FALSE(nuevas().contains("liberación sin confirmar")) << nuevas().toStdString();
            EXPECT_EQ(Read("t"), QLatin1String("0"));
        } else {
            // The release is not confirmed: the operator is told the radio
            // may still be transmitting, and PTT is not reported OFF.
            ASSERT_TRUE(rigtest::WaitFor(
                [&] { return messages.join("|").contains("puede seguir transmitiendo"); }, 30000))
                << messages.join("|").toStdString();
            EXPECT_FALSE(nuevas().contains("PTT OFF (CAT)"));
            if (c.radio == RadioRele::congelaTrasLlave) {
                EXPECT_EQ(Read("t"), QLatin1String("1"));
            }
            rele.Despertar();
            EXPECT_TRUE(rigtest::WaitFor([&] { return nuevas().contains("PTT OFF (CAT)"); }, 30000))
                << nuevas().toStdString();
            EXPECT_EQ(Read("t"), QLatin1String("0"));
        }
        rele.RechazarLlave(false);
        w->VARI->SetbTX(false);
        ASSERT_TRUE(rigtest::WaitFor([&] { return RigReadsNow(); }));
    }
}

// The window closed during a transmission reports its last release, as
// every other, once the radio confirms it.
TEST_F(DigiCatRele, TheLastReleaseIsReportedWhenTheWindowCloses)
{
    Create();
    Connect();
    w->show();
    const int lineasLog = Log().count(QLatin1Char('\n'));
    Cb().ptt(Cb().ctx, 1);
    w->VARI->SetbTX(true);
    ASSERT_TRUE(rigtest::WaitFor([&] { return Log().contains("PTT ON (CAT)"); }));
    w->close();
    const QString nuevas = Log().split(QLatin1Char('\n')).mid(lineasLog).join(QLatin1Char('\n'));
    EXPECT_TRUE(nuevas.contains("PTT OFF (CAT)")) << nuevas.toStdString();
    EXPECT_EQ(Read("t"), QLatin1String("0"));
}

// The window closed a second after a keying the radio, frozen before it,
// never answered: the release goes out behind the keying at once, the
// close tells the operator the radio may still be keyed; the program ends
// too, and the radio, once awake, carries out the keying and the release.
TEST_F(DigiCatRele, ClosingWhileTheKeyingHangsLeavesTheRadioReleased)
{
    Create();
    Connect();
    w->show();
    rele.Preparar(rigtest::RadioRele::congelaAntesDeLlave);
    Cb().ptt(Cb().ctx, 1);
    w->VARI->SetbTX(true);
    ASSERT_TRUE(rigtest::WaitFor([&] { return rele.RetenidasPTT().contains("T 1"); }));
    rigtest::Pump(1000);
    messages.clear();
    w->close();
    EXPECT_TRUE(messages.join("|").contains("compruebe que no sigue transmitiendo"))
        << messages.join("|").toStdString();
    EXPECT_EQ(rele.RetenidasPTT(), QStringList({"T 1", "T 0"}));

    w.reset();
    panel->conecta->setChecked(false);
    panel->conectaClick();
    rele.Despertar();
    EXPECT_TRUE(rigtest::WaitFor([&] {
        return rele.OrdenesPTT().contains("T 1") && Read("t") == QLatin1String("0");
    })) << rele.OrdenesPTT().join(",").toStdString();
    EXPECT_EQ(rele.OrdenesPTT().last(), "T 0");
}

// The radio stops answering after a keying it confirmed; its release is not
// confirmed in time and the window says the radio may still be
// transmitting. The radio then carries the release out: "PTT OFF" is said
// at once, not at the next resend; and the next keying is confirmed as the
// radio carries it out.
TEST_F(DigiCatRele, AfterAHangTheWindowSaysWhatTheRadioConfirmsWhenItConfirmsIt)
{
    Create();
    Connect();
    w->show();
    // A short wait for the confirmation and a resend far away, so the
    // radio's late answer is the only thing that can end the wait.
    w->PTT().plazoConfirmacionMs = 800;
    w->PTT().primerReenvioMs = 60000;
    Cb().ptt(Cb().ctx, 1);
    w->VARI->SetbTX(true);
    ASSERT_TRUE(rigtest::WaitFor([&] { return Log().contains("PTT ON (CAT)"); }));
    rele.Congelar();
    Cb().ptt(Cb().ctx, 0);
    ASSERT_TRUE(
        rigtest::WaitFor([&] { return messages.join("|").contains("puede seguir transmitiendo"); }, 30000))
        << messages.join("|").toStdString();
    EXPECT_FALSE(Log().contains("PTT OFF (CAT)"));
    QElapsedTimer desde;
    desde.start();
    rele.Despertar();
    ASSERT_TRUE(rigtest::WaitFor([&] { return Log().contains("PTT OFF (CAT)"); }, 10000));
    EXPECT_LT(desde.elapsed(), 3000);
    EXPECT_EQ(Read("t"), QLatin1String("0"));

    w->VARI->SetbTX(false);
    messages.clear();
    const int lineasLog = Log().count(QLatin1Char('\n'));
    const auto nuevas = [&] { return Log().split(QLatin1Char('\n')).mid(lineasLog).join(QLatin1Char('\n')); };
    Cb().ptt(Cb().ctx, 1);
    w->VARI->SetbTX(true);
    EXPECT_TRUE(rigtest::WaitFor([&] { return nuevas().contains("PTT ON (CAT)") || !messages.isEmpty(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(Read("t"), QLatin1String("1"));
    Cb().ptt(Cb().ctx, 0);
    EXPECT_TRUE(rigtest::WaitFor([&] { return nuevas().contains("PTT OFF (CAT)"); }));
}

// The rigctld dies while the rig transmits (a real rig goes on transmitting
// while its rigctld is away) and the window is closed while the link is
// being opened again: the close says the rig may still be keyed, and the
// release reaches the rig once the rigctld is back.
TEST_F(DigiCatRele, ClosingWhileTheLinkIsOpenedAgainReleasesTheRadioOnceItIsBack)
{
    Create();
    Connect();
    w->show();
    Cb().ptt(Cb().ctx, 1);
    w->VARI->SetbTX(true);
    ASSERT_TRUE(rigtest::WaitFor([&] { return Log().contains("PTT ON (CAT)"); }));
    rigctld.Stop();
    ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Status() != ST_ONLINE; }));
    messages.clear();
    w->close();
    EXPECT_TRUE(messages.join("|").contains("compruebe que no sigue transmitiendo"))
        << messages.join("|").toStdString();
    w.reset();
    const qsizetype antes = rele.OrdenesPTT().size();
    ASSERT_TRUE(rigctld.Restart());
    EXPECT_TRUE(rigtest::WaitFor([&] { return rele.OrdenesPTT().mid(antes).contains("T 0"); }))
        << rele.OrdenesPTT().join(",").toStdString();
    EXPECT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Status() == ST_ONLINE; }));
}

} // namespace

namespace
{

// Whatever keys the rig (CAT, or VOX on the engine's audio), the digital
// modes window starts nothing while the CAT link reports a dial that puts
// the signal outside the band it shows: with "14070.000 BPSK" chosen and
// the dial moved by hand to the top edge of 20M, the carrier would go out
// above 14.35 MHz. Neither TX nor TUNE asks the engine for audio, and a
// keying the engine asks for itself (a macro) is refused at the PTT. Back
// on the band it transmits.
TEST_F(DigiCat, NothingLeavesTheBandWhateverKeysTheRig)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnTheBpskPreset());
    ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Freq() == 14070000; }));
    for (const char *ptt : {"Transceiver=2", "Transceiver=0"}) {
        SCOPED_TRACE(ptt);
        Config({"HamlibModelo=2", "HamlibPuerto=" + rigctld.Address(), QLatin1String(ptt)});
        rigctld.Rigctl({"F", "14350000"});
        ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Freq() == 14350000; }));
        messages.clear();
        fake.Clear();
        w->BtnTXClick();
        w->BtnTuneClick();
        ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("TX bloqueado: la señal saldría en")))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(QStringLiteral("fuera de la banda 20M")))
            << messages[0].toStdString();
        EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
        EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
        Cb().ptt(Cb().ctx, 1);
        rigtest::Pump(300);
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("TX bloqueado: ")))
            << messages.last().toStdString();
        EXPECT_NE(fake.Log().find("SetTX(0)"), std::string::npos) << fake.Log();
        EXPECT_EQ(Read("t"), QLatin1String("0"));

        rigctld.Rigctl({"F", "14070000"});
        ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Freq() == 14070000; }));
        TXSinAviso();
    }
}

} // namespace

namespace
{

// The rig behind a relay that can fall silent: with a CAT link set up, a
// dial that cannot be read now keys nothing, even with PTT by VOX (the
// engine's audio keys the rig). TX and TUNE ask the engine for nothing and
// say why, whether the rig falls silent or its rigctld goes away.
TEST_F(DigiCatRele, ADialThatCannotBeReadKeysNothing)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnTheBpskPreset());
    Config({"HamlibModelo=2", "HamlibPuerto=" + rele.Address(), "Transceiver=0"});
    for (const bool rigctldFuera : {false, true}) {
        SCOPED_TRACE(rigctldFuera ? "rigctld fuera" : "equipo callado");
        ASSERT_TRUE(rigtest::WaitFor([&] {
            return panel->OmniRig->Rig1->Status() == ST_ONLINE && panel->OmniRig->Rig1->Freq() == 14070000;
        }));
        if (rigctldFuera)
            rigctld.Stop();
        else
            rele.Congelar();
        rigtest::Pump(2000);
        messages.clear();
        fake.Clear();
        w->BtnTXClick();
        w->BtnTuneClick();
        ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
        for (const QString &m : messages) {
            EXPECT_TRUE(m.startsWith(QStringLiteral("TX bloqueado: el "))) << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("no se sabe en qué frecuencia está"))) << m.toStdString();
        }
        EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
        EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
        if (rigctldFuera)
            ASSERT_TRUE(rigctld.Restart());
        else
            rele.Despertar();
    }
}

// A transmission is watched to its end, whatever keys the rig: the dial
// moved off the band under a CAT keying, gone unread under a VOX one, or the
// link opened again under a macro's CQ (its rigctld gone and back) cuts it
// within the rig's pace: the engine stops, the rig is released, the
// macro's repeat is off and the window says "TX cortado". Nothing is keyed
// again until the dial is read back inside the band.
TEST_F(DigiCatRele, ATransmissionIsCutWhenTheDialLeavesTheBandOrCannotBeRead)
{
    enum class Falla { dialMovido, callado, rigctldVuelve };
    TForm14 setup;
    main.macros = &setup;
    main.campos.miIndi = QStringLiteral("Q9ZZZ");
    setup.SetMacroText(1, QStringLiteral("<TX>CQ de <MIINDI> K<AUTO>"));
    ASSERT_NO_FATAL_FAILURE(ShowOnTheBpskPreset());
    struct Caso {
        const char *nombre, *ptt;
        Falla falla;
        bool macro; // else TX
        const char *motivo;
    } casos[] = {
        {"CAT, dial movido", "Transceiver=2", Falla::dialMovido, false, "TX cortado: la señal saldría en"},
        {"VOX, equipo callado", "Transceiver=0", Falla::callado, false, "TX cortado: el equipo no responde"},
        {"CAT, macro, rigctld fuera y de vuelta", "Transceiver=2", Falla::rigctldVuelve, true,
         "TX cortado: el "},
        {"VOX, macro, rigctld fuera y de vuelta", "Transceiver=0", Falla::rigctldVuelve, true,
         "TX cortado: el "},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        const bool cat = c.ptt == std::string("Transceiver=2");
        Config({"HamlibModelo=2", "HamlibPuerto=" + rele.Address(), QLatin1String(c.ptt)});
        ASSERT_TRUE(DialReads(14070000));
        messages.clear();
        if (c.macro)
            w->MacroBotones[0]->click();
        else
            w->BtnTXClick();
        ASSERT_TRUE(w->VARI->bTX()) << messages.join("|").toStdString();
        Cb().ptt(Cb().ctx, 1);
        if (cat) {
            ASSERT_TRUE(rigtest::WaitFor([&] { return Read("t") == QLatin1String("1"); }));
        }
        rigtest::Pump(700);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        fake.Clear();
        const qsizetype ordenes = rele.OrdenesPTT().size();
        switch (c.falla) {
        case Falla::dialMovido:
            rigctld.Rigctl({"F", "14350000"});
            break;
        case Falla::callado:
            rele.Congelar();
            break;
        case Falla::rigctldVuelve:
            rigctld.Stop();
            break;
        }
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(rigtest::WaitFor([&] { return !messages.isEmpty(); }, 6000));
        EXPECT_LT(t.elapsed(), 3000);
        EXPECT_TRUE(messages.last().startsWith(QString::fromUtf8(c.motivo))) << messages.last().toStdString();
        EXPECT_NE(fake.Log().find("SetTX(0)"), std::string::npos) << fake.Log();
        EXPECT_FALSE(w->VARI->bTX());
        if (c.macro) {
            EXPECT_FALSE(w->Macros->Timer4Running());
            EXPECT_EQ(w->Macros->CuentaAuto(), 0);
        }
        switch (c.falla) {
        case Falla::dialMovido:
            EXPECT_TRUE(rigtest::WaitFor([&] { return Read("t") == QLatin1String("0"); }));
            break;
        case Falla::callado:
            rele.Despertar();
            break;
        case Falla::rigctldVuelve: {
            // Back, its dial where a rigctld starts, then read inside the
            // band: until then the macro and the engine key nothing, and
            // the release held meanwhile reaches the rig.
            ASSERT_TRUE(rigctld.Restart());
            if (cat) {
                EXPECT_TRUE(rigtest::WaitFor([&] { return rele.OrdenesPTT().mid(ordenes).contains("T 0"); }))
                    << rele.OrdenesPTT().join(",").toStdString();
            }
            fake.Clear();
            messages.clear();
            w->MacroBotones[0]->click();
            EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
            Cb().ptt(Cb().ctx, 1);
            rigtest::Pump(300);
            ASSERT_FALSE(messages.isEmpty());
            for (const QString &m : messages)
                EXPECT_TRUE(m.startsWith(QStringLiteral("TX bloqueado: "))) << m.toStdString();
            EXPECT_FALSE(w->VARI->bTX());
            EXPECT_EQ(Read("t"), QLatin1String("0"));
            ASSERT_TRUE(DialReads(14070000));
            messages.clear();
            w->MacroBotones[0]->click();
            EXPECT_TRUE(w->VARI->bTX());
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
            if (w->Macros)
                w->Macros->CancelaAuto();
            w->VARI->SetbTX(false);
            break;
        }
        }
        Cb().ptt(Cb().ctx, 0);
    }
}

} // namespace

namespace
{

// A preset's tuning on its way to a rig that answers late, and TUNE pressed
// at once: the keying waits for the rig to carry the tuning out and for its
// dial read back, saying it waits, however it keys, longer than a quick
// rig's few seconds when the rig's pace asks it. A rig two seconds late
// holding its dial at 14.500 MHz is never keyed; one a second late that
// tunes is keyed once its dial reads the preset's frequency.
TEST_F(DigiCatRele, AKeyingWaitsForTheTuningAndTheDialReadBack)
{
    Create();
    Connect();
    w->show();
    struct Caso {
        const char *nombre, *ptt;
        bool retieneDial;
        int retrasoMs;
    } casos[] = {
        {"CAT, el dial retenido en 14.500", "Transceiver=2", true, 2000},
        {"VOX, el equipo sintoniza", "Transceiver=0", false, 1000},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        Config({"HamlibModelo=2", "HamlibPuerto=" + rele.Address(), QLatin1String(c.ptt)});
        rigctld.Rigctl({"F", "14500000"});
        ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Freq() == 14500000; }));
        rele.RetenerDial(c.retieneDial);
        rele.Retrasar(c.retrasoMs);
        ASSERT_TRUE(
            rigtest::WaitFor([&] { return panel->OmniRig->Rig1->RespuestaAltaMs() >= c.retrasoMs; }, 15000));
        const int lineasLog = Log().count(QLatin1Char('\n'));
        messages.clear();
        fake.Clear();
        w->Frecuencia->setCurrentText(QStringLiteral("14070.000 BPSK"));
        w->FrecuenciaChange();
        w->BtnTuneClick();
        const QString nuevas = Log().split(QLatin1Char('\n')).mid(lineasLog).join(QLatin1Char('\n'));
        EXPECT_TRUE(nuevas.contains(QStringLiteral("TX en espera: el equipo a"))) << nuevas.toStdString();
        // The wait runs on a timer: the click returns at once, undecided,
        // the window saying it waits.
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
        EXPECT_EQ(w->Label7->text(), QStringLiteral("TX en espera"));
        ASSERT_TRUE(rigtest::WaitFor(
            [&] { return !messages.isEmpty() || fake.Log().find("SendTone") != std::string::npos; }, 30000));
        if (c.retieneDial) {
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("TX bloqueado: el equipo ")))
                << messages[0].toStdString();
            EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
            rigtest::Pump(300);
            EXPECT_FALSE(rele.OrdenesPTT().contains("T 1")) << rele.OrdenesPTT().join(",").toStdString();
            EXPECT_EQ(Read("t"), QLatin1String("0"));
            EXPECT_EQ(Read("f"), QLatin1String("14500000"));
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
            EXPECT_NE(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
            EXPECT_EQ(Read("f"), QLatin1String("14070000"));
            // The engine keys for the carrier: the guard lets it.
            Cb().ptt(Cb().ctx, 1);
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
            w->Timer2->stop();
            Cb().ptt(Cb().ctx, 0);
        }
        rele.Retrasar(0);
        rele.RetenerDial(false);
        ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->RespuestaAltaMs() < 500; }, 15000));
    }
}

} // namespace

namespace
{

// Two windows on one rig: a tuning another window sent (the FT8/FT4 window
// turning the rig to its band) and the rig, a second late, has not carried
// out yet is as much on its way for this window as its own: TUNE waits for
// the dial read back, finds it off the band and keys nothing.
TEST_F(DigiCatRele, AnotherWindowsTuningOnItsWayHoldsTheKeying)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnTheBpskPreset());
    ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Freq() == 14070000; }));
    rele.Retrasar(1000);
    ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->RespuestaAltaMs() >= 1000; }, 15000));
    ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->LecturaAlDia(); }));
    messages.clear();
    fake.Clear();
    panel->OmniRig->Rig1->SetSimplexMode(14500000);
    w->BtnTuneClick();
    ASSERT_TRUE(rigtest::WaitFor([&] { return !messages.isEmpty(); }, 30000));
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("TX bloqueado: el equipo está en 14")) &&
                messages[0].endsWith(QStringLiteral("fuera de la banda 20M")))
        << messages[0].toStdString();
    EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
    EXPECT_FALSE(rele.OrdenesPTT().contains("T 1")) << rele.OrdenesPTT().join(",").toStdString();
    EXPECT_EQ(Read("f"), QLatin1String("14500000"));
    EXPECT_EQ(Read("t"), QLatin1String("0"));
    rele.Retrasar(0);
    ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->RespuestaAltaMs() < 500; }, 15000));
}

} // namespace

namespace
{

// A CAT rig set up in the settings and PTT by VOX: with no link up (the rig
// panel's "Desconectar", the panel closed, or never opened) no road keys
// anything, TX, TUNE or the engine's own keying, and the window says why.
// The engine's refused keying is stopped inside its callback, before any
// of its audio goes out.
TEST_F(DigiCatRele, ARigSetUpWithNoLinkKeysNothingByAnyRoad)
{
    ASSERT_NO_FATAL_FAILURE(ShowOnTheBpskPreset());
    Config({"HamlibModelo=2", "HamlibPuerto=" + rele.Address(), "Transceiver=0"});
    for (const char *caso : {"Desconectar", "panel cerrado", "panel nunca abierto"}) {
        SCOPED_TRACE(caso);
        if (caso == std::string("Desconectar")) {
            panel->conecta->setChecked(false);
            panel->conectaClick();
            ASSERT_FALSE(panel->conectado);
        } else if (caso == std::string("panel cerrado")) {
            Form13 = nullptr;
            panel.reset();
        } else {
            EnlaceCATSlot().Set(nullptr);
        }
        rigtest::Pump(200);
        messages.clear();
        fake.Clear();
        w->BtnTXClick();
        w->BtnTuneClick();
        ASSERT_TRUE(rigtest::WaitFor([&] { return messages.size() >= 2; }, 10000))
            << messages.join("|").toStdString();
        for (const QString &m : messages)
            EXPECT_TRUE(m.startsWith(QStringLiteral("TX bloqueado: el CAT no está conectado; no se sabe")))
                << m.toStdString();
        EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
        EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos) << fake.Log();
        fake.Clear();
        messages.clear();
        Cb().ptt(Cb().ctx, 1);
        EXPECT_NE(fake.Log().find("SetTX(0)"), std::string::npos) << fake.Log();
        rigtest::Pump(300);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("TX bloqueado: el CAT no está conectado")))
            << messages.last().toStdString();
        EXPECT_FALSE(rele.OrdenesPTT().contains("T 1"));
        EXPECT_EQ(Read("t"), QLatin1String("0"));
        EXPECT_TRUE(w->LabelBanda->text().isEmpty()) << w->LabelBanda->text().toStdString();
    }
}

// With no CAT rig set up at all the band goes unchecked, as before, and the
// window says so under its TX lamp; a rig set up takes the words away.
TEST_F(DigiCat, WithNoCatRigSetUpTheWindowSaysTheBandIsNotChecked)
{
    Config({"Transceiver=0"});
    Create();
    w->show();
    EXPECT_EQ(w->LabelBanda->text(), QStringLiteral("Sin CAT: la banda no se comprueba"));
    TXSinAviso();
    Config({"Transceiver=0", "HamlibModelo=2", "HamlibPuerto=" + rigctld.Address()});
    EXPECT_TRUE(rigtest::WaitFor([&] { return w->LabelBanda->text().isEmpty(); }, 5000));
}

} // namespace
