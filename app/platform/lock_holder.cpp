/*
 * Names another process that holds a flock on one of the given files. The paths become device and
 * inode keys, the keys are looked up in /proc/locks, and the pid of a matching row leads to the
 * command line in /proc. The first holder whose command line can be read is the answer.
 */
#include "platform/lock_holder.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef ORV_EJECUTABLE_PROGRAMA
#define ORV_EJECUTABLE_PROGRAMA "OrvDesktop"
#endif

namespace orv
{

TProgramaConCandado ProgramaConCandado(const QStringList &rutas)
{
    // /proc/locks names a file as "maj:min:inode", in hexadecimal for the
    // device.
    QSet<QByteArray> ficheros;
    for (const QString &ruta : rutas) {
        struct stat st {
        };
        // A path that stat cannot reach adds no key. The inode is decimal: device 8:1 with inode
        // 1234 gives "08:01:1234".
        if (::stat(QFile::encodeName(ruta).constData(), &st) == 0)
            ficheros.insert(QStringLiteral("%1:%2:%3")
                                .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(qulonglong(st.st_ino))
                                .toLatin1());
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (ficheros.isEmpty() || !locks.open(QIODevice::ReadOnly))
        return {};
    const QByteArray propio = QByteArray::number(qint64(::getpid()));
    for (const QByteArray &linea : locks.readAll().split('\n')) {
        // Collapsing the blanks puts each field at a fixed index. A process still waiting for a
        // lock has "->" in field 1, so it is not taken for a holder.
        const QList<QByteArray> c = linea.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE pid maj:min:inode 0 EOF"
        if (c.size() < 6 || c.at(1) != "FLOCK" || c.at(4) == propio || !ficheros.contains(c.at(5)))
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(c.at(4))));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        QStringList partes;
        for (const QByteArray &a : cmd.readAll().split('\0'))
            if (!a.isEmpty())
                partes << QFile::decodeName(a);
        if (partes.isEmpty())
            continue;
        TProgramaConCandado r;
        r.nombre = QFileInfo(partes.first()).fileName();
        // Compared before the argument is appended, which would spoil the match.
        r.esElPrograma = r.nombre == QLatin1String(ORV_EJECUTABLE_PROGRAMA);
        if (partes.size() > 1 && !partes.at(1).startsWith(QLatin1Char('-')))
            r.nombre += QLatin1Char(' ') + partes.at(1);
        return r;
    }
    return {};
}

} // namespace orv
