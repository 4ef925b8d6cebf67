// The rig panel on real Hamlib: a rigctld with Hamlib's dummy radio on a
// free loopback port, reached through Hamlib's network model 2, while the
// test moves the radio with rigctl as another program would.
#include "rig/rig_panel.h"

#include "orv_test.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "rig/rig_setup.h"
#include "rig_test_support.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rigtest;

namespace
{

class HamlibRigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_TRUE(rigctld_.Start()) << "rigctld no arrancó";
        grabakey(QString(), QStringLiteral("HamlibModelo"), QStringLiteral("2"));
        grabakey(QString(), QStringLiteral("HamlibPuerto"), Address());
        panel_ = std::make_unique<TForm13>();
        panel_->FormCreate();
    }

    void TearDown() override
    {
        panel_.reset();
        StopRigctld();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
    }

    void StopRigctld() { rigctld_.Stop(); }

    QString Address() const { return rigctld_.Address(); }

    QStringList Rigctl(const QStringList &cmd) const { return rigctld_.Rigctl(cmd); }

    void Connect()
    {
        panel_->conecta->setChecked(true);
        panel_->conectaClick();
        ASSERT_TRUE(panel_->conectado);
    }

    orvtest::TempHome home_;
    FakeMainWindow main_;
    orv::DialogRecorder dialogs_;
    DummyRigctld rigctld_;
    std::unique_ptr<TForm13> panel_;
};

TEST_F(HamlibRigTest, FollowsTheRadioAndTunesIt)
{
    Connect();
    EXPECT_EQ(panel_->conecta->text(), QStringLiteral("Desconectar"));

    // Another program moves the dial: panel and entry panel follow.
    Rigctl({QStringLiteral("F"), QStringLiteral("7042500"), QStringLiteral("M"), QStringLiteral("USB"),
            QStringLiteral("0")});
    // rigctl sets the dial and then the mode; a poll may fall between them.
    ASSERT_TRUE(WaitFor([&] {
        return panel_->Panel1->text() == QLatin1String("7042.500") &&
               panel_->Label1->text() == QLatin1String("USB");
    }));
    EXPECT_EQ(panel_->Label7->text(), QStringLiteral("40M"));
    EXPECT_EQ(panel_->Shape4->x(), 67);
    ASSERT_TRUE(WaitFor([&] { return main_.frecuencia == QLatin1String("7.0425"); }));
    EXPECT_EQ(main_.banda, QStringLiteral("40M"));
    EXPECT_FALSE(main_.habilitados);

    // A band button tunes the radio to its memory, a mode button sets the
    // radio's mode.
    panel_->SpeedButton11->click(); // 20M
    ASSERT_TRUE(WaitFor([&] { return Rigctl({QStringLiteral("f")}).value(0) == QLatin1String("14070000"); }));
    panel_->SpeedButton5->click(); // CW
    ASSERT_TRUE(WaitFor([&] { return Rigctl({QStringLiteral("m")}).value(0) == QLatin1String("CW"); }));
    panel_->SpeedButton6->click(); // DIG/U
    ASSERT_TRUE(WaitFor([&] { return Rigctl({QStringLiteral("m")}).value(0) == QLatin1String("PKTUSB"); }));
    ASSERT_TRUE(WaitFor([&] { return main_.banda == QLatin1String("20M"); }));
    EXPECT_EQ(main_.frecuencia, QStringLiteral("14.070"));
    ASSERT_TRUE(WaitFor([&] { return panel_->Label1->text() == QLatin1String("DIG/U"); }));

    // Transmit and back, as the FT8/FT4 window keys the radio.
    panel_->OmniRig->Rig1->SetTx(PM_TX);
    ASSERT_TRUE(WaitFor([&] { return Rigctl({QStringLiteral("t")}).value(0) == QLatin1String("1"); }));
    panel_->OmniRig->Rig1->SetTx(PM_RX);
    ASSERT_TRUE(WaitFor([&] { return Rigctl({QStringLiteral("t")}).value(0) == QLatin1String("0"); }));

    panel_->conecta->setChecked(false);
    panel_->conectaClick();
    EXPECT_FALSE(panel_->conectado);
    EXPECT_EQ(panel_->OmniRig, nullptr);
    EXPECT_EQ(panel_->conecta->text(), QStringLiteral("Conectar"));
    EXPECT_TRUE(main_.habilitados);
    EXPECT_TRUE(dialogs_.requests.isEmpty());
}

TEST_F(HamlibRigTest, ServerGoneLogsOnceAndNothingAnswersNothing)
{
    Connect();
    ASSERT_TRUE(WaitFor([&] { return panel_->Panel1->text() != QLatin1String("----"); }));
    StopRigctld();
    ASSERT_TRUE(WaitFor([&] { return panel_->OmniRig->Rig1->Status() != ST_ONLINE; }, 20000));
    Pump(800);
    const QString log =
        QString::fromLatin1(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("Orv_error.log"))));
    EXPECT_EQ(log.count(QStringLiteral("Transceptor: sondeo")), 1) << log.toStdString();

    // With no server at all the attempt fails quietly.
    panel_->conecta->setChecked(false);
    panel_->conectaClick();
    panel_->conecta->setChecked(true);
    panel_->conectaClick();
    EXPECT_FALSE(panel_->conectado);
    EXPECT_EQ(panel_->conecta->text(), QStringLiteral("Conectar"));
    EXPECT_TRUE(dialogs_.requests.isEmpty());
}

TEST_F(HamlibRigTest, SetupDialogStoresTheRadio)
{
    TRigSetup d;
    EXPECT_EQ(d.Config().modelo, 2);
    EXPECT_EQ(d.Config().puerto, Address());
    // Hamlib's dummy and network models are offered.
    EXPECT_GE(d.ComboModelo->findData(1), 0);
    EXPECT_GE(d.ComboModelo->findData(2), 0);

    d.ComboModelo->setCurrentIndex(d.ComboModelo->findData(1));
    d.EditPuerto->setText(QStringLiteral(" /dev/ttyUSB0 "));
    d.ComboVelocidad->setCurrentIndex(d.ComboVelocidad->findData(9600));
    d.BtnAceptarClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(leekey(QString(), QStringLiteral("HamlibModelo")), QStringLiteral("1"));
    EXPECT_EQ(leekey(QString(), QStringLiteral("HamlibPuerto")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(leekey(QString(), QStringLiteral("HamlibVelocidad")), QStringLiteral("9600"));
    EXPECT_EQ(LeeConfigRig(), (TRigConfig{1, QStringLiteral("/dev/ttyUSB0"), 9600}));

    // Hamlib's dummy radio in-process: the panel links without any server.
    panel_->conecta->setChecked(true);
    panel_->conectaClick();
    EXPECT_TRUE(panel_->conectado);
}

// config.ini is Windows-1252: a port or server name it cannot hold is
// refused with the characters named and the stored radio kept.
TEST_F(HamlibRigTest, SetupDialogRefusesWhatConfigCannotHold)
{
    const TRigConfig antes = LeeConfigRig();
    TRigSetup d;
    d.EditPuerto->setText(QStringLiteral("radio.łódź.example:4532"));
    orv::DialogRecorder rec;
    d.BtnAceptarClick();
    EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8("El campo Puerto o servidor tiene caracteres que la "
                                                         "configuración no puede guardar: ł ź. Cámbialos y "
                                                         "vuelve a guardar; no se ha guardado.")});
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.EditPuerto->styleSheet().contains(QLatin1String("red")));
    EXPECT_EQ(LeeConfigRig(), antes);
}

} // namespace
