// The online services against servers as a bad network shows them: one
// that sends its headers and then trickles the body a byte at a time, one
// that answers every request with a redirect to a plain address.
#include "eqsl_test_support.h"

#include "services/callbook/callbook_api.h"
#include "services/club/club_api.h"
#include "services/club/club_session.h"
#include "services/eqsl/eqsl_inbox.h"
#include "services/eqsl/eqsl_upload.h"
#include "services/https/https_request.h"
#include "services/nimbalog/nimbalog.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

using namespace eqsltest;

namespace
{

QJsonObject Goteo(double segundos)
{
    return QJsonObject{{QStringLiteral("trickle"), segundos}};
}

// Every service of these tests has its address at the fake, its user and
// its password stored.
void Configurar(const FakeClub &fake)
{
    grabakeys({{QStringLiteral("OrvUser"), QStringLiteral("EA1ABC")},
               {QStringLiteral("QRZUser"), QStringLiteral("EA1ABC")},
               {QStringLiteral("HamQTHUser"), QStringLiteral("EA1ABC")},
               {QStringLiteral("QRZXmlURL"), fake.Url()},
               {QStringLiteral("HamQTHXmlURL"), fake.Url()}});
    ASSERT_TRUE(GrabaClaveOrv(QStringLiteral("clave")));
    ASSERT_TRUE(GrabaCredencialesQRZ(QStringLiteral("EA1ABC"), QStringLiteral("clave")));
    ASSERT_TRUE(GrabaCredencialesHamQTH(QStringLiteral("EA1ABC"), QStringLiteral("clave")));
    ASSERT_TRUE(GuardarAjustesNimbalog(
        {QStringLiteral("EA1ABC"), QStringLiteral("clave"), fake.Url() + QStringLiteral("/api_qso.php")}));
    GuardarAccesoEQSLPrueba(QStringLiteral("EA1ABC"), QStringLiteral("clave"));
}

} // namespace

class RedMala : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!fake.Ok())
            GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
        Configurar(fake);
        SetInternetForzadoForTests(true);
    }
    void TearDown() override { SetInternetForzadoForTests(std::nullopt); }

    FakeClub fake;
    EntornoEqsl entorno{fake};
};

// The request's time-out is the whole request's: a reply that keeps coming
// a byte now and then ends it all the same, a file transfer included (its
// announced size is small, so it gets no more time).
TEST_F(RedMala, TricklingReplyEndsWithinTheTimeOut)
{
    fake.Ruta(QStringLiteral("*"), 200, QByteArray(40, 'x'), Goteo(0.3));
    for (const bool fichero : {false, true}) {
        HttpsOpciones op;
        op.timeoutMs = 1500;
        op.escalarPorTamano = fichero;
        QElapsedTimer reloj;
        reloj.start();
        const HttpsRespuesta r = HttpsGet(fake.Url() + QStringLiteral("/lento"), op);
        EXPECT_LT(reloj.elapsed(), 6000) << fichero;
        EXPECT_FALSE(r.ok) << fichero;
        EXPECT_EQ(r.error, QStringLiteral("tiempo de espera agotado")) << fichero;
        EXPECT_FALSE(r.detalle.isEmpty()) << fichero;
    }
    // The failure is logged in the transfer library's words, the address
    // without its query.
    EXPECT_TRUE(orvtest::ReadAll(entorno.Archivo(QStringLiteral("Orv_error.log"))).contains("HTTPS GET"));
}

