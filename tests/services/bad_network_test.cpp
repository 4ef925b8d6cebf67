// The online services against servers as a bad network shows them: one
// that sends its headers and then trickles the body a byte at a time, one
// that answers every request with a redirect to a plain address.
#include "eqsl_test_support.h"

#include "services/callbook/callbook_api.h"
#include "services/club/club_api.h"
#include "services/club/club_session.h"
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
    EXPECT_EQ(error, QStringLiteral("Error 302: Found"));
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
    EXPECT_EQ(error, QStringLiteral("HTTP 302 Found"));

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
