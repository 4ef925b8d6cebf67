// Callbook data into log rows: the automatic data of a new contact, the
// row-menu refreshes and the bulk download, against the local stand-ins.
#include "callbook_test_support.h"

#include "platform/dialogs.h"
#include "services/callbook/bulk_download.h"
#include "services/callbook/callbook_fill.h"

#include <QJsonObject>

using callbooktest::FakeCallbookHost;
using callbooktest::HamDatos;
using callbooktest::QRZDatos;
using callbooktest::RutaHam;
using callbooktest::RutaQRZ;

namespace
{

// Both keys have 13 characters, which is long enough to count as a session. The five-letter values
// some tests store instead ("error", "corta") are too short, and then no lookup goes out.
const QString kQ = QStringLiteral("QRZ-SESION-01");
const QString kH = QStringLiteral("HAM-SESION-01");

// Fixture with a local server, a fake window with both services on, and two contacts: EA1AAA in
// row 1 with number 00001 and EA2BBB in row 2 with number 00002. Tests route replies on the
// server, run a lookup object and read the grid cells back.
class Relleno : public callbooktest::ConServidorCallbook
{
  protected:
    void SetUp() override
    {
        // The base SetUp may skip the test, but a skip there returns only from the base function.
        // Without the IsSkipped check the lines below would go on and prepare a test that is not
        // going to run.
        ConServidorCallbook::SetUp();
        if (IsSkipped())
            return;
        instalado_ = std::make_unique<callbooktest::HostInstalado>(host);
        SetClaveQRZ(kQ);
        SetClaveHamQTH(kH);
        host.Encender(true, true);
        callbooktest::LlenarLog(host.grid, {QStringLiteral("EA1AAA"), QStringLiteral("EA2BBB")});
    }
    // Lets go of the installed host while host still exists. After a skipped SetUp the pointer is
    // null, and reset on a null unique_ptr does nothing.
    void TearDown() override { instalado_.reset(); }
    QString Celda(int col, int fila) const { return host.grid.Cells(col, fila); }
    QString Log() const { return env_->ErrorLog(); }
    QString Trazas() const { return env_->TrazasLog(); }

    FakeCallbookHost host;
    // Declared after host so that it is destroyed before it, even if TearDown has not emptied it.
    std::unique_ptr<callbooktest::HostInstalado> instalado_;
};

// A full HamQTH answer in lower case, so that the capitals seen in the grid come from the filling
// code. Of the four QSL flags, lotw and eqsl are Y and the other two N, which must read
// "LoTW+eQSL" in the QSL info column.
const QStringList kHamEA1 = {"nick=pepe",
                             "adr_street1=calle mayor 1",
                             "adr_city=león",
                             "adr_zip=24001",
                             "adr_country=spain",
                             "grid=in72ab",
                             "email=ea1@x.es",
                             "lotw=Y",
                             "qsl=N",
                             "qsldirect=N",
                             "eqsl=Y"};

} // namespace

TEST_F(Relleno, AutomaticDataFillOnlyEmptyCellsQRZFirst)
{
    // QRZ gives name, address and country but no postcode, locator or email. Those three can come
    // from HamQTH alone, while name, street and country are offered by both and show which service
    // wins.
    fake().Ruta(
        RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200,
        QRZDatos(QStringLiteral("EA1AAA"), {"fname=josé", "addr1=plaza 2", "addr2=madrid", "country=Spain"}));
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200, HamDatos(QStringLiteral("EA1AAA"), kHamEA1));
    host.grid.SetCell(kColDireccion2, 1, QStringLiteral(" ")); // a blank counts as filled
    // QSL info is the exception to filling only empty cells: the old text gives way to what the
    // HamQTH flags say.
    host.grid.SetCell(kColQslInfo, 1, QStringLiteral("antes"));

    // The object takes the row and the contact's number when it is built. Execute, called
    // directly, runs the lookup on the test's own thread, so the cells can be read as soon as it
    // returns.
    TDameDatosRemotos t(1, QStringLiteral("00001"));
    t.Execute();

    EXPECT_TRUE(t.FHaveQRZ);
    EXPECT_TRUE(t.FHaveHam);
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("JOSÉ"));        // QRZ's fname, not HamQTH's nick
    EXPECT_EQ(Celda(kColDireccion1, 1), QStringLiteral("PLAZA 2")); // QRZ's addr1
    EXPECT_EQ(Celda(kColDireccion2, 1), QStringLiteral(" "));       // kept
    EXPECT_EQ(Celda(kColCp, 1), QStringLiteral("24001"));
    EXPECT_EQ(Celda(kColPais, 1), QStringLiteral("SPAIN"));
    EXPECT_EQ(Celda(kColLocator, 1), QStringLiteral("IN72AB"));
    EXPECT_EQ(Celda(kColEmail, 1), QStringLiteral("EA1@X.ES"));
    EXPECT_EQ(Celda(kColQslInfo, 1), QStringLiteral("LoTW+eQSL")); // replaced
    // The locator goes to the window as well as to the row, and a distance is worked out from it.
    EXPECT_EQ(host.locator, QStringLiteral("IN72AB"));
    EXPECT_FALSE(host.distancia.isEmpty());
    EXPECT_TRUE(Celda(kColNombre, 2).isEmpty());
    // A lookup that went well notes its steps apart: a busy hour of them
    // never pushes an error out of Orv_error.log.
    const QString trazas = Trazas();
    EXPECT_TRUE(trazas.contains("AutoDatos: inicio fila=1 id=00001"));
    // nombreVacio is True when QRZ is applied and False when HamQTH is. So the QRZ values are
    // already in the row by the time HamQTH's are considered, which is how QRZ's name wins.
    EXPECT_TRUE(trazas.contains("AutoDatos: QRZ aplicando id=00001 fila=1 nombreVacio=True"));
    EXPECT_TRUE(trazas.contains("AutoDatos: HamQTH aplicando id=00001 fila=1 nombreVacio=False"));
    EXPECT_FALSE(Log().contains("AutoDatos:")) << Log().toStdString();
}

