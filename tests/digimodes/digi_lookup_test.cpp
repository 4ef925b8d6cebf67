// The digital modes window's callsign lookups against the local TLS
// stand-ins of HamQTH and QRZ: which callbook is asked, what reaches the
// fields, and which results are dropped because they came too late.
#include "../services/callbook_test_support.h"

#include "digimodes/digi_lookup.h"

#include <QLineEdit>

namespace
{

using namespace callbooktest;

const QString kSesionHam = QStringLiteral("09b0ae90050be03c452a");
const QString kClaveQRZ = QStringLiteral("0123456789abcdef");

class BusquedaDigital : public ConServidorCallbook
{
  protected:
    void SetUp() override
    {
        ConServidorCallbook::SetUp();
        if (IsSkipped())
            return;
        busquedas = std::make_unique<TBusquedasModosDigitales>(Campos());
    }
    void TearDown() override { EXPECT_TRUE(EsperarHilosCallbook(30000)); }

    TCamposContactoDigital Campos()
    {
        TCamposContactoDigital c;
        c.Edit2 = &e2;
        c.Edit3 = &e3;
        c.Edit4 = &e4;
        c.Edit5 = &e5;
        c.Edit6 = &e6;
        c.Edit7 = &e7;
        return c;
    }
    void RutasHam(const QString &call, const QStringList &campos)
    {
        fake().Ruta(RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200, HamSesion(kSesionHam));
        fake().Ruta(RutaHam(kSesionHam, call), 200, HamDatos(call, campos));
    }
    void RutasQRZ(const QString &call, const QByteArray &respuesta)
    {
        fake().Ruta(RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200, QRZSesion(kClaveQRZ));
        fake().Ruta(RutaQRZ(kClaveQRZ, call), 200, respuesta);
    }
    // Starts a lookup of what Edit2 holds and waits until its result has
    // been offered to the fields.
    void Buscar(TOpcionesBusqueda o = {true, true})
    {
        busquedas->Buscar(e2.text(), o);
        ASSERT_TRUE(EsperarHilosCallbook(30000));
    }
    QStringList Campos4() const { return {e3.text(), e5.text(), e6.text(), e4.text()}; }
    bool AlgunaPeticionQRZ()
    {
        for (const QString &r : fake().Rutas())
            if (r.contains(QLatin1String("/xml/current/")))
                return true;
        return false;
    }

    QLineEdit e2, e3, e4, e5, e6, e7;
    std::unique_ptr<TBusquedasModosDigitales> busquedas;
};

} // namespace

TEST_F(BusquedaDigital, HamQTHAnswersAndQRZIsNeverAsked)
{
    RutasHam(QStringLiteral("EA3XYZ"), {"nick=josé", "adr_city=Girona", "adr_country=Spain", "grid=jn11cx"});
    RutasQRZ(QStringLiteral("EA3XYZ"), QRZDatos(QStringLiteral("EA3XYZ"), {"fname=NO"}));
    e2.setText(QStringLiteral("ea3 xyz"));
    Buscar();
    // In capitals, accented letters too; name, city, country, locator.
    EXPECT_EQ(Campos4(), (QStringList{"JOSÉ", "GIRONA", "SPAIN", "JN11CX"}));
    EXPECT_FALSE(AlgunaPeticionQRZ());
    EXPECT_EQ(busquedas->LookupThread, nullptr) << "forgotten once it ended";
}

TEST_F(BusquedaDigital, EmptyNickAsksQRZ)
{
    RutasHam(QStringLiteral("K1ABC"), {"nick=", "adr_city=Boston"});
    RutasQRZ(QStringLiteral("K1ABC"),
             QRZDatos(QStringLiteral("K1ABC"),
                      {"fname=john", "name=smith", "addr2=Hartford", "country=United States", "grid=FN31"}));
    e2.setText(QStringLiteral("K1ABC"));
    Buscar();
    EXPECT_EQ(Campos4(), (QStringList{"JOHN SMITH", "HARTFORD", "UNITED STATES", "FN31"}));
    EXPECT_TRUE(AlgunaPeticionQRZ());
}

