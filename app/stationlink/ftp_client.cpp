/*
 * Fetches files from the master with libcurl and, in DescargaMaster, replaces and opens a whole
 * log book with them. Each fetch goes through Pedir, which gets a login answer from Acreditar when
 * it holds none, sets up the one curl handle and passes the bytes to the caller's sink. The handle
 * is kept between requests so that its connection, and the login made on it, serve the next file.
 * Fallo turns curl's codes, and those Acreditar borrows from curl, into the operator's text. All
 * of it blocks, so DescargaMaster runs the client inside SinCongelar.
 */
#include "stationlink/ftp_client.h"

#include "logcore/book_lock.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_trust.h"
#include "stationlink/sync_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>

TOpcionesFTP OpcionesFTPEnlace()
{
    TOpcionesFTP o;
    o.usuario = QString::fromLatin1(kUsuarioFTPEnlace);
    o.clave = ClaveFTPEnlace();
    // A null address leaves interfaz empty, and neither curl nor the challenge socket is then
    // bound to a local address.
    const QHostAddress d = DireccionEnlace(QHostAddress());
    if (!d.isNull())
        o.interfaz = d.toString();
    return o;
}

// Owns the handle; the cleanup also closes the connection curl keeps open in it.
struct TClienteFTP::TCurl {
    CURL *h = nullptr;
    ~TCurl()
    {
        if (h)
            curl_easy_cleanup(h);
    }
};

TClienteFTP::TClienteFTP(TOpcionesFTP opciones) : opciones_(std::move(opciones)) {}

TClienteFTP::~TClienteFTP() = default;

namespace
{

constexpr qint64 kMaxLineaRespuesta = 4096;

// curl's write callback. curl passes a unit size of 1, so n is the byte count. Returning 0 for a
// block with bytes in it makes curl stop with CURLE_WRITE_ERROR, which is how a sink that cannot
// write ends the transfer.
size_t AlSumidero(char *datos, size_t, size_t n, void *usuario)
{
    auto *s = static_cast<std::function<bool(const char *, size_t)> *>(usuario);
    return (*s)(datos, n) ? n : 0;
}

} // namespace

// Runs one request, at most twice: the second round is only for a login refused because its answer
// was already used. `cuerpo` false asks for no data.
bool TClienteFTP::Pedir(const QString &ruta, bool cuerpo,
                        const std::function<bool(const char *, size_t)> &sumidero, QString *error)
{
    noExiste_ = false;
    if (opciones_.host.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("No se ha indicado la dirección del maestro");
        return false;
    }
    if (!curl_) {
        curl_ = std::make_unique<TCurl>();
        curl_->h = curl_easy_init();
    }
    CURL *c = curl_->h;
    if (!c) {
        if (error)
            *error = QStringLiteral("No se pudo iniciar el cliente FTP");
        return false;
    }
    // The encoding also covers "/", so the path stays one name: "campo 1.lbk" becomes
    // "campo%201.lbk". An empty path leaves the URL ending in "/", the server's root folder.
    const QByteArray url = "ftp://" + opciones_.host.trimmed().toUtf8() + ":" +
                           QByteArray::number(opciones_.puerto) + "/" + QUrl::toPercentEncoding(ruta);
    const QByteArray usuario = opciones_.usuario.toUtf8();
    // The "host!" prefix makes curl read the value as an address and not as the name of a network
    // interface.
    const QByteArray interfaz =
        opciones_.interfaz.isEmpty() ? QByteArray() : "host!" + opciones_.interfaz.toUtf8();
    // A local, non-const copy, because curl takes a plain void pointer and AlSumidero casts it
    // back to this exact type.
    std::function<bool(const char *, size_t)> s = sumidero;

    for (int intento = 0;; ++intento) {
        // Empty before the first request and after a failure that dropped it. While the connection
        // stays up, curl does not log in again and the old answer does no harm.
        if (pase_.isEmpty() && !Acreditar(error))
            return false;
        const QByteArray clave = pase_.toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, clave.constData());
        curl_easy_setopt(c, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
        // No CWD commands: the path goes whole in the request itself.
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        // Keeps curl from using signals for its time-outs, which would not do on a worker thread.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_INTERFACE, interfaz.isEmpty() ? nullptr : interfaz.constData());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(opciones_.conexionMs));
        // A master that stops sending for half a minute has gone.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(c, CURLOPT_NOBODY, cuerpo ? 0L : 1L);
        curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 0L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AlSumidero);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
        const CURLcode r = curl_easy_perform(c);
        // The sink is a local of this call and the handle outlives it, so no pointer to it may
        // remain.
        curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
        long conexiones = 0, respuesta = 0;
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &conexiones);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &respuesta);
        // Must be read before the next lines set the flag: it tells whether the answer was spent
        // before this request, not by it.
        const bool yaGastado = gastado_;
        if (conexiones > 0)
            gastado_ = true;
        if (r == CURLE_OK)
            return true;
        // A missing file says nothing against the login, so the answer is kept and the next file
        // can follow on the same connection. Other failures drop it, and the next request asks for
        // a new challenge.
        noExiste_ = r == CURLE_REMOTE_FILE_NOT_FOUND;
        if (!noExiste_)
            pase_.clear();
        // The connection had gone and a new one logged in with an answer
        // already spent: once more with a fresh challenge.
        if (r == CURLE_LOGIN_DENIED && conexiones > 0 && yaGastado && intento == 0)
            continue;
        if (error)
            *error = Fallo(int(r), respuesta, ruta);
        return false;
    }
}

