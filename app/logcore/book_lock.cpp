#include "logcore/book_lock.h"

#include "platform/orv_logs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace
{

struct Retencion {
    int fd = -1;
    bool abierto = false; // held by RetenerLibro
    int escrituras = 0;   // EscrituraDeLibro scopes that rely on it
};

std::mutex &Candado()
{
    static std::mutex m;
    return m;
}

// Holds of this process by contact file; read and changed under Candado().
QHash<QString, Retencion> &Retenciones()
{
    static QHash<QString, Retencion> r;
    return r;
}

QString Clave(const QString &rutaLbk)
{
    return QDir::cleanPath(QFileInfo(rutaLbk).absoluteFilePath());
}

enum class Toma { Tomada, Ajena, SinCandado };

// Opens and locks the lock file without waiting. A file that cannot be made
// (a read-only folder) guards nothing: the write itself will tell. Without
// `crear`, a missing lock file means that no program holds the book, and
// none is made: a single write leaves nothing behind.
Toma Tomar(const QString &clave, int *fd, bool crear)
{
    const QString ruta = RutaCandadoLibro(clave);
    const int f =
        ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CLOEXEC | (crear ? O_CREAT : 0), 0644);
    if (f < 0 && !crear && errno == ENOENT)
        return Toma::SinCandado;
    if (f < 0) {
        TrazaError(QStringLiteral("Candado del log: no se puede abrir %1: %2")
                       .arg(ruta, QString::fromLocal8Bit(std::strerror(errno))));
        return Toma::SinCandado;
    }
    int r;
    do
        r = ::flock(f, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0) {
        *fd = f;
        return Toma::Tomada;
    }
    const int e = errno;
    ::close(f);
    if (e == EWOULDBLOCK)
        return Toma::Ajena;
    TrazaError(QStringLiteral("Candado del log: no se puede bloquear %1: %2")
                   .arg(ruta, QString::fromLocal8Bit(std::strerror(e))));
    return Toma::SinCandado;
}

// Closing the descriptor drops the lock.
void SoltarSiLibre(const QString &clave)
{
    auto it = Retenciones().find(clave);
    if (it == Retenciones().end() || it->abierto || it->escrituras > 0)
        return;
    if (it->fd >= 0)
        ::close(it->fd);
    Retenciones().erase(it);
}

bool Ajeno(const QString &rutaLbk, QString *mensaje)
{
    if (mensaje)
        *mensaje = MensajeLibroRetenido(rutaLbk);
    TrazaError(QStringLiteral("Candado del log: %1 está abierto en otro programa")
                   .arg(QFileInfo(rutaLbk).fileName()));
    return false;
}

} // namespace

QString RutaCandadoLibro(const QString &rutaLbk)
{
    const QFileInfo fi(rutaLbk);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

QString MensajeLibroRetenido(const QString &rutaLbk)
{
    return QStringLiteral("El log %1 está abierto en otro OrvDesktop que usa esta misma carpeta. Mientras "
                          "siga abierto allí, este programa no lo abre ni lo guarda, para no borrar los "
                          "contactos que se añaden en el otro. Ciérralo allí (o cierra ese programa) y "
                          "vuelve a abrirlo aquí.")
        .arg(QFileInfo(rutaLbk).completeBaseName());
}

bool RetenerLibro(const QString &rutaLbk, QString *mensaje)
{
    const QString clave = Clave(rutaLbk);
    std::lock_guard<std::mutex> lock(Candado());
    auto it = Retenciones().find(clave);
    if (it != Retenciones().end()) {
        it->abierto = true;
        return true;
    }
    int fd = -1;
    switch (Tomar(clave, &fd, true)) {
    case Toma::Tomada:
        Retenciones().insert(clave, Retencion{fd, true, 0});
        return true;
    case Toma::Ajena:
        return Ajeno(rutaLbk, mensaje);
    case Toma::SinCandado:
        return true;
    }
    return true;
}

void SoltarLibro(const QString &rutaLbk)
{
    const QString clave = Clave(rutaLbk);
    std::lock_guard<std::mutex> lock(Candado());
    auto it = Retenciones().find(clave);
    if (it == Retenciones().end())
        return;
    it->abierto = false;
    SoltarSiLibre(clave);
}

void CambiarLibroRetenido(const QString &anterior, const QString &nuevo)
{
    if (!nuevo.trimmed().isEmpty())
        RetenerLibro(nuevo);
    if (!anterior.trimmed().isEmpty() && (nuevo.trimmed().isEmpty() || Clave(anterior) != Clave(nuevo)))
        SoltarLibro(anterior);
}

bool LibroRetenidoAqui(const QString &rutaLbk)
{
    std::lock_guard<std::mutex> lock(Candado());
    const auto it = Retenciones().constFind(Clave(rutaLbk));
    return it != Retenciones().constEnd() && it->abierto;
}

bool LibroRetenidoPorOtro(const QString &rutaLbk, QString *mensaje)
{
    EscrituraDeLibro prueba(rutaLbk);
    if (prueba.Permitida())
        return false;
    if (mensaje)
        *mensaje = prueba.Mensaje();
    return true;
}

EscrituraDeLibro::EscrituraDeLibro(const QString &rutaLbk) : clave_(Clave(rutaLbk))
{
    std::lock_guard<std::mutex> lock(Candado());
    auto it = Retenciones().find(clave_);
    if (it != Retenciones().end()) {
        ++it->escrituras;
        tomada_ = permitida_ = true;
        return;
    }
    int fd = -1;
    switch (Tomar(clave_, &fd, false)) {
    case Toma::Tomada:
        Retenciones().insert(clave_, Retencion{fd, false, 1});
        tomada_ = permitida_ = true;
        break;
    case Toma::Ajena:
        Ajeno(rutaLbk, &mensaje_);
        break;
    case Toma::SinCandado:
        permitida_ = true;
        break;
    }
}

EscrituraDeLibro::~EscrituraDeLibro()
{
    if (!tomada_)
        return;
    std::lock_guard<std::mutex> lock(Candado());
    auto it = Retenciones().find(clave_);
    if (it == Retenciones().end())
        return;
    --it->escrituras;
    SoltarSiLibre(clave_);
}
