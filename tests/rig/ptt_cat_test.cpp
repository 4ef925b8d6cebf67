// Push-to-talk by CAT through the rig panel, on real Hamlib: rigctld with
// Hamlib's dummy radio on a free loopback port, the transmit state read
// back with rigctl as another program would.
#include "orv_test.h"
#include "platform/dialogs.h"
#include "platform/ptt.h"
#include "platform/settings_store.h"
#include "rig/rig_panel.h"
#include "rig/rig_ptt_link.h"
#include "rig_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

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
