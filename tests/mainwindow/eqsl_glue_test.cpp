// The main window's side of eQSL, MyeQSL and Nimbalog in the started
// program: the commands that open the windows, the row menu's marks, and
// the add's hand-offs answered by the fake services over HTTPS.
#include "shell_fixture.h"

#include "../services/club_test_support.h"

#include "logcore/log_save.h"
#include "mainwindow/placeholders.h"
#include "platform/credentials.h"
#include "services/callbook/callbook_api.h"
#include "services/eqsl/eqsl_upload.h"
#include "services/eqsl/myeqsl.h"
#include "services/service_worker.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace
{

// Runs the started program with its service addresses pointing at a local fake server. The log has
// two contacts: row 1 is the amateur one that the eQSL tests send, row 2 the CB one for MyeQSL,
// and row 3 is the empty entry row.
class EqslVentanaTest : public ArrancadoTest
{
  protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the program starts, yet GoogleTest still calls TearDown.
        // Whatever TearDown does must therefore work without a started program.
        if (!fake.Ok())
            GTEST_SKIP() << "sin servidor de pruebas";
        ArrancadoTest::SetUp();
        // The fake services on loopback stand in for the internet: the
        // machine's own route out (none in a container or a build server
        // without a network) has no say in what these tests see.
        SetInternetForzadoForTests(true);
        // All three services are redirected before a test can send anything. Nimbalog's setting
        // holds the full path of its script, the other two just the server's root.
        grabakeys({{QStringLiteral("eQSLURL"), fake.Url()},
                   {QStringLiteral("MyeQSLWeb"), fake.Url()},
                   {QStringLiteral("NimbalogURL"), fake.Url() + QStringLiteral("/api_qso.php")}});
        TStringGrid &log = Form1->StringGrid1;
        PrepararRejillaLog(log);
        log.SetRowCount(4);
        const char *calls[] = {"EA4ZZ", "30AT001"};
        const char *bandas[] = {"20M", "11M"};
        for (int r = 1; r <= 2; ++r) {
            log.SetCell(kColNumeral, r, QStringLiteral("0000%1").arg(r));
            log.SetCell(kColDistintivo, r, QLatin1String(calls[r - 1]));
            log.SetCell(kColUtc, r, QStringLiteral("10:0%1").arg(r));
            log.SetCell(kColFecha, r, QStringLiteral("2024/03/09"));
            log.SetCell(kColBanda, r, QLatin1String(bandas[r - 1]));
            log.SetCell(kColModo, r, QStringLiteral("SSB"));
            log.SetCell(kColRstE, r, QStringLiteral("59"));
            // Both marks start as "N", so a "Y" seen later was put there by the command under
            // test.
            for (int c : {kColEqslEn, kColEqslRc})
                log.SetCell(c, r, QStringLiteral("N"));
        }
        // Sets just the path. The file that Guardado reads comes from the saves made by the
        // commands.
        Form1->ArchivoLogActual = home.file(QStringLiteral("PRUEBA.lbk"));
    }
    void TearDown() override
    {
        // Comes first because a service thread that is still running could use the windows and the
        // token that are taken down next.
        EsperarHilosServicio(30000);
        // The token belongs to the whole program and not to this fixture, so it would carry over
        // into the next test.
        TokenMyeQSL.clear();
        SetInternetForzadoForTests(std::nullopt);
        ArrancadoTest::TearDown();
    }
    QString Guardado(int col, int fila)
    {
        // Reads the file into a separate grid, so a test can tell what was saved from what the
        // main window merely shows.
        TStringGrid g(0, 0);
        LoadStringGrid(g, Form1->ArchivoLogActual, false);
        return g.Cells(col, fila);
    }
    QStringList Modales() const
    {
        // The names keep the order in which the windows were opened, which lets a test check the
        // sequence as well as the set.
        QStringList r;
        for (QWidget *w : modales)
            r << w->objectName();
        return r;
    }

    clubtest::FakeClub fake;
    // The fake serves HTTPS with its own test certificate, so the program is told to accept that
    // one. As a member it is in place before SetUp starts the program.
    orvtest::ScopedEnv ca{"ORV_CA_FILE", clubtest::Certificado::Uno().cert.toLocal8Bit()};
    orvtest::ScopedEnv secretos{"ORV_SECRETS", QByteArray("file")};
    // A proxy set on the machine could catch the requests meant for the fake server. Both
    // spellings, small and capital letters, are cleared.
    orvtest::ScopedEnv proxy1{"https_proxy", std::nullopt}, proxy2{"HTTPS_PROXY", std::nullopt},
        proxy3{"all_proxy", std::nullopt}, proxy4{"ALL_PROXY", std::nullopt};
};

} // namespace

