// The one HTTPS request core of the online service clients, over libcurl.
//
// Every call opens and closes its own handle, so the functions may run on
// any thread. Certificates are always checked; the environment variable
// ORV_CA_FILE names a PEM file that is trusted instead of the system's
// store (tests trust their own local servers that way). The system's proxy
// settings (the usual environment variables) apply. Nothing here raises.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

// The UTF-8 bytes of the text, each one kept when it is A-Z, a-z, 0-9, "-",
// ".", "_" or "~" and otherwise written as "%" and two upper-case
// hexadecimal digits.
QString UrlEncode(const QString &texto);

// Reads the whole file. False, with empty bytes, when it does not exist or
// cannot be read.
bool ReadFileBytes(const QString &fichero, QByteArray &bytes);

// Sends one request and reads the whole reply, whatever its status. The URL
// must begin with "https://" (any case) and name a host; a URL without a
// path asks for "/". Headers: "Accept: application/json", the bearer token
// when there is one, and the content type when the body is not empty and a
// type is given. The time-out (0: 15000 ms) is the whole request's, from
// the connection to the reply's last byte: a server that trickles its reply
// ends it all the same. Redirects are never followed.
//
// The reply is bounded by kRespuestaMaximaHttps.
//
// True when the request was sent and the reply read completely; then
// `status` holds the reply's HTTP status (an error status is still a
// successful request). False on any transport failure (no connection,
// time-out, certificate refused, a reply cut short), with an empty reply;
// `status` stays 0 unless a status line was read.
bool HttpsRequest(const QString &verbo, const QString &url, const QString &token, const QString &contentType,
                  const QByteArray &cuerpo, QByteArray &respuesta, int &status, int timeoutMs = 0);

// A 2xx status: the only answer that means the request was done. A
// redirect (3xx) or an error (4xx, 5xx) is a failure in every service.
inline bool StatusCorrecto(int status)
{
    return status >= 200 && status < 300;
}

// A POST of a text body (UTF-8, no byte-order mark) without a token; the
// reply is decoded as UTF-8 when the result is true.
bool HttpsPostText(const QString &url, const QString &cuerpo, const QString &contentType, QString &respuesta,
                   int &status, int timeoutMs = 0);

// What a GET of HttpsGet may ask beyond HttpsRequest.
struct HttpsOpciones {
    // As HttpsRequest's time-out (0: 15000 ms).
    int timeoutMs = 0;
    // For the transfer of a file: the time-out grows by one second for each
    // kRitmoMinimoHttps bytes that the body or the announced reply holds,
    // up to kTechoTimeoutHttps.
    bool escalarPorTamano = false;
    // Header lines ("Name: value") sent as they are. Without an "Accept:"
    // line among them the request accepts any type.
    QList<QByteArray> cabeceras;
    // The User-Agent; empty: the program's own.
    QByteArray agente;
    // The largest reply taken, in bytes (0: kRespuestaMaximaHttps); a longer
    // one fails the request as soon as it passes the bound, with
    // `excedida` set.
    qsizetype maximo = 0;
    // Also plain "http://" addresses, for what carries nothing of ours (a
    // picture whose address a service gave).
    bool permitirHttp = false;
    // When set (from any thread) the request ends as soon as it can, as a
    // failure.
    std::shared_ptr<std::atomic_bool> cancelar;
};

struct HttpsRespuesta {
    // True when the request was sent and the reply read whole, whatever its
    // status.
    bool ok = false;
    int status = 0;
    // The text of the reply's status line ("Not Found"), or the usual text
    // of the status when the line carried none.
    QString razon;
    // When not ok: what failed, in Spanish words for the operator ...
    QString error;
    // ... and in the transfer library's own, for the log.
    QString detalle;
    QByteArray cuerpo;
    // The reply was longer than the request's bound (not ok then).
    bool excedida = false;

    // The reply was read whole and its status is a 2xx one.
    bool Correcta() const { return ok && StatusCorrecto(status); }
};

// The bound of every reply that is a page, a JSON or an XML document of a
// service: none of theirs comes near it. Transfers of files set their own.
constexpr qsizetype kRespuestaMaximaHttps = qsizetype(4) * 1024 * 1024;
// What a request that went past its bound says (HttpsRespuesta::error).
inline QString TextoRespuestaExcedida()
{
    return QStringLiteral("la respuesta del servidor es demasiado grande");
}

constexpr qsizetype kRitmoMinimoHttps = 16 * 1024; // bytes per second
constexpr int kTechoTimeoutHttps = 600000;         // ms

// One request of any verb, as HttpsRequest sends it, with the options.
// Nothing raises.
HttpsRespuesta HttpsEnviar(const QString &verbo, const QString &url, const QString &token,
                           const QString &contentType, const QByteArray &cuerpo,
                           const HttpsOpciones &opciones = {});

// One GET, as HttpsRequest sends it but with the options above. Nothing
// raises.
HttpsRespuesta HttpsGet(const QString &url, const HttpsOpciones &opciones = {});

// The usual English text of an HTTP status ("Not Found" for 404); empty
// for a status without one. It goes to the log, never to the operator.
QString TextoEstadoHttp(int status);
// What an HTTP status means, in Spanish words for the operator ("no
// encontrado" for 404); a status without its own words is told by its
// class (a redirect, a refused request, a failure of the server).
QString TextoEstadoHttpEspanol(int status);
