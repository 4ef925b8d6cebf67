// The QRZ and HamQTH stand-ins for the tests: the club's local TLS server
// (tools/fake_club_server.py) answering the callbook paths, both callbook
// addresses pointed at it, credentials stored, and a host that stands in
// for the main window.
#pragma once

#include "club_test_support.h"

#include "logcore/log_grid.h"
#include "platform/orv_logs.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_host.h"
#include "services/https/https_request.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace callbooktest
{

using clubtest::FakeClub;

// The request paths exactly as the program sends them.
inline QString RutaQRZLogin(const QString &u, const QString &p)
{
    return QStringLiteral("GET /xml/current/?username=") + UrlEncode(u) + QStringLiteral("&password=") +
           UrlEncode(p);
}
inline QString RutaQRZ(const QString &clave, const QString &call = QString())
{
    QString r = QStringLiteral("GET /xml/current/?s=") + UrlEncode(clave);
    if (!call.isNull())
        r += QStringLiteral("&callsign=") + UrlEncode(call);
    return r;
}
inline QString RutaHamLogin(const QString &u, const QString &p)
{
    return QStringLiteral("GET /xml.php?u=") + UrlEncode(u) + QStringLiteral("&p=") + UrlEncode(p);
}
inline QString RutaHam(const QString &id, const QString &call)
{
    return QStringLiteral("GET /xml.php?id=") + UrlEncode(id) + QStringLiteral("&callsign=") +
           UrlEncode(call) + QStringLiteral("&prg=ORVDESKTOP");
}

// Replies in the services' shape.
inline QByteArray QRZSesion(const QString &clave)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><QRZDatabase version=\"1.34\"><Session><Key>") + clave +
            QStringLiteral("</Key><Count>1</Count></Session></QRZDatabase>"))
        .toUtf8();
}
inline QByteArray QRZError(const QString &texto)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><QRZDatabase version=\"1.34\"><Session><Error>") + texto +
            QStringLiteral("</Error></Session></QRZDatabase>"))
        .toUtf8();
}
// `campos`: "fname=JUAN", "addr1=..." ...
inline QByteArray QRZDatos(const QString &call, const QStringList &campos)
{
    QString x = QStringLiteral("<?xml version=\"1.0\"?><QRZDatabase version=\"1.34\"><Callsign><call>") +
                call + QStringLiteral("</call>");
    for (const QString &c : campos) {
        const QString n = c.section(QLatin1Char('='), 0, 0);
        x += QLatin1Char('<') + n + QLatin1Char('>') + c.section(QLatin1Char('='), 1) + QStringLiteral("</") +
             n + QLatin1Char('>');
    }
    x += QStringLiteral("</Callsign><Session><Key>k</Key></Session></QRZDatabase>");
    return x.toUtf8();
}
// What a proxy, a captive portal or a service under maintenance answers
// with status 200 instead of the callbook's XML: a well-formed page.
inline QByteArray PaginaHtml()
{
    return "<!DOCTYPE html><html><head><title>Mantenimiento</title></head>"
           "<body><h1>Volvemos enseguida</h1><p>Servicio en mantenimiento.</p></body></html>";
}
inline QByteArray HamSesion(const QString &id)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><HamQTH version=\"2.8\"><session><session_id>") + id +
            QStringLiteral("</session_id></session></HamQTH>"))
        .toUtf8();
}
inline QByteArray HamError(const QString &texto)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><HamQTH version=\"2.8\"><session><error>") + texto +
            QStringLiteral("</error></session></HamQTH>"))
        .toUtf8();
}
inline QByteArray HamDatos(const QString &call, const QStringList &campos)
{
    QString x = QStringLiteral("<?xml version=\"1.0\"?><HamQTH version=\"2.8\"><search><callsign>") + call +
                QStringLiteral("</callsign>");
    for (const QString &c : campos) {
        const QString n = c.section(QLatin1Char('='), 0, 0);
        x += QLatin1Char('<') + n + QLatin1Char('>') + c.section(QLatin1Char('='), 1) + QStringLiteral("</") +
             n + QLatin1Char('>');
    }
    x += QStringLiteral("</search></HamQTH>");
    return x.toUtf8();
}

// The value of a query key of a request the server saw, decoded.
inline QString Consulta(const clubtest::Peticion &p, const QString &clave)
{
    return QUrlQuery(QUrl(p.ruta).query()).queryItemValue(clave, QUrl::FullyDecoded);
}