TEST_F(EqslVentanaTest, VisibleCommandsOpenTheWindows)
{
    // The order of this list is the order of the window names expected at the end of the test.
    for (QAction *a : {Form1->AccesoaMyeQSL1, Form1->GestindeMyeQSL1, Form1->Nimbalog}) {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isVisible());
        EXPECT_TRUE(Form1->Servicios1->actions().contains(a));
        a->trigger();
    }
    EXPECT_EQ(Form1->AccesoaMyeQSL1->text(), QStringLiteral("Acceso a MyeQSL"));
    EXPECT_EQ(Form1->GestindeMyeQSL1->text(), QStringLiteral("Gestión de MyeQSL"));
    EXPECT_EQ(Modales(),
              (QStringList{QStringLiteral("Form30"), QStringLiteral("Form31"), QStringLiteral("Form58")}));
}

TEST_F(EqslVentanaTest, AccessWindowSitsWholeInTheServicesWindowsEqslTab)
{
    Form1->MostrarServiciosExternosEQSL();
    ASSERT_NE(FormServicios, nullptr);
    EXPECT_TRUE(FormServicios->isVisible());
    EXPECT_EQ(FormServicios->PageControl1->currentWidget(), FormServicios->TabEQSL);
    EXPECT_EQ(Form25->parentWidget(), FormServicios->TabEQSL);
    EXPECT_TRUE(Form25->isVisible());
    // A child's geometry is given in its parent's coordinates, so it can be compared with the
    // tab's own rectangle; this relies on the parent checked above.
    EXPECT_TRUE(FormServicios->TabEQSL->rect().contains(Form25->geometry()));
    // In the tab the window has no close button of its own; saving stays.
    EXPECT_FALSE(Form25->SpeedButton1->isVisibleTo(Form25));
    // isVisibleTo asks whether the button would show inside Form25, whatever the state of the
    // windows around it.
    EXPECT_TRUE(Form25->SpeedButton2->isVisibleTo(Form25));
    Form25->Edit1->setText(QStringLiteral("EA1ABC"));
    Form25->Edit2->setText(QStringLiteral("pw"));
    // Saving has to reach two places: the boxes of Form42 and, for the password, the secret store.
    // It must also leave the window inside the tab, as the last check confirms.
    Form25->SpeedButton2Click();
    EXPECT_EQ(Form42->Edit7->text(), QStringLiteral("EA1ABC"));
    EXPECT_EQ(Form42->Edit8->text(), QStringLiteral("pw"));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("eQSLPass")), QStringLiteral("pw"));
    EXPECT_EQ(Form25->parentWidget(), FormServicios->TabEQSL);
}

TEST_F(EqslVentanaTest, RowMenuMarksOnlyContacts)
{
    // The row menu enables its items over a contact row; their handlers
    // run here directly.
    Form1->StringGrid1.SetRow(1);
    // The handler works on the selected row, so SetRow has to come before each call.
    Form1->eQSLEnviada1Click();
    Form1->StringGrid1.SetRow(2);
    Form1->eQSLRecibida1Click();
    EXPECT_EQ(Form1->StringGrid1.Cells(kColEqslEn, 1), QStringLiteral("Y"));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColEqslRc, 2), QStringLiteral("Y"));
    EXPECT_EQ(Guardado(kColEqslRc, 2), QStringLiteral("Y"));
    Form1->StringGrid1.SetRow(3); // the entry row
    Form1->eQSLEnviada1Click();
    Form1->eQSLRecibida1Click();
    // Row 3 was never filled in. An empty cell, rather than "N" or "Y", shows that neither handler
    // wrote there.
    EXPECT_EQ(Form1->StringGrid1.Cells(kColEqslEn, 3), QString());
    EXPECT_EQ(Form1->StringGrid1.Cells(kColEqslRc, 3), QString());
}