TEST_F(Relleno, AutomaticDataFindsTheRowAfterASortAndNothingWhenItIsGone)
{
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200, HamDatos(QStringLiteral("EA1AAA"), kHamEA1));
    // QRZ off and HamQTH on, so one route per contact is enough.
    host.Encender(false, true);
    TDameDatosRemotos t(1, QStringLiteral("00001"));
    // The swap comes after the constructor and before Execute. The object still holds row 1, where
    // EA2BBB now stands, so it has to search for its contact again before writing.
    host.grid.SwapRows(1, 2); // sorted while the lookup ran
    t.Execute();
    EXPECT_EQ(Celda(kColNombre, 2), QStringLiteral("PEPE"));
    EXPECT_TRUE(Celda(kColNombre, 1).isEmpty());

    fake().Ruta(RutaHam(kH, QStringLiteral("EA2BBB")), 200,
                HamDatos(QStringLiteral("EA2BBB"), {"nick=luis"}));
    // EA2BBB sits in row 1 since the swap. Removing that row moves EA1AAA up into the very row
    // this lookup was given, so falling back on the stored row would reach the wrong contact.
    TDameDatosRemotos perdido(1, QStringLiteral("00002"));
    host.grid.RemoveRow(1);
    perdido.Execute();
    EXPECT_TRUE(Log().contains("AutoDatos: HamQTH fila no encontrada id=00002"));
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("PEPE")); // the other contact untouched
}

TEST_F(Relleno, AutomaticDataFollowsItsContactWhenTheLogIsSortedAndRenumbered)
{
    // The link master's GUARDAR sorts and renumbers while the lookup runs:
    // the contact's old number now names another contact.
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200, HamDatos(QStringLiteral("EA1AAA"), kHamEA1));
    host.Encender(false, true);
    TDameDatosRemotos t(1, QStringLiteral("00001"));
    // After the swap row 1 holds EA2BBB and row 2 EA1AAA; the next two lines then number them
    // 00001 and 00002 again. A search by number alone would stop at row 1, so the callsign has to
    // decide.
    host.grid.SwapRows(1, 2);
    host.grid.SetCell(kColNumeral, 1, QStringLiteral("00001"));
    host.grid.SetCell(kColNumeral, 2, QStringLiteral("00002"));
    t.Execute();
    EXPECT_EQ(Celda(kColDistintivo, 2), QStringLiteral("EA1AAA"));
    EXPECT_EQ(Celda(kColNombre, 2), QStringLiteral("PEPE"));
    EXPECT_TRUE(Celda(kColNombre, 1).isEmpty()) << "EA2BBB, now number 00001, gets nothing";
}

