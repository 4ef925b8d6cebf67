/*
 * Performs one blocking HTTP request per call through libcurl and returns its outcome as a value.
 * The public functions gather verb, address, headers and options in a Pedido, and Enviar alone
 * talks to the library, with callbacks that bound the reply, pick up the reason phrase and watch
 * for cancellation. Each call has its own curl handle and buffers; the one-time start of the
 * library is the only changing state shared here. An HTTP error such as 404 still counts as an
 * answer: ok is true and the caller has to look at status.
 */
#include "services/https/https_request.h"

#include "platform/error_texts.h"
#include "platform/orv_logs.h"

#include <QElapsedTimer>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace
{

// Milliseconds; takes effect when a caller gives a time-out of zero or less.
constexpr int kTimeoutPorDefecto = 15000;

// Requests may start on several threads at once. call_once lets one of them initialise the library
// while the others wait for it to finish.
void IniciarCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Recepcion {
    QByteArray datos;
    qsizetype maximo = kRespuestaMaximaHttps;
    bool excedida = false;
};

// Called by curl for each piece of the body. The size is tested before appending, so datos never
// passes maximo: with a bound of 100 and 90 bytes held, 10 more fit and 11 are refused. This also
// bounds replies whose length was not announced. Returning 0 for a piece that is not empty makes
// curl stop, and excedida tells Enviar why.
size_t Escribir(char *ptr, size_t size, size_t nmemb, void *userdata)
{
    auto *r = static_cast<Recepcion *>(userdata);
    const size_t n = size * nmemb;
    if (r->datos.size() + qsizetype(n) > r->maximo) {
        r->excedida = true;
        return 0; // ends the transfer with a write error
    }
    r->datos.append(ptr, qsizetype(n));
    return n;
}

struct CurlBorrar {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListaBorrar {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// On failure curl returns null and leaves the old list intact, still owned by lista. curl copies
// the text, so linea need not outlive the call.
bool Anadir(std::unique_ptr<curl_slist, ListaBorrar> &lista, const QByteArray &linea)
{
    curl_slist *nueva = curl_slist_append(lista.get(), linea.constData());
    if (!nueva)
        return false;
    // Appending to a list that is not empty returns the same head. Without the release, reset
    // would free the very list it has just been given.
    lista.release();
    lista.reset(nueva);
    return true;
}

} // namespace

// Works on the UTF-8 bytes, keeping letters, digits and "-._~" and writing the rest as %XX: "ñ/"
// becomes "%C3%B1%2F" and a space "%20", not "+". Meant for single values; a whole address would
// lose its separators.
QString UrlEncode(const QString &texto)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = texto.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Without the cast a byte from 0x80 up could be negative and index outside kHex. As
        // unsigned, 0xC3 gives 12 and 3, hence "C3".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0x0F]);
        }
    }
    return out;
}

