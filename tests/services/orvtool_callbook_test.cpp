// orvtool's callbook verbs, run as the developer runs them, against the
// local stand-ins of QRZ and HamQTH.
#include "callbook_test_support.h"

#include "logcore/lbk_file.h"
#include "logcore/log_save.h"

#include <QTcpServer>

#include <functional>

using callbooktest::FakeClub;

namespace
{

// rc stays -1 until a process has finished, so a program that could not start or ran out of time
// is not mistaken for one that exited with 0 or 1.
struct Salida {
    int rc = -1;
    QString out, err;
};

// Runs orvtool to its end and keeps the two streams apart, because the tests check results on
// stdout and failure texts on stderr. The child is a separate process: it sees what a test has
// written to disk or to the environment before this call, and nothing held in memory.
Salida Orvtool(const QStringList &args)
{
    Salida s;
    QProcess p;
    p.start(orvtest::BinDir() + QStringLiteral("/orvtool"), args);
    // A failed start and a time-out both return here with rc -1 and empty texts. The limit has to
    // leave room for the bulk run against servers that never answer, which waits out the time-outs
    // of both services.
    if (!p.waitForFinished(120000))
        return s;
    s.rc = p.exitCode();
    // The expected texts hold accented letters such as "Dirección" and "contraseña", so the bytes
    // are decoded as UTF-8 whatever the locale of the machine.
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

// The developer command over the local stand-in of both callbooks, in a
// program folder of its own.
class OrvtoolCallbook : public ::testing::Test
{
  protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so env_ may stay null
    // after a skip and no test sees it.
    void SetUp() override
    {
        if (!QFileInfo::exists(orvtest::BinDir() + QStringLiteral("/orvtool")))
            GTEST_SKIP() << "orvtool not built";
        if (!fake.Ok())
            GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
        // Built last, once the fake is known to run. The tests store no user names of their own:
        // they expect the logins to go out as ea1qrz/pq and ea1ham/ph with this environment in
        // place.
        env_ = std::make_unique<callbooktest::EntornoCallbook>(fake);
    }

    // Both automatic-data switches on, and the log book "Prueba.lbk" with
    // one contact per callsign.
    QString SwitchesOnAndBook(const QStringList &indicativos)
    {
        // Both keys have to be on disk before orvtool starts. With the switches off callbook-fill
        // asks nothing and exits 0, so a test of failing services would have no failure to see.
        grabakey(RutaConfig(), QStringLiteral("VerQRZ"), QStringLiteral("TRUE"));
        grabakey(RutaConfig(), QStringLiteral("VerQRZ2"), QStringLiteral("TRUE"));
        const QString lbk = env_->Club().Logs(QStringLiteral("Prueba.lbk"));
        TStringGrid g(0, 0);
        // The first callsign goes to grid row 1, which the verbs address as 00001, the second to
        // row 2, and so on.
        callbooktest::LlenarLog(g, indicativos);
        SaveStringGrid(g, lbk);
        return lbk;
    }

    // Declared before env_, which is built from it: members are destroyed in reverse order, so the
    // fake outlives the environment.
    FakeClub fake;
    std::unique_ptr<callbooktest::EntornoCallbook> env_;
};

} // namespace

// The steps build on each other: the QRZ login route serves the whole test, the HamQTH login is
// first refused and later accepted, and the switches go from off to on between two fills.
TEST_F(OrvtoolCallbook, LoginFillAndBulk)
{
    // callbook-login prints the length of the session key and not the key itself; the 16
    // characters of kq give keylen=16.
    const QString kq = QStringLiteral("0123456789abcdef"), kh = QStringLiteral("HAM-SESION-01");
    fake.Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
              callbooktest::QRZSesion(kq));
    fake.Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
              callbooktest::HamError(QStringLiteral("Wrong user name or password")));

    Salida s = Orvtool({QStringLiteral("callbook-login"), QStringLiteral("qrz")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("keylen=16\n"));
    s = Orvtool({QStringLiteral("callbook-login"), QStringLiteral("hamqth")});
    EXPECT_EQ(s.rc, 1);
    // A refused login still prints a length, 5 here, so the exit code is what tells failure from
    // success.
    EXPECT_EQ(s.out, QStringLiteral("keylen=5\n"));
    EXPECT_FALSE(s.out.contains(kq));

    // A log book of two contacts; one callsign carries "&" and "#".
    const QString lbk = env_->Club().Logs(QStringLiteral("Prueba.lbk"));
    // In a URL "&" separates parameters and "#" starts the fragment, so without escaping the
    // services would be asked for "EA2". The callsign has to survive the query, the XML reply and
    // the log book.
    const QString raro = QStringLiteral("EA2&B#B");
    {
        TStringGrid g(0, 0);
        callbooktest::LlenarLog(g, {QStringLiteral("EA1AAA"), raro});
        // Row 1 gets a name by hand, while QRZ will offer "josé" and HamQTH "pepe" for it; the
        // bulk run below must keep "Juan".
        g.SetCell(kColNombre, 1, QStringLiteral("Juan"));
        SaveStringGrid(g, lbk);
    }
    // Registering the same route again replaces its reply, so from here on the HamQTH login
    // succeeds.
    fake.Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
              callbooktest::HamSesion(kh));
    // EA1AAA is known to both services and each gives a different field: the country comes from
    // QRZ and the locator from HamQTH. The odd callsign is known to HamQTH alone, which is why the
    // bulk run counts qrz=1 hamqth=2.
    fake.Ruta(callbooktest::RutaQRZ(kq, QStringLiteral("EA1AAA")), 200,
              callbooktest::QRZDatos(QStringLiteral("EA1AAA"), {"fname=josé", "country=Spain"}));
    fake.Ruta(callbooktest::RutaQRZ(kq, raro), 200, callbooktest::QRZError(QStringLiteral("Not found")));
    fake.Ruta(callbooktest::RutaHam(kh, QStringLiteral("EA1AAA")), 200,
              callbooktest::HamDatos(QStringLiteral("EA1AAA"), {"nick=pepe", "grid=in72"}));
    // The body is XML, so the "&" of the callsign is written as an entity; once parsed it has to
    // equal raro again.
    fake.Ruta(callbooktest::RutaHam(kh, raro), 200,
              callbooktest::HamDatos(QStringLiteral("EA2&amp;B#B"), {"nick=luis", "lotw=Y", "eqsl=Y"}));

    // Without the switches nothing is asked of the callbooks.
    s = Orvtool({QStringLiteral("callbook-fill"), lbk, QStringLiteral("00002")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    // The routes are ready and would have given LUIS, so the empty name shows that no reply was
    // used. Not asking is no failure, hence exit code 0.
    EXPECT_TRUE(s.out.startsWith(QStringLiteral("fila=2\nNombre=\n"))) << s.out.toStdString();

    grabakey(RutaConfig(), QStringLiteral("VerQRZ"), QStringLiteral("TRUE"));
    grabakey(RutaConfig(), QStringLiteral("VerQRZ2"), QStringLiteral("TRUE"));
    // The same book as before, given by its bare name this time; the verb takes a full path or a
    // name in the logs folder.
    s = Orvtool({QStringLiteral("callbook-fill"), QStringLiteral("Prueba.lbk"), QStringLiteral("00002")});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    // QRZ answers "Not found", which is an answer and no failure, so HamQTH alone fills the row:
    // nick=luis becomes LUIS, and lotw=Y with eqsl=Y becomes "LoTW+eQSL". Fields without data are
    // printed with an empty value.
    EXPECT_EQ(s.out,
              QStringLiteral("fila=2\nNombre=LUIS\nDirección 1=\nDirección 2=\nC.P.=\nPaís=\nLocator=\n"
                             "Email=\nQSL info=LoTW+eQSL\n"));
    s = Orvtool({QStringLiteral("callbook-fill"), lbk, QStringLiteral("00009")});
    EXPECT_EQ(s.rc, 1);
    EXPECT_TRUE(s.err.contains(QStringLiteral("fila no encontrada")));

    s = Orvtool({QStringLiteral("callbook-bulk"), lbk});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("filas=2 qrz=1 hamqth=2\n"));
    TStringGrid g(0, 0);
    // The bulk run writes its results to the book, so they are read back from disk. ASSERT stops
    // here if that fails, because the checks below need the loaded grid.
    ASSERT_TRUE(ReadLbkFile(lbk, g).ok);
    EXPECT_EQ(g.Cells(kColNombre, 1), QStringLiteral("Juan")); // typed, kept
    EXPECT_EQ(g.Cells(kColPais, 1), QStringLiteral("SPAIN"));
    EXPECT_EQ(g.Cells(kColLocator, 1), QStringLiteral("IN72"));
    EXPECT_EQ(g.Cells(kColDistintivo, 2), raro);
    EXPECT_EQ(g.Cells(kColQslInfo, 2), QStringLiteral("LoTW+eQSL"));
    // The odd callsign arrived intact at both services.
    int vistos = 0;
    for (const clubtest::Peticion &p : fake.Peticiones())
        if (callbooktest::Consulta(p, QStringLiteral("callsign")) == raro)
            ++vistos;
    // With one lookup per service in each verb, the fill and the bulk run give four at most; three
    // therefore needs both services and both verbs.
    EXPECT_GE(vistos, 3);

    // No QRZ credentials: the bulk run does not start.
    GrabaCredencialesQRZ(QString(), QString());
    // Only the QRZ credentials were cleared. Those of HamQTH are still there, and the run stops
    // all the same.
    s = Orvtool({QStringLiteral("callbook-bulk"), lbk});
    EXPECT_EQ(s.rc, 1);
    EXPECT_TRUE(s.err.contains(QStringLiteral("Configura el usuario y la contraseña de QRZ.com")));
}