TEST_F(Relleno, AutomaticDataRenewsAnExpiredSessionOnce)
{
    const QString nueva = QStringLiteral("QRZ-NUEVA-02");
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200,
                callbooktest::QRZError(QStringLiteral("Invalid session key")));
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(nueva));
    fake().Ruta(RutaQRZ(nueva, QStringLiteral("EA1AAA")), 200,
                QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}));
    // Keeps HamQTH out, so that the list of requests checked below holds QRZ traffic alone.
    host.casillaHam = false;
    TDameDatosRemotos(1, QStringLiteral("00001")).Execute();
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("ANA"));
    // The renewed key is stored for later lookups, not just used for this one. The second half of
    // the test starts from it.
    EXPECT_EQ(ClaveQRZ(), nueva);
    // The whole exchange in order: a lookup with the old key, a login with the stored user and
    // password, and the same lookup again with the new key. A repeated or missing step changes the
    // list.
    EXPECT_EQ(fake().Rutas(),
              (QStringList{RutaQRZ(kQ, QStringLiteral("EA1AAA")),
                           callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")),
                           RutaQRZ(nueva, QStringLiteral("EA1AAA"))}));
    EXPECT_TRUE(Log().contains("AutoDatos: QRZ sesion invalida; renovando"));
    // The trace gives the reason for a skipped service. Here credentials, key length and session
    // flag are all in order and check=False, the unticked box, is what stopped HamQTH.
    EXPECT_TRUE(
        Trazas().contains("AutoDatos: HamQTH omitido cred=True keylen=13 check=False on=True fila=1 rows=4"));

    // Expired again: one renewal and one more lookup, never a loop.
    fake().Reiniciar();
    // The catch-all refuses lookups with the new key too, while the login keeps its own route and
    // succeeds. Lookup, login, lookup makes the 3 requests expected below; a loop would make more.
    fake().Ruta(QStringLiteral("*"), 200, callbooktest::QRZError(QStringLiteral("Invalid session key")));
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(nueva));
    TDameDatosRemotos(2, QStringLiteral("00002")).Execute();
    EXPECT_EQ(fake().Peticiones().size(), 3);
    EXPECT_TRUE(Celda(kColNombre, 2).isEmpty());
}

TEST_F(Relleno, AutomaticDataSkipsAShortSessionAndBadReplies)
{
    // "error" is what a failed login leaves as the key. Its 5 characters are too few for a
    // session, so QRZ is passed over without a request although the box is ticked and the flag is
    // on.
    SetClaveQRZ(QStringLiteral("error"));
    host.casillaHam = false;
    TDameDatosRemotos(1, QStringLiteral("00001")).Execute();
    EXPECT_TRUE(fake().Peticiones().isEmpty());
    EXPECT_TRUE(
        Trazas().contains("AutoDatos: QRZ omitido cred=True keylen=5 check=True on=True fila=1 rows=4"));

    // Time-out, HTTP error, malformed XML, error reply: no cell changes.
    SetClaveQRZ(kQ);
    // The first three replies do carry a name, so an empty cell afterwards proves that the reply
    // was thrown away, not that it had nothing to give. The third lacks its closing root tag: a
    // name read before the fault must not be kept.
    const struct {
        int status;
        QByteArray cuerpo;
        QJsonObject extra;
    } malas[] = {
        {200, QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}), QJsonObject{{"delay", 4.0}}},
        {500, QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}), {}},
        {200, "<QRZDatabase><Callsign><fname>ana</fname></Callsign>", {}},
        {200, callbooktest::QRZError(QStringLiteral("Not found: EA1AAA")), {}},
    };
    for (const auto &m : malas) {
        // Setting the same route again replaces its reply. The rounds share row 1, which works
        // because none of them may fill it; one that did would make the later ones fail as well.
        fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), m.status, m.cuerpo, m.extra);
        TDameDatosRemotos(1, QStringLiteral("00001")).Execute();
        EXPECT_TRUE(Celda(kColNombre, 1).isEmpty()) << m.cuerpo.toStdString();
    }
    EXPECT_TRUE(Log().contains("AutoDatos: QRZ excepcion ErrorHTTP: HTTP 500"));
    EXPECT_TRUE(Log().contains("AutoDatos: QRZ error XML=Not found: EA1AAA"));

    // Offline, the lookup is given up at the start and says so in the log, although a key is
    // stored and the route still exists.
    SetInternetForzadoForTests(false);
    TDameDatosRemotos(1, QStringLiteral("00001")).Execute();
    EXPECT_TRUE(Log().contains("AutoDatos: sin internet; se cancela"));
}