TEST_F(EqslVentanaTest, AddHandOffSendsTheAccessWindowsCommentAndMarks)
{
    // The boxes are filled but not saved, so the hand-off has to read them as they stand in the
    // window.
    Form25->Edit1->setText(QStringLiteral("EA1ABC"));
    Form25->Edit2->setText(QStringLiteral("pw"));
    Form25->Edit3->setText(QStringLiteral("Gracias 73"));
    fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), 200, "Result: 1 out of 1 records added");
    // The row is passed as an argument here, while the menu handler further down takes the
    // selected one.
    Servicios().EnviarleeQSL1Proc(1);
    // The request runs on a service thread, so its effects on the grid and the labels can be
    // checked only after this wait.
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_EQ(Form1->PanelTexto(3), QStringLiteral("eQSL: enviado a EA4ZZ"));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColEqslEn, 1), QStringLiteral("Y"));
    EXPECT_EQ(Guardado(kColQslVia, 1), QStringLiteral("Digital"));
    EXPECT_EQ(Form1->Label39->text(), QStringLiteral("QSO/eQSL añadido"));
    EXPECT_EQ(Form1->Memo1->toPlainText(), QStringLiteral("Result: 1 out of 1 records added"));
    // The comment travels as an ADIF field inside the address, percent-encoded. Its length counts
    // the plain text: "Gracias 73" has 7 + 1 + 2 = 10 characters, although the encoded form is
    // longer.
    EXPECT_TRUE(fake.Peticiones().constLast().ruta.contains(QLatin1String("QSLMSG%3A10%3EGracias%2073")));

    // A refusal arms the status bar's display of the reply.
    fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), 200, "<b>Error:</b> bad record");
    Form1->StringGrid1.SetRow(1);
    Form1->EnviarleeQSL1Click();
    ASSERT_TRUE(EsperarHilosServicio(20000));
    // ASSERT, because without this flag the double click below would have no reply to show.
    ASSERT_TRUE(Form1->FEQslError);
    Form1->StatusBar1DblClick();
    // The reply's HTML tags are gone from the text shown. value() gives an empty string when no
    // dialog appeared, so the check fails instead of reading outside the list.
    EXPECT_EQ(rec.texts().value(rec.texts().size() - 1), QStringLiteral("Error: bad record"));
}

TEST_F(EqslVentanaTest, MyeqslReplyBoxConfirmsTheCard)
{
    // Puts a session token straight into the program's variable; TearDown clears it again.
    TokenMyeQSL = QString(32, QLatin1Char('t'));
    Form30->Edit1->setText(QStringLiteral("14AT002"));
    fake.Ruta(QStringLiteral("GET /remote/addqso2.php"), 200, QByteArray(),
              QJsonObject{{QStringLiteral("echo"), QStringLiteral("fc")}});
    Form1->StringGrid1.SetRow(2);
    // The row menu asks for the comment, prefilled with the default one.
    SetModalHookForTests([this](QWidget *w) {
        // This hook takes the place of the current one, so it has to go on recording the windows
        // itself.
        modales << w;
        // 1 is the value of QDialog::Accepted, so the question counts as accepted with its
        // prefilled comment unchanged.
        return 1;
    });
    Form1->EnviarleMyeQSL1Click();
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_EQ(Form1->Memo2->toPlainText(), CodigoEnvioMyeQSL);
    EXPECT_EQ(Form1->StringGrid1.Cells(kColEqslEn, 2), QStringLiteral("Y"));
    EXPECT_EQ(Form1->Label39->text(), QStringLiteral("MyeQSL Enviada"));
    EXPECT_TRUE(Form1->Label39->isVisibleTo(Form1));
    // The default comment must arrive whole, with its spaces sent as %20.
    EXPECT_TRUE(fake.Peticiones().constLast().ruta.contains(
        QLatin1String("&co=Thank%20you%20for%20this%20QSO.%2073")))
        << qPrintable(fake.Peticiones().constLast().ruta);
}

TEST_F(EqslVentanaTest, NimbalogHandOffUsesTheSettingsWindowsBoxes)
{
    // The boxes are filled without saving, so the address built below shows that the hand-off
    // reads them directly.
    Form58->Edit1->setText(QStringLiteral("EA1ABC"));
    Form58->Edit2->setText(QStringLiteral("pw"));
    Form58->Edit3->setText(fake.Url() + QStringLiteral("/api_qso.php"));
    // The body is empty, so the error text expected below can come only from the status code.
    fake.Ruta(QStringLiteral("GET /api_qso.php"), 500, "");
    TEnvioNimbalog e;
    e.indicativo = QStringLiteral("EA4ZZ");
    QStringList vistos;
    // Both callbacks write to one list. A single expected entry therefore proves that the error
    // was reported once and that success was not.
    e.alExito = [&] { vistos << QStringLiteral("ok"); };
    e.alError = [&](const QString &t) { vistos << t; };
    Servicios().EnviarQSONimbalog(e);
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_EQ(vistos, QStringList{QStringLiteral("Error 500: error interno del servidor")});
    EXPECT_TRUE(fake.Peticiones().constLast().ruta.startsWith(
        QLatin1String("/api_qso.php?usuario=EA1ABC&password=pw&")));
}