// With every service failing, callbook-fill says that the lookup failed
// and exits 1; the row keeps what it held.
TEST_F(OrvtoolCallbook, FillWithEveryServiceFailingSaysSoAndFails)
{
    const QString lbk = SwitchesOnAndBook({QStringLiteral("EA1AAA")});
    // The whole file is compared byte for byte afterwards, so a change in any column or row shows
    // up.
    const QByteArray antes = orvtest::ReadAll(lbk);
    // These two texts report a failed login. A lookup that fails after a good login has another
    // text, checked at the end of this test.
    const QString sinQRZ =
        QStringLiteral("No ha sido posible conectarse a QRZ.com, pruebe de nuevo más tarde...");
    const QString sinHam =
        QStringLiteral("No ha sido posible conectarse a HamQTH, pruebe de nuevo más tarde...");

    // Each case sets up one way of failing, and its name goes into the failure messages. The "*"
    // replies also meet the logins, so no case gets as far as a lookup.
    const struct {
        const char *caso;
        std::function<void()> preparar;
    } casos[] = {
        {"302",
         [&] {
             fake.Ruta(QStringLiteral("*"), 302, "",
                       QJsonObject{{"headers", QJsonObject{{"Location", "http://127.0.0.1:9/"}}}});
         }},
        {"404", [&] { fake.Ruta(QStringLiteral("*"), 404, "<html>Not Found</html>"); }},
        {"500", [&] { fake.Ruta(QStringLiteral("*"), 500, ""); }},
        {"junk", [&] { fake.Ruta(QStringLiteral("*"), 200, QByteArray(600, '\x07')); }},
        {"closed port",
         [&] {
             // Nothing is expected to listen on port 1, so there is no HTTP status at all. This
             // case stays last: it changes the configuration, which resetting the fake does not
             // restore, and a case after it would not reach the fake.
             grabakey(RutaConfig(), QStringLiteral("QRZXmlURL"), QStringLiteral("https://127.0.0.1:1"));
             grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), QStringLiteral("https://127.0.0.1:1"));
         }},
    };
    for (const auto &c : casos) {
        fake.Reiniciar();
        c.preparar();
        const Salida s = Orvtool({QStringLiteral("callbook-fill"), lbk, QStringLiteral("00001")});
        EXPECT_EQ(s.rc, 1) << c.caso << ": " << s.err.toStdString();
        // Both texts are expected from one run: the failure of QRZ does not keep HamQTH from being
        // tried.
        EXPECT_TRUE(s.err.contains(sinQRZ)) << c.caso << ": " << s.err.toStdString();
        EXPECT_TRUE(s.err.contains(sinHam)) << c.caso << ": " << s.err.toStdString();
        EXPECT_TRUE(s.out.startsWith(QStringLiteral("fila=1\nNombre=\n"))) << c.caso;
        EXPECT_EQ(orvtest::ReadAll(lbk), antes) << c.caso;
    }

    // A certificate nobody vouches for: the same.
    grabakey(RutaConfig(), QStringLiteral("QRZXmlURL"), fake.Url());
    grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), fake.Url());
    // The QRZ login would now succeed, so its failure in the next run comes from the certificate
    // and not from the reply.
    fake.Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
              callbooktest::QRZSesion(QStringLiteral("0123456789abcdef")));
    {
        // Without the variable orvtool has no reason to accept the fake's certificate. The child
        // inherits the environment when it starts, and the inner block puts the variable back for
        // the runs that follow.
        orvtest::ScopedEnv sinCa("ORV_CA_FILE", std::nullopt);
        const Salida s = Orvtool({QStringLiteral("callbook-fill"), lbk, QStringLiteral("00001")});
        EXPECT_EQ(s.rc, 1) << s.err.toStdString();
        EXPECT_TRUE(s.err.contains(sinQRZ)) << s.err.toStdString();
    }

    // The logins work and the lookups fail: each lookup says why.
    const QString kq = QStringLiteral("0123456789abcdef"), kh = QStringLiteral("HAM-SESION-01");
    fake.Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
              callbooktest::HamSesion(kh));
    // Two kinds of failure at once: an HTTP error from QRZ, and from HamQTH a status 200 whose
    // body is no valid reply. Each gets its own reason in the text.
    fake.Ruta(callbooktest::RutaQRZ(kq, QStringLiteral("EA1AAA")), 500, "");
    fake.Ruta(callbooktest::RutaHam(kh, QStringLiteral("EA1AAA")), 200, QByteArray(600, '\x07'));
    const Salida s = Orvtool({QStringLiteral("callbook-fill"), lbk, QStringLiteral("00001")});
    EXPECT_EQ(s.rc, 1) << s.err.toStdString();
    // An exact match, so it also proves that no login text is printed and that QRZ is reported
    // before HamQTH.
    EXPECT_EQ(s.err,
              QStringLiteral("No se pudieron consultar los datos de EA1AAA en QRZ.com: HTTP 500: error "
                             "interno del servidor.\n"
                             "No se pudieron consultar los datos de EA1AAA en HamQTH: la respuesta no es "
                             "del servicio.\n"));
    EXPECT_EQ(orvtest::ReadAll(lbk), antes);
}