// Each way a lookup can end without data is told: on the messages panel,
// in Orv_error.log, and as a failure when the service did not answer as
// itself; the service's own "not found" is told without being a failure.
TEST_F(Relleno, AutomaticDataTellsWhyARowWasNotFilled)
{
    host.casillaHam = false;
    // Common start of the failure messages. It names the callsign and the service, and each case
    // adds its own reason.
    const QString noConsulta = QStringLiteral("No se pudieron consultar los datos de EA1AAA en QRZ.com: ");
    // One row for each way a lookup can end: the reply to serve, whether it counts as a failure,
    // and the exact message. The slow replies must both end in the time-out text. The last three
    // answer with 200 and readable text, so the status alone cannot tell a foreign page from the
    // service's own "not found".
    const struct {
        const char *caso;
        int status;
        QByteArray cuerpo;
        QJsonObject extra;
        bool fallo;
        QString aviso;
    } casos[] = {
        {"silent", 200, QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}), QJsonObject{{"delay", 4.0}}, true,
         noConsulta + QStringLiteral("tiempo de espera agotado.")},
        {"trickling", 200, QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}), QJsonObject{{"trickle", 0.3}},
         true, noConsulta + QStringLiteral("tiempo de espera agotado.")},
        {"302", 302, "", QJsonObject{{"headers", QJsonObject{{"Location", "http://127.0.0.1:9/"}}}}, true,
         noConsulta + QStringLiteral("HTTP 302: redirección a otra dirección (no se sigue).")},
        {"404",
         404,
         "<html>Not Found</html>",
         {},
         true,
         noConsulta + QStringLiteral("HTTP 404: no encontrado.")},
        {"500", 500, "", {}, true, noConsulta + QStringLiteral("HTTP 500: error interno del servidor.")},
        {"junk",
         200,
         QByteArray("\x89\x01\x02 junk \xff\xfe"),
         {},
         true,
         noConsulta + QStringLiteral("la respuesta no es del servicio.")},
        {"html page",
         200,
         callbooktest::PaginaHtml(),
         {},
         true,
         noConsulta + QStringLiteral("la respuesta no es del servicio.")},
        {"other xml",
         200,
         "<HamQTH><search><nick>ana</nick></search></HamQTH>",
         {},
         true,
         noConsulta + QStringLiteral("la respuesta no es del servicio.")},
        {"not found",
         200,
         callbooktest::QRZError(QStringLiteral("Not found: EA1AAA")),
         {},
         false,
         QStringLiteral("QRZ.com no tiene datos de EA1AAA.")},
    };
    for (const auto &c : casos) {
        fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), c.status, c.cuerpo, c.extra);
        // Emptied in each round so that a message left by the previous case cannot pass for this
        // one's.
        host.paneles[kPanelMensajesCallbook].clear();
        TDameDatosRemotos t(1, QStringLiteral("00001"));
        t.Execute();
        EXPECT_EQ(t.FFallo, c.fallo) << c.caso;
        // Joining with a bar checks the number of messages too: a second one would add "|" and
        // more text, and the comparison would fail.
        EXPECT_EQ(t.FAvisos.join(QLatin1Char('|')).toStdString(), c.aviso.toStdString()) << c.caso;
        EXPECT_EQ(host.paneles[kPanelMensajesCallbook].toStdString(), c.aviso.toStdString()) << c.caso;
        EXPECT_TRUE(Log().contains(QStringLiteral("AutoDatos: ") + c.aviso)) << c.caso;
        EXPECT_TRUE(Celda(kColNombre, 1).isEmpty()) << c.caso;
    }

    // Both services failing: the panel holds the first line, the log both.
    host.casillaHam = true;
    // Different statuses for the two services give two different messages, so the check on the
    // second one in the log cannot be met by the first.
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 500, "");
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 404, "");
    TDameDatosRemotos ambos(1, QStringLiteral("00001"));
    ambos.Execute();
    EXPECT_TRUE(ambos.FFallo);
    // An ASSERT, because the lines below index both messages and would read past the end of a
    // shorter list.
    ASSERT_EQ(ambos.FAvisos.size(), 2);
    // The panel has room for one message and counts the rest: two messages less the one shown
    // gives "y 1 más".
    EXPECT_EQ(host.paneles[kPanelMensajesCallbook],
              ambos.FAvisos[0] + QStringLiteral(" (y 1 más en Orv_error.log)"));
    EXPECT_TRUE(Log().contains(ambos.FAvisos[1]));
    host.casillaHam = false;

    // A good answer tells nothing.
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200,
                QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}));
    TDameDatosRemotos t(1, QStringLiteral("00001"));
    t.Execute();
    EXPECT_FALSE(t.FFallo);
    EXPECT_TRUE(t.FAvisos.isEmpty());
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("ANA"));
}