// The three commands of the report, run at once against a server that
// sends one byte every 0.9 s: each ends within its service's time-out
// (login 8 s, QRZ login 8.1 s, Nimbalog test 10 s) with its own message.
TEST_F(RedMala, TricklingServerEndsEachCommandWithItsOwnMessage)
{
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    if (!QFileInfo::exists(orvtool))
        GTEST_SKIP() << "orvtool not built";
    fake.Ruta(QStringLiteral("*"), 200, QByteArray(300, ' '), Goteo(0.9));
    const struct {
        QStringList args;
        int timeoutMs;
        const char *mensaje;
    } casos[] = {
        {{QStringLiteral("club-login")},
         8000,
         "No se puede conectar a Orv, compruebe su conexión a Internet o asegúrese de que las credenciales "
         "son correctas..."},
        {{QStringLiteral("callbook-login"), QStringLiteral("qrz")},
         8100,
         "No ha sido posible conectarse a QRZ.com, pruebe de nuevo más tarde..."},
        {{QStringLiteral("nimbalog-test")}, 10000, "Error: No se encuentra el Nimbalog, compruebe la URL"},
    };
    constexpr int kHolgura = 8000; // a loaded machine starts processes slowly
    std::vector<std::unique_ptr<QProcess>> procesos;
    std::vector<qint64> fin;
    QElapsedTimer reloj;
    reloj.start();
    for (const auto &c : casos) {
        procesos.push_back(std::make_unique<QProcess>());
        procesos.back()->start(orvtool, c.args);
        fin.push_back(-1);
    }
    while (reloj.elapsed() < 10000 + 2 * kHolgura) {
        bool todos = true;
        for (size_t i = 0; i < procesos.size(); ++i) {
            if (fin[i] >= 0)
                continue;
            if (procesos[i]->waitForFinished(50))
                fin[i] = reloj.elapsed();
            else
                todos = false;
        }
        if (todos)
            break;
    }
    for (size_t i = 0; i < procesos.size(); ++i) {
        const auto &c = casos[i];
        const std::string nombre = c.args.join(' ').toStdString();
        QProcess &p = *procesos[i];
        if (fin[i] < 0) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << nombre << " still running after " << reloj.elapsed() << " ms";
            continue;
        }
        EXPECT_LT(fin[i], c.timeoutMs + kHolgura) << nombre;
        EXPECT_EQ(p.exitCode(), 1) << nombre;
        const QString salida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_TRUE(salida.contains(QString::fromUtf8(c.mensaje))) << nombre << ": " << salida.toStdString();
    }
}

// A redirect is never an answer: every service reports it as a failure,
// even when its body reads as a success.
TEST_F(RedMala, RedirectIsAFailureInEveryService)
{
    const QJsonObject aOtroSitio{
        {QStringLiteral("headers"),
         QJsonObject{{QStringLiteral("Location"), QStringLiteral("http://127.0.0.1:9/x")}}}};
    const auto redirige = [&](const QString &ruta, const QByteArray &cuerpo) {
        fake.Ruta(ruta, 302, cuerpo, aOtroSitio);
    };
    redirige(QStringLiteral("*"), QByteArray());
    redirige(QStringLiteral("POST /api_login.php"), R"({"ok":true,"token":"TK","user":{"call":"EA1ABC"}})");
    redirige(QStringLiteral("GET /api_backups.php"), R"({"ok":true,"backups":[]})");
    redirige(QStringLiteral("GET /xml/current/"), "<QRZDatabase><Session><Key>0123456789ab</Key></Session>");
    redirige(QStringLiteral("GET /xml.php"),
             "<HamQTH><session><session_id>0123456789ab</session_id><search>");
    redirige(QStringLiteral("GET /qslcard/importADIF.cfm"), "Result: 1 out of 1 records added");

    TOrvLoginInfo info;
    EXPECT_FALSE(ClubApiLogin(QStringLiteral("EA1ABC"), QStringLiteral("clave"), QString(), info));
    EXPECT_EQ(info.Error, QStringLiteral("http_302"));
    EXPECT_TRUE(info.Token.isEmpty());

    TOrvCopias copias;
    QString error;
    EXPECT_FALSE(ClubListBackups(QStringLiteral("TK"), copias, error));
    EXPECT_EQ(error, QStringLiteral("http_302"));

    EXPECT_EQ(QRZLogin(QStringLiteral("EA1ABC"), QStringLiteral("clave")), QStringLiteral("error"));
    EXPECT_EQ(HamQTHLogin(QStringLiteral("EA1ABC"), QStringLiteral("clave")), QStringLiteral("error"));
    EXPECT_EQ(QRZValidateSession(QStringLiteral("0123456789ab")), 0);
    EXPECT_EQ(HamQTHValidateSession(QStringLiteral("0123456789ab"), QStringLiteral("EA1ABC")), 0);

    const QString nimbalog = fake.Url() + QStringLiteral("/api_qso.php");
    EXPECT_FALSE(ProbarNimbalog(nimbalog, QStringLiteral("EA1ABC"), QStringLiteral("clave"), error));
    EXPECT_EQ(error, QStringLiteral("Error 302: redirección a otra dirección (no se sigue)"));
    EXPECT_FALSE(TEnviarQSOThread(nimbalog, QStringLiteral("EA1ABC"), QStringLiteral("clave"),
                                  QStringLiteral("EA4ZZ"), QStringLiteral("20M"), QStringLiteral("SSB"),
                                  QStringLiteral("2024-03-09"), QStringLiteral("10:05"), QStringLiteral("59"),
                                  QString(), nullptr, nullptr)
                     .Execute()
                     .ok);

    TEnvioGET envio;
    envio.url = fake.Url() + QStringLiteral("/qslcard/importADIF.cfm?ADIFdata=x");
    QString respuesta;
    TEnvioGETThread::Execute(envio, respuesta, error);
    EXPECT_EQ(error, QStringLiteral("HTTP 302: redirección a otra dirección (no se sigue)"));

    // The eQSL inbox: a redirected page and file are no empty list.
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    if (!QFileInfo::exists(orvtool))
        return;
    QProcess p;
    p.start(orvtool, {QStringLiteral("eqsl-inbox"), QStringLiteral("2024-01-01"),
                      QStringLiteral("2024-12-31"), QStringLiteral("entrada")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1) << p.readAllStandardOutput().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              QStringLiteral("Error recibiendo desde eQSL, compruebe su conexión a Internet o inténtelo más "
                             "tarde...\n"));
}

