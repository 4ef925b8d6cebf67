/*
 * Sends one mail message through libcurl, either blocking in EnviarSmtp or on a worker thread that
 * hands the result back to the thread of a context object. ModoTlsDePuerto picks the TLS mode from
 * the port, and PrepararEnvioSmtp completes the request from the environment and a plain global.
 * That preparation belongs on the calling thread before the send starts, because the worker then
 * uses only its own copy of the request.
 */
#include "qslprint/smtp_client.h"

#include "platform/error_texts.h"

#include <QMetaObject>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{

QString g_conectarA;

// A read cursor over the message. It borrows the bytes, so the request must outlive the transfer.
struct Lectura {
    const QByteArray *datos;
    qsizetype posicion = 0;
};

// Copies the next piece and advances the cursor; returning 0 tells libcurl that the message is
// over. With 100 bytes left and room for 64, successive calls return 64, 36 and 0.
size_t LeerMensaje(char *destino, size_t tamano, size_t cuantos, void *usuario)
{
    auto *l = static_cast<Lectura *>(usuario);
    const qsizetype quedan = l->datos->size() - l->posicion;
    const size_t n = std::min<size_t>(size_t(quedan), tamano * cuantos);
    if (n > 0) {
        std::memcpy(destino, l->datos->constData() + l->posicion, n);
        l->posicion += qsizetype(n);
    }
    return n;
}

void IniciarCurl()
{
    // The global set-up must happen once for the process, and both send functions may be the first
    // to need it.
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray Sobre(const QString &direccion)
{
    return "<" + direccion.toUtf8() + ">";
}

} // namespace

TlsSmtp ModoTlsDePuerto(int puerto, bool conPassword)
{
    // The port is tested before the password, so 465 gives Implicito either way. Port 2525 gives
    // StartTlsSiSeOfrece without a password and StartTlsObligatorio with one.
    if (puerto == 465)
        return TlsSmtp::Implicito;
    if (puerto == 587 || puerto == 25 || conPassword)
        return TlsSmtp::StartTlsObligatorio;
    return TlsSmtp::StartTlsSiSeOfrece;
}

void PrepararEnvioSmtp(TEnvioSmtp &e)
{
    e.ficheroCa = qEnvironmentVariable("ORV_CA_FILE");
    e.conectarA = g_conectarA;
}

QString EnviarSmtp(const TEnvioSmtp &e)
{
    IniciarCurl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return QStringLiteral("no se ha podido preparar la conexión");
    CURL *c = curl.get();

    QString host = e.servidor.trimmed();
    // A bare IPv6 address needs brackets, or its colons would run into the port: "::1" becomes
    // "[::1]".
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = (e.tls == TlsSmtp::Implicito ? QByteArray("smtps://") : QByteArray("smtp://")) +
                           host.toUtf8() + ":" + QByteArray::number(e.puerto);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its time-outs, which would be unsound on a worker
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    // A stalled server gives up after a minute below 10 bytes a second.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);

    // TLS: the peer is always checked; a password never goes in the clear.
    curl_easy_setopt(
        c, CURLOPT_USE_SSL,
        long(e.tls == TlsSmtp::StartTlsSiSeOfrece && e.password.isEmpty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = e.ficheroCa.toLocal8Bit();
    if (!ca.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
        // Without this, a CA directory built into libcurl could still be consulted beside the
        // named file.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_slist *conectar = nullptr;
    if (!e.conectarA.isEmpty()) {
        // The two empty fields before the address match any host and port, so the URL, and the
        // name checked in the certificate, stay unchanged.
        conectar = curl_slist_append(nullptr, ("::" + e.conectarA.toUtf8()).constData());
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, conectar);
    }

    const QByteArray usuario = e.usuario.toUtf8();
    const QByteArray password = e.password.toUtf8();
    if (!password.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    const QByteArray remitente = Sobre(e.remitente);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, remitente.constData());
    curl_slist *destinos = nullptr;
    for (const QString &d : e.destinatarios)
        destinos = curl_slist_append(destinos, Sobre(d).constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinos);

    Lectura lectura{&e.mensaje};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &LeerMensaje);
    curl_easy_setopt(c, CURLOPT_READDATA, &lectura);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(e.mensaje.size()));

    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(c);
    // libcurl keeps pointers to these lists instead of copying them, so they can be freed only
    // once the transfer has ended.
    curl_slist_free_all(destinos);
    curl_slist_free_all(conectar);
    if (rc == CURLE_OK)
        return {};
    long errnoSistema = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &errnoSistema);
    const QString detalle = QString::fromUtf8(error).trimmed();
    return orv::ErrorCurlParaOperador(QStringLiteral("SMTP"),
                                      detalle.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detalle,
                                      int(rc), errnoSistema);
}

void EnviarSmtpEnSegundoPlano(const TEnvioSmtp &e, QObject *contexto,
                              std::function<void(const QString &)> alTerminar)
{
    // Runs the global set-up on the calling thread, before the worker exists.
    IniciarCurl();
    // The worker writes the result before its finished signal and the callback reads it after, so
    // the shared text needs no lock.
    auto resultado = std::make_shared<QString>();
    QThread *hilo = QThread::create([e, resultado] { *resultado = EnviarSmtp(e); });
    // The thread object outlives a window that is gone before the send ends;
    // it is only freed once it finished.
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    QObject::connect(hilo, &QThread::finished, contexto,
                     [resultado, alTerminar = std::move(alTerminar)] { alTerminar(*resultado); });
    hilo->start();
}

void SetSmtpConectarAForTests(const QString &hostPuerto)
{
    g_conectarA = hostPuerto;
}
