// The upkeep of the online sessions: what a tick decides on an injected
// clock, and what one pass does against the local stand-ins and hands to
// the window.
#include "callbook_test_support.h"

#include "platform/clock.h"
#include "services/callbook/session_upkeep.h"
#include "services/club/club_session.h"

#include <QJsonObject>

using callbooktest::FakeCallbookHost;

namespace
{

// Fixture for the decisions of a tick. They depend on the clock, on the times remembered from
// earlier ticks and on the club session, all shared between tests, so the three are set to a known
// state before and after each one.
class Relojes : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        orv::SetClockForTests(&reloj);
        ReiniciarTicksSesiones();
        BorrarSesionClub();
        SesionClub().ClubRetryMs = 60000;
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so it has to be taken out before it is destroyed
        // or the code would keep a dangling pointer.
        orv::SetClockForTests(nullptr);
        ReiniciarTicksSesiones();
        BorrarSesionClub();
        SesionClub().ClubRetryMs = 60000;
    }
    orv::ManualClock reloj;
};

TEST_F(Relojes, CallbookValidationAtMostEvery30SecondsWhileOn)
{
    TEstadoTick on;
    on.panelQRZ = QStringLiteral("QRZ: ON");
    on.panelHamQTH = QStringLiteral("HamQTH: ON");
    TEstadoTick off;
    off.panelQRZ = QStringLiteral("QRZ: OFF");
    off.panelHamQTH = QStringLiteral("HamQTH: OFF");

    // DecidirTick is more than a question: when it says a check is due it also notes the time, and
    // the next wait counts from there.
    EXPECT_TRUE(DecidirTick(on).validarHam); // never checked: due
    reloj.Advance(10000);
    TDecisionTick d = DecidirTick(on);
    EXPECT_FALSE(d.validarHam);
    EXPECT_FALSE(d.validarQRZ);
    // Any other state tries on every pass.
    d = DecidirTick(off);
    EXPECT_TRUE(d.validarHam);
    EXPECT_TRUE(d.validarQRZ);
    // The wait runs from the check made while off, at 10 s, and not from the first one at 0. At
    // 39.999 s only 29.999 s have passed and nothing is due; one millisecond more completes the 30
    // s.
    reloj.Advance(29999);
    EXPECT_FALSE(DecidirTick(on).validarHam);
    reloj.Advance(1);
    d = DecidirTick(on);
    EXPECT_TRUE(d.validarHam);
    EXPECT_TRUE(d.validarQRZ);
}

TEST_F(Relojes, ClubRetriesAfter60SecondsOr15MinutesAndRenewsBeforeExpiry)
{
    TEstadoTick sinClave;
    EXPECT_FALSE(DecidirTick(sinClave).tieneOrv); // no password in the login dialog

    TEstadoTick e;
    e.claveClubEnDialogo = true;
    // Each wait is tried one millisecond short and exactly on time, so the limit itself already
    // allows the attempt.
    const struct {
        uint32_t espera;
        uint32_t avance;
        bool intenta;
    } reintentos[] = {
        {60000, 59999, false}, {60000, 60000, true}, {900000, 899999, false}, {900000, 900000, true}};
    for (const auto &r : reintentos) {
        ReiniciarTicksSesiones();
        SesionClub().ClubRetryMs = r.espera;
        // The first attempt after a reset does not wait, and it starts the wait measured below.
        // Without it there would be no earlier time to count from.
        ASSERT_TRUE(DecidirTick(e).tieneOrv); // the first attempt
        reloj.Advance(r.avance);
        EXPECT_EQ(DecidirTick(e).tieneOrv, r.intenta) << r.espera << " " << r.avance;
    }

    e.conexionOrv = 1;
    const qint64 ahora = reloj.utc.toSecsSinceEpoch();
    // While connected, the token's expiry decides: 301 s left is too early, 300 s or fewer renews,
    // and 0 means no known expiry, so no renewal. The clock stands still between rows and the last
    // two both renew, so the retry wait does not hold a renewal back.
    const struct {
        qint64 exp;
        bool renueva;
    } conectado[] = {{0, false}, {ahora + 301, false}, {ahora + 300, true}, {ahora + 299, true}};
    for (const auto &c : conectado) {
        SesionClub().ClubTokenExp = c.exp;
        EXPECT_EQ(DecidirTick(e).tieneOrv, c.renueva) << c.exp - ahora;
    }
}