// What the contact file (Windows-1252) cannot hold is never stored as "?":
// letters it lacks go in plain letters, a value with characters that have
// none leaves its field as it was, and the operator is told which.
TEST_F(Relleno, CallbookValuesAreStoredFaithfullyOrNotAtAll)
{
    // Ł, Ś, ę and ź are not in Windows-1252 and become L, S, E and Z. The ó and the euro sign are,
    // and stay. So "Łódź" turns into "LÓDZ" and "Spain€Ł" into "SPAIN€L", both in capitals.
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200,
                QRZDatos(QStringLiteral("EA1AAA"),
                         {"fname=Łukasz", "addr1=ul. Świętokrzyska 5", "addr2=Łódź", "country=Spain€Ł"}));
    // Values QRZ did not send, so the same rule is tried on HamQTH's. Č has a plain letter to fall
    // back on; the Cyrillic letters of the email have none, so that field is left out as a whole
    // and not stored in part.
    fake().Ruta(
        RutaHam(kH, QStringLiteral("EA1AAA")), 200,
        HamDatos(QStringLiteral("EA1AAA"), {"adr_zip=Č-110 00", "email=иван@пример.рф", "grid=jo70"}));
    TDameDatosRemotos t(1, QStringLiteral("00001"));
    t.Execute();
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("LUKASZ"));
    EXPECT_EQ(Celda(kColDireccion1, 1), QStringLiteral("UL. SWIETOKRZYSKA 5"));
    EXPECT_EQ(Celda(kColDireccion2, 1), QString::fromUtf8("LÓDZ")); // ó fits: it stays, in capitals
    EXPECT_EQ(Celda(kColPais, 1), QString::fromUtf8("SPAIN€L"));
    EXPECT_EQ(Celda(kColCp, 1), QStringLiteral("C-110 00"));
    EXPECT_EQ(Celda(kColLocator, 1), QStringLiteral("JO70"));
    EXPECT_TRUE(Celda(kColEmail, 1).isEmpty());
    // A value that cannot be stored gives a message without making the lookup a failure, since the
    // service did answer.
    EXPECT_FALSE(t.FFallo);
    // Each letter is listed once, in the order it first appears: the second и and the later р of
    // the address are not repeated. The @ and the full stop fit and are not named.
    const QString aviso =
        QString::fromUtf8("El campo Email tiene caracteres que el log no puede guardar: и в а н п "
                          "р м е ф; se ha dejado como estaba.");
    EXPECT_EQ(t.FAvisos, QStringList{aviso});
    EXPECT_EQ(host.paneles[kPanelMensajesCallbook], aviso);
    // Runs over the columns from name to QSL info by number, so it relies on those constants being
    // consecutive.
    for (int col = kColNombre; col <= kColQslInfo; ++col)
        EXPECT_FALSE(Celda(col, 1).contains(QLatin1Char('?'))) << col;
}

// A reply in ISO-8859-1, as its declaration says, with entities in capitals
// as some servers write them: the row gets "JOSÉ & MARÍA", never
// "JOS&#233; &AMP; MAR&#XED;A" nor the Latin-1 bytes read as UTF-8. The
// bulk download reads replies the same way.
TEST_F(Relleno, RepliesAreStoredAsTheyReadInTheirOwnEncoding)
{
    // The literal is cut after \xF1 and \xE1 because a hex escape takes in as many hex digits as
    // follow. Joined up, the "a" of "España" and the "d" of "Cádiz" would become part of the
    // escape. In ISO-8859-1 the two bytes are ñ and á.
    const QByteArray qrz = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><QRZDatabase version=\"1.34\">"
                           "<Callsign><call>EA1AAA</call><fname>JOS&#233; &AMP; MAR&#XED;A</fname>"
                           "<addr1>Pza. Espa\xF1"
                           "a 3</addr1><addr2>C\xE1"
                           "diz</addr2><country>Espa&#xF1;a</country>"
                           "</Callsign><Session><Key>k</Key></Session></QRZDatabase>";
    // &#X30; is the digit 0 written with a capital X, so the postcode must read 11001.
    const QByteArray ham = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><HamQTH version=\"2.8\"><search>"
                           "<callsign>EA1AAA</callsign><nick>Pepe</nick><adr_zip>11&#X30;01</adr_zip>"
                           "<email>a&amp;b@x.es</email></search></HamQTH>";
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200, qrz);
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200, ham);
    TDameDatosRemotos(1, QStringLiteral("00001")).Execute();
    EXPECT_EQ(Celda(kColNombre, 1), QString::fromUtf8("JOSÉ & MARÍA"));
    EXPECT_EQ(Celda(kColDireccion1, 1), QString::fromUtf8("PZA. ESPAÑA 3"));
    EXPECT_EQ(Celda(kColDireccion2, 1), QString::fromUtf8("CÁDIZ"));
    EXPECT_EQ(Celda(kColPais, 1), QString::fromUtf8("ESPAÑA"));
    EXPECT_EQ(Celda(kColCp, 1), QStringLiteral("11001"));
    EXPECT_EQ(Celda(kColEmail, 1), QStringLiteral("A&B@X.ES"));

    // The bulk run logs in for itself before its lookups. The logins hand back the same two keys,
    // so the lookup routes built on kQ and kH still match.
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(kQ));
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(kH));
    // Works on a copy, since replace changes the array it is called on and the original is const.
    // Row 2 is still empty at this point, so what it ends up with comes from the bulk run.
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA2BBB")), 200, QByteArray(qrz).replace("EA1AAA", "EA2BBB"));
    fake().Ruta(RutaHam(kH, QStringLiteral("EA2BBB")), 200, QByteArray(ham).replace("EA1AAA", "EA2BBB"));
    TDescargaMasiva bulk;
    bulk.Execute();
    EXPECT_EQ(Celda(kColNombre, 2), QString::fromUtf8("JOSÉ & MARÍA"));
    EXPECT_EQ(Celda(kColDireccion2, 2), QString::fromUtf8("CÁDIZ"));
}

