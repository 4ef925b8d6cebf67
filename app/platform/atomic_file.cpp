#include "platform/atomic_file.h"

#include "platform/error_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace orv
{

namespace
{

std::mutex g_faultMutex;
AtomicWriteFault g_fault;

bool FaultInjected(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_fault && g_fault(path);
}

bool Fail(QString *error, const QString &what)
{
    if (error)
        *error = what;
    return false;
}

// The temporary name of one write: the process's id and a count of its
// writes set it apart from every other write going on.
QString TemporaryName(const QString &path, const QString &tempSuffix)
{
    static std::atomic<quint64> count{0};
    return path + QLatin1Char('.') + QString::number(qint64(::getpid())) + QLatin1Char('-') +
           QString::number(++count) + tempSuffix;
}

// Removes the temporary files of `path` whose writer no longer runs.
void RemoveStaleTemporaries(const QString &path, const QString &tempSuffix)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    // Matched by hand: a book's name may hold characters that a name
    // filter reads as a pattern ("[").
    const QStringList found =
        target.dir().entryList({QLatin1Char('*') + tempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : found) {
        if (!name.startsWith(prefix) || name.size() <= prefix.size() + tempSuffix.size())
            continue;
        const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - tempSuffix.size());
        const qsizetype dash = middle.indexOf(QLatin1Char('-'));
        bool pidOk = false, countOk = false;
        const qint64 pid = middle.left(dash).toLongLong(&pidOk);
        middle.mid(dash + 1).toULongLong(&countOk);
        if (dash <= 0 || !pidOk || !countOk || pid <= 0 || pid == qint64(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink(QFile::encodeName(target.dir().filePath(name)).constData());
    }
}

void SyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void SetAtomicWriteFaultForTests(AtomicWriteFault hook)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_fault = std::move(hook);
}

bool WriteFileAtomic(const QString &path, const QByteArray &data, QString *error, const QString &tempSuffix,
                     int mode)
{
    return WriteFileAtomicWith(
        path, [&](const AtomicWriteSink &put) { put(data.constData(), data.size()); }, error, tempSuffix,
        mode);
}

namespace
{

// What the operator reads of a failed write: Spanish words; the system's
// own go to the error log.
QString Porque(int errnum, const QString &path)
{
    return ErrorParaOperador(QStringLiteral("Escritura de ") + path,
                             QString::fromLocal8Bit(std::strerror(errnum)));
}

} // namespace

bool WriteFileAtomicWith(const QString &path, const std::function<void(const AtomicWriteSink &put)> &produce,
                         QString *error, const QString &tempSuffix, int mode)
{
    if (FaultInjected(path))
        return Fail(error, QStringLiteral("fallo de escritura simulado"));

    const QByteArray target = QFile::encodeName(path);
    RemoveStaleTemporaries(path, tempSuffix);
    const QByteArray temp = QFile::encodeName(TemporaryName(path, tempSuffix));
    // A leftover file of the same name (a process id used again) would keep
    // its old permission bits, and could be a link planted elsewhere: start
    // from a fresh file every time.
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return Fail(error, Porque(errno, path));

    int writeErrno = 0;
    const AtomicWriteSink put = [&](const char *p, qsizetype left) {
        while (left > 0 && writeErrno == 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0) {
                if (errno != EINTR)
                    writeErrno = errno;
                continue;
            }
            p += n;
            left -= n;
        }
        return writeErrno == 0;
    };
    try {
        produce(put);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    if (writeErrno != 0) {
        const QString why = Porque(writeErrno, path);
        ::close(fd);
        ::unlink(temp.constData());
        return Fail(error, why);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const QString why = Porque(errno, path);
        ::unlink(temp.constData());
        return Fail(error, why);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const QString why = Porque(errno, path);
        ::unlink(temp.constData());
        return Fail(error, why);
    }
    SyncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return true;
}

} // namespace orv