// The caller's bytes are filled only after a complete read; on failure they stay empty. An empty
// file is a success with no bytes, so the return value is what tells the two apart.
bool ReadFileBytes(const QString &fichero, QByteArray &bytes)
{
    bytes.clear();
    QFile f(fichero);
    if (fichero.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QByteArray datos = f.readAll();
    // readAll returns what it got even when the read breaks off, so the error state has to be
    // asked for separately.
    if (f.error() != QFileDevice::NoError)
        return false;
    bytes = std::move(datos);
    return true;
}

namespace
{

// What Enviar needs for one request. Zero in timeoutMs or maximo stands for the default. The
// shared pointer keeps the cancel flag alive for the whole transfer, even if the caller lets go of
// it.
struct Pedido {
    QByteArray verbo;
    QString url;
    QList<QByteArray> cabeceras;
    QByteArray agente;
    QByteArray cuerpo;
    int timeoutMs = 0;
    bool escalar = false;
    qsizetype maximo = 0;
    bool permitirHttp = false;
    std::shared_ptr<std::atomic_bool> cancelar;
};

// What the progress callback watches: a cancellation, and the time-out of
// a transfer that grows with its size.
struct Vigilancia {
    std::atomic_bool *cancelar = nullptr;
    bool escalar = false;
    qint64 baseMs = 0;
    QElapsedTimer reloj;
    bool agotado = false;
};

// The base time plus one second for each full kRitmoMinimoHttps bytes, up to the ceiling. The
// division comes first and drops fractions: 2.9 times that amount adds 2000 ms, so a base of 15000
// gives 17000 if the ceiling allows.
qint64 LimiteEscalado(qint64 baseMs, curl_off_t bytes)
{
    const qint64 extra = qint64(bytes) / kRitmoMinimoHttps * 1000;
    return std::min<qint64>(baseMs + std::max<qint64>(extra, 0), kTechoTimeoutHttps);
}

// The reason phrase of the last status line seen ("HTTP/1.1 404 Not Found"
// gives "Not Found"; an interim 100 or a redirect is replaced by the next).
size_t Cabecera(char *ptr, size_t size, size_t nitems, void *userdata)
{
    auto *razon = static_cast<QString *>(userdata);
    const size_t n = size * nitems;
    const QByteArray linea = QByteArray(ptr, qsizetype(n)).trimmed();
    if (linea.startsWith("HTTP/")) {
        // For "HTTP/1.1 404 Not Found" the phrase starts at 8 + 3 + 2 = 13, past both words and
        // their spaces. An HTTP/2 status line has no phrase; razon is then left empty and Enviar
        // fills it from the table.
        const QList<QByteArray> partes = linea.split(' ');
        *razon = partes.size() > 2 ? QString::fromLatin1(linea.mid(partes[0].size() + partes[1].size() + 2))
                                   : QString();
    }
    return n;
}

// curl calls this regularly during the transfer, also while nothing moves; a result other than 0
// aborts it. A cancellation therefore takes effect at the next call, not at once, and goes before
// the time-out.
int Progreso(void *clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *v = static_cast<Vigilancia *>(clientp);
    if (v->cancelar && v->cancelar->load())
        return 1;
    if (v->escalar) {
        // The totals are 0 until known, and the counts grow as data moves. The largest of the four
        // gives a big upload its full allowance from the start.
        const curl_off_t bytes = std::max({dltotal, dlnow, ultotal, ulnow});
        if (v->reloj.elapsed() > LimiteEscalado(v->baseMs, bytes)) {
            // curl reports only an abort by the callback; this flag lets Enviar call it a
            // time-out.
            v->agotado = true;
            return 1;
        }
    }
    return 0;
}

// The address without its query, which may carry a password, for the log.
QString DireccionParaTraza(const QString &url)
{
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? url : url.left(q);
}

// Checks the address before touching curl, then sets up a handle, runs the transfer and sorts the
// outcome: too large, failed or answered. Blocks the calling thread until then. No exception
// leaves it; one becomes the error "fallo interno".
HttpsRespuesta Enviar(const Pedido &p)
{
    HttpsRespuesta r;
    static const QLatin1String kEsquema("https://");
    static const QLatin1String kEsquemaPlano("http://");
    QString esquema;
    if (p.url.startsWith(kEsquema, Qt::CaseInsensitive))
        esquema = kEsquema;
    else if (p.permitirHttp && p.url.startsWith(kEsquemaPlano, Qt::CaseInsensitive))
        esquema = kEsquemaPlano;
    else {
        r.error = QStringLiteral("URL no admitida");
        return r;
    }
    // Splits what follows the scheme at the first slash: "srv/a?x=1" gives host "srv" and object
    // "/a?x=1", while "srv" alone asks for "/".
    const QString resto = p.url.mid(esquema.size());
    const qsizetype barra = resto.indexOf(QLatin1Char('/'));
    const QString host = barra < 0 ? resto : resto.left(barra);
    const QString objeto = barra < 0 ? QStringLiteral("/") : resto.mid(barra);
    if (host.isEmpty()) {
        r.error = QStringLiteral("URL sin servidor");
        return r;
    }
    const QByteArray direccion = (esquema + host + objeto).toUtf8();
    const int timeout = p.timeoutMs > 0 ? p.timeoutMs : kTimeoutPorDefecto;

    try {
        IniciarCurl();
        std::unique_ptr<CURL, CurlBorrar> curl(curl_easy_init());
        if (!curl) {
            r.error = QStringLiteral("sin memoria");
            return r;
        }
        CURL *c = curl.get();

        std::unique_ptr<curl_slist, ListaBorrar> cabeceras;
        bool ok = true;
        // After one failed append the rest are skipped, and the request is given up instead of
        // going out with headers missing.
        for (const QByteArray &linea : p.cabeceras)
            ok = ok && Anadir(cabeceras, linea);
        // The body goes at once; no waiting for the peer's leave to send it.
        ok = ok && Anadir(cabeceras, "Expect:");
        if (!ok) {
            r.error = QStringLiteral("sin memoria");
            return r;
        }

        const QByteArray caFile = qgetenv("ORV_CA_FILE");
        Recepcion recepcion;
        recepcion.maximo = p.maximo > 0 ? p.maximo : kRespuestaMaximaHttps;
        // Starts as empty text, so that its first character later tells whether curl wrote a
        // message of its own.
        char errores[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(c, CURLOPT_URL, direccion.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, esquema == kEsquema ? "https" : "http,https");
        // Keeps curl from using signals for its time-outs, which does not work in a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errores);
        curl_easy_setopt(c, CURLOPT_USERAGENT, p.agente.isEmpty() ? "OrvClient/1.0" : p.agente.constData());
        // curl keeps the pointer and makes no copy, so cabeceras has to live until the transfer
        // has ended.
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get());
        // A redirect is handed back as the answer, with its 3xx status; the request never moves to
        // an address the caller did not give.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // The file named by ORV_CA_FILE takes the place of the default authorities. The directory
        // is cleared too, or certificates found there would still be accepted.
        if (!caFile.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
            curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        }
        // The whole request ends within its time-out: a server that sends a
        // byte now and then never keeps it waiting longer. A file transfer
        // may take longer as its size asks, never beyond the ceiling.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeout));
        // For a scaled transfer curl only holds the outer ceiling; Progreso applies the tighter
        // limit that grows with the size.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                         long(p.escalar ? std::max(timeout, kTechoTimeoutHttps) : timeout));
        // A peer that neither sends nor takes a byte for the time-out ends
        // the request, as a send or receive time-out would.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // curl takes whole seconds here, so the time-out is rounded up: 10000 ms gives 10 and 1500
        // ms gives 2. Rounding down would turn 500 ms into 0, which switches the check off.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((timeout + 999) / 1000));
        // A reply that announces more than the bound is refused before its
        // body comes.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(recepcion.maximo));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Escribir);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &recepcion);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Cabecera);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.razon);
        Vigilancia vigilancia;
        vigilancia.cancelar = p.cancelar.get();
        vigilancia.escalar = p.escalar;
        vigilancia.baseMs = timeout;
        vigilancia.reloj.start();
        if (p.cancelar || p.escalar) {
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progreso);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, &vigilancia);
            // Progress calls are off by default; without this line Progreso would never run, and
            // neither cancelling nor the scaled limit would work.
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        }

        // A GET without a body goes out plainly. Anything else uses curl's POST handling to carry
        // the body, and CUSTOMREQUEST then changes just the verb, as for a PUT.
        if (p.verbo == "GET" && p.cuerpo.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // The size is given explicitly because the body may contain zero bytes. curl does not
            // copy the body, which stays in p during the transfer. For an empty body it gets ""
            // since a null pointer would make it read the data from its read callback.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(p.cuerpo.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, p.cuerpo.isEmpty() ? "" : p.cuerpo.constData());
            if (p.verbo != "POST")
                curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, p.verbo.constData());
        }

        const CURLcode rc = curl_easy_perform(c);
        // Asked for even when the transfer failed, so an answer cut short after its headers still
        // reports its status; 0 means none arrived.
        long codigo = 0;
        if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo) == CURLE_OK)
            r.status = int(codigo);
        if (r.razon.isEmpty())
            r.razon = TextoEstadoHttp(r.status);
        // Tested before the general failure: a stop by Escribir reaches here as a plain write
        // error, which would hide the real cause.
        if (recepcion.excedida || rc == CURLE_FILESIZE_EXCEEDED) {
            // A service's answer never comes near the bound: whatever sends
            // more is cut off before it fills the memory.
            r.excedida = true;
            r.error = TextoRespuestaExcedida();
            r.detalle = QStringLiteral("más de %1 bytes").arg(recepcion.maximo);
            TrazaError(QStringLiteral("HTTPS %1 %2: respuesta de %3; se corta")
                           .arg(QString::fromLatin1(p.verbo), DireccionParaTraza(p.url), r.detalle));
            return r;
        }
        if (rc != CURLE_OK) {
            long errnoSistema = 0;
            curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &errnoSistema);
            r.detalle = errores[0] ? QString::fromLocal8Bit(errores).trimmed()
                                   : QString::fromLatin1(curl_easy_strerror(rc));
            r.error = vigilancia.agotado ? orv::TextoErrorCurl(CURLE_OPERATION_TIMEDOUT)
                                         : orv::TextoErrorCurl(rc, errnoSistema);
            // A cancelled request still returns its error, but leaves no trace in the log because
            // the caller asked for it.
            if (!(vigilancia.cancelar && vigilancia.cancelar->load()))
                TrazaError(QStringLiteral("HTTPS %1 %2: %3")
                               .arg(QString::fromLatin1(p.verbo), DireccionParaTraza(p.url), r.detalle));
            return r;
        }
        // The body is handed over only on this path. After a failure the part received stays in
        // recepcion and goes with it.
        r.cuerpo = std::move(recepcion.datos);
        r.ok = true;
        return r;
    } catch (...) {
        r.cuerpo.clear();
        r.ok = false;
        r.error = QStringLiteral("fallo interno");
        return r;
    }
}

} // namespace