// Opens its own socket, sends USER, reads the challenge from the 331 reply and leaves without
// sending a password. On success pase_ holds what curl must send; on failure pase_ stays as it
// was.
bool TClienteFTP::Acreditar(QString *error)
{
    const QString host = opciones_.host.trimmed();
    const auto falla = [&](const QString &texto) {
        if (error)
            *error = texto;
        return false;
    };
    // An unreadable secret arrives here as an empty one, and this stops it before any connection
    // is made.
    if (opciones_.clave.isEmpty())
        return falla(QStringLiteral("no se puede leer la clave del club; no se descarga nada"));
    QTcpSocket s;
    if (!opciones_.interfaz.isEmpty() && !s.bind(QHostAddress(opciones_.interfaz), 0))
        return falla(
            QStringLiteral("no se puede usar la dirección local %1 (IPEnlace)").arg(opciones_.interfaz));
    s.connectToHost(host, opciones_.puerto, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!s.waitForConnected(opciones_.conexionMs > 0 ? opciones_.conexionMs : 30000))
        return falla(Fallo(CURLE_COULDNT_CONNECT, 0, QString()));
    // One reply, its lines of continuation ("ddd-") included: its code, or
    // 0 when none came in time.
    const auto respuesta = [&s](QByteArray *ultima) {
        QByteArray linea;
        for (;;) {
            // The 15 s run anew for each wait, not for the reply as a whole.
            if (!s.canReadLine() && !s.waitForReadyRead(15000))
                return 0;
            while (s.canReadLine()) {
                linea = s.readLine(kMaxLineaRespuesta).trimmed();
                // Only a last line ends the reply: "331-texto" is skipped for its dash, "331
                // texto" returns 331.
                if (linea.size() >= 4 && linea.at(3) == ' ' && linea.left(3).toInt() > 0) {
                    *ultima = linea;
                    return linea.left(3).toInt();
                }
            }
            // More than 4096 bytes waiting without a line end is not a reply worth waiting for;
            // this bounds what is buffered.
            if (s.bytesAvailable() > kMaxLineaRespuesta)
                return 0;
        }
    };
    QByteArray linea;
    const int saludo = respuesta(&linea);
    // Without a 220 greeting USER is not sent, and the greeting's own code, such as 421, is the
    // one judged below.
    int codigo = saludo;
    if (saludo == 220) {
        s.write("USER " + opciones_.usuario.toUtf8() + "\r\n");
        codigo = respuesta(&linea);
        s.write("QUIT\r\n");
        s.waitForBytesWritten(1000);
    }
    // Must come before abort, which clears the peer's address and port. The destination goes into
    // the answer together with the challenge.
    const QString destino = DestinoFTP(s.peerAddress(), s.peerPort());
    s.abort();
    // 421 and 530 are passed as a failed connection because that case in Fallo has texts for them.
    // Anything else, including 0 for no reply, is reported as an invalid one.
    if (codigo != 331)
        return falla(Fallo(codigo == 421 || codigo == 530 ? CURLE_COULDNT_CONNECT : CURLE_WEIRD_SERVER_REPLY,
                           codigo, QString()));
    const QString reto = RetoEnRespuesta331(QString::fromLatin1(linea));
    if (!reto.isEmpty())
        pase_ = RespuestaLoginFTP(opciones_.clave, reto, destino);
    else if (opciones_.clave == QLatin1String(kClaveFTPEnlaceDef))
        pase_ = opciones_.clave; // public: it tells nobody anything
    else
        return falla(QStringLiteral("el servidor de ficheros de %1 no pide la prueba de la clave del club; "
                                    "no se le envía nada")
                         .arg(host));
    // A new answer has not been used by any login yet.
    gastado_ = false;
    return true;
}

