/*
 * Merges unreadable lines into a side file, keeping what that file already holds and adding just
 * what it lacks. The old content is read whole, its lines go into a set, the missing ones are
 * appended in memory, and the result is written in one go. A failure to read or write returns
 * false before anything is counted as kept.
 */
#include "platform/damaged_lines.h"

#include "platform/atomic_file.h"
#include "platform/write_lock.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace orv
{

QString RutaLineasDanadas(const QString &ruta)
{
    return ruta + QStringLiteral(".danadas");
}

bool ApartarLineasDanadas(const QString &ruta, const QList<QByteArray> &lineas, QString *error)
{
    if (lineas.isEmpty())
        return true;
    const QString aparte = RutaLineasDanadas(ruta);
    QByteArray contenido;
    QFile f(aparte);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            // Written anew without what it holds, it would lose those.
            const QString e = f.errorString();
            // The count is of all the lines given, because the ones already kept cannot be told
            // apart while the side file is unreadable.
            AvisarEscrituraFallida(QStringLiteral("%1: %2 línea(s) ilegible(s) no se pudieron apartar en %3 "
                                                  "(no se puede leer: %4); se quedan en %1")
                                       .arg(QFileInfo(ruta).fileName())
                                       .arg(lineas.size())
                                       .arg(QFileInfo(aparte).fileName(), e));
            if (error)
                *error = e;
            return false;
        }
        contenido = f.readAll();
        f.close();
    }
    QSet<QByteArray> ya;
    for (QByteArray l : contenido.split('\n')) {
        // Splitting at the line feed leaves the carriage return on: "abc\r\n" gives "abc\r", which
        // would not match "abc" in the list.
        if (l.endsWith('\r'))
            l.chop(1);
        ya.insert(l);
    }
    // Without this a last line lacking its break would join the first added one.
    if (!contenido.isEmpty() && !contenido.endsWith('\n'))
        contenido += "\r\n";
    int nuevas = 0;
    for (const QByteArray &l : lineas) {
        if (ya.contains(l))
            continue;
        // A line given twice is added and counted once.
        ya.insert(l);
        contenido += l + "\r\n";
        ++nuevas;
    }
    if (nuevas == 0)
        return true;
    QString e;
    if (!WriteFileAtomic(aparte, contenido, &e)) {
        AvisarEscrituraFallida(
            QStringLiteral("%1: %2 línea(s) ilegible(s) no se pudieron apartar en %3 (%4); se quedan en %1")
                .arg(QFileInfo(ruta).fileName())
                .arg(nuevas)
                .arg(QFileInfo(aparte).fileName(), e));
        if (error)
            *error = e;
        return false;
    }
    AvisarEscrituraFallida(QStringLiteral("%1: %2 línea(s) ilegible(s) apartada(s) en %3")
                               .arg(QFileInfo(ruta).fileName())
                               .arg(nuevas)
                               .arg(QFileInfo(aparte).fileName()));
    return true;
}

} // namespace orv
