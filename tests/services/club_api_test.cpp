// The HTTPS request core and the club service client against a local TLS
// stand-in of the service.
#include "club_test_support.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "services/club/club_api.h"
#include "services/https/https_request.h"

#include <QTcpServer>

using clubtest::FakeClub;

namespace
{

// Checks the HTTPS request function and the club client built on it: login, listing, upload,
// download, delete and logout. A fixture test registers replies under method and path, calls the
// client, and compares the result, the error word, the files on disk and the requests the server
// recorded. One server process serves the whole suite, so SetUp resets it and builds a fresh
// program environment before a test runs. Obj builds the JSON objects used as replies and reply
// options.
QJsonObject Obj(std::initializer_list<QPair<QString, QJsonValue>> miembros)
{
    QJsonObject o;
    for (const auto &m : miembros)
        o[m.first] = m.second;
    return o;
}

class ClubApi : public ::testing::Test
{
  protected:
    // The server is started once for the suite, which is why the pointer is static: googletest
    // calls this before any fixture object exists.
    static void SetUpTestSuite() { club_ = new FakeClub; }
    static void TearDownTestSuite()
    {
        delete club_;
        club_ = nullptr;
    }
    void SetUp() override
    {
        // After a skip in SetUp googletest does not run the test body, so env_ may stay null
        // without being dereferenced.
        if (!club_->Ok())
            GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
        club_->Reiniciar();
        env_ = std::make_unique<clubtest::EntornoClub>(*club_);
        // The login trace is throttled by state that outlives a test. Without this reset, a login
        // in an earlier test could swallow the first trace that the throttle test counts.
        ReiniciarTrazaLoginClub();
    }
    FakeClub &club() { return *club_; }
    clubtest::EntornoClub &env() { return *env_; }

    static FakeClub *club_;
    // Rebuilt for each test, so addresses written to the configuration and files left among the
    // logs do not reach the next one.
    std::unique_ptr<clubtest::EntornoClub> env_;
};

FakeClub *ClubApi::club_ = nullptr;

// Route keys are the method, a space and the path with its query. The query is part of the match,
// so a wrongly encoded parameter would miss its reply.
const QString kLogin = QStringLiteral("POST /api_login.php");
const QString kLista = QStringLiteral("GET /api_backups.php?action=list");

} // namespace

// A plain TEST without the fixture, so it also runs on a machine that cannot start the server.
TEST(UrlEncodeTest, KeepsUnreservedAndEncodesUtf8Bytes)
{
    // Encoding works on UTF-8 bytes, so one letter can give two escapes: ñ is C3 B1 and becomes
    // %C3%B1. A space becomes %20 and a literal plus %2B, which keeps the two apart in a query.
    const struct {
        const char *in, *out;
    } casos[] = {
        {"ñ", "%C3%B1"},
        {" ", "%20"},
        {"/", "%2F"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b&c=d", "a%2Bb%26c%3Dd"},
        {"", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(ReadFileBytesTest, MissingFileGivesFalseAndNoBytes)
{
    orvtest::TempHome home;
    // The buffer starts with a byte in it, so finding it empty shows that a failed read clears
    // what the caller passed in.
    QByteArray b("x");
    EXPECT_FALSE(ReadFileBytes(home.file(QStringLiteral("nada")), b));
    EXPECT_TRUE(b.isEmpty());
    // The length is given because the content begins with a zero byte; built from the literal
    // alone, the array would end there and be empty.
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("f")), QByteArray("\0\1\2", 3)));
    EXPECT_TRUE(ReadFileBytes(home.file(QStringLiteral("f")), b));
    EXPECT_EQ(b, QByteArray("\0\1\2", 3));
}

TEST_F(ClubApi, RequestSendsTheHeadersAndReadsTheBodyWhateverTheStatus)
{
    club().Ruta(QStringLiteral("GET /"), 404, "no hay");
    club().Ruta(QStringLiteral("POST /eco"), 200, "vale");
    QByteArray resp;
    // Starts at a value no reply has, so the checks show that the call set it.
    int status = -1;
    // No path: the object is "/".
    ASSERT_TRUE(HttpsRequest(QStringLiteral("GET"), club().Url(), QString(), QStringLiteral("text/plain"),
                             QByteArray(), resp, status));
    // True means that a complete reply came, not that the service agreed. A 404 still returns true
    // with its body, and judging the status is left to the caller.
    EXPECT_EQ(status, 404);
    EXPECT_EQ(resp, QByteArray("no hay"));
    ASSERT_TRUE(HttpsRequest(QStringLiteral("POST"), club().Url() + QStringLiteral("/eco"),
                             QStringLiteral("TK"), QStringLiteral("application/x-test"), QByteArray("cuerpo"),
                             resp, status));
    EXPECT_EQ(status, 200);

    const auto p = club().Peticiones();
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].ruta, QStringLiteral("/"));
    EXPECT_EQ(p[0].cabeceras.value(QStringLiteral("accept")), QStringLiteral("application/json"));
    EXPECT_EQ(p[0].cabeceras.value(QStringLiteral("user-agent")), QStringLiteral("OrvClient/1.0"));
    EXPECT_FALSE(p[0].cabeceras.contains(QStringLiteral("authorization")));
    // The first call did pass text/plain; the type is left out because the body is empty.
    EXPECT_FALSE(p[0].cabeceras.contains(QStringLiteral("content-type"))); // no body, no type
    EXPECT_EQ(p[1].cabeceras.value(QStringLiteral("authorization")), QStringLiteral("Bearer TK"));
    EXPECT_EQ(p[1].cabeceras.value(QStringLiteral("content-type")), QStringLiteral("application/x-test"));
    EXPECT_EQ(p[1].cuerpo, QByteArray("cuerpo"));
}

