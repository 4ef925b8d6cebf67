// "Descargar Info" of the contact editor against a plain-HTTP stand-in of
// both callbooks on 127.0.0.1: which boxes a record fills, the renewal of
// an expired session, and the failures that leave every box alone.
#include "orv_test.h"

#include "fake_callbook_server.h"

#include "services/callbook/editor_lookup.h"

namespace
{

const char *kQrz = "<?xml version=\"1.0\"?><QRZDatabase><Callsign><call>EA1AAA</call><fname>Juan</fname>"
                   "<addr1>Calle Mayor 1</addr1><addr2>Cádiz</addr2><country>Spain</country></Callsign>"
                   "<Session><Key>k</Key></Session></QRZDatabase>";
const char *kHamqth = "<?xml version=\"1.0\"?><HamQTH><search><callsign>ea1aaa</callsign><nick>Johnny</nick>"
                      "<adr_street1>Otra 2</adr_street1><adr_city>Lugo</adr_city><adr_zip>28001</adr_zip>"
                      "<adr_country>Spain</adr_country><grid>in83ab</grid><email>j@x.es</email><lotw>Y</lotw>"
                      "<qsl>N</qsl><qsldirect>Y</qsldirect><eqsl>Y</eqsl></search></HamQTH>";

TCamposCallbook Campos(const QStringList &v)
{
    return {v.value(0), v.value(1), v.value(2), v.value(3), v.value(4), v.value(5), v.value(6), v.value(7)};
}

class EditorLookup : public ::testing::Test
{
  protected:
    FakeCallbookClient cliente;
    void Servidor(const FakeCallbookServer &s)
    {
        cliente.urlQRZ = s.Base();
        cliente.urlHamQTH = s.Base() + "/";
    }
};

} // namespace

// Both services answer: the boxes are emptied once, QRZ fills first,
// HamQTH fills what is still empty and the locator; the call and the
// session keys travel percent-encoded.
TEST_F(EditorLookup, FillsEmptyBoxesFromBothServices)
{
    FakeCallbookServer s([](const std::string &t) {
        return RespuestaFalsa{200, t.rfind("/xml/current/", 0) == 0 ? kQrz : kHamqth};
    });
    Servidor(s);
    TCamposCallbook c = Campos({"VIEJO", "", "", "99999", "", "JN00", "", "VIA"});
    EXPECT_TRUE(ConsultarCallbookEditor(cliente, "EA1AAA/P", "40M", c).isEmpty());
    EXPECT_EQ(c, Campos({"JUAN", "CALLE MAYOR 1", "CÁDIZ", "28001", "SPAIN", "IN83AB", "J@X.ES",
                         "LOTW+DIRECTA+EQSL"}));
    EXPECT_EQ(s.Targets(), QStringList({"/xml/current/?s=clave%2Bqrz%2F1&callsign=EA1AAA%2FP",
                                        "/xml/current/?s=clave%2Bqrz%2F1&callsign=EA1AAA%2FP",
                                        "/xml.php?id=sesion%26hamqth&callsign=EA1AAA%2FP&prg=ORVDESKTOP",
                                        "/xml.php?id=sesion%26hamqth&callsign=EA1AAA%2FP&prg=ORVDESKTOP"}));
    EXPECT_EQ(cliente.loginsQRZ + cliente.loginsHamQTH, 0);

    // One service on: only its record counts; a locator-less record keeps
    // the locator.
    cliente.qrzOn = false;
    c = Campos({"VIEJO", "", "", "", "", "JN00"});
    FakeCallbookServer q([](const std::string &) {
        return RespuestaFalsa{200,
                              "<HamQTH><search><callsign>x</callsign><nick>Ana</nick></search></HamQTH>"};
    });
    Servidor(q);
    ConsultarCallbookEditor(cliente, "EA1AAA", "40M", c);
    EXPECT_EQ(c, Campos({"ANA", "", "", "", "", "JN00"}));
    EXPECT_EQ(q.Targets().size(), 2);
}

// The editor's boxes get the values as the replies mean them: entities in
// any letter case decoded, an ISO-8859-1 reply read as ISO-8859-1.
TEST_F(EditorLookup, RepliesAreReadAsTheyDeclareWithTheirEntities)
{
    FakeCallbookServer s([](const std::string &t) {
        return RespuestaFalsa{
            200, t.rfind("/xml/current/", 0) == 0
                     ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><QRZDatabase><Callsign><call>EA1AAA"
                       "</call><fname>JOS&#233; &AMP; MAR&#XED;A</fname><addr2>C\xE1"
                       "diz</addr2></Callsign>"
                       "</QRZDatabase>"
                     : "<?xml version=\"1.0\"?><HamQTH><search><callsign>x</callsign><adr_street1>R&amp;D "
                       "\xC3\x91</adr_street1></search></HamQTH>"};
    });
    Servidor(s);
    TCamposCallbook c;
    EXPECT_TRUE(ConsultarCallbookEditor(cliente, "EA1AAA", "40M", c).isEmpty());
    EXPECT_EQ(c.Nombre, QString::fromUtf8("JOSÉ & MARÍA"));
    EXPECT_EQ(c.Direccion2, QString::fromUtf8("CÁDIZ"));
    EXPECT_EQ(c.Direccion1, QString::fromUtf8("R&D Ñ"));
}