class Pasada : public callbooktest::ConServidorCallbook
{
  protected:
    void SetUp() override
    {
        ConServidorCallbook::SetUp();
        if (IsSkipped())
            return;
        // Sends the club login to the local server. It comes after the skip check because fake_ is
        // used here.
        grabakey(RutaConfig(), QStringLiteral("OrvApiURL"), fake_->Url());
        Antes();
    }
    // The window and the club session as they were before a pass.
    void Antes()
    {
        BorrarSesionClub();
        SesionClub().ClubRetryMs = 60000;
        host.paneles[0] = QStringLiteral("Orv: antes");
        host.paneles[1] = QStringLiteral("HamQTH: antes");
        host.paneles[2] = QStringLiteral("QRZ: antes");
        host.conexionOrv = 0;
        SetClaveQRZ(QString());
        SetClaveHamQTH(QString());
    }
    void TearDown() override
    {
        BorrarSesionClub();
        SesionClub().ClubRetryMs = 60000;
    }
    // One pass on this thread (so its apply step runs at once).
    TReconexionThread Correr(bool orv, bool qrzOn, bool hamOn, bool validar, const QString &kq,
                             const QString &kh)
    {
        callbooktest::HostInstalado instalado(host);
        // The keys go in as arguments and are not put in the store, which keeps what a pass was
        // given apart from what it saved. validar is handed over twice, so one value in a test
        // case settles the checks of both services.
        TReconexionThread t(orv, QStringLiteral("EA1ORV"), QStringLiteral("clave"), qrzOn, hamOn, validar, kq,
                            kh, QStringLiteral("EA4ZZ"), validar);
        t.Execute();
        return t;
    }

    FakeCallbookHost host;
};

} // namespace

TEST_F(Pasada, OfflineTurnsEveryPanelOffAndKeepsTheKeys)
{
    SetInternetForzadoForTests(false);
    SesionClub().ClubToken = QStringLiteral("TK");
    SesionClub().ClubTokenExp = 99;
    host.conexionOrv = 1;
    Correr(true, true, true, true, QStringLiteral("QRZKEY-1"), QStringLiteral("HAMKEY-1"));
    EXPECT_EQ(host.paneles[0], "Orv: OFF");
    EXPECT_EQ(host.paneles[1], "HamQTH: OFF");
    EXPECT_EQ(host.paneles[2], "QRZ: OFF");
    EXPECT_EQ(host.conexionOrv, 0);
    EXPECT_EQ(host.conexionInternet, 0);
    EXPECT_TRUE(SesionClub().ClubToken.isEmpty());
    // Being offline is not a refusal by the club, so the wait stays at one minute.
    EXPECT_EQ(SesionClub().ClubRetryMs, 60000u);
    EXPECT_TRUE(ClaveQRZ().isEmpty()); // nothing new stored
    EXPECT_TRUE(fake().Peticiones().isEmpty());
}