TEST_F(ClubApi, RequestRefusesPlainHttpUntrustedCertificatesAndDeadPorts)
{
    QByteArray resp;
    int status = -1;
    EXPECT_FALSE(HttpsRequest(QStringLiteral("GET"),
                              QStringLiteral("http://127.0.0.1:%1/").arg(club().Port()), QString(), QString(),
                              QByteArray(), resp, status));
    EXPECT_EQ(status, 0);
    // An address with a path but no host is refused as well.
    EXPECT_FALSE(HttpsRequest(QStringLiteral("GET"), QStringLiteral("https:///x"), QString(), QString(),
                              QByteArray(), resp, status));
    {
        // Without our test authority the certificate is a stranger's.
        orvtest::ScopedEnv sinCa("ORV_CA_FILE", std::nullopt);
        // ORV_CA_FILE is unset for this block alone. The server and address are those that work
        // elsewhere, so the missing authority is what makes the call fail.
        EXPECT_FALSE(HttpsRequest(QStringLiteral("GET"), club().Url(), QString(), QString(), QByteArray(),
                                  resp, status));
        EXPECT_EQ(status, 0);
    }
    // The server recorded nothing from the three refused calls: the request, with any token or
    // body, was not delivered.
    EXPECT_TRUE(club().Peticiones().isEmpty());

    // Listening on port 0 lets the system choose a free port. Closing the socket then leaves a
    // number on which nothing should answer.
    QTcpServer cerrado;
    ASSERT_TRUE(cerrado.listen(QHostAddress::LocalHost, 0));
    const quint16 puerto = cerrado.serverPort();
    cerrado.close();
    EXPECT_FALSE(HttpsRequest(QStringLiteral("GET"), QStringLiteral("https://127.0.0.1:%1/").arg(puerto),
                              QString(), QString(), QByteArray(), resp, status, 2000));
    EXPECT_EQ(status, 0);
}

