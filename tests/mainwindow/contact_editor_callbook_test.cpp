// "Descargar Info" of the contact editor over the program's callbook
// sessions and HTTPS, against the local stand-in of HamQTH.
#include "callbook_fixture.h"

#include "logbooks/contact_editor.h"
#include "mainwindow/grid_commands.h"
#include "mainwindow/placeholders.h"
#include "services/callbook/callbook_host.h"

#include <QLineEdit>

// "Descargar Info" of the contact editor goes over the program's sessions
// and HTTPS: an expired HamQTH session is renewed and stored, the record
// fills the editor's boxes, and the log grid is left alone.
TEST_F(CallbookVentana, LookupRenewsTheSessionAndFillsTheBoxes)
{
    clubtest::FakeClub fake;
    if (!fake.Ok())
        GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
    grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), fake.Url());
    ASSERT_TRUE(GrabaCredencialesHamQTH(QStringLiteral("ea1ham"), QStringLiteral("ph")));
    SetInternetForzadoForTests(true);
    const QString nueva = QStringLiteral("HAM-SESION-02");
    fake.Ruta(callbooktest::RutaHam(kH, QStringLiteral("EA1AAA")), 200,
              callbooktest::HamError(QStringLiteral("Session does not exist or expired")));
    fake.Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
              callbooktest::HamSesion(nueva));
    fake.Ruta(
        callbooktest::RutaHam(nueva, QStringLiteral("EA1AAA")), 200,
        callbooktest::HamDatos(QStringLiteral("EA1AAA"), {"nick=pepe", "adr_zip=28001", "grid=in72ab"}));
    callbooktest::LlenarLog(Form1->StringGrid1, {QStringLiteral("EA1AAA")});
    Form1->EstadoPanel(1, QStringLiteral("HamQTH: ON"));
    SetClaveHamQTH(kH);

    ASSERT_NE(Form5, nullptr);
    Form5->Cargar(DatosEditorDeFila(Form1->StringGrid1, 1), 1);
    Form5->show();
    Form5->Edit5->setText(QStringLiteral("VIEJO"));
    Form5->SpeedButton4Click();
    EXPECT_EQ(Form5->Edit5->text(), QStringLiteral("PEPE"));
    EXPECT_EQ(Form5->Edit8->text(), QStringLiteral("28001"));
    EXPECT_EQ(Form5->Edit10->text(), QStringLiteral("IN72AB"));
    EXPECT_EQ(ClaveHamQTH(), nueva);
    QStringList rutas;
    for (const clubtest::Peticion &p : fake.Peticiones())
        rutas << p.metodo + QLatin1Char(' ') + p.ruta;
    EXPECT_EQ(rutas, QStringList({callbooktest::RutaHam(kH, QStringLiteral("EA1AAA")),
                                  callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")),
                                  callbooktest::RutaHam(nueva, QStringLiteral("EA1AAA"))}));
    EXPECT_TRUE(Form1->StringGrid1.Cells(kColNombre, 1).isEmpty());
    Form5->reject();
}