// `respuesta` is the server's reply code, or 0 when there was none, which leaves the code out of
// the text.
QString TClienteFTP::Fallo(int codigo, long respuesta, const QString &ruta) const
{
    const QString host = opciones_.host.trimmed();
    const QString servidor = QStringLiteral("el servidor de ficheros de %1").arg(host);
    const QString cod = respuesta > 0 ? QStringLiteral(" (%1)").arg(respuesta) : QString();
    switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("no se encuentra la dirección %1").arg(host);
    case CURLE_INTERFACE_FAILED:
        return QStringLiteral("no se puede usar la dirección local %1 (IPEnlace)").arg(opciones_.interfaz);
    case CURLE_COULDNT_CONNECT:
        if (respuesta == 421)
            return servidor + QStringLiteral(" está ocupado (421); se intentará de nuevo");
        // This 530 came from the challenge connection, before any password; a 530 to curl's own
        // login arrives as CURLE_LOGIN_DENIED and blames the secret instead.
        if (respuesta == 530)
            return servidor + QStringLiteral(" no acepta más conexiones de este equipo (530)");
        return QStringLiteral("no se puede conectar con %1 (puerto %2)").arg(servidor).arg(opciones_.puerto);
    case CURLE_OPERATION_TIMEDOUT:
        return servidor + QStringLiteral(" no responde (tiempo agotado)");
    case CURLE_LOGIN_DENIED:
        return servidor + QStringLiteral(" no acepta el acceso%1: la clave del club de esta estación no "
                                         "coincide con la del maestro")
                              .arg(cod);
    case CURLE_REMOTE_FILE_NOT_FOUND:
        // One arg call for both values, so a "%2" in a file name is left alone.
        return QStringLiteral("el maestro no tiene el fichero %1%2").arg(ruta, cod);
    case CURLE_REMOTE_ACCESS_DENIED:
        if (respuesta == 450)
            return QStringLiteral("el maestro aún no ha guardado %1 en el disco (450); se intentará de nuevo")
                .arg(ruta);
        return servidor + QStringLiteral(" rechaza la petición de %1%2").arg(ruta, cod);
    case CURLE_WRITE_ERROR:
        return QStringLiteral("no se puede escribir en el disco lo que llega de %1").arg(ruta);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("la transferencia con %1 se cortó antes de terminar%2").arg(servidor, cod);
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return QStringLiteral("no se pudo abrir la conexión de datos con %1%2").arg(servidor, cod);
    case CURLE_WEIRD_SERVER_REPLY:
        return servidor + QStringLiteral(" responde de forma no válida%1").arg(cod);
    default:
        return QStringLiteral("fallo de la transferencia con %1 (error %2%3)")
            .arg(servidor)
            .arg(codigo)
            .arg(respuesta > 0 ? QStringLiteral(", respuesta %1").arg(respuesta) : QString());
    }
}

bool TClienteFTP::Conectar(QString *error)
{
    // The server's root without a transfer: connect, log in, nothing else.
    return Pedir(
        QString(), false, [](const char *, size_t) { return true; }, error);
}