TEST_F(Relleno, AutomaticDataRunsOnItsOwnThread)
{
    fake().Ruta(RutaHam(kH, QStringLiteral("EA2BBB")), 200,
                HamDatos(QStringLiteral("EA2BBB"), {"nick=luis", "qsldirect=Y"}));
    host.Encender(false, true);
    // The object is a temporary and is gone at the end of this statement, so the work that Start
    // sets going has to manage without it.
    TDameDatosRemotos(2, QStringLiteral("00002")).Start();
    // The cells may be read only after the callbook threads have finished; before that the result
    // would depend on timing.
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_EQ(Celda(kColNombre, 2), QStringLiteral("LUIS"));
    EXPECT_EQ(Celda(kColQslInfo, 2), QStringLiteral("Directa"));
}

TEST_F(Relleno, RowMenuRefreshReplacesOnlyWithData)
{
    // Old text in every column a refresh may touch, so that both a wrongly emptied cell and a
    // wrongly kept one can be seen.
    for (int col = kColNombre; col <= kColQslInfo; ++col)
        host.grid.SetCell(col, 1, QStringLiteral("VIEJO"));
    const GridRow antes = host.grid.RowCells(1);

    // An error reply, and no session: the row stays as it was.
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200,
                callbooktest::HamError(QStringLiteral("Callsign not found")));
    TDameHamQTH(1).Execute();
    // A key this short stops the refresh before it asks. That is why one request is counted below
    // for two runs: the one that got the error reply.
    SetClaveHamQTH(QStringLiteral("corta"));
    TDameHamQTH(1).Execute();
    EXPECT_EQ(host.grid.RowCells(1), antes);
    EXPECT_EQ(fake().Peticiones().size(), 1);

    // Data: the columns are emptied and filled, on the row found again.
    SetClaveHamQTH(kH);
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200,
                HamDatos(QStringLiteral("EA1AAA"), {"nick=pepe", "grid=IN72"}));
    // Built on row 1, then the rows are swapped, so the refresh has to follow EA1AAA to row 2.
    // Address and QSL info end up empty there because the reply has neither: old values are not
    // mixed with new ones.
    TDameHamQTH t(1);
    host.grid.SwapRows(1, 2);
    t.Execute();
    EXPECT_EQ(Celda(kColNombre, 2), QStringLiteral("PEPE"));
    EXPECT_EQ(Celda(kColLocator, 2), QStringLiteral("IN72"));
    EXPECT_TRUE(Celda(kColDireccion1, 2).isEmpty());
    EXPECT_TRUE(Celda(kColQslInfo, 2).isEmpty());
    EXPECT_TRUE(Celda(kColNombre, 1).isEmpty()); // EA2BBB untouched

    // QRZ keeps the locator and leaves C.P., Email and QSL info empty.
    host.grid.SetCell(kColCp, 2, QStringLiteral("CP"));
    // EA1AAA is in row 2 since the swap, hence the 2 given to the refresh below. The locator seen
    // afterwards is the one HamQTH left, as this reply has none.
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200,
                QRZDatos(QStringLiteral("EA1AAA"), {"fname=ana"}));
    TDameQRZsolo(2).Execute();
    EXPECT_EQ(Celda(kColNombre, 2), QStringLiteral("ANA"));
    EXPECT_EQ(Celda(kColLocator, 2), QStringLiteral("IN72"));
    EXPECT_TRUE(Celda(kColCp, 2).isEmpty());
}

TEST_F(Relleno, RowMenuItemsNeedTheSessionFlag)
{
    orv::DialogRecorder rec;
    // With credentials stored but both flags off, the two menu items do nothing at all, not even a
    // message.
    host.Encender(false, false);
    DescargarInfo1Click(1);
    DescargarInfoQRZcom1Click(1);
    EXPECT_TRUE(rec.texts().isEmpty());
    // Without credentials the QRZ item does speak up, although its flag is still off. The missing
    // user is therefore told whatever the state of the session.
    GrabaCredencialesQRZ(QString(), QString());
    DescargarInfoQRZcom1Click(1);
    EXPECT_EQ(rec.texts(),
              QStringList{"Configura el usuario y la contraseña de QRZ.com en Servicios externos."});
    // Waits for any lookup thread before looking at the requests; otherwise one started by mistake
    // could ask after the check had passed.
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_TRUE(fake().Peticiones().isEmpty());
}