TEST_F(ClubApi, LoginSendsItsBodyInOrderAndReadsTheReply)
{
    club().Json(kLogin, 200,
                Obj({{"ok", true},
                     {"token", "T0K3N"},
                     {"exp", 1735689600},
                     {"backup_dir", "ea1abc"},
                     {"user", Obj({{"call", "EA1ABC"}, {"activo", 1}, {"numerario", 7}})}}));
    TOrvLoginInfo info;
    // The password holds a double quote so that the body check below covers JSON escaping.
    ASSERT_TRUE(ClubApiLogin(QStringLiteral("EA1ABC"), QStringLiteral("cla\"ve"), QString(), info));
    EXPECT_TRUE(info.Ok);
    EXPECT_EQ(info.Token, QStringLiteral("T0K3N"));
    EXPECT_EQ(info.Exp, 1735689600);
    EXPECT_EQ(info.HttpCode, 200);
    EXPECT_EQ(info.Call, QStringLiteral("EA1ABC"));
    EXPECT_EQ(info.Activo, 1);
    EXPECT_EQ(info.Numerario, 7);
    EXPECT_EQ(info.BackupDir, QStringLiteral("ea1abc"));
    EXPECT_TRUE(info.Error.isEmpty());

    const auto p = club().Peticiones();
    ASSERT_EQ(p.size(), 1);
    // The bytes are compared whole, so the order of the members counts. A QJsonObject writes its
    // keys sorted, which would put app first instead of u. The empty version is still sent as an
    // empty text.
    EXPECT_EQ(p[0].cuerpo, QByteArray(R"({"u":"EA1ABC","p":"cla\"ve","app":"OrvDesktop","version":""})"));
    EXPECT_EQ(p[0].cabeceras.value(QStringLiteral("content-type")),
              QStringLiteral("application/json; charset=utf-8"));
}

TEST_F(ClubApi, LoginRepliesTable)
{
    // resultado is what the call returns and ok is what lands in info.Ok; they can differ. In the
    // first row the service says ok but gives an empty token: the call returns false, yet Ok is
    // true and Error stays empty.
    const struct {
        const char *nombre;
        int status;
        QByteArray cuerpo;
        bool resultado;
        bool ok;
        const char *error;
        qint64 exp;
    } casos[] = {
        {"empty token", 200, R"({"ok":true,"token":""})", false, true, "", 0},
        {"only ok false", 200, R"({"ok":false})", false, false, "error", 0},
        {"401 json", 401, R"({"ok":false,"error":"credenciales"})", false, false, "credenciales", 0},
        {"401 html", 401, "<html><body>401</body></html>", false, false, "invalid_response", 0},
        {"exp as text", 200, R"({"ok":true,"token":"t","exp":"1735689600"})", true, true, "", 1735689600},
        {"exp not a number", 200, R"({"ok":true,"token":"t","exp":"pronto"})", true, true, "", 0},
        {"ok as text", 200, R"({"ok":"true","token":"t"})", false, false, "invalid_response", 0},
        {"token as object", 200, R"({"ok":true,"token":{}})", false, false, "invalid_response", 0},
        {"user call as array", 200, R"({"ok":true,"token":"t","user":{"call":[]}})", false, false,
         "invalid_response", 0},
        {"json array", 200, "[1,2]", false, false, "invalid_response", 0},
    };
    for (const auto &c : casos) {
        // Registering the same route again replaces its reply, so the rows can share one server
        // without a reset.
        club().Ruta(kLogin, c.status, c.cuerpo);
        TOrvLoginInfo info;
        EXPECT_EQ(ClubApiLogin(QStringLiteral("U"), QStringLiteral("P"), QString(), info), c.resultado)
            << c.nombre;
        EXPECT_EQ(info.Ok, c.ok) << c.nombre;
        // A refusal keeps the service's own word, such as "credenciales", or "error" if it gave
        // none. A body that is not a JSON object, or has a member of the wrong type, gives
        // "invalid_response".
        EXPECT_EQ(info.Error, QLatin1String(c.error)) << c.nombre;
        // The status is kept even when the body cannot be used: the 401 HTML page gives
        // invalid_response together with 401.
        EXPECT_EQ(info.HttpCode, c.status) << c.nombre;
        // The expiry is read leniently: the text "1735689600" counts as the number, while "pronto"
        // gives 0 without failing the login.
        EXPECT_EQ(info.Exp, c.exp) << c.nombre;
    }
}

