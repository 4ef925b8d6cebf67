#include "stationlink/ftp_client.h"

#include "logcore/book_lock.h"
#include "platform/dialogs.h"
#include "platform/error_texts.h"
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
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>

TOpcionesFTP OpcionesFTPEnlace()
{
    TOpcionesFTP o;
    o.usuario = QString::fromLatin1(kUsuarioFTPEnlace);
    o.clave = ClaveFTPEnlace();
    const QHostAddress d = DireccionEnlace(QHostAddress());
    if (!d.isNull())
        o.interfaz = d.toString();
    return o;
}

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

size_t AlSumidero(char *datos, size_t, size_t n, void *usuario)
{
    auto *s = static_cast<std::function<bool(const char *, size_t)> *>(usuario);
    return (*s)(datos, n) ? n : 0;
}

} // namespace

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
    const QByteArray url = "ftp://" + opciones_.host.trimmed().toUtf8() + ":" +
                           QByteArray::number(opciones_.puerto) + "/" + QUrl::toPercentEncoding(ruta);
    const QByteArray usuario = opciones_.usuario.toUtf8(), clave = opciones_.clave.toLatin1();
    const QByteArray interfaz =
        opciones_.interfaz.isEmpty() ? QByteArray() : "host!" + opciones_.interfaz.toUtf8();
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::function<bool(const char *, size_t)> s = sumidero;

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, clave.constData());
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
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
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode r = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (r == CURLE_OK)
        return true;
    noExiste_ = r == CURLE_REMOTE_FILE_NOT_FOUND;
    if (error)
        *error = orv::ErrorParaOperador(QStringLiteral("FTP"),
                                        errbuf[0] ? QString::fromLocal8Bit(errbuf)
                                                  : QString::fromLatin1(curl_easy_strerror(r)));
    return false;
}

bool TClienteFTP::Conectar(QString *error)
{
    // The server's root without a transfer: connect, log in, nothing else.
    return Pedir(
        QString(), false, [](const char *, size_t) { return true; }, error);
}

bool TClienteFTP::Descargar(const QString &remoto, const QString &local, QString *error, bool *noExiste)
{
    if (noExiste)
        *noExiste = false;
    const QString temporal = local + QStringLiteral(".descarga");
    QFile f(temporal);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    bool escrito = true;
    const bool ok = Pedir(
        remoto, true,
        [&](const char *d, size_t n) {
            escrito = f.write(d, qint64(n)) == qint64(n);
            return escrito;
        },
        error);
    f.close();
    if (ok && escrito && f.error() == QFileDevice::NoError &&
        std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(local).constData()) == 0)
        return true;
    if (ok && error)
        *error = QStringLiteral("No se pudo escribir ") + QFileInfo(local).fileName();
    if (!ok && noExiste)
        *noExiste = noExiste_;
    QFile::remove(temporal);
    return false;
}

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
    return Pedir(
        QString(), true,
        [&](const char *d, size_t n) {
            datos->append(d, qsizetype(n));
            return true;
        },
        error);
}

void TClienteFTP::Desconectar()
{
    curl_.reset();
}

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
    if (!hilo->isFinished())
        bucle.exec();
    hilo->wait();
    delete hilo;
}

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
    o.host = h.HostFTP().trimmed();
    o.puerto = puerto;
    // A local log book whose name differs only in case is the one replaced:
    // two files of one log book would not be told apart on the Windows
    // stations of the team.
    const QString rutaLbk = RutaEnLogsSinCaso(remoto + QStringLiteral(".lbk"));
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
    if (h.AbreLog(base))
        retencion.Conservar();
    return true;
}

void ImportardesdeMaster1Click(int filasRejilla, const std::function<void()> &mostrarVentanaLogs)
{
    if (filasRejilla > 2 &&
        orv::AskYesNo(QStringLiteral("Para continuar se cerrará el actual log...¿Deseas continuar?")) &&
        mostrarVentanaLogs)
        mostrarVentanaLogs();
}