// The target is untouched until the rename. Until then everything goes to the temporary file,
// which each failure after opening it removes.
bool TClienteFTP::Descargar(const QString &remoto, const QString &local, QString *error, bool *noExiste)
{
    if (noExiste)
        *noExiste = false;
    const QString temporal = local + QStringLiteral(".descarga");
    QFile f(temporal);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("no se puede crear %1 en el disco").arg(QFileInfo(temporal).fileName());
        return false;
    }
    bool escrito = true;
    const bool ok = Pedir(
        remoto, true,
        [&](const char *d, size_t n) {
            // A short write makes the sink return false, so curl stops at once instead of fetching
            // the rest for nothing.
            escrito = f.write(d, qint64(n)) == qint64(n);
            return escrito;
        },
        error);
    // Closing flushes what QFile still buffers, so a full disk may show only now; the error is
    // therefore checked after this and before the rename.
    f.close();
    if (ok && escrito && f.error() == QFileDevice::NoError &&
        std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(local).constData()) == 0)
        return true;
    // When the transfer itself failed, Pedir has already given the reason, and it is not
    // overwritten here.
    if (ok && error)
        *error = QStringLiteral("No se pudo escribir ") + QFileInfo(local).fileName();
    if (!ok && noExiste)
        *noExiste = noExiste_;
    QFile::remove(temporal);
    return false;
}

// On failure `datos` may hold the part that came, so only a true result makes it usable. The retry
// in Pedir cannot double the bytes, as a refused login comes before any of them.
bool TClienteFTP::DescargarDatos(const QString &remoto, QByteArray *datos, QString *error)
{
    datos->clear();
    return Pedir(
        remoto, true,
        [&](const char *d, size_t n) {
            datos->append(d, qsizetype(n));
            return true;
        },
        error);
}

bool TClienteFTP::Listar(QByteArray *datos, QString *error)
{
    datos->clear();
    // A path ending in "/" asks for the folder's listing.
    opciones_.host = opciones_.host.trimmed();
    // The empty path with a body makes curl list the root folder; with CURLOPT_DIRLISTONLY at 0 it
    // gets full lines and not bare names.
    return Pedir(
        QString(), true,
        [&](const char *d, size_t n) {
            datos->append(d, qsizetype(n));
            return true;
        },
        error);
}

// Drops the handle but not the login answer. A later request connects anew with the spent answer,
// and if it is refused Pedir fetches a fresh challenge and tries once more.
void TClienteFTP::Desconectar()
{
    curl_.reset();
}

// The caller returns only when the work is done, but on the UI thread other events run in between,
// so what they can reach may have changed by then.
void SinCongelar(const std::function<void()> &trabajo)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        trabajo();
        return;
    }
    QEventLoop bucle;
    QThread *hilo = QThread::create(trabajo);
    QObject::connect(hilo, &QThread::finished, &bucle, &QEventLoop::quit);
    hilo->start();
    // A worker that ends between this check and exec still ends the loop, because its signal waits
    // there as a queued event.
    if (!hilo->isFinished())
        bucle.exec();
    // The work usually refers to the caller's locals, and a QThread must not be deleted while it
    // runs, so the thread has to be over first.
    hilo->wait();
    delete hilo;
}