// A certificate nobody vouches for is told in Spanish, not in the words of
// the TLS library.
TEST_F(RedMala, UntrustedCertificateIsToldInSpanish)
{
    orvtest::ScopedEnv sinCa("ORV_CA_FILE", std::nullopt);
    fake.Ruta(QStringLiteral("*"), 201, "{}");
    const TResultadoNimbalog r =
        TEnviarQSOThread(fake.Url() + QStringLiteral("/api_qso.php"), QStringLiteral("EA1ABC"),
                         QStringLiteral("clave"), QStringLiteral("EA4ZZ"), QStringLiteral("20M"),
                         QStringLiteral("SSB"), QStringLiteral("2024-03-09"), QStringLiteral("10:05"),
                         QStringLiteral("59"), QString(), nullptr, nullptr)
            .Execute();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, QStringLiteral("Error de conexión: el certificado del servidor no es de confianza"));
    EXPECT_TRUE(fake.Peticiones().isEmpty());
}

// A server that answers "200 OK" and then sends 64 KB blocks without end:
// each service takes no more than its bound (a few MB for its pages and
// documents, what a log book can be for a backup's files) and fails at
// once with its message, long before its time-out, instead of filling the
// memory until then.
TEST_F(RedMala, EndlessReplyIsCutAtItsServiceBound)
{
    const QJsonObject sinFin{{QStringLiteral("flood"), true}};
    fake.Ruta(QStringLiteral("*"), 200, QByteArray(), sinFin);
    // What went out before the client hung up: the bound plus what the
    // sockets of both ends buffer, never the hundreds of MB a time-out lets
    // through.
    constexpr qint64 kHolgura = 48 * 1024 * 1024;
    const auto enviado = [&](int peticiones) {
        const QList<qint64> e = fake.Inundaciones(peticiones);
        EXPECT_EQ(e.size(), peticiones);
        return e.isEmpty() ? qint64(-1) : e.constLast();
    };

    QElapsedTimer reloj;
    reloj.start();
    HttpsOpciones op;
    op.timeoutMs = 60000;
    const HttpsRespuesta r = HttpsGet(fake.Url() + QStringLiteral("/pagina"), op);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.excedida);
    EXPECT_EQ(r.error, QStringLiteral("la respuesta del servidor es demasiado grande"));
    EXPECT_LT(reloj.elapsed(), 30000);
    EXPECT_LE(enviado(1), kRespuestaMaximaHttps + kHolgura);

    TOrvLoginInfo info;
    EXPECT_FALSE(ClubApiLogin(QStringLiteral("EA1ABC"), QStringLiteral("clave"), QString(), info));
    EXPECT_EQ(info.Error, QStringLiteral("too_large"));
    TOrvCopias copias;
    QString error;
    EXPECT_FALSE(ClubListBackups(QStringLiteral("TK"), copias, error));
    EXPECT_EQ(error, QStringLiteral("too_large"));
    EXPECT_EQ(QRZLogin(QStringLiteral("EA1ABC"), QStringLiteral("clave")), QStringLiteral("error"));
    EXPECT_LE(enviado(4), kRespuestaMaximaHttps + kHolgura);

    const QString nimbalog = fake.Url() + QStringLiteral("/api_qso.php");
    EXPECT_FALSE(ProbarNimbalog(nimbalog, QStringLiteral("EA1ABC"), QStringLiteral("clave"), error));
    EXPECT_EQ(error,
              QStringLiteral("La respuesta es demasiado grande para ser del Nimbalog, compruebe la URL"));
    const TResultadoNimbalog envio =
        TEnviarQSOThread(nimbalog, QStringLiteral("EA1ABC"), QStringLiteral("clave"), QStringLiteral("EA4ZZ"),
                         QStringLiteral("20M"), QStringLiteral("SSB"), QStringLiteral("2024-03-09"),
                         QStringLiteral("10:05"), QStringLiteral("59"), QString(), nullptr, nullptr)
            .Execute();
    EXPECT_FALSE(envio.ok);
    EXPECT_EQ(envio.texto,
              QStringLiteral("Error de conexión: la respuesta del servidor es demasiado grande"));
    EXPECT_LE(enviado(6), kRespuestaMaximaHttps + kHolgura);

    // The backup's header has the bound of a header; its contact file (a
    // good one here) is never written while the other does not arrive.
    const QString lbk = entorno.Logs(QStringLiteral("Diario.lbk"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, clubtest::Lbk("EA1OLD")));
    fake.Ruta(QStringLiteral("GET /api_backups.php?action=download&id=3&file=lbk"), 200,
              clubtest::Lbk("EA1NEW"));
    EXPECT_FALSE(ClubDownloadBackup(QStringLiteral("TK"), QStringLiteral("3"), lbk,
                                    entorno.Logs(QStringLiteral("Diario.lbh")), error));
    EXPECT_EQ(error, QStringLiteral("too_large"));
    EXPECT_EQ(orvtest::ReadAll(lbk), clubtest::Lbk("EA1OLD"));
    EXPECT_LE(enviado(7), 1024 * 1024 + kHolgura);
    EXPECT_LT(reloj.elapsed(), 60000);
}

