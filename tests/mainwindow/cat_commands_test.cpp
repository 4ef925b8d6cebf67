// The radio reached from the main window as a new operator does it:
// "Configurar CAT" opens the rig setup dialog, and with CAT as the stored
// push-to-talk interface the toolbar's rig button shows the rig panel and
// links it to the radio (Hamlib's rigctld with its dummy radio on
// loopback).
#include "shell_fixture.h"

#include "../rig/rig_test_support.h"
#include "rig/rig_panel.h"
#include "rig/rig_setup.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using rigtest::DummyRigctld;
using rigtest::WaitFor;

namespace
{

class CatProgramaTest : public ProgramaTest
{
  protected:
    void SetUp() override
    {
        ProgramaTest::SetUp();
        if (!DummyRigctld::Installed())
            GTEST_SKIP() << "rigctld no está instalado (libhamlib-utils)";
        ASSERT_TRUE(rigctld.Start()) << "rigctld no arrancó";
    }
    void TearDown() override
    {
        ProgramaTest::TearDown();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
    }

    DummyRigctld rigctld;
};

TEST_F(CatProgramaTest, ConfigurarCatStoresTheRadioAndTheCatButtonLinksIt)
{
    ConfigCompleta({QStringLiteral("Transceiver=2")});
    ASSERT_TRUE(Arrancar());

    // The operator names the radio in the dialog and accepts it.
    QStringList dialogos;
    SetModalHookForTests([&](QWidget *w) {
        dialogos << QString::fromLatin1(w->metaObject()->className());
        auto *d = qobject_cast<TRigSetup *>(w);
        if (!d)
            return 0;
        d->ComboModelo->setCurrentIndex(d->ComboModelo->findData(2));
        d->EditPuerto->setText(rigctld.Address());
        d->BtnAceptarClick();
        return int(QDialog::Accepted);
    });
    Form1->ConfigurarCAT1->trigger();
    EXPECT_EQ(dialogos, QStringList{QStringLiteral("TRigSetup")});
    EXPECT_EQ(Clave(QStringLiteral("HamlibModelo")), QStringLiteral("2"));
    EXPECT_EQ(Clave(QStringLiteral("HamlibPuerto")), rigctld.Address());

    Form1->SpeedButton6->click();
    EXPECT_TRUE(Form13->isVisible());
    ASSERT_TRUE(Form13->conectado);
    EXPECT_EQ(Form13->conecta->text(), QStringLiteral("Desconectar"));
    // The radio takes commands once its first reading came, as the operator
    // sees when the dial shows a frequency.
    ASSERT_TRUE(WaitFor([] { return Form13->OmniRig->Rig1->Status() == ST_ONLINE; }));

    // The band buttons tune to their memories, and the poll brings the
    // radio's frequency into the panel and the entry panel.
    Form13->SpeedButton11->click(); // "20M"
    ASSERT_TRUE(WaitFor([] { return Form13->frecuencia == 14070000; }, 10000)) << Form13->frecuencia;
    EXPECT_EQ(Form13->Label7->text(), QStringLiteral("20M"));
    ASSERT_TRUE(WaitFor([] { return Form1->Edit4->text() == QLatin1String("14.070"); }));
    EXPECT_EQ(Form1->ComboBox1->currentText(), QStringLiteral("20M"));
    EXPECT_TRUE(rec.requests.isEmpty());

    Form13->close();
    EXPECT_FALSE(Form13->conectado);
}

TEST_F(CatProgramaTest, CatButtonForAnotherInterfaceSaysWhereToChooseCat)
{
    ConfigCompleta({QStringLiteral("HamlibModelo=2"), QStringLiteral("HamlibPuerto=") + rigctld.Address()});
    ASSERT_TRUE(Arrancar());
    for (const char *interfaz : {"", "0", "1"}) {
        grabakey(RutaConfig(), QStringLiteral("Transceiver"), QLatin1String(interfaz));
        rec.requests.clear();
        Form1->SpeedButton6->click();
        EXPECT_FALSE(Form13->isVisible()) << interfaz;
        EXPECT_FALSE(Form13->conectado) << interfaz;
        ASSERT_EQ(rec.requests.size(), 1) << interfaz;
        const QString texto = rec.requests[0].text;
        EXPECT_TRUE(texto.startsWith(QStringLiteral("El transceptor no se conecta porque la interfaz elegida "
                                                    "no es CAT.")))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("«Modos Digitales» > «Configuración»")))
            << texto.toStdString();
    }
    // The choice is read at each click.
    grabakey(RutaConfig(), QStringLiteral("Transceiver"), QStringLiteral("2"));
    rec.requests.clear();
    Form1->SpeedButton6->click();
    EXPECT_TRUE(Form13->conectado);
    EXPECT_TRUE(rec.requests.isEmpty());
}

} // namespace
