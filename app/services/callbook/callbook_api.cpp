#include "services/callbook/callbook_api.h"

#include "platform/credentials.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/ui_thread.h"
#include "services/https/https_request.h"

#include <QByteArray>
#include <QNetworkInformation>
#include <QXmlStreamReader>

#include <atomic>
#include <mutex>

namespace
{

const QString kQRZUser = QStringLiteral("QRZUser");
const QString kQRZPass = QStringLiteral("QRZPass");
const QString kHamUser = QStringLiteral("HamQTHUser");
const QString kHamPass = QStringLiteral("HamQTHPass");

constexpr int kTimeoutLogin = 8100;
constexpr int kTimeoutEtiqueta = 8000;
constexpr unsigned kIntervaloTraza = 300;
constexpr int kCorteLogin = 200;
constexpr int kCorteValidacion = 160;

// The stores and the throttle stamps outlive every worker: they are never
// destroyed, so a lookup still running while the program ends finds them.
struct Estado {
    std::mutex claves;
    QString claveQRZ, claveHamQTH;
    std::mutex trazas;
    uint32_t trazaQRZ = 0, trazaHamQTH = 0;
};
Estado &E()
{
    static Estado *e = new Estado;
    return *e;
}

// -1: follow the system; 0 offline; 1 online.
std::atomic<int> g_forzado{-1};
// The system's last answer (a QNetworkInformation reachability value), kept
// here by the UI thread so that workers read it without touching the
// object; -1 while nobody follows the system.
std::atomic<int> g_alcance{-1};

void Traza(bool qrz, const QString &texto)
{
    Estado &e = E();
    std::lock_guard<std::mutex> lock(e.trazas);
    LogThrottled(texto, qrz ? e.trazaQRZ : e.trazaHamQTH, kIntervaloTraza);
}

QString Base(const QString &clave, const QString &defecto)
{
    QString url = leekey(RutaConfig(), clave).trimmed();
    if (url.isEmpty())
        url = defecto;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString Clave(const QString &nombre)
{
    // Moving a clear password out of config.ini rewrites the file: only the
    // UI thread does it, so it never races another write of the settings.
    if (orv::IsUiThread())
        orv::MigrarSecretoDeConfig(nombre);
    return orv::LeeSecreto(nombre);
}

TRespuestaCallbook Get(const QString &url, int timeoutMs)
{
    TRespuestaCallbook r;
    HttpsOpciones op;
    op.timeoutMs = timeoutMs;
    const HttpsRespuesta h = HttpsEnviar(QStringLiteral("GET"), url, QString(), QString(), QByteArray(), op);
    if (!h.ok) {
        r.clase = QStringLiteral("ErrorRed");
        // What failed (a time-out, a reply past its bound), in Spanish.
        r.mensaje = !h.error.isEmpty() ? h.error
                    : h.status > 0     ? QStringLiteral("respuesta incompleta (HTTP %1)").arg(h.status)
                                       : QStringLiteral("sin respuesta");
        return r;
    }
    if (!StatusCorrecto(h.status)) {
        r.clase = QStringLiteral("ErrorHTTP");
        r.mensaje = QStringLiteral("HTTP %1: %2").arg(h.status).arg(TextoEstadoHttpEspanol(h.status));
        return r;
    }
    r.ok = true;
    r.texto = QString::fromUtf8(h.cuerpo);
    return r;
}

struct Servicio {
    bool qrz;
    QString prefijo;
    QString etiquetaSesion;
    QString rotuloLargo;
};

const Servicio &ServicioQRZ()
{
    static const Servicio s{true, QStringLiteral("QRZ: "), QStringLiteral("Key"), QStringLiteral("keylen=")};
    return s;
}
const Servicio &ServicioHamQTH()
{
    static const Servicio s{false, QStringLiteral("HamQTH: "), QStringLiteral("session_id"),
                            QStringLiteral("idlen=")};
    return s;
}

QString Login(const Servicio &s, const QString &usuario, const QString &clave)
{
    if (usuario.trimmed().isEmpty() || clave.trimmed().isEmpty())
        return QString();
    Traza(s.qrz, s.prefijo + QStringLiteral("intento (") + CurrentThreadLabel() +
                     QStringLiteral(") usuario=") + usuario);
    const QString fallo = QStringLiteral("error");
    if (!IsInternetConnected())
        return fallo;
    const QString url = s.qrz ? QRZXmlUrl() + QStringLiteral("/xml/current/?username=") + UrlEncode(usuario) +
                                    QStringLiteral("&password=") + UrlEncode(clave)
                              : HamQTHXmlUrl() + QStringLiteral("/xml.php?u=") + UrlEncode(usuario) +
                                    QStringLiteral("&p=") + UrlEncode(clave);
    const TRespuestaCallbook r = Get(url, kTimeoutLogin);
    if (!r.ok) {
        Traza(s.qrz, s.prefijo + QStringLiteral("excepcion [") + r.clase + QStringLiteral("] ") + r.mensaje);
        return fallo;
    }
    Traza(s.qrz, s.prefijo + QStringLiteral("respuesta ") + QString::number(r.texto.size()) +
                     QStringLiteral(": ") + TruncateWithEllipsis(EnmascararSesion(r.texto), kCorteLogin));
    const QString sesion = ValorEtiquetaCallbook(r.texto, s.etiquetaSesion);
    Traza(s.qrz, s.prefijo + s.rotuloLargo + QString::number(sesion.size()));
    return sesion.isEmpty() ? fallo : sesion;
}

int Validar(const Servicio &s, const QString &url, const QString &valido, const QString &invalido)
{
    const TRespuestaCallbook r = Get(url, kTimeoutLogin);
    if (!r.ok) {
        Traza(s.qrz, s.prefijo + QStringLiteral("validacion excepcion [") + r.clase + QStringLiteral("] ") +
                         r.mensaje);
        return 0;
    }
    Traza(s.qrz, s.prefijo + QStringLiteral("validacion ") + QString::number(r.texto.size()) +
                     QStringLiteral(": ") +
                     TruncateWithEllipsis(EnmascararSesion(r.texto), kCorteValidacion));
    if (r.texto.contains(valido))
        return 1;
    if (r.texto.contains(invalido))
        return 2;
    return 0;
}

} // namespace

// ---- Credentials --------------------------------------------------------------

QString ConfigIniPath()
{
    return orv::ProgramFile(QStringLiteral("config.ini"));
}

QString ReadCredential(const QString &clave, const QString &defecto)
{
    const QString v = leekey(ConfigIniPath(), clave);
    return v.isEmpty() ? defecto : v;
}

QString GetQRZUser()
{
    return ReadCredential(kQRZUser);
}

QString GetQRZPass()
{
    return Clave(kQRZPass);
}

QString GetHamQTHUser()
{
    return ReadCredential(kHamUser);
}

QString GetHamQTHPass()
{
    return Clave(kHamPass);
}

bool HasQRZCredentials()
{
    return !GetQRZUser().trimmed().isEmpty() && !GetQRZPass().trimmed().isEmpty();
}

bool HasHamQTHCredentials()
{
    return !GetHamQTHUser().trimmed().isEmpty() && !GetHamQTHPass().trimmed().isEmpty();
}

bool GrabaCredencialesQRZ(const QString &usuario, const QString &clave)
{
    grabakey(RutaConfig(), kQRZUser, usuario);
    return orv::GrabaSecreto(kQRZPass, clave);
}

bool GrabaCredencialesHamQTH(const QString &usuario, const QString &clave)
{
    grabakey(RutaConfig(), kHamUser, usuario);
    return orv::GrabaSecreto(kHamPass, clave);
}

// ---- Session stores ---------------------------------------------------------------

QString ClaveQRZ()
{
    std::lock_guard<std::mutex> lock(E().claves);
    return E().claveQRZ;
}

QString ClaveHamQTH()
{
    std::lock_guard<std::mutex> lock(E().claves);
    return E().claveHamQTH;
}

void SetClaveQRZ(const QString &s)
{
    std::lock_guard<std::mutex> lock(E().claves);
    E().claveQRZ = s;
}

void SetClaveHamQTH(const QString &s)
{
    std::lock_guard<std::mutex> lock(E().claves);
    E().claveHamQTH = s;
}

// ---- Addresses and replies ------------------------------------------------------------

QString QRZXmlUrl()
{
    return Base(QStringLiteral("QRZXmlURL"), QStringLiteral("https://xmldata.qrz.com"));
}

QString HamQTHXmlUrl()
{
    return Base(QStringLiteral("HamQTHXmlURL"), QStringLiteral("https://www.hamqth.com"));
}

QString ValorEtiquetaCallbook(const QString &respuesta, const QString &nombre)
{
    const QString abre = QLatin1Char('<') + nombre + QLatin1Char('>');
    const QString cierra = QStringLiteral("</") + nombre + QLatin1Char('>');
    const qsizetype a = respuesta.indexOf(abre);
    const qsizetype c = respuesta.indexOf(cierra);
    if (a < 0 || c < 0 || a >= c)
        return QString();
    const qsizetype desde = a + abre.size();
    return c > desde ? respuesta.mid(desde, c - desde) : QString();
}

QString EnmascararSesion(const QString &respuesta)
{
    QString out = respuesta;
    for (const char *nombre : {"Key", "session_id"}) {
        const QString abre = QLatin1Char('<') + QLatin1String(nombre) + QLatin1Char('>');
        qsizetype desde = 0;
        while ((desde = out.indexOf(abre, desde)) >= 0) {
            const qsizetype inicio = desde + abre.size();
            // Up to the next tag, or the end of a reply cut short.
            qsizetype fin = out.indexOf(QLatin1Char('<'), inicio);
            if (fin < 0)
                fin = out.size();
            out.replace(inicio, fin - inicio, QStringLiteral("***"));
            desde = inicio + 3;
        }
    }
    return out;
}

namespace
{

// The name of the root element of a well-formed XML reply; empty when the
// reply is none.
QString RaizXml(const QString &respuesta)
{
    if (respuesta.trimmed().isEmpty())
        return QString();
    QXmlStreamReader xml(respuesta);
    QString raiz;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && raiz.isEmpty())
            raiz = xml.name().toString();
    }
    return xml.hasError() ? QString() : raiz;
}

} // namespace

