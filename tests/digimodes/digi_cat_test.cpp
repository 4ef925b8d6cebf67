// The digital modes window keying, tuning and switching the sideband of a
// real Hamlib radio: rigctld with the dummy radio on a free loopback port,
// read back with rigctl as another program would.
#include "../rig/rig_test_support.h"
#include "digi_shell_support.h"
#include "platform/settings_store.h"
#include "rig/rig_panel.h"
#include "rig/rig_ptt_link.h"

#include <QComboBox>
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
        ASSERT_TRUE(rigtest::WaitFor([&] { return panel->OmniRig->Rig1->Status() == ST_ONLINE; }));
    }
    QString Read(const char *cmd) { return rigctld.Rigctl({QLatin1String(cmd)}).value(0).trimmed(); }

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

    // The engine's PTT keys the radio; closing the window releases it.
    Cb().ptt(Cb().ctx, 1);
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("t") == QLatin1String("1"); }));
    w->VARI->SetbTX(true);
    w->close();
    ASSERT_TRUE(rigtest::WaitFor([&] { return Read("t") == QLatin1String("0"); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
