// orvtool's eQSL, MyeQSL and Nimbalog verbs, run as the developer runs
// them, against the fake services over HTTPS.
#include "eqsl_test_support.h"

namespace
{

// Starts as a failure: rc changes only when the process has ended and its exit code is read.
struct Salida {
    int rc = -1;
    QString out, err;
};

// The child reads the log book and the configuration from disk, so a test saves both before the
// call and reads the book again after it.
Salida Orvtool(const QStringList &args)
{
    Salida s;
    QProcess p;
    p.start(orvtest::BinDir() + QStringLiteral("/orvtool"), args);
    if (!p.waitForFinished(60000))
        return s;
    s.rc = p.exitCode();
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

// What eQSL's inbox request returns is a page with a link to the ADIF file, not the records. The
// link has no leading slash, yet the tests serve the file at /downloadedfiles/c.adi and not under
// /qslcard/, so it is resolved from the root of the site.
const QByteArray kPagina = "<A HREF=\"downloadedfiles/c.adi\">.ADI file</A>";

} // namespace

class OrvtoolEqsl : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(orvtest::BinDir() + QStringLiteral("/orvtool")))
            GTEST_SKIP() << "orvtool sin construir";
        if (!fake.Ok())
            GTEST_SKIP() << "sin servidor de pruebas";
        libro = entorno.Logs(QStringLiteral("diario.lbk"));
        TStringGrid g(30, 2);
        // The first two contacts differ in nothing but number and time, 09:00 and 15:30, so a verb
        // that picked the row by callsign and day could mark the wrong one. The third, on 11M, is
        // for MyeQSL.
        eqsltest::PonerLog(g, {{QStringLiteral("00001"), QStringLiteral("K1AB"), QStringLiteral("09:00"),
                                QStringLiteral("2024/03/01"), QStringLiteral("20M"), QStringLiteral("SSB")},
                               {QStringLiteral("00002"), QStringLiteral("K1AB"), QStringLiteral("15:30"),
                                QStringLiteral("2024/03/01"), QStringLiteral("20M"), QStringLiteral("SSB")},
                               {QStringLiteral("00003"), QStringLiteral("30AT001"), QStringLiteral("18:30"),
                                QStringLiteral("2024/03/09"), QStringLiteral("11M"), QStringLiteral("FM")}});
        SaveStringGrid(g, libro);
    }
    // Loads the book again on each call, because the marks are written by another process and a
    // grid kept from before would not show them.
    QString Celda(int col, int fila)
    {
        TStringGrid g(0, 0);
        LoadStringGrid(g, libro, false);
        return g.Cells(col, fila);
    }

    // Declaration order matters: entorno is initialised with fake, so fake has to exist first and
    // go last.
    eqsltest::FakeClub fake;
    eqsltest::EntornoEqsl entorno{fake};
    QString libro;
};

TEST_F(OrvtoolEqsl, UploadPrintsThePanelText)
{
    Salida s = Orvtool({QStringLiteral("eqsl-upload"), libro, QStringLiteral("2")});
    // The fixture stores no eQSL access, so this run has to come before it is saved below. The
    // text goes to stdout although the exit code is 1.
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("eQSL: sin configurar\n"));

    eqsltest::GuardarAccesoEQSLPrueba(QStringLiteral("EA1XX"), QStringLiteral("clave"));
    fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), 200, "Result: 1 out of 1 records added");
    s = Orvtool({QStringLiteral("eqsl-upload"), libro, QStringLiteral("2"), QStringLiteral("73 & gracias")});
    EXPECT_EQ(s.rc, 0) << qPrintable(s.err);
    EXPECT_EQ(s.out, QStringLiteral("eQSL: enviado a K1AB\n"));
    // The numeral "2" selects contact 00002. The mark goes to that row and not to the other K1AB
    // contact.
    EXPECT_EQ(Celda(kColEqslEn, 2), QStringLiteral("Y"));
    EXPECT_EQ(Celda(kColEqslEn, 1), QStringLiteral("N"));
    // "73 & gracias" has 12 characters, the length announced in the QSLMSG field. The "&" must
    // travel as %26, or the server would take it for the start of another parameter and cut the
    // message.
    EXPECT_TRUE(
        fake.Peticiones().constLast().ruta.contains(QLatin1String("QSLMSG%3A12%3E73%20%26%20gracias")));

    // eQSL reports a bad login with status 200, so the failure has to be recognised from the body.
    fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), 200, "Error: No match on eQSL_User/eQSL_Pswd");
    s = Orvtool({QStringLiteral("eqsl-upload"), libro, QStringLiteral("1")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("eQSL: credenciales incorrectas\n"));
    s = Orvtool({QStringLiteral("eqsl-upload"), libro, QStringLiteral("99")});
    EXPECT_EQ(s.rc, 1);
    // An unknown numeral is reported on stderr, unlike the upload results above, which are read
    // from stdout.
    EXPECT_EQ(s.err, QStringLiteral("No hay ningún QSO con el numeral 99.\n"));
}