// A bulk run whose lookups failed is no success: it says why (and, when
// some worked, how many failed) and exits 1; a service that never answers
// costs its time-outs only.
TEST_F(OrvtoolCallbook, BulkSaysWhichLookupsFailedAndFails)
{
    // Two contacts, so that the counts can tell a partial failure from a total one.
    const QString lbk = SwitchesOnAndBook({QStringLiteral("EA1AAA"), QStringLiteral("EA2BBB")});
    const QString sinQRZ =
        QStringLiteral("No ha sido posible conectarse a QRZ.com, pruebe de nuevo más tarde... "
                       "No se ha consultado ninguno de los 2 contactos.\n");
    const QString sinHam =
        QStringLiteral("No ha sido posible conectarse a HamQTH, pruebe de nuevo más tarde... "
                       "No se ha consultado ninguno de los 2 contactos.\n");

    fake.Ruta(QStringLiteral("*"), 404, "<html>Not Found</html>");
    Salida s = Orvtool({QStringLiteral("callbook-bulk"), lbk});
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("filas=2 qrz=0 hamqth=0\n"));
    // Just the end of stderr is compared; what the run prints before its closing report is left
    // open.
    EXPECT_TRUE(s.err.endsWith(sinQRZ + sinHam)) << s.err.toStdString();

    // Servers that take the connection and never answer.
    QTcpServer mudo;
    // Nothing here accepts the connections: the system completes them on its own, and the client
    // then waits for a TLS reply that does not come. Without a port argument listen() picks a free
    // one, read back below.
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("https://127.0.0.1:%1").arg(mudo.serverPort());
    grabakey(RutaConfig(), QStringLiteral("QRZXmlURL"), url);
    grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), url);
    s = Orvtool({QStringLiteral("callbook-bulk"), lbk});
    // Exit code 1 also shows that the run ended by itself within the limit of Orvtool(), which
    // would have left -1.
    EXPECT_EQ(s.rc, 1);
    EXPECT_TRUE(s.err.endsWith(sinQRZ + sinHam)) << s.err.toStdString();

    // The logins work; one QRZ lookup of two fails.
    grabakey(RutaConfig(), QStringLiteral("QRZXmlURL"), fake.Url());
    grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), fake.Url());
    fake.Reiniciar();
    const QString kq = QStringLiteral("0123456789abcdef"), kh = QStringLiteral("HAM-SESION-01");
    fake.Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
              callbooktest::QRZSesion(kq));
    fake.Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
              callbooktest::HamSesion(kh));
    fake.Ruta(callbooktest::RutaQRZ(kq, QStringLiteral("EA1AAA")), 200,
              callbooktest::QRZDatos(QStringLiteral("EA1AAA"), {"fname=josé"}));
    fake.Ruta(callbooktest::RutaQRZ(kq, QStringLiteral("EA2BBB")), 500, "");
    // "Callsign not found" is a valid answer, so HamQTH ends with hamqth=0 and yet no failure is
    // reported for it.
    for (const char *call : {"EA1AAA", "EA2BBB"})
        fake.Ruta(callbooktest::RutaHam(kh, QString::fromLatin1(call)), 200,
                  callbooktest::HamError(QStringLiteral("Callsign not found")));
    s = Orvtool({QStringLiteral("callbook-bulk"), lbk});
    // One lookup out of three kinds of answer is enough to fail the run, although the name found
    // for EA1AAA still counts as qrz=1.
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.out, QStringLiteral("filas=2 qrz=1 hamqth=0\n"));
    EXPECT_TRUE(s.err.endsWith(
        QStringLiteral("Han fallado 1 de 2 consultas a QRZ.com: HTTP 500: error interno del servidor.\n")))
        << s.err.toStdString();
}

