// The Nimbalog sender: the address completion, the request, the upload's
// outcomes and the settings test against a fake web log over HTTPS, and
// the settings window.
#include "eqsl_test_support.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "services/nimbalog/nimbalog.h"
#include "services/nimbalog/nimbalog_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

using namespace eqsltest;

TEST(NimbalogUrl, CompletionAndRequest)
{
    // An address that already ends in the page name is left alone whatever its case. One trailing
    // slash is reused rather than doubled, and slashes beyond that are not tidied up, as nimba//
    // shows.
    const struct {
        const char *entrada, *salida;
    } casos[] = {
        {"https://log.example.org", "https://log.example.org/api_qso.php"},
        {"https://log.example.org/", "https://log.example.org/api_qso.php"},
        {"https://log.example.org/nimba//", "https://log.example.org/nimba//api_qso.php"},
        {"https://log.example.org/API_QSO.PHP", "https://log.example.org/API_QSO.PHP"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(CompletarUrlNimbalog(QLatin1String(c.entrada)), QLatin1String(c.salida)) << c.entrada;

    for (const char *u : {"https://x/api_qso.php", " HTTPS://x "})
        EXPECT_TRUE(UrlNimbalogValida(QLatin1String(u))) << u;
    for (const char *u : {"http://x/api_qso.php", "x/api_qso.php", "https://", "ftp://x", ""})
        EXPECT_FALSE(UrlNimbalogValida(QLatin1String(u))) << u;

    const QString url = UrlEnvioNimbalog(
        QStringLiteral(" https://x/api_qso.php "), QStringLiteral("EA1XX"), QStringLiteral("p&w=1#"),
        QStringLiteral("EA4ZZ"), QStringLiteral("20M"), QStringLiteral("SSB"), QStringLiteral("2024-03-09"),
        QStringLiteral("10:05"), QStringLiteral("59 001"), QStringLiteral("  "));
    // Each value is encoded separately, so p&w=1# becomes p%26w%3D1%23 and cannot split the query
    // or cut it at the #. The last argument is blank once trimmed, so referencia is left out.
    EXPECT_EQ(url, QStringLiteral("https://x/api_qso.php?usuario=EA1XX&password=p%26w%3D1%23&indicativo=EA4ZZ"
                                  "&banda=20M&modo=SSB&fecha=2024-03-09&hora=10%3A05&senal=59%20001"));
    // An empty senal is still sent, unlike an empty referencia. The plus must travel as %2B, since
    // form decoding on a server reads a bare + as a space.
    EXPECT_TRUE(UrlEnvioNimbalog(QStringLiteral("https://x/a.php?k=1"), {}, {}, {}, {}, {}, {}, {}, {},
                                 QStringLiteral(" POTA+1 "))
                    .endsWith(QLatin1String("&senal=&referencia=POTA%2B1")));
}

class NimbalogServer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping inside SetUp also keeps the test body from running, so the tests can rely on
        // url being set.
        if (!fake.Ok())
            GTEST_SKIP() << "sin servidor de pruebas";
        url = fake.Url() + QStringLiteral("/api_qso.php");
    }
    // Calls Execute directly on the test's thread with no callbacks, so the outcome is the return
    // value and nothing has to be waited for.
    TResultadoNimbalog Enviar(const QString &u)
    {
        return TEnviarQSOThread(u, QStringLiteral("EA1XX"), QStringLiteral("pw"), QStringLiteral("EA4ZZ"),
                                QStringLiteral("20M"), QStringLiteral("SSB"), QStringLiteral("2024-03-09"),
                                QStringLiteral("10:05"), QStringLiteral("59"), QStringLiteral("nota"),
                                nullptr, nullptr)
            .Execute();
    }

    // Declared before entorno, which is built from it, and so destroyed after it.
    FakeClub fake;
    EntornoEqsl entorno{fake};
    QString url;
};

