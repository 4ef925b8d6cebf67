// The main window's side of the callbooks: its commands, its services
// dialog, and its grid, switches and flags as the callbook code sees them,
// against the local stand-ins of QRZ and HamQTH.
#include "callbook_fixture.h"

#include "mainwindow/placeholders.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/services_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

TEST_F(CallbookVentana, ServicesDialogHoldsTheCredentialWindowsInTabs)
{
    Form1->ServiciosExternos1->trigger();
    // The two ASSERTs end the test here if a window was not created, because the lines below
    // dereference both pointers.
    ASSERT_NE(FormServicios, nullptr);
    ASSERT_NE(FormHamQTH, nullptr);
    EXPECT_EQ(Form21->parentWidget(), FormServicios->TabOrv);
    EXPECT_EQ(Form20->parentWidget(), FormServicios->TabQRZ);
    EXPECT_EQ(FormHamQTH->parentWidget(), FormServicios->TabHamQTH);
    EXPECT_EQ(Form25->parentWidget(), FormServicios->TabEQSL);
    // Closing a window that sits in a tab must not hide it there. isVisibleTo asks relative to the
    // dialog, so the answer does not depend on the dialog being on screen.
    Form21->close();
    EXPECT_TRUE(Form21->isVisibleTo(FormServicios));
    Form1->MostrarServiciosExternosEQSL();
    EXPECT_EQ(FormServicios->PageControl1->currentWidget(), FormServicios->TabEQSL);
}

TEST_F(CallbookVentana, QrzButtonOpensThePageOfTheTypedCallsign)
{
    Form1->Edit1->setText(QStringLiteral("EA1ABC"));
    Form1->ComboBox1->setCurrentText(QStringLiteral("20M"));
    Form1->SpeedButton10->click();
    EXPECT_EQ(urls.value(0), QStringLiteral("https://www.qrz.com/db/EA1ABC"));
}

TEST_F(CallbookVentana, TheAddFillsTheRowThroughTheWindow)
{
    clubtest::FakeClub fake;
    if (!fake.Ok())
        GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
    // The stored address must point at the local server before a lookup starts.
    grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), fake.Url());
    ASSERT_TRUE(GrabaCredencialesHamQTH(QStringLiteral("ea1ham"), QStringLiteral("ph")));
    SetInternetForzadoForTests(true);
    fake.Ruta(callbooktest::RutaHam(kH, QStringLiteral("EA1AAA")), 200,
              callbooktest::HamDatos(QStringLiteral("EA1AAA"), {"nick=pepe", "grid=IN72"}));
    callbooktest::LlenarLog(Form1->StringGrid1, {QStringLiteral("EA1AAA"), QStringLiteral("EA2BBB")});

    // Without the session flag nothing is looked up.
    SetClaveHamQTH(kH);
    Form1->DatosdeQRZcom1->setChecked(true);
    Form1->StringGrid1.SetRow(1);
    Form1->DescargarInfo1->trigger();
    // The wait comes before the count, since a thread still running could send its request after
    // the check and go unnoticed.
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_TRUE(fake.Peticiones().isEmpty());

    // The text of status panel 1 acts as the session flag: with the same key set, the lookup now
    // goes out.
    Form1->EstadoPanel(1, QStringLiteral("HamQTH: ON"));
    Servicios().DameDatosRemotos(1, QStringLiteral("00001"));
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColNombre, 1), QStringLiteral("PEPE"));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColLocator, 1), QStringLiteral("IN72"));
    EXPECT_EQ(Form1->Label6->text(), QStringLiteral("IN72"));

    // The row menu's refresh replaces the row's callbook cells.
    Form1->StringGrid1.SetCell(kColEmail, 1, QStringLiteral("VIEJO@X"));
    Form1->DescargarInfo1->trigger();
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_TRUE(Form1->StringGrid1.Cells(kColEmail, 1).isEmpty());
    EXPECT_EQ(Form1->StringGrid1.Cells(kColNombre, 1), QStringLiteral("PEPE"));
}