TEST_F(Relleno, QrzButtonOpensTheCallsignPage)
{
    // The slash and the hash of the callsign are escaped as %2F and %23. Left as they are, the
    // first would split the path and the second would cut the address short.
    EXPECT_EQ(DireccionBotonQRZ(QStringLiteral("EA1/F4#X"), QStringLiteral("20M")),
              QStringLiteral("https://www.qrz.com/db/EA1%2FF4%23X"));
    // On 11M the address comes from the MyeQSLWeb setting: none while it is unset, and afterwards
    // that base with its final slash not doubled.
    EXPECT_TRUE(DireccionBotonQRZ(QStringLiteral("30AT001"), QStringLiteral("11M")).isEmpty());
    grabakey(RutaConfig(), QStringLiteral("MyeQSLWeb"), QStringLiteral("https://myeqsl.example/"));
    EXPECT_EQ(DireccionBotonQRZ(QStringLiteral("30AT001"), QStringLiteral("11M")),
              QStringLiteral("https://myeqsl.example/qrzinfo.php?call=30AT001"));
}

// ---- Bulk download ----------------------------------------------------------------

TEST_F(Relleno, BulkWritesOnlyEmptyCellsAndCountsReplies)
{
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(kQ));
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(kH));
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA1AAA")), 200,
                QRZDatos(QStringLiteral("EA1AAA"), {"fname=josé", "country=Spain"}));
    // EA2BBB is unknown to QRZ, so QRZ's count must stay at 1 while HamQTH, which answers for both
    // rows, reaches 2.
    fake().Ruta(RutaQRZ(kQ, QStringLiteral("EA2BBB")), 200,
                callbooktest::QRZError(QStringLiteral("Not found")));
    fake().Ruta(RutaHam(kH, QStringLiteral("EA1AAA")), 200, HamDatos(QStringLiteral("EA1AAA"), kHamEA1));
    fake().Ruta(RutaHam(kH, QStringLiteral("EA2BBB")), 200,
                HamDatos(QStringLiteral("EA2BBB"), {"nick=luis", "grid=IN80"}));
    // What the operator typed stays.
    host.grid.SetCell(kColNombre, 1, QStringLiteral("Juan"));
    host.grid.SetCell(kColLocator, 2, QStringLiteral("IN70XX"));

    TDescargaMasiva run;
    QList<int> progreso;
    bool terminada = false;
    // The callbacks are set before Execute because the whole run happens inside that call.
    // Progress is told once at 0 and once after each row, so two contacts give 0, 1, 2.
    run.alProgreso = [&](int pos, int max) {
        EXPECT_EQ(max, 2);
        progreso << pos;
    };
    run.alTerminar = [&] { terminada = true; };
    run.Execute();

    EXPECT_EQ(run.filas, 2);
    EXPECT_EQ(run.filasQRZ, 1);
    EXPECT_EQ(run.filasHamQTH, 2);
    EXPECT_EQ(progreso, (QList<int>{0, 1, 2}));
    EXPECT_TRUE(terminada);
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("Juan"));
    EXPECT_EQ(Celda(kColPais, 1), QStringLiteral("SPAIN"));
    // QRZ sent no second address line, so HamQTH's city fills the gap within the same run.
    EXPECT_EQ(Celda(kColDireccion2, 1), QStringLiteral("LEÓN"));
    EXPECT_EQ(Celda(kColQslInfo, 1), QStringLiteral("LoTW+eQSL"));
    EXPECT_EQ(Celda(kColNombre, 2), QStringLiteral("LUIS"));
    EXPECT_EQ(Celda(kColLocator, 2), QStringLiteral("IN70XX"));
    EXPECT_FALSE(host.distancia.isEmpty());
    EXPECT_EQ(ClaveQRZ(), kQ);
}