namespace
{

// Copies the options but not their headers: each caller appends those itself, after deciding which
// of its own to send.
Pedido PedidoCon(const QByteArray &verbo, const QString &url, const HttpsOpciones &opciones)
{
    Pedido p;
    p.verbo = verbo;
    p.url = url;
    p.timeoutMs = opciones.timeoutMs;
    p.escalar = opciones.escalarPorTamano;
    p.agente = opciones.agente;
    p.maximo = opciones.maximo;
    p.permitirHttp = opciones.permitirHttp;
    p.cancelar = opciones.cancelar;
    return p;
}

} // namespace

HttpsRespuesta HttpsEnviar(const QString &verbo, const QString &url, const QString &token,
                           const QString &contentType, const QByteArray &cuerpo,
                           const HttpsOpciones &opciones)
{
    // Upper case matters because Enviar compares the verb with "GET" and "POST" exactly.
    Pedido p = PedidoCon(verbo.toUpper().toUtf8(), url, opciones);
    p.cuerpo = cuerpo;
    p.cabeceras << QByteArray("Accept: application/json");
    if (!token.isEmpty())
        p.cabeceras << "Authorization: Bearer " + token.toUtf8();
    if (!cuerpo.isEmpty() && !contentType.isEmpty())
        p.cabeceras << "Content-Type: " + contentType.toUtf8();
    else
        p.cabeceras << QByteArray("Content-Type:"); // no type of libcurl's own either
    p.cabeceras << opciones.cabeceras;
    return Enviar(p);
}