// An expired session is renewed, stored, and the second request uses it.
TEST_F(EditorLookup, ExpiredSessionsLogInAgain)
{
    FakeCallbookServer s([](const std::string &t) {
        if (t.find("s=clave") != std::string::npos)
            return RespuestaFalsa{200, "<QRZDatabase><Session><Error>Invalid session key</Error></Session>"
                                       "</QRZDatabase>"};
        if (t.find("id=sesion") != std::string::npos)
            return RespuestaFalsa{200, "<HamQTH><session><error>Session does not exist or expired</error>"
                                       "</session></HamQTH>"};
        return RespuestaFalsa{200, t.rfind("/xml/current/", 0) == 0 ? kQrz : kHamqth};
    });
    Servidor(s);
    TCamposCallbook c;
    ConsultarCallbookEditor(cliente, "EA1AAA", "40M", c);
    EXPECT_EQ(cliente.loginsQRZ, 1);
    EXPECT_EQ(cliente.loginsHamQTH, 1);
    EXPECT_EQ(cliente.claveQRZ, "nueva-qrz-1");
    EXPECT_EQ(cliente.claveHamQTH, "nueva-hamqth-1");
    const QStringList t = s.Targets();
    ASSERT_EQ(t.size(), 4);
    EXPECT_TRUE(t[1].startsWith("/xml/current/?s=nueva-qrz-1&"));
    EXPECT_TRUE(t[3].startsWith("/xml.php?id=nueva-hamqth-1&"));
    EXPECT_EQ(c.Nombre, "JUAN");
    EXPECT_EQ(c.CodigoPostal, "28001");
}

// No record, an error status, a page that is not the service's, a silent
// server or a port nobody listens on leave every box as it was; each
// service that did not answer as itself is told. "11M", no credentials,
// no connection or no session ask nothing at all.
TEST_F(EditorLookup, FailuresAndElevenMetresLeaveBoxesAlone)
{
    const TCamposCallbook cajas =
        Campos({"NOMBRE", "DIR 1", "DIR 2", "28001", "PAIS", "IN80", "A@B.ES", "BUREAU"});
    const QString qrz = "No se pudieron consultar los datos de EA1AAA en QRZ.com: ";
    const QString ham = "No se pudieron consultar los datos de EA1AAA en HamQTH: ";
    const QString ajena = "la respuesta no es del servicio.";
    const struct {
        std::function<RespuestaFalsa(const std::string &)> servidor;
        QStringList avisos;
    } casos[] = {
        {[](const std::string &t) {
             return RespuestaFalsa{200, t.rfind("/xml/current/", 0) == 0
                                            ? "<QRZDatabase><Session><Error>Not found: EA1AAA</Error>"
                                              "</Session></QRZDatabase>"
                                            : "<HamQTH><session><error>Callsign not found</error>"
                                              "</session></HamQTH>"};
         },
         {}},
        {[](const std::string &) {
             return RespuestaFalsa{500, kQrz};
         },
         {qrz + "HTTP 500.", ham + "HTTP 500."}},
        {[](const std::string &) {
             return RespuestaFalsa{200, "<!DOCTYPE html><html><head><title>Mantenimiento</title></head>"
                                        "<body><p>Volvemos enseguida</p></body></html>"};
         },
         {qrz + ajena, ham + ajena}},
        {[](const std::string &t) {
             return RespuestaFalsa{200, t.rfind("/xml/current/", 0) == 0 ? kHamqth : kQrz};
         },
         {qrz + ajena, ham + ajena}},
        {[](const std::string &) {
             return RespuestaFalsa{200, "", true};
         },
         {qrz + "sin respuesta del servidor.", ham + "sin respuesta del servidor."}},
    };
    for (const auto &k : casos) {
        FakeCallbookServer s(k.servidor);
        Servidor(s);
        TCamposCallbook c = cajas;
        EXPECT_EQ(ConsultarCallbookEditor(cliente, "EA1AAA", "40M", c), k.avisos);
        EXPECT_EQ(c, cajas);
        EXPECT_FALSE(s.Targets().isEmpty());
    }
    quint16 libre;
    {
        FakeCallbookServer s([](const std::string &) { return RespuestaFalsa{}; });
        libre = quint16(s.Base().section(':', 2).toUInt());
    }
    cliente.urlQRZ = cliente.urlHamQTH = QStringLiteral("http://127.0.0.1:%1").arg(libre);
    TCamposCallbook c = cajas;
    ConsultarCallbookEditor(cliente, "EA1AAA", "40M", c);
    EXPECT_EQ(c, cajas);

    FakeCallbookServer s([](const std::string &) { return RespuestaFalsa{200, kHamqth}; });
    Servidor(s);
    const std::function<void()> sinConsulta[] = {
        [] {},
        [this] { cliente.credencialesQRZ = cliente.credencialesHamQTH = false; },
        [this] { cliente.internet = false; },
        [this] { cliente.claveQRZ = cliente.claveHamQTH = "error"; },
    };
    for (size_t i = 0; i < std::size(sinConsulta); ++i) {
        FakeCallbookClient limpio;
        cliente = limpio;
        Servidor(s);
        sinConsulta[i]();
        c = cajas;
        ConsultarCallbookEditor(cliente, "EA1AAA", i == 0 ? "11M" : "40M", c);
        EXPECT_EQ(c, cajas) << i;
    }
    EXPECT_TRUE(s.Targets().isEmpty());
}
