/*
 * Appends diagnostic lines to size-limited text files in the program folder. The named writers
 * build a stamped line ending in CRLF and pass it to AppendLogText, which rotates and then appends
 * under one process-wide mutex. The functions ending in Locked expect that mutex to be held
 * already, since a std::mutex must not be locked twice by the same thread. The size is checked
 * before the write, so a file can end up past its limit by one append.
 */
#include "platform/orv_logs.h"

#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/ui_thread.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace
{

// One lock for every log file: rotation and append of one line happen as a
// unit, so two threads never interleave inside a line or rotate twice.
std::mutex g_logMutex;

} // namespace

qint64 LogFileSize(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() ? fi.size() : 0;
}

static void RotateLocked(const QString &path, int limitMiB)
{
    // Widened to 64 bits before multiplying, as an int product would overflow from 2048 MiB on.
    // With limit 1 a file of exactly 1048576 bytes stays; one byte more moves it.
    const qint64 limit = qint64(limitMiB < 1 ? 1 : limitMiB) * 1048576;
    if (LogFileSize(path) <= limit)
        return;
    const QString old = path + QStringLiteral(".old");
    // QFile::rename does not overwrite, so an older file left here would make it fail and the
    // current log would be deleted instead of kept.
    QFile::remove(old);
    if (!QFile::rename(path, old))
        QFile::remove(path);
}

void RotateLogFile(const QString &path, int limitMiB)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    RotateLocked(path, limitMiB);
}

static bool AppendLocked(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = orv::ToCp1252(text);
    // Compares with the converted byte count, not the text length, and flushes so that a write
    // error shows in the result.
    return f.write(bytes) == bytes.size() && f.flush();
}

bool AppendLogText(const QString &path, const QString &text, int limitMiB)
{
    try {
        std::lock_guard<std::mutex> lock(g_logMutex);
        RotateLocked(path, limitMiB);
        return AppendLocked(path, text);
    } catch (...) {
        return false;
    }
}

bool AppendLogTextOrRestart(const QString &path, const QString &text, qint64 limitBytes)
{
    try {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // The limit is in bytes with no lower bound: 0 discards any file that is not empty.
        if (LogFileSize(path) > limitBytes)
            QFile::remove(path);
        return AppendLocked(path, text);
    } catch (...) {
        return false;
    }
}

QString LogTimeStamp()
{
    return orv::NowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void TrazaError(const QString &texto)
{
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_error.log")),
                  LogTimeStamp() + QStringLiteral("  ") + texto + QStringLiteral("\r\n"), 1);
}

void TrazaEQSL(const QString &texto)
{
    TrazaError(QStringLiteral("eQSL: ") + texto);
}

void TrazaRutina(const QString &texto)
{
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_trazas.log")),
                  LogTimeStamp() + QStringLiteral("  ") + texto + QStringLiteral("\r\n"), 1);
}

void TrazaEQSLRutina(const QString &texto)
{
    TrazaRutina(QStringLiteral("eQSL: ") + texto);
}

void WriteErrorLog(const QString &texto)
{
    TrazaError(texto);
}

void TrazaQSO(const QString &categoria, const QString &id, const QString &texto)
{
    const QString line = orv::NowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                         QStringLiteral("  [") + categoria + QStringLiteral("] id=") + id +
                         QStringLiteral("  ") + texto + QStringLiteral("\r\n");
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_qso.log")), line, 2);
}

void TrazaArranque(const QString &texto)
{
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_arranque.log")),
                  orv::NowLocal().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + texto +
                      QStringLiteral("\r\n"),
                  1);
}

void LogThrottled(const QString &texto, uint32_t &stamp, unsigned seconds)
{
    const uint32_t now = orv::TickMs();
    // A stamp of 0 counts as nothing logged yet. The unsigned difference survives the tick's wrap:
    // stamp 4294967000 and now 704 give 1000 ms, enough to write when seconds is 1.
    if (stamp != 0 && uint32_t(now - stamp) < uint64_t(seconds) * 1000)
        return;
    stamp = now;
    WriteErrorLog(texto);
}

QString TruncateWithEllipsis(const QString &s, int n)
{
    if (s.size() <= n)
        return s;
    // The dots come on top of n: "abcdef" with n = 4 gives "abcd...", seven characters.
    return s.left(n < 0 ? 0 : n) + QStringLiteral("...");
}

QString CurrentThreadLabel()
{
    return orv::IsUiThread() ? QStringLiteral("hilo principal") : QStringLiteral("hilo secundario");
}