TEST_F(NimbalogServer, UploadOutcomes)
{
    // Success needs both status 201 and a body that is empty or JSON. Otherwise a JSON "error" or
    // "message" is used as the text, and failing that the status is put into words.
    const struct {
        int status;
        const char *cuerpo;
        bool ok;
        const char *texto;
    } casos[] = {
        {201, "{\"id\":7}", true, "{\"id\":7}"},
        {201, "", true, ""},
        // Not the web log's answer, whatever its status says.
        {201, "\x89PNG\r\n\x1a\n\x01\x02 junk", false, "Error 201: la respuesta no es del Nimbalog"},
        {200, "ok", false, "Error 200: la respuesta no es del Nimbalog"},
        {200, "{}", false, "Error 200: respuesta sin confirmación"},
        {409, "{\"error\":\"QSO duplicado\"}", false, "QSO duplicado"},
        {422, "{\"message\":\"Banda desconocida\"}", false, "Banda desconocida"},
        // The server's reason phrases stay in the log; the operator reads
        // what the status means.
        {500, "<html>", false, "Error 500: error interno del servidor"},
        {404, "<html>Not Found</html>", false, "Error 404: no encontrado"},
        {302, "", false, "Error 302: redirección a otra dirección (no se sigue)"},
    };
    for (const auto &c : casos) {
        // Each row replaces the reply for the same path; the requests keep adding up and are
        // looked at after the loop.
        fake.Ruta(QStringLiteral("GET /api_qso.php"), c.status, c.cuerpo);
        const TResultadoNimbalog r = Enviar(url);
        EXPECT_EQ(r.ok, c.ok) << c.status;
        // The table holds UTF-8 bytes, and the accented texts would not compare equal if read as
        // Latin-1.
        EXPECT_EQ(r.texto, QString::fromUtf8(c.texto)) << c.status;
    }
    EXPECT_TRUE(orvtest::ReadAll(entorno.Archivo(QStringLiteral("Orv_error.log")))
                    .contains("Nimbalog envío: HTTP 404 Not Found"));
    const QList<clubtest::Peticion> pet = fake.Peticiones();
    ASSERT_FALSE(pet.isEmpty());
    // The recorded path has no host, so a dummy one is put in front to let QUrl split off the
    // query.
    const QUrlQuery q(QUrl(QStringLiteral("https://x") + pet[0].ruta).query());
    EXPECT_EQ(q.queryItemValue(QStringLiteral("referencia")), QStringLiteral("nota"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("indicativo")), QStringLiteral("EA4ZZ"));

    // A plain http address carries the password in clear: refused unsent.
    fake.Reiniciar();
    const TResultadoNimbalog http =
        Enviar(QStringLiteral("http://127.0.0.1:%1/api_qso.php").arg(fake.Port()));
    EXPECT_FALSE(http.ok);
    EXPECT_EQ(http.texto, QStringLiteral("URL inválida. Debe comenzar con https://"));
    EXPECT_TRUE(fake.Peticiones().isEmpty());

    const TResultadoNimbalog caido = Enviar(QStringLiteral("https://127.0.0.1:1/api_qso.php"));
    EXPECT_FALSE(caido.ok);
    // Just the prefix is compared, because what follows it describes the failed connection.
    EXPECT_TRUE(caido.texto.startsWith(QStringLiteral("Error de conexión: "))) << qPrintable(caido.texto);
}

TEST_F(NimbalogServer, UploadThreadQueuesOneOutcome)
{
    fake.Ruta(QStringLiteral("GET /api_qso.php"), 201, "{}");
    QStringList vistos;
    // The callbacks write to vistos by reference, so the wait below is needed both before reading
    // it and before it goes out of scope.
    EnviarQSONimbalog(
        url, QStringLiteral("U"), QStringLiteral("P"), QStringLiteral("EA4ZZ"), QStringLiteral("20M"),
        QStringLiteral("SSB"), QStringLiteral("2024-03-09"), QStringLiteral("10:05"), QStringLiteral("59"),
        QString(), [&](const QString &r) { vistos << QStringLiteral("ok:") + r; },
        [&](const QString &e) { vistos << QStringLiteral("error:") + e; });
    ASSERT_TRUE(EsperarHilosServicio(20000));
    // Comparing the whole list checks that one callback ran, once, and that the error one stayed
    // silent.
    EXPECT_EQ(vistos, QStringList{QStringLiteral("ok:{}")});
}