// The club's environment (own program folder, trusted certificate, secrets
// in a file) with both callbooks at the stand-in, credentials stored, the
// session stores and throttles empty, and the connection reported up.
class EntornoCallbook
{
  public:
    explicit EntornoCallbook(const FakeClub &f, bool credenciales = true) : club_(f)
    {
        grabakey(RutaConfig(), QStringLiteral("QRZXmlURL"), f.Url());
        grabakey(RutaConfig(), QStringLiteral("HamQTHXmlURL"), f.Url() + QLatin1Char('/'));
        if (credenciales) {
            GrabaCredencialesQRZ(QStringLiteral("ea1qrz"), QStringLiteral("pq"));
            GrabaCredencialesHamQTH(QStringLiteral("ea1ham"), QStringLiteral("ph"));
        }
        SetClaveQRZ(QString());
        SetClaveHamQTH(QString());
        ReiniciarTrazasCallbook();
        SetInternetForzadoForTests(true);
    }
    ~EntornoCallbook()
    {
        SetInternetForzadoForTests(std::nullopt);
        SetClaveQRZ(QString());
        SetClaveHamQTH(QString());
    }
    QString ErrorLog() const
    {
        return QString::fromLatin1(orvtest::ReadAll(club_.Archivo(QStringLiteral("Orv_error.log"))));
    }
    // The routine notes every lookup leaves, kept out of Orv_error.log.
    QString TrazasLog() const
    {
        return QString::fromLatin1(orvtest::ReadAll(club_.Archivo(QStringLiteral("Orv_trazas.log"))));
    }
    const clubtest::EntornoClub &Club() const { return club_; }

  private:
    clubtest::EntornoClub club_;
};

// A test suite over one local stand-in, started once for the suite, with a
// fresh callbook environment for every test. A test is skipped where the
// machine cannot run the stand-in; a derived SetUp returns when IsSkipped().
class ConServidorCallbook : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { fake_ = new FakeClub; }
    static void TearDownTestSuite()
    {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override
    {
        if (!fake_->Ok())
            GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
        fake_->Reiniciar();
        env_ = std::make_unique<EntornoCallbook>(*fake_);
    }
    FakeClub &fake() { return *fake_; }
    EntornoCallbook &env() { return *env_; }

    static inline FakeClub *fake_ = nullptr;
    std::unique_ptr<EntornoCallbook> env_;
};

// A log grid of the program's shape with one contact per callsign,
// numbered 00001, 00002, ...
inline void LlenarLog(TStringGrid &g, const QStringList &indicativos)
{
    g.SetColCount(kLogColumns);
    g.SetRowCount(int(indicativos.size()) + 2);
    PonerTitulosLog(g);
    for (int i = 0; i < indicativos.size(); ++i) {
        g.SetCell(kColNumeral, i + 1, QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')));
        g.SetCell(kColDistintivo, i + 1, indicativos.at(i));
        g.SetCell(kColBanda, i + 1, QStringLiteral("20M"));
    }
}

// Stands in for the main window and records what is asked of it.
class FakeCallbookHost : public CallbookHost
{
  public:
    TStringGrid grid{kLogColumns, 2};
    bool casillaQRZ = true, casillaHam = true;
    QString paneles[10];
    int conexionOrv = 0, conexionInternet = -1, conexionQrz = -1;
    QString locator, distancia;
    QString lat = QStringLiteral("40.4"), lon = QStringLiteral("-3.7");
    int esperas = 0, esperasCerradas = 0;
    QStringList editor;
    int llamadas = 0;

    FakeCallbookHost() { PonerTitulosLog(grid); }
    void Encender(bool qrz, bool ham)
    {
        paneles[2] = qrz ? QStringLiteral("QRZ: ON") : QStringLiteral("QRZ: OFF");
        paneles[1] = ham ? QStringLiteral("HamQTH: ON") : QStringLiteral("HamQTH: OFF");
    }

    TStringGrid *RejillaLog() override
    {
        ++llamadas;
        return &grid;
    }
    bool CasillaQRZ() const override { return casillaQRZ; }
    bool CasillaHamQTH() const override { return casillaHam; }
    void SetCasillaQRZ(bool m) override
    {
        ++llamadas;
        casillaQRZ = m;
    }
    void SetCasillaHamQTH(bool m) override
    {
        ++llamadas;
        casillaHam = m;
    }
    bool QRZOn() const override { return paneles[2] == QLatin1String("QRZ: ON"); }
    bool HamQTHOn() const override { return paneles[1] == QLatin1String("HamQTH: ON"); }
    void EstadoPanel(int panel, const QString &texto) override
    {
        ++llamadas;
        if (panel >= 0 && panel < 10)
            paneles[panel] = texto;
    }
    QString PanelTexto(int panel) const override
    {
        return panel >= 0 && panel < 10 ? paneles[panel] : QString();
    }
    int ConexionOrv() const override { return conexionOrv; }
    void SetConexionOrv(int v) override
    {
        ++llamadas;
        conexionOrv = v;
    }
    void SetConexionInternet(int v) override
    {
        ++llamadas;
        conexionInternet = v;
    }
    void SetConexionQrz(int v) override { conexionQrz = v; }
    void MostrarLocatorContacto(const QString &l) override { locator = l; }
    void MostrarDistanciaContacto(const QString &d) override { distancia = d; }
    QString MiLatitud() const override { return lat; }
    QString MiLongitud() const override { return lon; }
    void MostrarEspera() override { ++esperas; }
    void CerrarEspera() override { ++esperasCerradas; }
    void EstadoEditor(const QString &texto, bool conectado) override
    {
        editor << texto + (conectado ? QStringLiteral(" +4") : QString());
    }
};

class HostInstalado
{
  public:
    explicit HostInstalado(CallbookHost &h) { SetCallbookHost(&h); }
    ~HostInstalado()
    {
        EsperarHilosCallbook(30000);
        SetCallbookHost(nullptr);
    }
};

} // namespace callbooktest