// The eQSL panel's download against the same server, through the
// developer command: the page, and then the file of cards, each cut at
// its bound with the panel's message.
TEST_F(RedMala, EndlessEqslPageOrFileEndsTheInboxWithItsMessage)
{
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    if (!QFileInfo::exists(orvtool))
        GTEST_SKIP() << "orvtool not built";
    const QJsonObject sinFin{{QStringLiteral("flood"), true}};
    const QString grande = QStringLiteral(
        "Error recibiendo desde eQSL: la respuesta es demasiado grande para ser del servicio eQSL, "
        "inténtelo más tarde...\n");
    const QString lbk = entorno.Logs(QStringLiteral("Diario.lbk"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, clubtest::Lbk("EA1OLD")));
    const struct {
        const char *caso;
        bool fichero;
        qint64 maximo;
    } casos[] = {{"page", false, kRespuestaMaximaHttps}, {"file", true, kAdifEQSLMaximo}};
    int inundaciones = 0;
    for (const auto &c : casos) {
        fake.Reiniciar();
        inundaciones = 0;
        if (c.fichero) {
            fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200,
                      "<A HREF=\"downloadedfiles/ea1abc.adi\">.ADI file</A>");
            fake.Ruta(QStringLiteral("GET /downloadedfiles/ea1abc.adi"), 200, QByteArray(), sinFin);
        } else {
            fake.Ruta(QStringLiteral("*"), 200, QByteArray(), sinFin);
        }
        for (const QStringList &args :
             {QStringList{QStringLiteral("eqsl-inbox"), QStringLiteral("2024-01-01"),
                          QStringLiteral("2024-12-31"), QStringLiteral("entrada")},
              QStringList{QStringLiteral("eqsl-confirm"), lbk, QStringLiteral("2024-01-01"),
                          QStringLiteral("2024-12-31")}}) {
            QProcess p;
            p.start(orvtool, args);
            ASSERT_TRUE(p.waitForFinished(60000)) << c.caso;
            EXPECT_EQ(p.exitCode(), 1) << c.caso << " " << args[0].toStdString();
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), grande)
                << c.caso << " " << args[0].toStdString();
            EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << c.caso;
            ++inundaciones;
        }
        const QList<qint64> e = fake.Inundaciones(inundaciones);
        ASSERT_EQ(e.size(), inundaciones) << c.caso;
        for (const qint64 n : e)
            EXPECT_LE(n, c.maximo + 48 * 1024 * 1024) << c.caso;
    }
    EXPECT_EQ(orvtest::ReadAll(lbk), clubtest::Lbk("EA1OLD"));
}

