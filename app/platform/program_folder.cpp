/*
 * Builds file paths from a base folder, which is looked up afresh on each call and carries a
 * trailing slash so that names can simply be appended.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace orv
{

namespace
{

QString ExecutableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object yet (early start-up, plain tools): ask the kernel.
    char buf[4096];
    // readlink adds no terminator, so the returned length n bounds the string.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(buf, int(n))).absolutePath();
}

} // namespace

QString ProgramFolder()
{
    QString dir = qEnvironmentVariable("ORV_HOME");
    if (dir.isEmpty())
        dir = ExecutableFolder();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString ProgramFile(const QString &name)
{
    return ProgramFolder() + name;
}

QString ShippedFile(const QString &name)
{
    const QString own = ProgramFile(name);
    if (QFileInfo::exists(own))
        return own;
    const QString beside = ExecutableFolder() + QLatin1Char('/') + name;
    // With neither copy present the program folder's path is returned, so callers must handle a
    // missing file.
    return QFileInfo::exists(beside) ? beside : own;
}

} // namespace orv