// The logins work and every lookup is answered with an HTML page and status
// 200: callbook-fill and callbook-bulk say that the lookups failed and why,
// exit 1, and leave the contact file as it was.
TEST_F(OrvtoolCallbook, AnHtmlPageForALookupIsAFailure)
{
    const QString lbk = SwitchesOnAndBook({QStringLiteral("EA1AAA"), QStringLiteral("EA2BBB")});
    const QByteArray antes = orvtest::ReadAll(lbk);
    const QString kq = QStringLiteral("0123456789abcdef"), kh = QStringLiteral("HAM-SESION-01");
    fake.Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
              callbooktest::QRZSesion(kq));
    fake.Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
              callbooktest::HamSesion(kh));
    // Matches whatever has no route of its own. The login routes take precedence over it;
    // otherwise the logins would get the page too and the texts would be those of a failed
    // connection.
    fake.Ruta(QStringLiteral("*"), 200, callbooktest::PaginaHtml());

    Salida s = Orvtool({QStringLiteral("callbook-fill"), lbk, QStringLiteral("00001")});
    EXPECT_EQ(s.rc, 1) << s.err.toStdString();
    EXPECT_EQ(s.err,
              QStringLiteral("No se pudieron consultar los datos de EA1AAA en QRZ.com: la respuesta no "
                             "es del servicio.\n"
                             "No se pudieron consultar los datos de EA1AAA en HamQTH: la respuesta no "
                             "es del servicio.\n"));
    EXPECT_TRUE(s.out.startsWith(QStringLiteral("fila=1\nNombre=\n"))) << s.out.toStdString();
    EXPECT_EQ(orvtest::ReadAll(lbk), antes);

    s = Orvtool({QStringLiteral("callbook-bulk"), lbk});
    EXPECT_EQ(s.rc, 1) << s.err.toStdString();
    EXPECT_EQ(s.out, QStringLiteral("filas=2 qrz=0 hamqth=0\n"));
    // The failures are counted per service, two contacts each, and grouped under one reason
    // instead of one line per contact.
    EXPECT_TRUE(
        s.err.endsWith(QStringLiteral("Han fallado 2 de 2 consultas a QRZ.com: la respuesta no es del "
                                      "servicio.\n"
                                      "Han fallado 2 de 2 consultas a HamQTH: la respuesta no es del "
                                      "servicio.\n")))
        << s.err.toStdString();
    EXPECT_EQ(orvtest::ReadAll(lbk), antes);
}