// True means that an answer came, whatever its status: a 404 returns true with the error page in
// respuesta. On false respuesta is empty, though status may still hold a code received before the
// failure.
bool HttpsRequest(const QString &verbo, const QString &url, const QString &token, const QString &contentType,
                  const QByteArray &cuerpo, QByteArray &respuesta, int &status, int timeoutMs)
{
    respuesta.clear();
    status = 0;
    HttpsOpciones op;
    op.timeoutMs = timeoutMs;
    HttpsRespuesta r = HttpsEnviar(verbo, url, token, contentType, cuerpo, op);
    status = r.status;
    if (!r.ok)
        return false;
    respuesta = std::move(r.cuerpo);
    return true;
}

HttpsRespuesta HttpsGet(const QString &url, const HttpsOpciones &opciones)
{
    Pedido p = PedidoCon("GET", url, opciones);
    // The general Accept line is added only when the caller brings none, in whatever case it is
    // written, so the server never gets two that disagree.
    bool conAccept = false;
    for (const QByteArray &linea : opciones.cabeceras)
        conAccept = conAccept || linea.toLower().startsWith("accept:");
    if (!conAccept)
        p.cabeceras << QByteArray("Accept: */*");
    p.cabeceras << opciones.cabeceras;
    return Enviar(p);
}

