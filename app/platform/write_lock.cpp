#include "platform/write_lock.h"

#include "platform/error_texts.h"
#include "platform/lock_holder.h"
#include "platform/orv_logs.h"
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace orv
{

namespace
{

// Another program keeps the lock for the few milliseconds of one write;
// twenty programs writing at once wait their turn well within this.
constexpr int kEsperaMs = 5000;
constexpr int kPausaMs = 10;

std::atomic<int> g_esperaPruebas{0};

// Waits running one inside another on this thread (a write that the
// window's events started while an earlier one waits): only the innermost
// takes the lock, since the outer ones cannot go on before it returns.
thread_local int t_esperas = 0;

// Open TSinEsperaDeCerrojos on this thread.
thread_local int t_sinEspera = 0;

std::mutex g_avisoMutex;
AvisoEscritura g_aviso;

// The lock files this program holds at the moment, each with its count:
// flock sets one open of the file against another even inside one
// program, so a lock found taken may be this program's own (a background
// save while a received message is handled), and the reason must not then
// blame another program.
std::mutex g_propiosMutex;
std::map<QString, int> g_propios;

void AnotarPropio(const QString &candado, int delta)
{
    std::lock_guard<std::mutex> lock(g_propiosMutex);
    int &n = g_propios[candado];
    n += delta;
    if (n <= 0)
        g_propios.erase(candado);
}

bool EsPropio(const QString &candado)
{
    std::lock_guard<std::mutex> lock(g_propiosMutex);
    return g_propios.count(candado) > 0;
}

enum class Intento { Tomado, Ocupado, Imposible };

Intento Intentar(int fd, int *error)
{
    int hecho;
    do
        hecho = ::flock(fd, LOCK_EX | LOCK_NB);
    while (hecho != 0 && errno == EINTR);
    if (hecho == 0)
        return Intento::Tomado;
    *error = errno;
    return *error == EWOULDBLOCK ? Intento::Ocupado : Intento::Imposible;
}

} // namespace

QString RutaCandadoEscritura(const QString &ruta)
{
    const QFileInfo fi(ruta);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

int EsperaCerrojoMs()
{
    const int ms = g_esperaPruebas.load();
    return ms > 0 ? ms : kEsperaMs;
}

void SetEsperaCerrojoParaPruebas(int ms)
{
    g_esperaPruebas.store(ms > 0 ? ms : 0);
}

TSinEsperaDeCerrojos::TSinEsperaDeCerrojos()
{
    ++t_sinEspera;
}

TSinEsperaDeCerrojos::~TSinEsperaDeCerrojos()
{
    --t_sinEspera;
}

TCerrojoEscritura::TCerrojoEscritura(const QString &ruta, bool atenderEventos)
    : TCerrojoEscritura(ruta, atenderEventos ? TEsperaCerrojo::ConEventos : TEsperaCerrojo::SinEventos)
{
}

TCerrojoEscritura::TCerrojoEscritura(const QString &ruta, TEsperaCerrojo espera)
{
    if (espera == TEsperaCerrojo::SinEventos && t_sinEspera > 0)
        espera = TEsperaCerrojo::Ninguna;
    const QString nombre = QFileInfo(ruta).fileName();
    const QString candado = RutaCandadoEscritura(ruta);
    const QByteArray c = QFile::encodeName(candado);
    int fd = ::open(c.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock needs no more than a descriptor open for reading (a lock file
    // left by a run under another user).
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(c.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        motivo_ =
            QStringLiteral("no se puede abrir %1: %2").arg(QFileInfo(candado).fileName(), TextoErrno(errno));
        return;
    }
    int error = 0;
    Intento r = Intentar(fd, &error);
    if (r == Intento::Ocupado && espera != TEsperaCerrojo::Ninguna) {
        const QDeadlineTimer plazo(EsperaCerrojoMs());
        QThread *hilo = QThread::currentThread();
        if (espera == TEsperaCerrojo::ConEventos && QCoreApplication::instance() && hilo &&
            hilo->loopLevel() > 0) {
            // The thread runs an event loop (the window's): it goes on
            // running it while it waits.
            QEventLoop bucle;
            QTimer reloj;
            reloj.setInterval(kPausaMs);
            const int nivel = ++t_esperas;
            QObject::connect(&reloj, &QTimer::timeout, &bucle, [&] {
                if (nivel == t_esperas)
                    r = Intentar(fd, &error);
                if (r != Intento::Ocupado || plazo.hasExpired()) {
                    reloj.stop();
                    bucle.quit();
                }
            });
            reloj.start();
            bucle.exec(QEventLoop::ExcludeUserInputEvents);
            --t_esperas;
        } else {
            while (r == Intento::Ocupado && !plazo.hasExpired()) {
                QThread::msleep(kPausaMs);
                r = Intentar(fd, &error);
            }
        }
    }
    if (r == Intento::Tomado) {
        fd_ = fd;
        candado_ = candado;
        AnotarPropio(candado_, +1);
        return;
    }
    ::close(fd);
    if (r == Intento::Imposible) {
        motivo_ = QStringLiteral("no se puede bloquear %1: %2").arg(nombre, TextoErrno(error));
        return;
    }
    if (EsPropio(candado)) {
        motivo_ = QStringLiteral("%1 lo está escribiendo este mismo programa en este momento").arg(nombre);
        return;
    }
    const TProgramaConCandado quien = ProgramaConCandado({candado});
    const QString quienTexto =
        quien.nombre.isEmpty() ? QString() : QStringLiteral(" (") + quien.nombre + QStringLiteral(")");
    motivo_ =
        espera == TEsperaCerrojo::Ninguna
            ? QStringLiteral("%1 lo tiene bloqueado otro programa%2 en este momento").arg(nombre, quienTexto)
            : QStringLiteral("%1 lo tiene bloqueado otro programa%2 desde hace más de %3 s")
                  .arg(nombre, quienTexto)
                  .arg((EsperaCerrojoMs() + 999) / 1000);
}

TCerrojoEscritura::~TCerrojoEscritura()
{
    if (fd_ >= 0) {
        // Released before it is struck off: a try in between is told
        // "this program", never "another program".
        ::close(fd_);
        AnotarPropio(candado_, -1);
    }
}

void SetAvisoEscritura(AvisoEscritura aviso)
{
    std::lock_guard<std::mutex> lock(g_avisoMutex);
    g_aviso = std::move(aviso);
}

void AvisarEscrituraFallida(const QString &texto)
{
    TrazaError(texto);
    AvisoEscritura aviso;
    {
        std::lock_guard<std::mutex> lock(g_avisoMutex);
        aviso = g_aviso;
    }
    if (aviso && QCoreApplication::instance()) {
        // Queued: the writer's caller is never re-entered.
        RunOnUiThread([aviso, texto] { aviso(texto); });
        return;
    }
    std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
}

} // namespace orv