TEST_F(Pasada, PassToApplyMapping)
{
    const QString nueva = QStringLiteral("QRZ-NUEVA-0001");
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(nueva));
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamError(QStringLiteral("Wrong user name or password")));
    fake().Ruta(callbooktest::RutaQRZ(QStringLiteral("QRZ-VIEJA-01")), 200,
                callbooktest::QRZError(QStringLiteral("Invalid session key")));
    // A HamQTH key is checked by looking up the callsign that Correr passes, EA4ZZ; a proper
    // answer means the session is still good.
    fake().Ruta(callbooktest::RutaHam(QStringLiteral("HAM-SESION-1"), QStringLiteral("EA4ZZ")), 200,
                "<HamQTH><search><callsign>EA4ZZ</callsign></search></HamQTH>");
    fake().Json(QStringLiteral("POST /api_login.php"), 200,
                QJsonObject{{"ok", true},
                            {"token", "TOKEN-1"},
                            {"exp", 1900000000},
                            {"backup_dir", "bk"},
                            {"user", QJsonObject{{"call", "EA1ORV"}}}});

    // One pass per row: the switches and keys it gets, then the three panels, the two stored keys
    // and the club connection it must leave. An empty stored key means nothing was saved, as with
    // the HamQTH key that was still valid and needed no renewal.
    struct Caso {
        const char *nombre;
        bool orv, qrzOn, hamOn, validar;
        const char *kq, *kh;
        const char *p0, *p1, *p2;
        const char *claveQRZ, *claveHam;
        int conexion;
    } casos[] = {
        // Short keys log in; a failed login stores "error".
        {"logins", false, true, true, true, "", "error", "Orv: antes", "HamQTH: OFF", "QRZ: ON",
         "QRZ-NUEVA-0001", "error", 0},
        // An expired QRZ session logs in again; a valid HamQTH one stays.
        {"validaciones", false, true, true, true, "QRZ-VIEJA-01", "HAM-SESION-1", "Orv: antes", "HamQTH: ON",
         "QRZ: ON", "QRZ-NUEVA-0001", "", 0},
        // Not due: nothing is asked and the panels stay.
        {"sin validar", false, true, true, false, "QRZ-VIEJA-01", "HAM-SESION-1", "Orv: antes",
         "HamQTH: antes", "QRZ: antes", "", "", 0},
        // Switches off: OFF although keys are stored.
        {"apagados", false, false, false, true, "QRZ-VIEJA-01", "HAM-SESION-1", "Orv: antes", "HamQTH: OFF",
         "QRZ: OFF", "", "", 0},
        {"club", true, false, false, true, "", "", "Orv: ON", "HamQTH: OFF", "QRZ: OFF", "", "", 1},
    };
    for (const Caso &c : casos) {
        // Put back in each round, so that no panel or key of an earlier case carries over.
        Antes();
        const TReconexionThread t =
            Correr(c.orv, c.qrzOn, c.hamOn, c.validar, QLatin1String(c.kq), QLatin1String(c.kh));
        EXPECT_EQ(host.paneles[0], QLatin1String(c.p0)) << c.nombre;
        EXPECT_EQ(host.paneles[1], QLatin1String(c.p1)) << c.nombre;
        EXPECT_EQ(host.paneles[2], QLatin1String(c.p2)) << c.nombre;
        EXPECT_EQ(ClaveQRZ(), QLatin1String(c.claveQRZ)) << c.nombre;
        EXPECT_EQ(ClaveHamQTH(), QLatin1String(c.claveHam)) << c.nombre;
        EXPECT_EQ(host.conexionOrv, c.conexion) << c.nombre;
        EXPECT_EQ(host.conexionInternet, 1) << c.nombre;
        // -1 means the club was not tried in this pass, which differs from 0, tried without
        // success. It is why those cases keep the text "Orv: antes".
        EXPECT_EQ(t.FConexionOrv, c.orv ? c.conexion : -1) << c.nombre;
    }
    // The club case is last in the table and nothing clears the session after it, so its token,
    // expiry and folder can be checked here.
    EXPECT_EQ(SesionClub().ClubToken, QStringLiteral("TOKEN-1"));
    EXPECT_EQ(SesionClub().ClubTokenExp, 1900000000);
    EXPECT_EQ(SesionClub().ClubBackupDir, QStringLiteral("bk"));
}

TEST_F(Pasada, RefusedClubLoginWaits15Minutes)
{
    // 401, 403 and 429 are refusals and wait 900000 ms; a 500 is the server's own trouble and
    // waits 60000. The 500 comes last, after three long waits, so it also shows that the wait goes
    // back down.
    const struct {
        int status;
        uint32_t espera;
    } casos[] = {{401, 900000}, {403, 900000}, {429, 900000}, {500, 60000}};
    for (const auto &c : casos) {
        fake().Json(QStringLiteral("POST /api_login.php"), c.status,
                    QJsonObject{{"ok", false}, {"error", "no"}});
        // Each round starts as connected with an old token, so that the failed login can be seen
        // to drop both.
        host.conexionOrv = 1;
        SesionClub().ClubToken = QStringLiteral("VIEJO");
        Correr(true, false, false, true, QString(), QString());
        EXPECT_EQ(host.paneles[0], "Orv: OFF") << c.status;
        EXPECT_EQ(host.conexionOrv, 0) << c.status;
        EXPECT_TRUE(SesionClub().ClubToken.isEmpty()) << c.status;
        EXPECT_EQ(SesionClub().ClubRetryMs, c.espera) << c.status;
    }
    EXPECT_TRUE(env_->ErrorLog().contains("Orv login fallo: HTTP 429")) << env_->ErrorLog().toStdString();
}

TEST_F(Pasada, APassStillRunningWhenTheWindowGoesTouchesNothing)
{
    // The delay of one second keeps the login under way while the window is taken down.
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(QStringLiteral("QRZ-TARDE-01")), QJsonObject{{"delay", 1.0}});
    bool terminada = false;
    {
        // On the heap so that it can be deleted in the middle of the pass, as happens when the
        // real window closes.
        auto *h = new FakeCallbookHost;
        SetCallbookHost(h);
        TReconexionThread t(false, QString(), QString(), true, false, true, QString(), QString(),
                            QStringLiteral("EA4ZZ"));
        t.Start([&terminada] { terminada = true; });
        // The window goes while the login is on its way.
        SetCallbookHost(nullptr);
        delete h;
    }
    // The wait also protects the test itself: the callback holds a reference to terminada, which
    // has to outlive the thread. Once the thread is done, a false value shows that the callback
    // was dropped together with the apply step.
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_FALSE(terminada);
    // The key stays as it was: the apply step never ran.
    EXPECT_TRUE(ClaveQRZ().isEmpty());
}