// Checks first, then transfers, then replaces: nothing local is touched until the name is valid,
// the master has passed its check and the book is held. Each way out from a failure clears the
// host, so the next attempt asks for it again.
bool DescargaMaster(TAnfitrionDescarga &h, quint16 puerto)
{
    if (h.HostFTP().trimmed().isEmpty())
        h.MostrarDialogoEsclavo();
    const QString remoto = h.NombreRemoto().trimmed();
    if (remoto.isEmpty() || remoto == QLatin1String("--")) {
        orv::ShowMessage(QStringLiteral(
            "No se conoce el nombre del log remoto revisa el nombre del log que tiene el Master abierto."));
        h.ApagarEnlace();
        h.SetHostFTP(QString());
        h.LimpiarLogDialogo();
        h.CursorNormal();
        return false;
    }

    TOpcionesFTP o = OpcionesFTPEnlace();
    // Copied now, because the host in h is cleared before the function ends.
    o.host = h.HostFTP().trimmed();
    o.puerto = puerto;
    // A local log book whose name differs only in case is the one replaced:
    // two files of one log book would not be told apart on the Windows
    // stations of the team.
    const QString rutaLbk = RutaEnLogsSinCaso(remoto + QStringLiteral(".lbk"));
    // The header takes the spelling of the local contact file: if the master says "CAMPO" and
    // "campo.lbk" is here, the pair is "campo.lbk" and "campo.lbh", while the requests still ask
    // for "CAMPO".
    const QString base = QFileInfo(rutaLbk).completeBaseName();
    const QString rutaLbh = RutaEnLogsSinCaso(base + QStringLiteral(".lbh"));
    if (!NombreLogDeRed(remoto) || rutaLbk.isEmpty() || rutaLbh.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Error descargando log por FTP: \"") + remoto +
                         QStringLiteral("\" no es un nombre de log válido"));
        h.SetHostFTP(QString());
        h.LimpiarLogDialogo();
        h.CursorNormal();
        return false;
    }
    // Descargar adds its own suffix to these, so the contacts pass from "campo.lbk.nuevo.descarga"
    // to "campo.lbk.nuevo" and, once both files are here, to "campo.lbk".
    const QString tmpLbk = RutaEnLogs(QFileInfo(rutaLbk).fileName() + QStringLiteral(".nuevo")),
                  tmpLbh = RutaEnLogs(QFileInfo(rutaLbh).fileName() + QStringLiteral(".nuevo"));

    QString error;
    bool ok = false;
    if (!h.MaestroProbado(o.host)) {
        h.SetHostFTP(QString());
        h.LimpiarLogDialogo();
        h.CursorNormal();
        orv::ShowMessage(QStringLiteral("Error descargando log por FTP: ") + o.host +
                         QStringLiteral(" no prueba la clave del club; no se le envía la contraseña"));
        return false;
    }
    // A book another program of this folder holds is not replaced under it;
    // and from this check until the copy is open here the book is held, so
    // no program opens it while its copy is on the way.
    RetencionProvisional retencion(rutaLbk);
    if (LibroRetenidoPorOtro(rutaLbk, &error) || !retencion.Tomar(&error)) {
        h.SetHostFTP(QString());
        h.LimpiarLogDialogo();
        h.CursorNormal();
        orv::ShowMessage(QStringLiteral("Error descargando log por FTP: ") + error);
        return false;
    }
    SinCongelar([&] {
        TClienteFTP c(o);
        // The chain stops at the first failure, so `error` tells of that step; connecting first
        // reports a refused login before any file is created.
        ok = c.Conectar(&error) && c.Descargar(remoto + QStringLiteral(".lbk"), tmpLbk, &error) &&
             c.Descargar(remoto + QStringLiteral(".lbh"), tmpLbh, &error);
        c.Desconectar();
    });
    if (ok) {
        // Both arrived: the header first, the contacts last, each by rename.
        ok =
            std::rename(QFile::encodeName(tmpLbh).constData(), QFile::encodeName(rutaLbh).constData()) == 0 &&
            std::rename(QFile::encodeName(tmpLbk).constData(), QFile::encodeName(rutaLbk).constData()) == 0;
        if (!ok)
            error = QStringLiteral("No se pudieron sustituir los ficheros del log");
    }
    // After both renames there is nothing left to remove; after a failure this clears a first file
    // whose partner did not come.
    QFile::remove(tmpLbk);
    QFile::remove(tmpLbh);
    h.SetHostFTP(QString());
    h.LimpiarLogDialogo();
    h.CursorNormal();
    if (!ok) {
        orv::ShowMessage(QStringLiteral("Error descargando log por FTP: ") + error);
        return false;
    }
    h.RefrescarListaLogs();
    // The hold is kept only if the book opened here. The result is true either way, since it tells
    // of the download and not of the opening.
    if (h.AbreLog(base))
        retencion.Conservar();
    return true;
}

void ImportardesdeMaster1Click(int filasRejilla, const std::function<void()> &mostrarVentanaLogs)
{
    // With two rows or fewer the operator is not even asked.
    if (filasRejilla > 2 &&
        orv::AskYesNo(QStringLiteral("Para continuar se cerrará el actual log...¿Deseas continuar?")) &&
        mostrarVentanaLogs)
        mostrarVentanaLogs();
}
