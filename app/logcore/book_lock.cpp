#include "logcore/book_lock.h"

#include "platform/error_texts.h"
#include "platform/lock_holder.h"
#include "platform/orv_logs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// One lock: the descriptor that holds it and the file it was taken on.
struct Ancla {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct Retencion {
    Ancla candado;        // the lock file
    Ancla contactos;      // the contact file
    bool abierto = false; // held by RetenerLibro
    int escrituras = 0;   // EscrituraDeLibro scopes that rely on it
    // Another program took the book while it was open here: this program's
    // grid no longer is the book, so nothing of it is written until the
    // book is opened again.
    bool perdido = false;
    bool avisado = false; // the operator was told of the loss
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

// Whether a write needs a hold (see ExigirRetencionParaEscribir).
std::atomic<bool> g_exigirRetencion{false};

std::mutex g_falloMutex;
std::function<int(const QString &)> g_fallo;

int FalloSimulado(const QString &ruta)
{
    std::lock_guard<std::mutex> lock(g_falloMutex);
    return g_fallo ? g_fallo(ruta) : 0;
}

QString Clave(const QString &rutaLbk)
{
    return QDir::cleanPath(QFileInfo(rutaLbk).absoluteFilePath());
}

QString Nombre(const QString &rutaLbk)
{
    return QFileInfo(rutaLbk).completeBaseName();
}

void Cerrar(Ancla &a)
{
    if (a.fd >= 0)
        ::close(a.fd);
    a = Ancla();
}

void CerrarAnclas(Retencion &r)
{
    Cerrar(r.candado);
    Cerrar(r.contactos);
}

// True while the locked file is still the one on the path: a file deleted,
// or replaced by a save's rename, leaves the lock on a file no one finds.
bool Vigente(const Ancla &a, const QString &ruta)
{
    struct stat st {
    };
    return a.fd >= 0 && ::stat(QFile::encodeName(ruta).constData(), &st) == 0 && st.st_dev == a.dev &&
           st.st_ino == a.ino;
}

enum class Toma { Tomada, Ajena, Ausente, Imposible };

// Opens a file and locks it without waiting. The lock file is made when
// `crear`; one this user may not write (left by a run under sudo) is opened
// for reading, which is all a lock needs. The contact file is only ever
// opened for reading. *motivo (Spanish) says why a lock could not be had.
Toma Tomar(const QString &ruta, bool esCandado, bool crear, Ancla *a, QString *motivo)
{
    const QByteArray r = QFile::encodeName(ruta);
    const QString nombre = QFileInfo(ruta).fileName();
    int f = -1;
    if (esCandado) {
        f = ::open(r.constData(), O_RDWR | O_CLOEXEC | (crear ? O_CREAT : 0), 0644);
        if (f < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            f = ::open(r.constData(), O_RDONLY | O_CLOEXEC);
    } else {
        f = ::open(r.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (f < 0) {
        const int e = errno;
        if (e == ENOENT)
            return Toma::Ausente;
        *motivo = QStringLiteral("no se puede abrir %1: %2").arg(nombre, orv::TextoErrno(e));
        TrazaError(QStringLiteral("Candado del log: ") + *motivo);
        return Toma::Imposible;
    }
    int e = FalloSimulado(ruta);
    if (e == 0) {
        int hecho;
        do
            hecho = ::flock(f, LOCK_EX | LOCK_NB);
        while (hecho != 0 && errno == EINTR);
        e = hecho == 0 ? 0 : errno;
    }
    struct stat st {
    };
    if (e == 0 && ::fstat(f, &st) != 0)
        e = errno;
    if (e == 0) {
        a->fd = f;
        a->dev = st.st_dev;
        a->ino = st.st_ino;
        return Toma::Tomada;
    }
    ::close(f);
    if (e == EWOULDBLOCK)
        return Toma::Ajena;
    *motivo = QStringLiteral("no se puede bloquear %1: %2").arg(nombre, orv::TextoErrno(e));
    TrazaError(QStringLiteral("Candado del log: ") + *motivo);
    return Toma::Imposible;
}

enum class Estado {
    Retenido,     // this program holds the book
    Ajeno,        // another program holds it
    Libre,        // there is nothing to lock (no lock file to make, no contact file)
    SinRetencion, // no lock could be had, for the reason given
};

// A hold this program does not have yet: the lock file (made when `crear`),
// then the contact file. Another program's lock on either keeps it out.
Estado TomarNueva(const QString &clave, bool crear, Retencion *r, QString *motivo)
{
    QString motivoCandado, motivoContactos;
    const Toma candado = Tomar(RutaCandadoLibro(clave), true, crear, &r->candado, &motivoCandado);
    if (candado == Toma::Ajena)
        return Estado::Ajeno;
    const Toma contactos = Tomar(clave, false, false, &r->contactos, &motivoContactos);
    if (contactos == Toma::Ajena) {
        CerrarAnclas(*r);
        return Estado::Ajeno;
    }
    if (candado == Toma::Tomada || contactos == Toma::Tomada)
        return Estado::Retenido;
    *motivo = motivoCandado.isEmpty() ? motivoContactos : motivoCandado;
    return motivo->isEmpty() ? Estado::Libre : Estado::SinRetencion;
}

// The holder's check before a write: each lock whose file is no longer the
// one on the path is taken again (the lock file made again while the book
// is open here). Another program's lock on the contact file means it took
// the book; one on a new lock file alone is a program on its way in, which
// the lock on the contact file turns away.
Estado Asegurar(const QString &clave, Retencion &r)
{
    QString motivo;
    bool contactosAjenos = false, candadoAjeno = false;
    if (!Vigente(r.contactos, clave)) {
        Cerrar(r.contactos);
        contactosAjenos = Tomar(clave, false, false, &r.contactos, &motivo) == Toma::Ajena;
    }
    const QString rutaCandado = RutaCandadoLibro(clave);
    if (!Vigente(r.candado, rutaCandado)) {
        Cerrar(r.candado);
        candadoAjeno = Tomar(rutaCandado, true, r.abierto, &r.candado, &motivo) == Toma::Ajena;
    }
    if (contactosAjenos || (candadoAjeno && r.contactos.fd < 0)) {
        CerrarAnclas(r);
        return Estado::Ajeno;
    }
    return r.candado.fd >= 0 || r.contactos.fd >= 0 ? Estado::Retenido : Estado::Libre;
}

// Closing the descriptors drops the locks.
void SoltarSiLibre(const QString &clave)
{
    auto it = Retenciones().find(clave);
    if (it == Retenciones().end() || it->abierto || it->escrituras > 0)
        return;
    CerrarAnclas(*it);
    Retenciones().erase(it);
}

QString Ajeno(const QString &rutaLbk)
{
    TrazaError(QStringLiteral("Candado del log: %1 está abierto en otro programa")
                   .arg(QFileInfo(rutaLbk).fileName()));
    return MensajeLibroRetenido(rutaLbk);
}

// The holder's check found another program's lock: the book is lost to
// this program from now on, which is traced once.
void MarcarPerdido(Retencion &r, const QString &rutaLbk)
{
    if (r.perdido)
        return;
    r.perdido = true;
    r.avisado = false;
    TrazaError(QStringLiteral("Candado del log: otro programa ha tomado %1 mientras estaba abierto aquí; "
                              "este programa ya no lo guarda")
                   .arg(QFileInfo(rutaLbk).fileName()));
}

// Who holds the book, as the system tells (orv::ProgramaConCandado): a
// program other than this one is named, with its verb ("orvtool
// callbook-bulk"); another copy of the program, or a holder not seen, is
// "otro OrvDesktop". It reads the system's lock table, so it is never
// asked under Candado(). Empty for the latter.
QString QuienRetiene(const QString &rutaLbk)
{
    const orv::TProgramaConCandado p = orv::ProgramaConCandado({RutaCandadoLibro(rutaLbk), rutaLbk});
    return p.esElPrograma ? QString() : p.nombre;
}

bool OtroPrograma(const QString &quien)
{
    return !quien.isEmpty();
}

QString Perdido(const QString &rutaLbk)
{
    const QString quien = QuienRetiene(rutaLbk);
    const QString aqui = QStringLiteral(
        "mientras seguía abierto aquí (alguien borró o cambió sus ficheros). Este programa ya no lo guarda "
        "ni acepta cambios en él (contactos, ediciones, borrados ni marcas QSL), para no borrar lo que "
        "escribe el otro. Vuelve a abrirlo aquí cuando el otro lo cierre.");
    if (OtroPrograma(quien))
        return QStringLiteral("El log %1 lo ha tomado otro programa de esta misma carpeta (%2) %3")
            .arg(Nombre(rutaLbk), quien, aqui);
    return QStringLiteral("El log %1 lo ha abierto otro OrvDesktop de esta misma carpeta %2")
        .arg(Nombre(rutaLbk), aqui);
}

QString SinRetencion(const QString &rutaLbk, const QString &motivo)
{
    return QStringLiteral("No se puede reservar el log %1 para este programa (%2): otro OrvDesktop de esta "
                          "misma carpeta podría abrirlo a la vez, y cada uno borraría los contactos que "
                          "añade el otro, así que aquí no se abre ni se crea. Revisa los permisos de la "
                          "carpeta logs y de sus ficheros.")
        .arg(Nombre(rutaLbk), motivo);
}

} // namespace

QString RutaCandadoLibro(const QString &rutaLbk)
{
    const QFileInfo fi(rutaLbk);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

QString MensajeLibroRetenido(const QString &rutaLbk)
{
    // A developer command that writes the book holds it as the program
    // does: the operator is told which one, not of another program.
    const QString quien = QuienRetiene(rutaLbk);
    if (OtroPrograma(quien))
        return QStringLiteral("El log %1 lo está usando otro programa de esta misma carpeta (%2). Mientras "
                              "lo use, este programa no lo abre ni lo guarda, para no borrar lo que escribe "
                              "el otro. Espera a que termine y vuelve a intentarlo.")
            .arg(Nombre(rutaLbk), quien);
    return QStringLiteral("El log %1 está abierto en otro OrvDesktop que usa esta misma carpeta. Mientras "
                          "siga abierto allí, este programa no lo abre ni lo guarda, para no borrar los "
                          "contactos que se añaden en el otro. Ciérralo allí (o cierra ese programa) y "
                          "vuelve a abrirlo aquí.")
        .arg(Nombre(rutaLbk));
}

// Why a hold or a write is refused; the text is made once Candado() is
// let go, since naming the holder reads the system's lock table.
namespace
{

enum class Rechazo { Ninguno, Ajeno, Perdido, SinRetencion };

QString TextoRechazo(Rechazo r, const QString &rutaLbk, const QString &motivo)
{
    switch (r) {
    case Rechazo::Ajeno:
        return Ajeno(rutaLbk);
    case Rechazo::Perdido:
        return Perdido(rutaLbk);
    case Rechazo::SinRetencion:
        return SinRetencion(rutaLbk, motivo);
    case Rechazo::Ninguno:
        break;
    }
    return QString();
}

} // namespace

bool RetenerLibro(const QString &rutaLbk, QString *mensaje)
{
    const QString clave = Clave(rutaLbk);
    Rechazo rechazo = Rechazo::Ninguno;
    QString motivo;
    {
        std::lock_guard<std::mutex> lock(Candado());
        auto it = Retenciones().find(clave);
        if (it != Retenciones().end()) {
            // An open reads the book again after this: a book lost to another
            // program is this program's again once that program let it go.
            if (Asegurar(clave, *it) == Estado::Ajeno) {
                MarcarPerdido(*it, rutaLbk);
                rechazo = Rechazo::Ajeno;
            } else {
                it->perdido = false;
                it->abierto = true;
                return true;
            }
        } else {
            Retencion r;
            switch (TomarNueva(clave, true, &r, &motivo)) {
            case Estado::Retenido:
                r.abierto = true;
                Retenciones().insert(clave, r);
                return true;
            case Estado::Libre:
                return true;
            case Estado::Ajeno:
                rechazo = Rechazo::Ajeno;
                break;
            case Estado::SinRetencion:
                rechazo = Rechazo::SinRetencion;
                break;
            }
        }
    }
    const QString texto = TextoRechazo(rechazo, rutaLbk, motivo);
    if (mensaje)
        *mensaje = texto;
    return false;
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
    return it != Retenciones().constEnd() && it->abierto && !it->perdido;
}

bool LibroPerdidoAqui(const QString &rutaLbk)
{
    const QString clave = Clave(rutaLbk);
    std::lock_guard<std::mutex> lock(Candado());
    auto it = Retenciones().find(clave);
    if (it == Retenciones().end() || !it->abierto)
        return false;
    if (!it->perdido && Asegurar(clave, *it) == Estado::Ajeno)
        MarcarPerdido(*it, rutaLbk);
    return it->perdido;
}

QString AvisoUnicoLibroPerdido(const QString &rutaLbk)
{
    {
        std::lock_guard<std::mutex> lock(Candado());
        auto it = Retenciones().find(Clave(rutaLbk));
        if (it == Retenciones().end() || !it->perdido || it->avisado)
            return QString();
        it->avisado = true;
    }
    return Perdido(rutaLbk);
}

QString LugarDelLibroRetenido(const QString &rutaLbk)
{
    const QString quien = QuienRetiene(rutaLbk);
    if (OtroPrograma(quien))
        return QStringLiteral("en otro programa de esta misma carpeta (%1)").arg(quien);
    return QStringLiteral("en otro OrvDesktop que usa esta misma carpeta");
}

QString MensajeLibroPerdido(const QString &rutaLbk)
{
    return Perdido(rutaLbk);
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
    Rechazo rechazo = Rechazo::Ninguno;
    QString motivo;
    {
        std::lock_guard<std::mutex> lock(Candado());
        auto it = Retenciones().find(clave_);
        if (it != Retenciones().end()) {
            if (!it->perdido && Asegurar(clave_, *it) == Estado::Ajeno)
                MarcarPerdido(*it, rutaLbk);
            if (it->perdido) {
                rechazo = Rechazo::Perdido;
            } else {
                ++it->escrituras;
                tomada_ = permitida_ = true;
                return;
            }
        } else {
            Retencion r;
            switch (TomarNueva(clave_, false, &r, &motivo)) {
            case Estado::Retenido:
                r.escrituras = 1;
                Retenciones().insert(clave_, r);
                tomada_ = permitida_ = true;
                return;
            case Estado::Ajeno:
                rechazo = Rechazo::Ajeno;
                break;
            case Estado::SinRetencion:
                if (g_exigirRetencion.load()) {
                    rechazo = Rechazo::SinRetencion;
                    break;
                }
                [[fallthrough]];
            case Estado::Libre:
                // A single write where nothing can be locked (a new book, or a
                // folder without locks) is left to the write itself.
                permitida_ = true;
                return;
            }
        }
    }
    mensaje_ = TextoRechazo(rechazo, rutaLbk, motivo);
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
    if (!it->abierto && it->escrituras == 0) {
        SoltarSiLibre(clave_);
        return;
    }
    // The write put a new contact file on the path: it is locked at once,
    // so the book stays held even while its lock file is missing.
    if (!it->perdido && !Vigente(it->contactos, clave_)) {
        Cerrar(it->contactos);
        QString motivo;
        if (Tomar(clave_, false, false, &it->contactos, &motivo) == Toma::Ajena) {
            MarcarPerdido(*it, clave_);
            CerrarAnclas(*it);
        }
    }
}

RetencionProvisional::RetencionProvisional(const QString &rutaLbk) : ruta_(rutaLbk) {}

RetencionProvisional::~RetencionProvisional()
{
    if (devolver_)
        SoltarLibro(ruta_);
}

bool RetencionProvisional::Tomar(QString *mensaje)
{
    const bool ya = LibroRetenidoAqui(ruta_);
    if (!RetenerLibro(ruta_, mensaje))
        return false;
    devolver_ = !ya;
    return true;
}

void ExigirRetencionParaEscribir(bool exigir)
{
    g_exigirRetencion = exigir;
}

void SetFalloBloqueoForTests(std::function<int(const QString &ruta)> hook)
{
    std::lock_guard<std::mutex> lock(g_falloMutex);
    g_fallo = std::move(hook);
}