bool XmlBienFormado(const QString &respuesta)
{
    return !RaizXml(respuesta).isEmpty();
}

bool RespuestaDeQRZ(const QString &respuesta)
{
    return RaizXml(respuesta) == QLatin1String("QRZDatabase");
}

bool RespuestaDeHamQTH(const QString &respuesta)
{
    return RaizXml(respuesta) == QLatin1String("HamQTH");
}

// ---- Connectivity --------------------------------------------------------------------

bool IsInternetConnected()
{
    const int forzado = g_forzado.load();
    if (forzado >= 0)
        return forzado == 1;
    return g_alcance.load() != int(QNetworkInformation::Reachability::Disconnected);
}

void PrepararDeteccionRed()
{
    static bool hecho = false;
    if (hecho || !orv::IsUiThread())
        return;
    hecho = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    g_alcance.store(int(info->reachability()));
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                     [](QNetworkInformation::Reachability r) { g_alcance.store(int(r)); });
}

void SetInternetForzadoForTests(std::optional<bool> conectado)
{
    g_forzado.store(conectado ? (*conectado ? 1 : 0) : -1);
}

// ---- Logins and validations -----------------------------------------------------------

QString QRZLogin(const QString &usuario, const QString &clave)
{
    return Login(ServicioQRZ(), usuario, clave);
}