TEST_F(NimbalogServer, SettingsTestStatusTable)
{
    // The rules differ from the upload's: an empty 200 or 409 passes here. The server's own text
    // is used for 401, "error" or "message", while for 400 and 500 it is ignored in favour of the
    // status in words.
    const struct {
        int status;
        const char *cuerpo;
        bool ok;
        const char *error;
    } casos[] = {
        {200, "", true, ""},
        {201, "", true, ""},
        {201, "{\"id\":1}", true, ""},
        // 600 bytes of something else answered 200: not the web log.
        {200, "\x01\x02\x03\xff\xfe junk", false, "La respuesta no es del Nimbalog, compruebe la URL"},
        {409, "<html>", false, "La respuesta no es del Nimbalog, compruebe la URL"},
        {400, "{\"error\":\"faltan datos\"}", false, "Error 400: petición incorrecta"},
        {409, "", true, ""},
        {401, "{\"error\":\"Usuario o contraseña incorrectos\"}", false, "Usuario o contraseña incorrectos"},
        {401, "{\"message\":\"Cuenta bloqueada\"}", false, "Cuenta bloqueada"},
        {401, "", false, "Error de autenticación (401)"},
        {403, "", false, "Conexión HTTPS requerida. Verifique la URL."},
        {404, "", false, "No se encuentra el Nimbalog, compruebe la URL"},
        {500, "{\"error\":\"x\"}", false, "Error 500: error interno del servidor"},
        {302, "", false, "Error 302: redirección a otra dirección (no se sigue)"},
    };
    for (const auto &c : casos) {
        fake.Ruta(QStringLiteral("GET /api_qso.php"), c.status, c.cuerpo);
        // Declared inside the loop so that a text left by one row cannot satisfy the next.
        QString error;
        EXPECT_EQ(ProbarNimbalog(url, QStringLiteral("EA1XX"), QStringLiteral("pw"), error), c.ok)
            << c.status;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.status;
    }
    const QUrlQuery q(QUrl(QStringLiteral("https://x") + fake.Peticiones().constLast().ruta).query());
    // The test sends a made-up contact, call TEST on 2000-01-01, through the same page as a real
    // upload.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("indicativo")), QStringLiteral("TEST"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("fecha")), QStringLiteral("2000-01-01"));
    EXPECT_FALSE(q.hasQueryItem(QStringLiteral("referencia")));

    QString error;
    EXPECT_FALSE(ProbarNimbalog(QStringLiteral("https://127.0.0.1:1/api_qso.php"), {}, {}, error));
    // A failed connection gives the same text as a 404, where the upload would say "Error de
    // conexión".
    EXPECT_EQ(error, QStringLiteral("No se encuentra el Nimbalog, compruebe la URL"));
    // Having "https" somewhere in the address does not help; it has to be the scheme.
    EXPECT_FALSE(ProbarNimbalog(QStringLiteral("http://x/https"), {}, {}, error));
    EXPECT_EQ(error, QStringLiteral("La URL debe comenzar con https://"));
}

TEST_F(NimbalogServer, SettingsWindowCompletesStoresAndTests)
{
    orv::DialogRecorder cajas;
    TForm58 ventana;
    ventana.Edit1->setText(QStringLiteral("EA1XX"));
    ventana.Edit2->setText(QStringLiteral("secreta"));
    // With the address empty the first click stops at the missing field. The second click, with
    // the three fields filled, gets as far as the scheme check.
    ventana.Edit3->clear();
    ventana.Button1Click();
    ventana.Edit3->setText(QStringLiteral("http://insegura.example/"));
    ventana.Button1Click();
    EXPECT_EQ(cajas.texts(), (QStringList{QStringLiteral("Rellene usuario, contraseña y URL"),
                                          QStringLiteral("La URL debe comenzar con https://")}));

    // The reply begins in lower case and the box is expected to begin with a capital, so the
    // window's text is not a plain copy of the server's.
    fake.Ruta(QStringLiteral("GET /api_qso.php"), 401, "{\"error\":\"usuario o contraseña incorrectos\"}");
    ventana.Edit3->setText(fake.Url() + QLatin1Char('/'));
    ventana.Button1Click();
    // The field itself is rewritten with the completed address, so the user sees the one that was
    // tested and stored.
    EXPECT_EQ(ventana.Edit3->text(), url);
    EXPECT_EQ(cajas.texts().constLast(), QStringLiteral("Error: Usuario o contraseña incorrectos"));
    // The button has to be usable again after a failed test, or the user could not correct the
    // data and retry.
    EXPECT_TRUE(ventana.Button1->isEnabled());
    // Stored before the test, and kept when it fails; the password in the
    // credential store only.
    const TAjustesNimbalog a = AjustesNimbalog();
    EXPECT_EQ(a.url, url);
    EXPECT_EQ(a.usuario, QStringLiteral("EA1XX"));
    EXPECT_EQ(a.clave, QStringLiteral("secreta"));
    // Searches the raw configuration file, so the password would be noticed under any key.
    EXPECT_FALSE(QString::fromUtf8(orvtest::ReadAll(RutaConfig())).contains(QLatin1String("secreta")));

    // What the window shows again is what is stored, not what was typed.
    ventana.Edit1->setText(QStringLiteral("OTRO"));
    ventana.FormShow();
    EXPECT_EQ(ventana.Edit1->text(), QStringLiteral("EA1XX"));
}
