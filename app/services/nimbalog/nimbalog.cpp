/*
 * Uploads one contact to a web log by putting its fields in the query string of a single HTTPS
 * GET, and judges the outcome from the status and the body. EnviarQSONimbalog creates a
 * TEnviarQSOThread, whose job sends the request, deletes the object and passes the result to one
 * of two callbacks on the UI thread. ProbarNimbalog sends a fixed test contact through the same
 * URL builder, but on the calling thread, and accepts more statuses. The settings are loaded and
 * saved here too.
 */
#include "services/nimbalog/nimbalog.h"

#include "platform/credentials.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/ui_thread.h"
#include "services/https/https_request.h"
#include "services/service_worker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace
{

constexpr int kTimeout = 10000;
const QLatin1String kFinal("/api_qso.php");

// The JSON reply's "error", else its "message", as text.
QString TextoJson(const QByteArray &cuerpo)
{
    const QJsonDocument d = QJsonDocument::fromJson(cuerpo);
    if (!d.isObject())
        return QString();
    const QJsonObject o = d.object();
    for (const char *clave : {"error", "message"}) {
        const QJsonValue v = o.value(QLatin1String(clave));
        if (v.isUndefined() || v.isNull())
            continue;
        // Numbers and booleans become text through QVariant; an object or an array becomes empty,
        // and the next key is tried. So an "error" of 5 gives "5", and an empty "error" beside a
        // "message" of "x" gives "x".
        const QString texto = v.isString() ? v.toString() : v.toVariant().toString();
        if (!texto.isEmpty())
            return texto;
    }
    return QString();
}

// The web log answers with a JSON document, or with nothing at all; any
// other body is not the web log's.
bool RespuestaDelNimbalog(const QByteArray &cuerpo)
{
    if (cuerpo.trimmed().isEmpty())
        return true;
    QJsonParseError err{};
    QJsonDocument::fromJson(cuerpo, &err);
    return err.error == QJsonParseError::NoError;
}

// The status and its reason phrase, as the server wrote them, for the log.
void TrazaEstado(const char *que, int status, const QString &razon)
{
    TrazaError(QStringLiteral("Nimbalog %1: HTTP %2 %3").arg(QLatin1String(que)).arg(status).arg(razon));
}

} // namespace

QString MensajeRespuestaAjenaNimbalog()
{
    return QStringLiteral("la respuesta no es del Nimbalog");
}

TAjustesNimbalog AjustesNimbalog()
{
    const QString ini = RutaConfig();
    TAjustesNimbalog a;
    a.usuario = leekey(ini, QStringLiteral("NimbalogUser"));
    orv::MigrarSecretoDeConfig(QStringLiteral("NimbalogPass"));
    a.clave = orv::LeeSecreto(QStringLiteral("NimbalogPass"));
    a.url = leekey(ini, QStringLiteral("NimbalogURL"));
    return a;
}

bool GuardarAjustesNimbalog(const TAjustesNimbalog &ajustes)
{
    const bool guardados = grabakeys(
        {{QStringLiteral("NimbalogUser"), ajustes.usuario}, {QStringLiteral("NimbalogURL"), ajustes.url}});
    // With GrabaSecreto on the left of &&, the password is written even when the other two
    // settings failed; swapped, it would be skipped then.
    return orv::GrabaSecreto(QStringLiteral("NimbalogPass"), ajustes.clave) && guardados;
}

QString MensajeUrlNimbalogInvalida()
{
    return QStringLiteral("URL inválida. Debe comenzar con https://");
}

bool UrlNimbalogValida(const QString &url)
{
    const QString u = url.trimmed();
    static const QLatin1String kEsquema("https://");
    if (!u.startsWith(kEsquema, Qt::CaseInsensitive))
        return false;
    const QString resto = u.mid(kEsquema.size());
    const qsizetype fin = resto.indexOf(QLatin1Char('/'));
    return !(fin < 0 ? resto : resto.left(fin)).isEmpty();
}