QString HamQTHLogin(const QString &usuario, const QString &clave)
{
    return Login(ServicioHamQTH(), usuario, clave);
}

int QRZValidateSession(const QString &clave)
{
    if (!HasQRZCredentials())
        return 2;
    if (!IsInternetConnected())
        return 0;
    return Validar(ServicioQRZ(), QRZXmlUrl() + QStringLiteral("/xml/current/?s=") + UrlEncode(clave),
                   QStringLiteral("<Key>"), TextoCaducadaQRZ());
}

int HamQTHValidateSession(const QString &sesion, const QString &indicativo)
{
    if (!HasHamQTHCredentials())
        return 2;
    if (!IsInternetConnected())
        return 0;
    QString call = indicativo.trimmed();
    if (call.isEmpty())
        call = IndicativoValidacionHamQTH();
    return Validar(ServicioHamQTH(),
                   HamQTHXmlUrl() + QStringLiteral("/xml.php?id=") + UrlEncode(sesion) +
                       QStringLiteral("&callsign=") + UrlEncode(call) + QStringLiteral("&prg=ORVDESKTOP"),
                   QStringLiteral("<search>"), QStringLiteral("Session does not exist"));
}

TRespuestaCallbook PeticionLoginHamQTH(const QString &usuario, const QString &clave)
{
    return Get(HamQTHXmlUrl() + QStringLiteral("/xml.php?u=") + UrlEncode(usuario) + QStringLiteral("&p=") +
                   UrlEncode(clave),
               kTimeoutLogin);
}

QString HttpGetXmlTagValue(const QString &nombre, const QString &url)
{
    if (!IsInternetConnected())
        return QString();
    const TRespuestaCallbook r = Get(url, kTimeoutEtiqueta);
    if (!r.ok || !XmlBienFormado(r.texto))
        return QString();
    return ValorEtiquetaCallbook(r.texto, nombre);
}

void ReiniciarTrazasCallbook()
{
    std::lock_guard<std::mutex> lock(E().trazas);
    E().trazaQRZ = 0;
    E().trazaHamQTH = 0;
}

// ---- Lookups ----------------------------------------------------------------------------

TRespuestaCallbook ConsultaQRZ(const QString &clave, const QString &indicativo, int timeoutMs)
{
    return Get(QRZXmlUrl() + QStringLiteral("/xml/current/?s=") + UrlEncode(clave) +
                   QStringLiteral("&callsign=") + UrlEncode(indicativo),
               timeoutMs);
}

TRespuestaCallbook ConsultaHamQTH(const QString &sesion, const QString &indicativo, int timeoutMs)
{
    return Get(HamQTHXmlUrl() + QStringLiteral("/xml.php?id=") + UrlEncode(sesion) +
                   QStringLiteral("&callsign=") + UrlEncode(indicativo) + QStringLiteral("&prg=ORVDESKTOP"),
               timeoutMs);
}

QString ErrorQRZ(const QString &respuesta)
{
    const QString e = ValorEtiquetaCallbook(respuesta, QStringLiteral("Error"));
    return e.isEmpty() ? ValorEtiquetaCallbook(respuesta, QStringLiteral("error")) : e;
}

QString ErrorHamQTH(const QString &respuesta)
{
    return ValorEtiquetaCallbook(respuesta, QStringLiteral("error"));
}