TEST_F(Relleno, BulkEdgeCases)
{
    // No contacts: no lookup at all, and the window closes.
    {
        // A host without contacts, in a scope of its own so that it is gone before the rest of the
        // test. The catch-all answers both logins; a lookup would add a third request.
        FakeCallbookHost vacio;
        callbooktest::HostInstalado otro(vacio);
        fake().Ruta(QStringLiteral("*"), 200, callbooktest::QRZSesion(kQ));
        TDescargaMasiva run;
        bool terminada = false;
        run.alTerminar = [&] { terminada = true; };
        run.Execute();
        EXPECT_EQ(run.filas, 0);
        EXPECT_TRUE(terminada);
        EXPECT_EQ(fake().Peticiones().size(), 2); // the two logins only
    }
    // The inner scope has ended and its host with it, so the fixture's own host is put back before
    // the next run.
    SetCallbookHost(&host);

    // Only HamQTH on, and stopped after the first row.
    fake().Reiniciar();
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(kH));
    // The same answer for any lookup, under callsign X. The name still lands in row 1: the row
    // comes from the contact that was asked about, not from the callsign in the reply.
    fake().Ruta(QStringLiteral("*"), 200, HamDatos(QStringLiteral("X"), {"nick=luis"}));
    host.Encender(false, true);
    TDescargaMasiva run;
    // Position 1 means the first row is done. The flag is raised there, and the run has to see it
    // before asking about the second row.
    run.alProgreso = [&run](int pos, int) {
        if (pos == 1)
            run.parar->store(true);
    };
    run.Execute();
    EXPECT_EQ(run.filasQRZ, 0);
    EXPECT_EQ(run.filasHamQTH, 1);
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("LUIS"));
    EXPECT_TRUE(Celda(kColNombre, 2).isEmpty());
    QStringList rutas = fake().Rutas();
    EXPECT_EQ(rutas.filter(QStringLiteral("callsign=")).size(), 1);
    EXPECT_TRUE(rutas.filter(QStringLiteral("/xml/current/?s=")).isEmpty());

    // Offline: no login and no lookup, the progress still runs through.
    fake().Reiniciar();
    SetInternetForzadoForTests(false);
    TDescargaMasiva fuera;
    // Starts at -1, a value progress does not give, so the 2 expected below proves that the
    // callback ran up to the last row.
    int ultimo = -1;
    fuera.alProgreso = [&](int pos, int) { ultimo = pos; };
    fuera.Execute();
    EXPECT_EQ(ultimo, 2);
    EXPECT_TRUE(fake().Peticiones().isEmpty());
}

// A page that is not the callbook's, answered with 200 to a lookup, is a
// failed lookup in the row menu's refresh and in the bulk run too: said,
// and no cell changes.
TEST_F(Relleno, AForeignPageIsAFailedLookupEverywhere)
{
    for (int col = kColNombre; col <= kColQslInfo; ++col)
        host.grid.SetCell(col, 1, QStringLiteral("VIEJO"));
    // A copy of the whole grid, since the bulk run could touch any row. Row 1 is full and row 2
    // still empty, so both overwriting and filling would show.
    const TStringGrid antes = host.grid;
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                callbooktest::QRZSesion(kQ));
    fake().Ruta(callbooktest::RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                callbooktest::HamSesion(kH));
    for (const char *call : {"EA1AAA", "EA2BBB"}) {
        fake().Ruta(RutaQRZ(kQ, QString::fromLatin1(call)), 200, callbooktest::PaginaHtml());
        fake().Ruta(RutaHam(kH, QString::fromLatin1(call)), 200, callbooktest::PaginaHtml());
    }

    TDameHamQTH refresco(1);
    refresco.Execute();
    EXPECT_EQ(refresco.FAvisos, QStringList(QStringLiteral(
                                    "No se pudieron consultar los datos de EA1AAA en HamQTH: la respuesta "
                                    "no es del servicio.")));

    TDescargaMasiva run;
    run.Execute();
    // A page that cannot be read as an answer does not count as a reply. The failures are tallied
    // per service instead: two rows asked of each gives "2 de 2" for both.
    EXPECT_EQ(run.filasQRZ + run.filasHamQTH, 0);
    EXPECT_EQ(run.TextoFallos(),
              QStringList({QStringLiteral("Han fallado 2 de 2 consultas a QRZ.com: la respuesta no es del "
                                          "servicio."),
                           QStringLiteral("Han fallado 2 de 2 consultas a HamQTH: la respuesta no es del "
                                          "servicio.")}));
    for (int r = 0; r < antes.RowCount(); ++r)
        EXPECT_EQ(host.grid.RowCells(r), antes.RowCells(r)) << r;
}

TEST_F(Relleno, BulkNeedsQrzCredentialsToStart)
{
    // The recorder answers No to the question, so the second click gets as far as asking and the
    // download does not start.
    orv::DialogRecorder rec(orv::BtnNo);
    GrabaCredencialesQRZ(QString(), QString());
    DescargaMasivadeQRZ1Click();
    EXPECT_EQ(rec.texts(),
              QStringList{"Configura el usuario y la contraseña de QRZ.com en Servicios externos."});
    GrabaCredencialesQRZ(QStringLiteral("ea1qrz"), QStringLiteral("pq"));
    DescargaMasivadeQRZ1Click();
    // One message from the first click and one question from the second. The size is asserted
    // because at(1) needs both.
    ASSERT_EQ(rec.texts().size(), 2);
    EXPECT_TRUE(rec.texts().at(1).startsWith("Dependiendo de la cantidad de QSOs"));
}