QString CompletarUrlNimbalog(const QString &url)
{
    QString u = url;
    if (u.endsWith(kFinal, Qt::CaseInsensitive))
        return u;
    // Only one slash is removed, as kFinal brings its own: "/log/" and "/log" both become
    // "/log/api_qso.php". UrlEnvioNimbalog does not call this, so the address it gets must be
    // complete already.
    if (u.endsWith(QLatin1Char('/')))
        u.chop(1);
    return u + kFinal;
}

QString UrlEnvioNimbalog(const QString &url, const QString &usuario, const QString &password,
                         const QString &indicativo, const QString &banda, const QString &modo,
                         const QString &fecha, const QString &hora, const QString &senal,
                         const QString &referencia)
{
    QList<std::pair<const char *, QString>> pares = {
        {"usuario", usuario}, {"password", password}, {"indicativo", indicativo},
        {"banda", banda},     {"modo", modo},         {"fecha", fecha},
        {"hora", hora},       {"senal", senal},
    };
    if (!referencia.trimmed().isEmpty())
        pares.append({"referencia", referencia});
    QString u = url.trimmed();
    QChar sep = u.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    for (const auto &[clave, valor] : pares) {
        // Encoding keeps a value from breaking the query: "a&b" is sent as "a%26b" and does not
        // start another parameter.
        u += sep + QLatin1String(clave) + QLatin1Char('=') + UrlEncode(valor.trimmed());
        sep = QLatin1Char('&');
    }
    return u;
}

QString TextoErrorNimbalog(int status, const QByteArray &cuerpo)
{
    const QString texto = TextoJson(cuerpo);
    if (!texto.isEmpty())
        return texto;
    // Reached when the reply holds no text of its own. A 200 with an HTML page gives "Error 200:
    // la respuesta no es del Nimbalog", while a 500 is told by the words of its status.
    return QStringLiteral("Error %1: %2")
        .arg(status)
        .arg(StatusCorrecto(status) && !RespuestaDelNimbalog(cuerpo) ? MensajeRespuestaAjenaNimbalog()
                                                                     : TextoEstadoHttpEspanol(status));
}

// ---- The upload thread ---------------------------------------------------------

TEnviarQSOThread::TEnviarQSOThread(const QString &AURL, const QString &AUsuario, const QString &APassword,
                                   const QString &AIndicativo, const QString &ABanda, const QString &AModo,
                                   const QString &AFecha, const QString &AHora, const QString &ASenal,
                                   const QString &AReferencia, Procedimiento AOnSuccess,
                                   Procedimiento AOnError)
    : FURL(AURL), FUsuario(AUsuario), FPassword(APassword), FIndicativo(AIndicativo), FBanda(ABanda),
      FModo(AModo), FFecha(AFecha), FHora(AHora), FSenal(ASenal), FReferencia(AReferencia),
      FOnSuccess(std::move(AOnSuccess)), FOnError(std::move(AOnError))
{
}

TResultadoNimbalog TEnviarQSOThread::Execute() const
{
    if (!UrlNimbalogValida(FURL))
        return {false, MensajeUrlNimbalogInvalida()};
    HttpsOpciones op;
    op.timeoutMs = kTimeout;
    const HttpsRespuesta r = HttpsGet(UrlEnvioNimbalog(FURL, FUsuario, FPassword, FIndicativo, FBanda, FModo,
                                                       FFecha, FHora, FSenal, FReferencia),
                                      op);
    if (!r.ok)
        return {false, QStringLiteral("Error de conexión: ") + r.error};
    // Only 201 counts as uploaded: a 200, or the 409 that ProbarNimbalog accepts, is an error
    // here. A 201 whose body is neither empty nor JSON is refused as well.
    if (r.status == 201 && RespuestaDelNimbalog(r.cuerpo))
        return {true, TextoDeRespuesta(r.cuerpo)};
    TrazaEstado("envío", r.status, r.razon);
    return {false, TextoErrorNimbalog(r.status, r.cuerpo)};
}