// 600 bytes of binary junk answered "200 OK" are no answer of the service:
// the Nimbalog test, the eQSL inbox and the confirmation marking each fail
// with their message instead of reporting success or an empty list.
TEST_F(RedMala, ForeignAnswerIsAFailure)
{
    QByteArray basura;
    for (int i = 0; i < 600; ++i)
        basura += char((i * 37 + 11) % 256);
    fake.Ruta(QStringLiteral("*"), 200, basura,
              QJsonObject{{QStringLiteral("content_type"), QStringLiteral("application/octet-stream")}});

    QString error;
    EXPECT_FALSE(ProbarNimbalog(fake.Url() + QStringLiteral("/api_qso.php"), QStringLiteral("EA1ABC"),
                                QStringLiteral("clave"), error));
    EXPECT_EQ(error, QStringLiteral("La respuesta no es del Nimbalog, compruebe la URL"));

    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    if (!QFileInfo::exists(orvtool))
        GTEST_SKIP() << "orvtool not built";
    const QString lbk = entorno.Logs(QStringLiteral("Diario.lbk"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, clubtest::Lbk("EA1OLD")));
    const QString ajena = QStringLiteral("Error recibiendo desde eQSL: la respuesta recibida no es del "
                                         "servicio eQSL, inténtelo más tarde...\n");
    const auto correr = [&](const QStringList &args) {
        QProcess p;
        p.start(orvtool, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << args.join(' ').toStdString();
        return QString::fromUtf8(p.readAllStandardError());
    };
    const QStringList bandeja{QStringLiteral("eqsl-inbox"), QStringLiteral("2024-01-01"),
                              QStringLiteral("2024-12-31"), QStringLiteral("entrada")};
    const QStringList confirmar{QStringLiteral("eqsl-confirm"), lbk, QStringLiteral("2024-01-01"),
                                QStringLiteral("2024-12-31")};
    EXPECT_EQ(correr(bandeja), ajena);
    EXPECT_EQ(correr(confirmar), ajena);

    // The page links its file, and the file is the junk: no ADIF either.
    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200,
              "<A HREF=\"downloadedfiles/ea1abc.adi\">.ADI file</A>");
    EXPECT_EQ(correr(bandeja), ajena);
    EXPECT_EQ(correr(confirmar), ajena);
    EXPECT_EQ(orvtest::ReadAll(lbk), clubtest::Lbk("EA1OLD"));
}