TEST_F(OrvtoolEqsl, InboxAndConfirm)
{
    eqsltest::GuardarAccesoEQSLPrueba(QStringLiteral("EA1XX"), QStringLiteral("clave"));
    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, kPagina);
    // The first record matches contact 00002 of the book; the second, W1AW, is not in it and has
    // neither report nor message.
    fake.Ruta(QStringLiteral("GET /downloadedfiles/c.adi"), 200,
              "<EOH><CALL:4>K1AB<QSO_DATE:8>20240301<TIME_ON:4>1530<BAND:3>20M<MODE:3>SSB<RST_SENT:2>57"
              "<QSLMSG:3>tnx<EOR><CALL:4>W1AW<QSO_DATE:8>20240305<TIME_ON:4>0101<BAND:3>40M<MODE:2>CW<EOR>");
    Salida s = Orvtool({QStringLiteral("eqsl-inbox"), QStringLiteral("2024-01-01"),
                        QStringLiteral("2024-12-31"), QStringLiteral("confirmadas")});
    EXPECT_EQ(s.rc, 0) << qPrintable(s.err);
    // The records come out in the opposite order to the file, 5 March before 1 March. Absent
    // fields leave their place empty between the bars, and "tnx" is turned into capitals.
    EXPECT_EQ(s.out,
              QStringLiteral("W1AW|2024/03/05 01:01|40M|CW||\nK1AB|2024/03/01 15:30|20M|SSB|57|TNX\n"));
    // The dates given as year-month-day are sent as month/day/year with the slashes escaped, so
    // 2024-12-31 becomes 12%2F31%2F2024. Request 0 is the inbox query; the one for the file
    // follows it.
    EXPECT_TRUE(fake.Peticiones().at(0).ruta.contains(
        QLatin1String("LimitDateLo=01%2F01%2F2024&LimitDateHi=12%2F31%2F2024&ConfirmedOnly=1")));

    s = Orvtool(
        {QStringLiteral("eqsl-confirm"), libro, QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")});
    EXPECT_EQ(s.rc, 0) << qPrintable(s.err);
    // Two records arrive and one counts: K1AB at 1530 fits row 2, while W1AW has no row. Row 1
    // stays at N because its time is 09:00.
    EXPECT_EQ(s.out, QStringLiteral("Se han marcado 1 nuevos QSOs confirmados.\n"));
    EXPECT_EQ(Celda(kColEqslRc, 2), QStringLiteral("Y"));
    EXPECT_EQ(Celda(kColEqslRc, 1), QStringLiteral("N"));

    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, "No such Username/Password found");
    s = Orvtool({QStringLiteral("eqsl-inbox"), QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"),
                 QStringLiteral("entrada")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.err, QStringLiteral("Error recibiendo desde eQSL.\nComprueba usuario y contraseña...\n"));
    s = Orvtool({QStringLiteral("eqsl-inbox"), QStringLiteral("1/1/2024"), QStringLiteral("2024-12-31"),
                 QStringLiteral("entrada")});
    EXPECT_EQ(s.rc, 1);
}

TEST_F(OrvtoolEqsl, MyeqslUploadAndList)
{
    grabakey(RutaConfig(), QStringLiteral("MyeQSLUser"), QStringLiteral("14AT002"));
    orv::GrabaSecreto(QStringLiteral("MyeQSLPass"), QStringLiteral("pw"));
    // A login reply of 32 characters is taken as a session token; the one of 33 near the end of
    // this test is refused, so the length is part of the check.
    fake.Ruta(QStringLiteral("GET /remote/login.php"), 200, QByteArray(32, 'T'));
    fake.Ruta(QStringLiteral("GET /remote/addqso2.php"), 200, QByteArray(),
              QJsonObject{{QStringLiteral("echo"), QStringLiteral("fc")}});
    Salida s =
        Orvtool({QStringLiteral("myeqsl-upload"), libro, QStringLiteral("3"), QStringLiteral("Saludos")});
    EXPECT_EQ(s.rc, 0) << qPrintable(s.err);
    EXPECT_EQ(s.out, QStringLiteral("MyeQSL Enviada\n"));
    EXPECT_EQ(Celda(kColEqslEn, 3), QStringLiteral("Y"));
    // A MyeQSL upload sets two columns, the sent mark and the QSL route.
    EXPECT_EQ(Celda(kColQslVia, 3), QStringLiteral("Digital"));

    // The reply has one value per line, told apart by position, so the empty lines count. With
    // "salida" the second callsign, 14AT002, is printed, the date goes before the time, and 59 and
    // 57 are joined as 59/57.
    fake.Ruta(QStringLiteral("GET /remote/getlogbook2.php"), 200,
              "1\n30AT001\n14AT002\n1830\n20240309\n59\n57\nSaludos\n\nCB\n\nFM\n\n");
    s = Orvtool({QStringLiteral("myeqsl-list"), QStringLiteral("salida")});
    EXPECT_EQ(s.rc, 0) << qPrintable(s.err);
    EXPECT_EQ(s.out, QStringLiteral("14AT002|20240309 1830|CB|FM|59/57|Saludos\n"));

    fake.Ruta(QStringLiteral("GET /remote/login.php"), 200, QByteArray(33, 'T'));
    s = Orvtool({QStringLiteral("myeqsl-list"), QStringLiteral("entrada")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(
        s.err,
        QStringLiteral("No puedo conectar a MyeQSL, comprueba tus credenciales o tu conexión a Internet\n"));
}

TEST_F(OrvtoolEqsl, NimbalogSendAndTest)
{
    grabakey(RutaConfig(), QStringLiteral("NimbalogUser"), QStringLiteral("EA1XX"));
    orv::GrabaSecreto(QStringLiteral("NimbalogPass"), QStringLiteral("pw"));
    // Status 201 is what counts as added here.
    fake.Ruta(QStringLiteral("GET /api_qso.php"), 201, "{}");
    const QStringList qso{QStringLiteral("nimbalog-send"),
                          QStringLiteral("EA4ZZ"),
                          QStringLiteral("20M"),
                          QStringLiteral("SSB"),
                          QStringLiteral("2024-03-09"),
                          QStringLiteral("10:05"),
                          QStringLiteral("59")};
    Salida s = Orvtool(qso);
    EXPECT_EQ(s.rc, 0) << qPrintable(s.err);
    EXPECT_EQ(s.out, QStringLiteral("Añadido al Nimbalog (EA4ZZ)\n"));
    // The same contact is sent again; the reason shown to the user is taken from the "error" field
    // of the reply.
    fake.Ruta(QStringLiteral("GET /api_qso.php"), 409, "{\"error\":\"QSO duplicado\"}");
    s = Orvtool(qso);
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("Nimbalog: QSO duplicado\n"));

    s = Orvtool({QStringLiteral("nimbalog-test")});
    // The 409 route is still in place and the test verb says ok: an answer from the service is
    // enough, even one that refuses a contact. A 404 below means that the address is wrong.
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.out, QStringLiteral("ok\n"));
    fake.Ruta(QStringLiteral("GET /api_qso.php"), 404, "");
    s = Orvtool({QStringLiteral("nimbalog-test")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("Error: No se encuentra el Nimbalog, compruebe la URL\n"));

    // The port is the live one of the fake, but the scheme is http; the address is refused for its
    // scheme, as the text shows.
    grabakey(RutaConfig(), QStringLiteral("NimbalogURL"),
             QStringLiteral("http://127.0.0.1:%1/api_qso.php").arg(fake.Port()));
    s = Orvtool(qso);
    EXPECT_EQ(s.out, QStringLiteral("Nimbalog: URL inválida. Debe comenzar con https://\n"));
}