// The object belongs to its job and is deleted there, so it must come from new, be started once
// and not be touched after Start.
void TEnviarQSOThread::Start()
{
    LanzarHiloServicio([this] {
        const TResultadoNimbalog r = Execute();
        // The callbacks are copied out before `delete this`, because the fields are gone after it;
        // the function posted to the UI thread holds only copies and never the object.
        const Procedimiento alExito = FOnSuccess, alError = FOnError;
        delete this;
        orv::RunOnUiThread([r, alExito, alError] {
            if (r.ok) {
                if (alExito)
                    alExito(r.texto);
            } else if (alError) {
                alError(r.texto);
            }
        });
    });
}

void EnviarQSONimbalog(const QString &url, const QString &usuario, const QString &password,
                       const QString &indicativo, const QString &banda, const QString &modo,
                       const QString &fecha, const QString &hora, const QString &senal,
                       const QString &referencia, TEnviarQSOThread::Procedimiento alExito,
                       TEnviarQSOThread::Procedimiento alError)
{
    (new TEnviarQSOThread(url, usuario, password, indicativo, banda, modo, fecha, hora, senal, referencia,
                          std::move(alExito), std::move(alError)))
        ->Start();
}

bool ProbarNimbalog(const QString &url, const QString &usuario, const QString &password, QString &error)
{
    error.clear();
    if (!UrlNimbalogValida(url)) {
        error = QStringLiteral("La URL debe comenzar con https://");
        return false;
    }
    HttpsOpciones op;
    op.timeoutMs = kTimeout;
    // The test goes out as an ordinary contact with a fixed call, date and time, so repeating it
    // can bring the 409 accepted below. The call blocks for up to the 10 s time-out.
    const HttpsRespuesta r =
        HttpsGet(UrlEnvioNimbalog(url, usuario, password, QStringLiteral("TEST"), QStringLiteral("20M"),
                                  QStringLiteral("SSB"), QStringLiteral("2000-01-01"),
                                  QStringLiteral("00:00"), QStringLiteral("59"), QString()),
                 op);
    if (!r.ok) {
        error = r.excedida
                    ? QStringLiteral("La respuesta es demasiado grande para ser del Nimbalog, compruebe "
                                     "la URL")
                    : QStringLiteral("No se encuentra el Nimbalog, compruebe la URL");
        return false;
    }
    if (r.status != 201)
        TrazaEstado("prueba", r.status, r.razon);
    // A good status is not enough: 200, 201 and 409 share one check of the body, so a web page
    // answered with 200 fails the test.
    switch (r.status) {
    case 200:
    case 201:
    // The test contact is already in the web log: only a user it knows
    // could find that out.
    case 409:
        // Only the web log's own answer tells anything about the settings.
        if (!RespuestaDelNimbalog(r.cuerpo)) {
            error = QStringLiteral("La respuesta no es del Nimbalog, compruebe la URL");
            return false;
        }
        return true;
    case 401: {
        const QString texto = TextoJson(r.cuerpo);
        // The reply is lower-cased first, so the text searched for must stay in lower case or it
        // would never match; contains allows for other words around it.
        if (texto.toLower().contains(QStringLiteral("usuario o contraseña incorrectos")))
            error = QStringLiteral("Usuario o contraseña incorrectos");
        else if (!texto.isEmpty())
            error = texto;
        else
            error = QStringLiteral("Error de autenticación (401)");
        return false;
    }
    case 403:
        error = QStringLiteral("Conexión HTTPS requerida. Verifique la URL.");
        return false;
    case 404:
        error = QStringLiteral("No se encuentra el Nimbalog, compruebe la URL");
        return false;
    // Redirects are not followed, so a 3xx ends here as well as the 5xx errors; the reply's own
    // text is not shown.
    default:
        error = QStringLiteral("Error %1: %2").arg(r.status).arg(TextoEstadoHttpEspanol(r.status));
        return false;
    }
}