TEST_F(ClubApi, LoginWithoutServiceOrOverPlainHttp)
{
    TOrvLoginInfo info;
    // The server is listening on this port, but a plain http address is reported as "network" with
    // code 0, like a service that cannot be reached.
    grabakey(RutaConfig(), QStringLiteral("OrvApiURL"),
             QStringLiteral("http://127.0.0.1:%1").arg(club().Port()));
    EXPECT_FALSE(ClubApiLogin(QStringLiteral("U"), QStringLiteral("P"), QString(), info));
    EXPECT_EQ(info.Error, QStringLiteral("network"));
    EXPECT_EQ(info.HttpCode, 0);

    // A cleared address has its own error word, so a caller can tell a missing setting from a
    // failed connection. Login and listing both check it before sending.
    grabakey(RutaConfig(), QStringLiteral("OrvApiURL"), QString());
    EXPECT_FALSE(ClubApiLogin(QStringLiteral("U"), QStringLiteral("P"), QString(), info));
    EXPECT_EQ(info.Error, QStringLiteral("not_configured"));
    TOrvCopias copias;
    QString error;
    EXPECT_FALSE(ClubListBackups(QStringLiteral("T"), copias, error));
    EXPECT_EQ(error, QStringLiteral("not_configured"));
    EXPECT_TRUE(club().Peticiones().isEmpty());
}

TEST_F(ClubApi, LoginTraceOncePer300SecondsAndNeverTheReply)
{
    // The clock is moved by hand, so the 300 second limit is tested without waiting.
    orv::ManualClock reloj;
    orv::SetClockForTests(&reloj);
    club().Json(kLogin, 200, Obj({{"ok", true}, {"token", "SECRETO-DE-SESION"}}));
    TOrvLoginInfo info;
    ClubApiLogin(QStringLiteral("EA1ABC"), QStringLiteral("P"), QString(), info);
    // At 299 seconds the second login is still inside the limit and leaves no line. One more
    // second makes 300, and the third login is noted again: one line before, two after.
    reloj.Advance(299 * 1000);
    ClubApiLogin(QStringLiteral("EA1ABC"), QStringLiteral("P"), QString(), info);
    const QString antes =
        QString::fromLatin1(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("Orv_error.log"))));
    reloj.Advance(1000);
    ClubApiLogin(QStringLiteral("EA1ABC"), QStringLiteral("P"), QString(), info);
    const QString despues =
        QString::fromLatin1(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("Orv_error.log"))));
    // The program must stop using the clock before this local object is destroyed, so it is
    // withdrawn before the checks; the log texts were copied beforehand.
    orv::SetClockForTests(nullptr);

    EXPECT_EQ(antes.count(QStringLiteral("Orv API login: usuario=EA1ABC")), 1) << antes.toStdString();
    // The shorter text would also match a trace in another form, so a count of one rules out a
    // second line worded differently.
    EXPECT_EQ(antes.count(QStringLiteral("Orv API login")), 1);
    EXPECT_EQ(despues.count(QStringLiteral("Orv API login: usuario=EA1ABC")), 2);
    // The later copy holds the whole log, so this covers all three logins.
    EXPECT_FALSE(despues.contains(QStringLiteral("SECRETO")));
}

