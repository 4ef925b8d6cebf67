/*
 * Keeps the host that the backup code works through, and brings the open log book and the list up
 * to date after files are replaced.
 */
#include "services/backup/copias_host.h"

#include "platform/host_slot.h"

#include <QFile>

#include <sys/stat.h>

namespace
{

orv::THostSlot<CopiasHost> g_host;

// Device and inode: another spelling of the path or a link is still the
// same file.
bool MismoFichero(const QString &a, const QString &b)
{
    // An empty path means no file, so two empty paths do not match.
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {
    }, sb{};
    // stat follows symbolic links; a path it cannot examine counts as a different file.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

CopiasHost *AnfitrionCopias()
{
    return g_host.Get();
}

void SetCopiasHostPrograma(CopiasHost *host)
{
    g_host.SetPrograma(host);
}

void SetCopiasHost(CopiasHost *host)
{
    g_host.Set(host);
}

bool EsDelLibroAbierto(const CopiasHost &host, const QString &ruta)
{
    return MismoFichero(ruta, host.ArchivoLogActual()) || MismoFichero(ruta, host.CabeceraLogActual());
}

bool TrasReemplazarLibros(CopiasHost &host, const QStringList &rutas, QString *error)
{
    bool abierto = false;
    // Matches collapse into one flag, so replacing both files of the book reopens it once.
    for (const QString &r : rutas)
        abierto = abierto || EsDelLibroAbierto(host, r);
    bool ok = true;
    if (abierto)
        ok = host.ReabrirLibroAbierto(error);
    // Runs even if reopening failed, and the failure is still returned.
    host.RefrescarListaLibros();
    return ok;
}
