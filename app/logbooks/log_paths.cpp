/*
 * Builds the paths of log-book files inside the folder "logs" and answers questions about them. A
 * typed name goes through NombreLogValido first, then RutaCabeceraDe, and RutaContactosDe derives
 * the contact file from that header path. BuscarEnLogs serves names whose letter case may differ
 * on disk. Nothing is cached, so a call sees the folder as it is at that moment.
 */
#include "logbooks/log_paths.h"

#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QString CarpetaLogs()
{
    return orv::ProgramFile(QStringLiteral("logs"));
}

bool AsegurarCarpetaLogs(QString *error)
{
    if (QDir().mkpath(CarpetaLogs()))
        return true;
    if (error)
        *error = QStringLiteral("No se puede crear la carpeta %1").arg(CarpetaLogs());
    return false;
}

// The first test that fails gives the message. Blanks are trimmed for the empty test alone, so a
// name with blanks around it passes and keeps them. "A..B" is refused, "A.B" passes.
bool NombreLogValido(const QString &nombre, QString *mensaje)
{
    QString why;
    if (nombre.trimmed().isEmpty())
        why = QStringLiteral("El nombre del log no puede estar vacío.");
    else if (nombre.contains(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\')))
        why = QStringLiteral("El nombre del log no puede contener «/» ni «\\».");
    else if (nombre.contains(QStringLiteral("..")))
        why = QStringLiteral("El nombre del log no puede contener «..».");
    else if (nombre.startsWith(QLatin1Char('.')))
        why = QStringLiteral("El nombre del log no puede empezar por un punto.");
    else if (nombre.contains(QChar(0)))
        why = QStringLiteral("El nombre del log contiene caracteres no válidos.");
    if (why.isEmpty())
        return true;
    if (mensaje)
        *mensaje = why;
    return false;
}

QString RutaCabeceraDe(const QString &nombre)
{
    return CarpetaLogs() + QLatin1Char('/') + nombre + QStringLiteral(".lbh");
}

QString RutaContactosDe(const QString &rutaCabecera)
{
    // The path must end in a three-character extension: "logs/EXPE.lbh" keeps its dot and becomes
    // "logs/EXPE.lbk".
    return rutaCabecera.left(rutaCabecera.size() - 3) + QStringLiteral("lbk");
}

QString BuscarEnLogs(const QString &fichero)
{
    const QString exact = CarpetaLogs() + QLatin1Char('/') + fichero;
    if (QFileInfo::exists(exact))
        return exact;
    // Sorted, so that of several names differing in case alone the same one is picked on each
    // call.
    const QStringList entries = QDir(CarpetaLogs()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &e : entries)
        if (e.compare(fichero, Qt::CaseInsensitive) == 0)
            return CarpetaLogs() + QLatin1Char('/') + e;
    return exact;
}

QStringList ListarCabeceras()
{
    return QDir(CarpetaLogs())
        .entryList({QStringLiteral("*.lbh")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool MismoFichero(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Device and inode: the same file under a link, another spelling or a
    // second hard link is still the same file.
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