namespace
{

// The statuses a service answers with: their usual English text (for the
// log) and what they mean in Spanish (for the operator).
struct EstadoHttp {
    int status;
    const char *ingles;
    const char *espanol;
};
// A null Spanish text sends TextoEstadoHttpEspanol on to its wording for the whole range, so 301,
// 302 and 304 share one message.
const EstadoHttp kEstados[] = {
    {200, "OK", "respuesta sin confirmación"},
    {201, "Created", "creado"},
    {204, "No Content", "respuesta vacía"},
    {301, "Moved Permanently", nullptr},
    {302, "Found", nullptr},
    {304, "Not Modified", nullptr},
    {400, "Bad Request", "petición incorrecta"},
    {401, "Unauthorized", "no autorizado"},
    {403, "Forbidden", "acceso prohibido"},
    {404, "Not Found", "no encontrado"},
    {405, "Method Not Allowed", "método no permitido"},
    {409, "Conflict", "conflicto con lo que ya hay en el servidor"},
    {413, "Payload Too Large", "envío demasiado grande"},
    {429, "Too Many Requests", "demasiadas peticiones"},
    {500, "Internal Server Error", "error interno del servidor"},
    {502, "Bad Gateway", "pasarela incorrecta"},
    {503, "Service Unavailable", "servicio no disponible"},
    {504, "Gateway Timeout", "la pasarela no respondió a tiempo"},
};

const EstadoHttp *BuscarEstado(int status)
{
    for (const EstadoHttp &e : kEstados)
        if (e.status == status)
            return &e;
    return nullptr;
}

} // namespace

QString TextoEstadoHttp(int status)
{
    const EstadoHttp *e = BuscarEstado(status);
    return e ? QString::fromLatin1(e->ingles) : QString();
}

// The table's own text comes first, then the one for the range, then a last resort: 404 gives "no
// encontrado", 418 "petición rechazada", and 0, when no answer came, "respuesta inesperada".
QString TextoEstadoHttpEspanol(int status)
{
    const EstadoHttp *e = BuscarEstado(status);
    if (e && e->espanol)
        return QString::fromUtf8(e->espanol);
    if (status >= 300 && status < 400)
        return QStringLiteral("redirección a otra dirección (no se sigue)");
    if (status >= 400 && status < 500)
        return QStringLiteral("petición rechazada");
    if (status >= 500 && status < 600)
        return QStringLiteral("error del servidor");
    return QStringLiteral("respuesta inesperada");
}

// Text goes out and is read back as UTF-8, without a token. As in HttpsRequest, true only says
// that an answer arrived, so status has to be checked as well.
bool HttpsPostText(const QString &url, const QString &cuerpo, const QString &contentType, QString &respuesta,
                   int &status, int timeoutMs)
{
    respuesta.clear();
    QByteArray bytes;
    if (!HttpsRequest(QStringLiteral("POST"), url, QString(), contentType, cuerpo.toUtf8(), bytes, status,
                      timeoutMs > 0 ? timeoutMs : kTimeoutPorDefecto))
        return false;
    respuesta = QString::fromUtf8(bytes);
    return true;
}
