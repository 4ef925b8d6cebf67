#include "services/https/https_request.h"

#include <QFile>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace
{

constexpr int kTimeoutPorDefecto = 15000;
// A reply larger than this is not a reply of ours: the request fails
// instead of filling the memory.
constexpr qsizetype kRespuestaMaxima = qsizetype(256) * 1024 * 1024;

void IniciarCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Recepcion {
    QByteArray datos;
    bool excedida = false;
};

size_t Escribir(char *ptr, size_t size, size_t nmemb, void *userdata)
{
    auto *r = static_cast<Recepcion *>(userdata);
    const size_t n = size * nmemb;
    if (r->datos.size() + qsizetype(n) > kRespuestaMaxima) {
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

bool Anadir(std::unique_ptr<curl_slist, ListaBorrar> &lista, const QByteArray &linea)
{
    curl_slist *nueva = curl_slist_append(lista.get(), linea.constData());
    if (!nueva)
        return false;
    lista.release();
    lista.reset(nueva);
    return true;
}

} // namespace

QString UrlEncode(const QString &texto)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = texto.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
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

bool ReadFileBytes(const QString &fichero, QByteArray &bytes)
{
    bytes.clear();
    QFile f(fichero);
    if (fichero.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QByteArray datos = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    bytes = std::move(datos);
    return true;
}

bool HttpsRequest(const QString &verbo, const QString &url, const QString &token, const QString &contentType,
                  const QByteArray &cuerpo, QByteArray &respuesta, int &status, int timeoutMs)
{
    respuesta.clear();
    status = 0;
    static const QLatin1String kEsquema("https://");
    if (!url.startsWith(kEsquema, Qt::CaseInsensitive))
        return false;
    const QString resto = url.mid(kEsquema.size());
    const qsizetype barra = resto.indexOf(QLatin1Char('/'));
    const QString host = barra < 0 ? resto : resto.left(barra);
    const QString objeto = barra < 0 ? QStringLiteral("/") : resto.mid(barra);
    if (host.isEmpty())
        return false;
    const QByteArray direccion = (QStringLiteral("https://") + host + objeto).toUtf8();
    const int timeout = timeoutMs > 0 ? timeoutMs : kTimeoutPorDefecto;

    try {
        IniciarCurl();
        std::unique_ptr<CURL, CurlBorrar> curl(curl_easy_init());
        if (!curl)
            return false;
        CURL *c = curl.get();

        std::unique_ptr<curl_slist, ListaBorrar> cabeceras;
        bool ok = Anadir(cabeceras, "Accept: application/json");
        if (!token.isEmpty())
            ok = ok && Anadir(cabeceras, "Authorization: Bearer " + token.toUtf8());
        if (!cuerpo.isEmpty() && !contentType.isEmpty())
            ok = ok && Anadir(cabeceras, "Content-Type: " + contentType.toUtf8());
        else
            ok = ok && Anadir(cabeceras, "Content-Type:"); // no type of libcurl's own either
        // The body goes at once; no waiting for the peer's leave to send it.
        ok = ok && Anadir(cabeceras, "Expect:");
        if (!ok)
            return false;

        const QByteArray verboUtf8 = verbo.toUpper().toUtf8();
        const QByteArray caFile = qgetenv("ORV_CA_FILE");
        Recepcion recepcion;

        curl_easy_setopt(c, CURLOPT_URL, direccion.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "OrvClient/1.0");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
            curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        }
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeout));
        // A peer that neither sends nor takes a byte for the time-out ends
        // the request, as a send or receive time-out would.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((timeout + 999) / 1000));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Escribir);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &recepcion);

        if (verboUtf8 == "GET" && cuerpo.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(cuerpo.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.isEmpty() ? "" : cuerpo.constData());
            if (verboUtf8 != "POST")
                curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verboUtf8.constData());
        }

        const CURLcode rc = curl_easy_perform(c);
        long codigo = 0;
        if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo) == CURLE_OK)
            status = int(codigo);
        if (rc != CURLE_OK || recepcion.excedida)
            return false;
        respuesta = std::move(recepcion.datos);
        return true;
    } catch (...) {
        respuesta.clear();
        return false;
    }
}

bool HttpsPostText(const QString &url, const QString &cuerpo, const QString &contentType, QString &respuesta,
                   int &status)
{
    respuesta.clear();
    QByteArray bytes;
    if (!HttpsRequest(QStringLiteral("POST"), url, QString(), contentType, cuerpo.toUtf8(), bytes, status,
                      kTimeoutPorDefecto))
        return false;
    respuesta = QString::fromUtf8(bytes);
    return true;
}
