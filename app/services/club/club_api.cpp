/*
 * Talks to the club's web service: login and logout, and the listing, upload, download and
 * deletion of log book backups. Failures come back as short code texts such as network, http_500
 * or invalid_response, in an error argument or in the login info. JSON replies are read through
 * Lector, which gathers type errors in one flag that callers check before handing data out.
 * ClubApiLogin yields the token that the caller passes to the other calls; it is not stored here.
 * The one changing state is the login trace counter, kept behind a mutex.
 */
#include "services/club/club_api.h"

#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "platform/atomic_file.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "services/backup/disk_backup.h"
#include "services/https/https_request.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>
#include <mutex>
#include <optional>

namespace
{

// Milliseconds. For file transfers this is the base that escalarPorTamano lets grow with the size.
constexpr int kTimeout = 15000;
constexpr int kTimeoutLogin = 8000;
constexpr int kTimeoutLogout = 5000;
constexpr unsigned kIntervaloTraza = 300;
const QString kOctetos = QStringLiteral("application/octet-stream");
// The largest files a backup download takes: a contact file of a million
// contacts stays well below the first, a header is a hundred short lines.
constexpr qsizetype kLbkDescargaMaxima = qsizetype(256) * 1024 * 1024;
constexpr qsizetype kLbhDescargaMaxima = qsizetype(1) * 1024 * 1024;

// Guards g_trazaLogin: ClubApiLogin also runs on the upkeep's worker thread, so two threads may
// trace at once.
std::mutex g_trazaMutex;
uint32_t g_trazaLogin = 0;

void TrazaLogin(const QString &texto)
{
    std::lock_guard<std::mutex> lock(g_trazaMutex);
    LogThrottled(texto, g_trazaLogin, kIntervaloTraza);
}

// A JSON string with standard escaping.
QString JsonTexto(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar ch : s) {
        switch (ch.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(ch.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads members of one reply object by name, each with its default when
// absent or null. A member of a type the service never sends marks the
// reply invalid instead of raising.
class Lector
{
  public:
    explicit Lector(QJsonObject o) : o_(std::move(o)) {}
    bool Valido() const { return valido_; }

    bool Bool(const char *clave)
    {
        const QJsonValue v = o_.value(QLatin1String(clave));
        if (v.isUndefined() || v.isNull())
            return false;
        if (v.isBool())
            return v.toBool();
        // A number or a text is not taken as a truth value: "ok": 1 reads as false and marks the
        // reply invalid.
        valido_ = false;
        return false;
    }

    // A text member; a number counts as its decimal text.
    QString Texto(const char *clave)
    {
        const QJsonValue v = o_.value(QLatin1String(clave));
        if (v.isUndefined() || v.isNull())
            return {};
        if (v.isString())
            return v.toString();
        if (v.isDouble()) {
            // The smallest qint64 serves as the "not a whole number" mark. So 42 gives "42", while
            // 12.5 falls through to the 17-digit form, enough to keep a double exact, and gives
            // "12.5".
            const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
            if (i != std::numeric_limits<qint64>::min())
                return QString::number(i);
            return QString::number(v.toDouble(), 'g', 17);
        }
        valido_ = false;
        return {};
    }

    // A number sent as a number or as a text of digits; 0 when absent or
    // not a whole number.
    qint64 Entero(const char *clave)
    {
        const QJsonValue v = o_.value(QLatin1String(clave));
        if (v.isUndefined() || v.isNull())
            return 0;
        if (v.isDouble())
            return v.toInteger(0);
        // A text that is not a number, such as "12a", gives 0 and leaves the reply valid, and so
        // does the number 12.5. A bool, an array or an object makes it invalid.
        if (v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().toLongLong(&ok);
            return ok ? n : 0;
        }
        valido_ = false;
        return 0;
    }

    int Entero32(const char *clave)
    {
        // A value that does not fit an int becomes 0 instead of being cut: 3000000000 gives 0, and
        // the reply stays valid.
        const qint64 n = Entero(clave);
        return n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ? 0 : int(n);
    }

    // Hands over the raw value without touching the valid flag; the caller checks its type.
    QJsonValue Valor(const char *clave) const { return o_.value(QLatin1String(clave)); }

    // The service's "error" member, or "error".
    QString ErrorServicio()
    {
        // Reading through Texto can itself mark the reply invalid, so callers check Valido() after
        // this call, not just before it.
        const QString e = Texto("error");
        return e.isEmpty() ? QStringLiteral("error") : e;
    }

  private:
    QJsonObject o_;
    // Once false it stays false, so a caller can read several members in a row and check once at
    // the end.
    bool valido_ = true;
};

std::optional<QJsonObject> ObjetoJson(const QByteArray &bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // A well-formed array or an empty body is refused as well; the callers need an object.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString Url(const QString &ruta)
{
    // ruta brings its own leading slash, which is why ClubApiUrl strips the trailing ones.
    return ClubApiUrl() + ruta;
}

// "too_large" for a reply past its bound, "network" for any other failure
// of the transfer.
QString ErrorTransporte(const HttpsRespuesta &r)
{
    return r.excedida ? QStringLiteral("too_large") : QStringLiteral("network");
}

// The options of a request; a file's transfer may take as long as its
// size asks.
HttpsOpciones Opciones(int timeoutMs, bool fichero = false)
{
    HttpsOpciones op;
    op.timeoutMs = timeoutMs;
    op.escalarPorTamano = fichero;
    return op;
}

// One request whose reply must be 200 and a JSON object.
std::optional<QJsonObject> PedirJson(const QString &verbo, const QString &ruta, const QString &token,
                                     const QByteArray &cuerpo, const QString &tipo, QString &error,
                                     bool fichero = false)
{
    // The checks go from the outside in, and each gives its own code: the transfer (network or
    // too_large), the status (http_404 for a 404), then the body (invalid_response). On success
    // error is not written, so callers clear it beforehand.
    const HttpsRespuesta r = HttpsEnviar(verbo, Url(ruta), token, tipo, cuerpo, Opciones(kTimeout, fichero));
    if (!r.ok) {
        error = ErrorTransporte(r);
        return std::nullopt;
    }
    if (r.status != 200) {
        error = QStringLiteral("http_") + QString::number(r.status);
        return std::nullopt;
    }
    auto obj = ObjetoJson(r.cuerpo);
    if (!obj)
        error = QStringLiteral("invalid_response");
    return obj;
}

// Returns false so that a failing check can set the code and leave in one statement.
bool Fallo(QString &error, const QString &texto)
{
    error = texto;
    return false;
}

// Fetches one half of a backup, "lbk" or "lbh". bytes is emptied first and filled on success
// alone, so a failure leaves no partial data in it.
bool Descargar(const QString &token, const QString &id, const char *tipo, QByteArray &bytes, QString &error)
{
    bytes.clear();
    const QString ruta = QStringLiteral("/api_backups.php?action=download&id=") + UrlEncode(id) +
                         QStringLiteral("&file=") + QLatin1String(tipo);
    HttpsOpciones op = Opciones(kTimeout, true);
    // The bound depends on the file: 256 MiB for the contact file, 1 MiB for the header. A larger
    // reply comes back as too_large.
    op.maximo = qstrcmp(tipo, "lbk") == 0 ? kLbkDescargaMaxima : kLbhDescargaMaxima;
    HttpsRespuesta r = HttpsEnviar(QStringLiteral("GET"), Url(ruta), token, QString(), QByteArray(), op);
    if (!r.ok)
        return Fallo(error, ErrorTransporte(r));
    if (r.status != 200)
        return Fallo(error, QStringLiteral("http_") + QString::number(r.status));
    bytes = std::move(r.cuerpo);
    return true;
}

} // namespace

QString ClubApiUrl()
{
    // Read from the settings on each call, so a changed address applies from the next request. A
    // value of blanks or slashes alone ends up empty and counts as not configured.
    QString url = leekey(RutaConfig(), QStringLiteral("OrvApiURL")).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

bool ClubApiConfigurado()
{
    return !ClubApiUrl().isEmpty();
}

QString ClubMensajeNoConfigurado()
{
    return QStringLiteral(
        "El servicio del Orv no está configurado: falta su dirección (OrvApiURL) en config.ini.");
}

void ReiniciarTrazaLoginClub()
{
    // The same lock as TrazaLogin, since a login may be tracing on another thread.
    std::lock_guard<std::mutex> lock(g_trazaMutex);
    g_trazaLogin = 0;
}

bool ClubApiLogin(const QString &usuario, const QString &clave, const QString &version, TOrvLoginInfo &info)
{
    // Cleared first, so no token or error of an earlier login survives a failure.
    info = TOrvLoginInfo();
    if (!ClubApiConfigurado()) {
        info.Error = QStringLiteral("not_configured");
        return false;
    }
    const QString cuerpo = QStringLiteral("{\"u\":") + JsonTexto(usuario) + QStringLiteral(",\"p\":") +
                           JsonTexto(clave) + QStringLiteral(",\"app\":\"OrvDesktop\",\"version\":") +
                           JsonTexto(version) + QLatin1Char('}');
    TrazaLogin(QStringLiteral("Orv API login: usuario=") + usuario);
    const HttpsRespuesta h = HttpsEnviar(QStringLiteral("POST"), Url(QStringLiteral("/api_login.php")),
                                         QString(), QStringLiteral("application/json; charset=utf-8"),
                                         cuerpo.toUtf8(), Opciones(kTimeoutLogin));
    if (!h.ok) {
        info.Error = ErrorTransporte(h);
        TrazaLogin(QStringLiteral("Orv API login: sin respuesta"));
        return false;
    }
    const int status = h.status;
    const QString respuesta = QString::fromUtf8(h.cuerpo);
    // Set before the body is looked at, so the caller knows the status even when the reply is
    // unusable. The session upkeep picks its retry wait from it.
    info.HttpCode = status;
    // Only the status: the reply holds the token.
    TrazaLogin(QStringLiteral("Orv API login: HTTP ") + QString::number(status));
    // A redirect is no answer: it is never followed, and what it carries
    // is not the service's.
    if (status >= 300 && status < 400) {
        info.Error = QStringLiteral("http_") + QString::number(status);
        return false;
    }

    // Decoding and encoding again turns malformed UTF-8 into replacement characters, so a stray
    // byte inside a text does not make the parser reject the reply. Error statuses such as 401 are
    // parsed too, because their body can carry the service's own error code.
    const auto obj = ObjetoJson(respuesta.toUtf8());
    if (!obj) {
        info.Error = QStringLiteral("invalid_response");
        return false;
    }
    Lector r(*obj);
    bool valido = true;
    // Filled apart from info: if a member turns out to have a wrong type, info keeps just the
    // status and the error code.
    TOrvLoginInfo leido;
    leido.HttpCode = status;
    leido.Ok = r.Bool("ok");
    if (leido.Ok) {
        leido.Token = r.Texto("token");
        leido.Exp = r.Entero("exp");
        leido.BackupDir = r.Texto("backup_dir");
        const QJsonValue user = r.Valor("user");
        // The user object is optional. Without it the login still counts and Call, Activo and
        // Numerario keep their defaults.
        if (user.isObject()) {
            Lector u(user.toObject());
            leido.Call = u.Texto("call");
            leido.Activo = u.Entero32("activo");
            leido.Numerario = u.Entero32("numerario");
            // The nested object has a reader of its own, whose flag does not reach r; it has to be
            // carried out by hand.
            valido = u.Valido();
        }
    } else {
        leido.Error = r.ErrorServicio();
    }
    if (!valido || !r.Valido()) {
        info.Error = QStringLiteral("invalid_response");
        return false;
    }
    info = leido;
    // An error status never opens a session, whatever its body says.
    if (info.Ok && !StatusCorrecto(status)) {
        // The token is wiped too, so code that looks at the token alone finds no session either.
        info.Ok = false;
        info.Token.clear();
        info.Error = QStringLiteral("http_") + QString::number(status);
    }
    // A token is required as well: an ok reply without one returns false although info.Ok is true,
    // so callers go by the return value.
    return info.Ok && !info.Token.isEmpty();
}

bool ClubListBackups(const QString &token, TOrvCopias &copias, QString &error)
{
    copias.clear();
    error.clear();
    if (!ClubApiConfigurado())
        return Fallo(error, QStringLiteral("not_configured"));
    const auto obj = PedirJson(QStringLiteral("GET"), QStringLiteral("/api_backups.php?action=list"), token,
                               QByteArray(), QString(), error);
    if (!obj)
        return false;
    Lector r(*obj);
    const bool ok = r.Bool("ok");
    if (!r.Valido())
        return Fallo(error, QStringLiteral("invalid_response"));
    if (!ok) {
        // The text is fetched before Valido() is asked again, because an error member of a wrong
        // type turns the answer into invalid_response.
        const QString e = r.ErrorServicio();
        return Fallo(error, r.Valido() ? e : QStringLiteral("invalid_response"));
    }
    const QJsonValue lista = r.Valor("backups");
    // A missing or non-array list is an account without backups, not an error: the result is true
    // with copias empty.
    if (!lista.isArray())
        return true;
    // Gathered in a local list: one bad entry rejects the whole reply, and copias stays empty
    // instead of holding the entries before it.
    TOrvCopias leidas;
    for (const QJsonValue &v : lista.toArray()) {
        if (!v.isObject())
            return Fallo(error, QStringLiteral("invalid_response"));
        Lector e(v.toObject());
        TOrvCopia c;
        c.Id = e.Texto("id");
        c.Nombre = e.Texto("nombre");
        c.Fecha = e.Texto("fecha");
        c.Tamano = e.Entero("tamano");
        if (!e.Valido())
            return Fallo(error, QStringLiteral("invalid_response"));
        leidas.append(c);
    }
    copias = leidas;
    return true;
}

bool ClubUploadBackup(const QString &token, const QString &rutaLbk, const QString &rutaLbh,
                      const QString &nombre, QString &error, QString *idCopia)
{
    error.clear();
    if (idCopia)
        idCopia->clear();
    if (token.isEmpty())
        return Fallo(error, QStringLiteral("unauthorized"));
    if (!ClubApiConfigurado())
        return Fallo(error, QStringLiteral("not_configured"));
    // Both files are read before anything is sent, so an unreadable header fails here and leaves
    // no backup begun on the service.
    QByteArray lbk, lbh;
    if (!ReadFileBytes(rutaLbk, lbk))
        return Fallo(error, QStringLiteral("lbk_no_leido"));
    if (!ReadFileBytes(rutaLbh, lbh))
        return Fallo(error, QStringLiteral("lbh_no_leido"));

    // The upload takes two requests. The contact file goes first and creates the backup; its reply
    // brings the id under which the header is sent next.
    const auto obj =
        PedirJson(QStringLiteral("POST"),
                  QStringLiteral("/api_backups.php?action=upload&file=lbk&nombre=") + UrlEncode(nombre),
                  token, lbk, kOctetos, error, true);
    if (!obj)
        return false;
    Lector r(*obj);
    const bool ok = r.Bool("ok");
    QString id;
    // An id sent as a number is taken as its decimal text, so 57 becomes "57".
    if (ok)
        id = r.Texto("id");
    else
        error = r.ErrorServicio();
    if (!r.Valido())
        return Fallo(error, QStringLiteral("invalid_response"));
    if (!ok)
        return false;
    // Without an id the header could not be attached to anything, so the upload stops here.
    if (id.isEmpty())
        return Fallo(error, QStringLiteral("invalid_response"));

    const HttpsRespuesta cabecera =
        HttpsEnviar(QStringLiteral("POST"),
                    Url(QStringLiteral("/api_backups.php?action=upload&file=lbh&id=") + UrlEncode(id)), token,
                    kOctetos, lbh, Opciones(kTimeout, true));
    if (!cabecera.ok)
        return Fallo(error, ErrorTransporte(cabecera));
    if (cabecera.status != 200)
        return Fallo(error, QStringLiteral("http_") + QString::number(cabecera.status));
    // Handed out after both files are accepted; on any failure the caller's idCopia stays empty.
    if (idCopia)
        *idCopia = id;
    return true;
}

bool ClubDownloadBackup(const QString &token, const QString &id, const QString &rutaLbk,
                        const QString &rutaLbh, QString &error)
{
    error.clear();
    if (token.isEmpty())
        return Fallo(error, QStringLiteral("unauthorized"));
    if (!ClubApiConfigurado())
        return Fallo(error, QStringLiteral("not_configured"));
    // A book another program holds is not replaced: that program would
    // save its own contacts over the downloaded ones and keep the cloud's
    // header. Held from here, no program opens it halfway through.
    const EscrituraDeLibro escritura(rutaLbk);
    // escritura lives until the function returns, so the hold covers the download, the checks and
    // both writes.
    if (!escritura.Permitida())
        return Fallo(error, QStringLiteral("book_held:") + LugarDelLibroRetenido(rutaLbk));
    QByteArray lbk, lbh;
    // The header is not asked for when the contact file fails, and error keeps the code of the
    // half that failed. Both halves stay in memory; nothing on disk has changed yet.
    if (!Descargar(token, id, "lbk", lbk, error) || !Descargar(token, id, "lbh", lbh, error))
        return false;
    // Only what the disk restore would take replaces a log book: a contact
    // file and a header that open. Anything else leaves the pair as it was.
    if (!ContenidoDeCopiaValido(QStringLiteral(".lbk"), lbk) ||
        !ContenidoDeCopiaValido(QStringLiteral(".lbh"), lbh)) {
        TrazaError(
            QStringLiteral("Copia en la nube %1 no válida: lbk de %2 bytes, lbh de %3 bytes; no se escribe")
                .arg(id)
                .arg(lbk.size())
                .arg(lbh.size()));
        return Fallo(error, QStringLiteral("invalid_backup"));
    }

    // Both files arrived: now the pair is replaced. When the second write
    // fails the first goes back to what it was, so the pair never mixes two
    // log books.
    std::lock_guard<std::mutex> lock(LogFileWriteLock());
    // Remembers whether there was a contact file, since undoing means writing the old bytes back
    // in one case and removing the new file in the other. The lock is taken after the network
    // transfers, so saves that use it do not wait for them.
    const bool habia = QFileInfo::exists(rutaLbk);
    QByteArray anterior;
    // If the old contents cannot be read there would be nothing to go back to, so it stops before
    // the first write.
    if (habia && !ReadFileBytes(rutaLbk, anterior))
        return Fallo(error, QStringLiteral("write_error"));
    if (!orv::WriteFileAtomic(rutaLbk, lbk))
        return Fallo(error, QStringLiteral("write_error"));
    if (!orv::WriteFileAtomic(rutaLbh, lbh)) {
        if (habia)
            orv::WriteFileAtomic(rutaLbk, anterior);
        else
            QFile::remove(rutaLbk);
        return Fallo(error, QStringLiteral("write_error"));
    }
    return true;
}

bool ClubDeleteBackup(const QString &token, const QString &id, QString &error)
{
    error.clear();
    if (token.isEmpty())
        return Fallo(error, QStringLiteral("unauthorized"));
    if (!ClubApiConfigurado())
        return Fallo(error, QStringLiteral("not_configured"));
    const auto obj = PedirJson(QStringLiteral("POST"),
                               QStringLiteral("/api_backups.php?action=delete&id=") + UrlEncode(id), token,
                               QByteArray(), QString(), error);
    if (!obj)
        return false;
    Lector r(*obj);
    const bool ok = r.Bool("ok");
    // As in the other calls, the error text is read before Valido(), so a wrongly typed member
    // ends as invalid_response.
    if (!ok)
        error = r.ErrorServicio();
    if (!r.Valido())
        return Fallo(error, QStringLiteral("invalid_response"));
    return ok;
}

bool ClubApiLogout(const QString &token, QString &error)
{
    error.clear();
    // No token means no session to close, which counts as success, even when the service is not
    // configured.
    if (token.isEmpty())
        return true;
    if (!ClubApiConfigurado())
        return Fallo(error, QStringLiteral("not_configured"));
    QByteArray respuesta;
    int status = 0;
    // The reply's body is not examined; a status of 200 is enough. The timeout is the shortest of
    // the three, 5 seconds.
    if (!HttpsRequest(QStringLiteral("POST"), Url(QStringLiteral("/api_logout.php")), token, QString(),
                      QByteArray(), respuesta, status, kTimeoutLogout))
        return Fallo(error, QStringLiteral("network"));
    if (status != 200)
        return Fallo(error, QStringLiteral("http_") + QString::number(status));
    return true;
}