TEST_F(ClubApi, ListKeepsServerOrderAndReadsSizesEitherWay)
{
    // The entries mix forms on purpose: an id as text or number, a size as number or numeric text,
    // and a third entry without a date. Sizes come out as 10, 20 and, for "x", 0; an unreadable
    // size does not reject the list.
    club().Ruta(kLista, 200,
                R"({"ok":true,"backups":[{"id":"1","nombre":"A","fecha":"2025-01-01 10:00","tamano":10},)"
                R"({"id":2,"nombre":"B","fecha":"f","tamano":"20"},{"id":"3","nombre":"C","tamano":"x"}]})");
    TOrvCopias copias;
    QString error;
    ASSERT_TRUE(ClubListBackups(QStringLiteral("TK"), copias, error));
    ASSERT_EQ(copias.size(), 3);
    EXPECT_EQ(copias[0].Id, QStringLiteral("1"));
    EXPECT_EQ(copias[0].Fecha, QStringLiteral("2025-01-01 10:00"));
    EXPECT_EQ(copias[0].Tamano, 10);
    EXPECT_EQ(copias[1].Id, QStringLiteral("2"));
    EXPECT_EQ(copias[1].Tamano, 20);
    EXPECT_EQ(copias[2].Nombre, QStringLiteral("C"));
    EXPECT_EQ(copias[2].Tamano, 0);
    EXPECT_EQ(club().Peticiones().value(0).cabeceras.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer TK"));
}

TEST_F(ClubApi, ListFailuresTable)
{
    // The first two rows are successes: with ok true, a missing list or one that is not an array
    // counts as no backups. A bad entry inside an array is stricter and rejects the whole reply.
    const struct {
        int status;
        QByteArray cuerpo;
        bool ok;
        const char *error;
    } casos[] = {
        {200, R"({"ok":true})", true, ""},
        {200, R"({"ok":true,"backups":"ninguna"})", true, ""},
        {200, R"({"ok":false,"error":"sin_socio"})", false, "sin_socio"},
        {200, R"({"ok":false})", false, "error"},
        {401, R"({"ok":false})", false, "http_401"},
        {403, "", false, "http_403"},
        {429, "", false, "http_429"},
        {500, "<html>boom</html>", false, "http_500"},
        {200, "<html>proxy</html>", false, "invalid_response"},
        {200, R"({"ok":true,"backups":[5]})", false, "invalid_response"},
        {200, R"({"ok":true,"backups":[{"id":true}]})", false, "invalid_response"},
    };
    for (const auto &c : casos) {
        club().Ruta(kLista, c.status, c.cuerpo);
        TOrvCopias copias;
        QString error;
        EXPECT_EQ(ClubListBackups(QStringLiteral("TK"), copias, error), c.ok) << c.cuerpo.constData();
        // The status decides the word before a bare refusal does: {"ok":false} gives "error" with
        // status 200 but "http_401" with 401. An HTML page likewise gives "http_500" or, with 200,
        // "invalid_response".
        EXPECT_EQ(error, QLatin1String(c.error)) << c.cuerpo.constData();
        // Holds for the successful rows too, since none of them carries a usable entry.
        EXPECT_TRUE(copias.isEmpty());
    }
}

TEST_F(ClubApi, UploadSendsBothFilesEmptyHeaderWithoutContentType)
{
    const QString lbk = env().Logs(QStringLiteral("Año 1.lbk"));
    const QString lbh = env().Logs(QStringLiteral("Año 1.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, "contactos"));
    // An empty header file is valid to upload; it is sent as a request without a body.
    ASSERT_TRUE(orvtest::WriteAll(lbh, ""));
    // The name travels encoded in the query, Año 1 as A%C3%B1o%201. The id in this reply has a
    // slash, so that the next route can check that it is encoded as well.
    club().Ruta(QStringLiteral("POST /api_backups.php?action=upload&file=lbk&nombre=A%C3%B1o%201"), 200,
                R"({"ok":true,"id":"77/a"})");
    // The second request is tied to the first by the id it returned, 77/a sent as 77%2Fa. Its own
    // reply may be empty, because status 200 is enough here.
    club().Ruta(QStringLiteral("POST /api_backups.php?action=upload&file=lbh&id=77%2Fa"), 200, "");
    QString error, id;
    ASSERT_TRUE(ClubUploadBackup(QStringLiteral("TK"), lbk, lbh, QStringLiteral("Año 1"), error, &id))
        << error.toStdString();
    EXPECT_EQ(id, QStringLiteral("77/a"));
    const auto p = club().Peticiones();
    // The contact file must go first, since the header's request needs the id from its reply.
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].cuerpo, QByteArray("contactos"));
    EXPECT_EQ(p[0].cabeceras.value(QStringLiteral("content-type")),
              QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(p[1].cuerpo.isEmpty());
    EXPECT_FALSE(p[1].cabeceras.contains(QStringLiteral("content-type")));
    EXPECT_EQ(p[1].cabeceras.value(QStringLiteral("authorization")), QStringLiteral("Bearer TK"));
}

TEST_F(ClubApi, UploadFailuresTable)
{
    const QString lbk = env().Logs(QStringLiteral("L.lbk"));
    const QString lbh = env().Logs(QStringLiteral("L.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, "k"));
    ASSERT_TRUE(orvtest::WriteAll(lbh, "h"));
    const QString primera = QStringLiteral("POST /api_backups.php?action=upload&file=lbk&nombre=L");
    const QString segunda = QStringLiteral("POST /api_backups.php?action=upload&file=lbh&id=9");
    // peticiones shows how far the upload got. A missing header file gives 0 requests, so both
    // files are read before anything is sent. A failed first request gives 1, because without an
    // id the second cannot be made.
    const struct {
        const char *nombre;
        QString token, rutaLbk, rutaLbh;
        int status1;
        QByteArray cuerpo1;
        int status2;
        const char *error;
        int peticiones;
    } casos[] = {
        {"no token", QString(), lbk, lbh, 200, "", 200, "unauthorized", 0},
        {"no lbk", QStringLiteral("T"), lbk + QStringLiteral("x"), lbh, 200, "", 200, "lbk_no_leido", 0},
        {"no lbh", QStringLiteral("T"), lbk, lbh + QStringLiteral("x"), 200, "", 200, "lbh_no_leido", 0},
        {"too big", QStringLiteral("T"), lbk, lbh, 413, "", 200, "http_413", 1},
        {"no id", QStringLiteral("T"), lbk, lbh, 200, R"({"ok":true})", 200, "invalid_response", 1},
        {"refused", QStringLiteral("T"), lbk, lbh, 200, R"({"ok":false,"error":"cuota"})", 200, "cuota", 1},
        {"header fails", QStringLiteral("T"), lbk, lbh, 200, R"({"ok":true,"id":"9"})", 500, "http_500", 2},
    };
    for (const auto &c : casos) {
        // The server is reset for each row so that the request count starts again from zero.
        club().Reiniciar();
        club().Ruta(primera, c.status1, c.cuerpo1);
        club().Ruta(segunda, c.status2, "");
        QString error;
        // The last row fails although the contact file was accepted: an upload counts as done when
        // both requests succeed. The optional id argument is left out here.
        EXPECT_FALSE(ClubUploadBackup(c.token, c.rutaLbk, c.rutaLbh, QStringLiteral("L"), error)) << c.nombre;
        EXPECT_EQ(error, QLatin1String(c.error)) << c.nombre;
        EXPECT_EQ(club().Peticiones().size(), c.peticiones) << c.nombre;
    }
}

TEST_F(ClubApi, DownloadReplacesThePairOnlyWhenBothArrived)
{
    const QString lbk = env().Logs(QStringLiteral("D.lbk"));
    const QString lbh = env().Logs(QStringLiteral("D.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, "viejo-k"));
    ASSERT_TRUE(orvtest::WriteAll(lbh, "viejo-h"));
    const QString rutaK = QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbk");
    const QString rutaH = QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbh");
    QString error;

    // These helpers build content that passes the download's check for a log book; the old texts
    // on disk are plain markers for spotting a change.
    const QByteArray nuevoK = clubtest::Lbk("EA1NUEVO"), nuevoH = clubtest::Lbh("nuevo");
    club().Ruta(rutaK, 200, nuevoK);
    club().Ruta(rutaH, 500, "roto");
    // The contact file arrives whole and the header fails with 500. Writing the first file on
    // arrival would leave a new contact file beside an old header, so both are checked for their
    // old content.
    EXPECT_FALSE(ClubDownloadBackup(QStringLiteral("T"), QStringLiteral("5"), lbk, lbh, error));
    EXPECT_EQ(error, QStringLiteral("http_500"));
    EXPECT_EQ(orvtest::ReadAll(lbk), QByteArray("viejo-k"));
    EXPECT_EQ(orvtest::ReadAll(lbh), QByteArray("viejo-h"));

    // A reply cut short is no reply.
    club().Ruta(rutaK, 200, nuevoK, Obj({{"truncate", true}}));
    // The header is good this time, so the cut contact file is the sole cause of the failure.
    club().Ruta(rutaH, 200, nuevoH);
    EXPECT_FALSE(ClubDownloadBackup(QStringLiteral("T"), QStringLiteral("5"), lbk, lbh, error));
    // The truncated reply began with status 200, yet it is reported as "network": the promised
    // length did not arrive.
    EXPECT_EQ(error, QStringLiteral("network"));
    EXPECT_EQ(orvtest::ReadAll(lbk), QByteArray("viejo-k"));

    // Registered again without the truncate option, so this reply comes whole.
    club().Ruta(rutaK, 200, nuevoK);
    club().Ruta(rutaH, 200, nuevoH);
    ASSERT_TRUE(ClubDownloadBackup(QStringLiteral("T"), QStringLiteral("5"), lbk, lbh, error));
    EXPECT_EQ(orvtest::ReadAll(lbk), nuevoK);
    EXPECT_EQ(orvtest::ReadAll(lbh), nuevoH);
    EXPECT_EQ(QDir(env().Logs()).entryList(QDir::Files).size(), 2); // no temporary files left

    // A missing token is refused even though both routes would still answer.
    EXPECT_FALSE(ClubDownloadBackup(QString(), QStringLiteral("5"), lbk, lbh, error));
    EXPECT_EQ(error, QStringLiteral("unauthorized"));
}

TEST_F(ClubApi, DownloadWriteFailureLeavesThePair)
{
    const QString lbk = env().Logs(QStringLiteral("W.lbk"));
    const QString lbh = env().Logs(QStringLiteral("W.lbh"));
    ASSERT_TRUE(orvtest::WriteAll(lbk, "viejo-k"));
    ASSERT_TRUE(orvtest::WriteAll(lbh, "viejo-h"));
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbk"), 200,
                clubtest::Lbk("EA1NUEVO"));
    club().Ruta(QStringLiteral("GET /api_backups.php?action=download&id=5&file=lbh"), 200,
                clubtest::Lbh("n"));
    // The fault hits the header's path alone, so the contact file could be written without
    // trouble. The pair must still end up as it was, whichever file is handled first.
    orv::SetAtomicWriteFaultForTests([&](const QString &ruta) { return ruta == lbh; });
    QString error;
    const bool ok = ClubDownloadBackup(QStringLiteral("T"), QStringLiteral("5"), lbk, lbh, error);
    // Removed before the checks: the function holds a reference to the local lbh and would
    // otherwise also disturb writes in later tests.
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_FALSE(ok);
    // Both downloads succeeded, so the word points to the disk and not to the service.
    EXPECT_EQ(error, QStringLiteral("write_error"));
    EXPECT_EQ(orvtest::ReadAll(lbk), QByteArray("viejo-k"));
    EXPECT_EQ(orvtest::ReadAll(lbh), QByteArray("viejo-h"));
}

// A backup that is not a log book the program opens never replaces one: the
// download is checked as the disk restore checks an archive's files.
TEST_F(ClubApi, DownloadThatIsNoLogBookLeavesThePairUntouched)
{
    const QString lbk = env().Logs(QStringLiteral("Diario.lbk"));
    const QString lbh = env().Logs(QStringLiteral("Diario.lbh"));
    // The book on disk is a well-formed one here, so the test shows a real log surviving and not
    // just marker text.
    const QByteArray viejoK = clubtest::LbkDe(50, "EA1OLD"), viejoH = clubtest::Lbh("viejo");
    ASSERT_TRUE(orvtest::WriteAll(lbk, viejoK));
    ASSERT_TRUE(orvtest::WriteAll(lbh, viejoH));
    const QString rutaK = QStringLiteral("GET /api_backups.php?action=download&id=9&file=lbk");
    const QString rutaH = QStringLiteral("GET /api_backups.php?action=download&id=9&file=lbh");
    const QByteArray buenoK = clubtest::LbkDe(3, "EA4NEW"), buenoH = clubtest::Lbh("nuevo");
    // The first three rows pair a bad contact file with a good header and the last three do the
    // reverse, so each half has to be checked by itself. The junk and binary rows give their
    // length because they contain a zero byte.
    const struct {
        const char *caso;
        QByteArray k, h;
    } malos[] = {
        {"20 junk bytes as the contact file", QByteArray("\x01\x02junk\xff\xfe\x00 not a log\x7f", 20),
         buenoH},
        {"a contact file that ends before its cells", "30\r\n3\r\n29\r\n", buenoH},
        {"an empty contact file", "", buenoH},
        {"a header of binary bytes", buenoK, QByteArray("\x00\x01\x02\x03", 4)},
        {"an empty header", buenoK, ""},
        {"a header with no line end", buenoK, "cabecera"},
    };
    for (const auto &c : malos) {
        club().Ruta(rutaK, 200, c.k);
        club().Ruta(rutaH, 200, c.h);
        QString error;
        EXPECT_FALSE(ClubDownloadBackup(QStringLiteral("T"), QStringLiteral("9"), lbk, lbh, error)) << c.caso;
        // All six replies come with status 200, so it is the content that is refused, and under
        // one error word.
        EXPECT_EQ(error, QStringLiteral("invalid_backup")) << c.caso;
        EXPECT_EQ(orvtest::ReadAll(lbk), viejoK) << c.caso;
        EXPECT_EQ(orvtest::ReadAll(lbh), viejoH) << c.caso;
    }
    // Still the two original files after six refusals: no temporary or partial copy stays in the
    // folder.
    EXPECT_EQ(QDir(env().Logs()).entryList(QDir::Files).size(), 2); // nothing else written
    // The log names the refused backup by its id, 9.
    EXPECT_TRUE(
        orvtest::ReadAll(env().Archivo(QStringLiteral("Orv_error.log"))).contains("Copia en la nube 9"));

    // A good backup still replaces the pair.
    club().Ruta(rutaK, 200, buenoK);
    club().Ruta(rutaH, 200, buenoH);
    QString error;
    // The same paths and id succeed straight after the refusals, so a refused download leaves
    // nothing behind that blocks the next.
    ASSERT_TRUE(ClubDownloadBackup(QStringLiteral("T"), QStringLiteral("9"), lbk, lbh, error))
        << error.toStdString();
    EXPECT_EQ(orvtest::ReadAll(lbk), buenoK);
    EXPECT_EQ(orvtest::ReadAll(lbh), buenoH);
}

TEST_F(ClubApi, DeleteAndLogout)
{
    QString error;
    // Deletion is a POST whose id travels in the query, so the space in "a b" must arrive as %20.
    club().Ruta(QStringLiteral("POST /api_backups.php?action=delete&id=a%20b"), 200, R"({"ok":true})");
    EXPECT_TRUE(ClubDeleteBackup(QStringLiteral("T"), QStringLiteral("a b"), error));
    // Status 200 does not settle it: the body's ok decides, and its error word is passed on.
    club().Ruta(QStringLiteral("POST /api_backups.php?action=delete&id=c"), 200,
                R"({"ok":false,"error":"no_existe"})");
    EXPECT_FALSE(ClubDeleteBackup(QStringLiteral("T"), QStringLiteral("c"), error));
    EXPECT_EQ(error, QStringLiteral("no_existe"));
    EXPECT_FALSE(ClubDeleteBackup(QString(), QStringLiteral("c"), error));
    EXPECT_EQ(error, QStringLiteral("unauthorized"));

    // Clears the recorded deletions, so the counts below cover the logout calls alone.
    club().Reiniciar();
    // Without a token a logout succeeds, since there is no session to end, whereas a deletion
    // without one is refused as "unauthorized".
    EXPECT_TRUE(ClubApiLogout(QString(), error));
    EXPECT_TRUE(club().Peticiones().isEmpty()); // nothing to do, nothing sent
    // An empty body is accepted here; for a logout the status is enough.
    club().Ruta(QStringLiteral("POST /api_logout.php"), 200, "");
    EXPECT_TRUE(ClubApiLogout(QStringLiteral("T"), error));
    club().Ruta(QStringLiteral("POST /api_logout.php"), 500, "");
    EXPECT_FALSE(ClubApiLogout(QStringLiteral("T"), error));
    EXPECT_EQ(error, QStringLiteral("http_500"));
    const auto p = club().Peticiones();
    // Two requests for three logout calls: the one without a token is not among them, and the one
    // answered with 500 was sent once.
    ASSERT_EQ(p.size(), 2);
    EXPECT_TRUE(p[0].cuerpo.isEmpty());
    EXPECT_EQ(p[0].cabeceras.value(QStringLiteral("authorization")), QStringLiteral("Bearer T"));
}