// Answers without data never wipe what the operator typed, and a value the
// answer lacks leaves its field alone.
TEST_F(BusquedaDigital, NoDataClearsNothing)
{
    const QString call = QStringLiteral("EA5QQQ");
    const struct {
        const char *caso;
        bool enLinea, ham, qrz;
        QStringList datosHam;    // empty: HamQTH refuses the login
        QByteArray respuestaQRZ; // empty: QRZ refuses the login
        QStringList esperado;
        bool peticiones;
    } casos[] = {
        {"QRZ does not know the call",
         true,
         true,
         true,
         {"nick="},
         QRZError(QStringLiteral("Not found: EA5QQQ")),
         {"PEPE", "ALICANTE", "ESPAÑA", "IM98"},
         true},
        {"HamQTH without a locator",
         true,
         true,
         false,
         {"nick=Luis", "adr_city=Elche"},
         {},
         {"LUIS", "ELCHE", "ESPAÑA", "IM98"},
         true},
        {"offline", false, true, true, {"nick=Luis"}, {}, {"PEPE", "ALICANTE", "ESPAÑA", "IM98"}, false},
        {"both switches off",
         true,
         false,
         false,
         {"nick=Luis"},
         {},
         {"PEPE", "ALICANTE", "ESPAÑA", "IM98"},
         false},
        {"logins refused", true, true, true, {}, {}, {"PEPE", "ALICANTE", "ESPAÑA", "IM98"}, true},
    };
    for (const auto &c : casos) {
        fake().Reiniciar();
        SetInternetForzadoForTests(c.enLinea);
        if (c.datosHam.isEmpty())
            fake().Ruta(RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200,
                        HamError(QStringLiteral("Wrong user name or password")));
        else
            RutasHam(call, c.datosHam);
        if (c.respuestaQRZ.isEmpty())
            fake().Ruta(RutaQRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), 200,
                        QRZError(QStringLiteral("Username/password incorrect")));
        else
            RutasQRZ(call, c.respuestaQRZ);
        e2.setText(call);
        e3.setText(QStringLiteral("PEPE"));
        e5.setText(QStringLiteral("ALICANTE"));
        e6.setText(QStringLiteral("ESPAÑA"));
        e4.setText(QStringLiteral("IM98"));
        Buscar({c.ham, c.qrz});
        EXPECT_EQ(Campos4(), c.esperado) << c.caso;
        EXPECT_EQ(!fake().Peticiones().isEmpty(), c.peticiones) << c.caso;
    }
}

// A result is shown only while the callsign field holds its callsign and no
// add came since the lookup began.
TEST_F(BusquedaDigital, StaleResultsAreDropped)
{
    RutasHam(QStringLiteral("EA1AAA"), {"nick=Ana", "grid=IN73"});
    RutasHam(QStringLiteral("EA2BBB"), {"nick=Berta", "grid=IN83"});

    // The operator moved on to another callsign before the answer came.
    busquedas->Buscar(QStringLiteral("EA1AAA"), {true, false});
    e2.setText(QStringLiteral("EA2BBB"));
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_EQ(e3.text(), QString());

    // Two lookups side by side: only the current callsign's is shown,
    // whichever ends last.
    busquedas->Buscar(QStringLiteral("EA2BBB"), {true, false});
    busquedas->Buscar(QStringLiteral("EA1AAA"), {true, false});
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_EQ(e3.text(), QStringLiteral("BERTA"));
    EXPECT_EQ(e4.text(), QStringLiteral("IN83"));

    // "Añadir QSO" came in between: the running lookup and any older one
    // stay silent even though the same callsign is typed again.
    e3.clear();
    e4.clear();
    busquedas->Buscar(QStringLiteral("EA2BBB"), {true, false});
    busquedas->Buscar(QStringLiteral("EA2BBB"), {true, false});
    ASSERT_NE(busquedas->LookupThread, nullptr);
    const auto detenido = busquedas->LookupThread;
    busquedas->AltaHecha();
    EXPECT_TRUE(detenido->Terminated());
    EXPECT_EQ(busquedas->LookupThread, nullptr);
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_EQ(e3.text(), QString());
    EXPECT_EQ(e4.text(), QString());

    // A lookup begun after the add is shown again.
    busquedas->Buscar(QStringLiteral("EA2BBB"), {true, false});
    ASSERT_TRUE(EsperarHilosCallbook(30000));
    EXPECT_EQ(e3.text(), QStringLiteral("BERTA"));
}

TEST_F(BusquedaDigital, CallsignFromTheAirArrivesIntactAndTheWindowMayGoFirst)
{
    const QString call = QStringLiteral("EA1X&CALLSIGN=K1ABC#");
    fake().Ruta(RutaHamLogin(QStringLiteral("ea1ham"), QStringLiteral("ph")), 200, HamSesion(kSesionHam));
    fake().Ruta(RutaHam(kSesionHam, call), 200, HamDatos(QStringLiteral("EA1X"), {"nick=Eve"}));
    e2.setText(call);
    Buscar({true, false});
    const QList<clubtest::Peticion> ps = fake().Peticiones();
    ASSERT_EQ(ps.size(), 2);
    EXPECT_EQ(Consulta(ps[1], QStringLiteral("callsign")), call);
    EXPECT_EQ(e3.text(), QStringLiteral("EVE"));

    // The window is gone before the answer: nothing is touched.
    busquedas->Buscar(call, {true, false});
    busquedas.reset();
    EXPECT_TRUE(EsperarHilosCallbook(30000));
}

// The switches come from the main window's callbook host.
TEST_F(BusquedaDigital, SwitchesAreTheMainWindows)
{
    FakeCallbookHost host;
    HostInstalado instalado(host);
    host.casillaHam = true;
    host.casillaQRZ = false;
    const TOpcionesBusqueda o = OpcionesBusquedaActuales();
    EXPECT_TRUE(o.hamqth);
    EXPECT_FALSE(o.qrz);
}
