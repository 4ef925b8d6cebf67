// Writes that could lose contacts or settings never touch the file in
// place: the new content goes to a temporary file in the same folder, is
// flushed to the disk, and then renamed over the old file in one step. A
// crash at any moment leaves either the old file or the new one, whole.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orv
{

// Writes data to path through a temporary file of this write's own in the
// same folder (path + "." + process id + "-" + a count + tempSuffix), so
// programs and threads that write the same file at the same moment never
// meet on one temporary name: each write is whole, the last one renamed
// wins. Temporary files that a program which no longer runs left behind
// (killed in the middle of a write) are removed by the next write of the
// same file. On failure the old file is untouched, the temporary file is
// removed, and *error (when given) holds the reason. tempSuffix must not be
// empty. The new file gets the
// permission bits `mode` (less the umask) whatever a stale temporary file or
// the old file had: 0600 keeps a file of secrets readable by its owner alone.
bool WriteFileAtomic(const QString &path, const QByteArray &data, QString *error = nullptr,
                     const QString &tempSuffix = QStringLiteral(".tmp"), int mode = 0644);

// The same for content produced piece by piece, so a large file never has
// to be held whole in memory: `produce` hands every piece to `put`, in
// order, and stops early when `put` returns false (the write failed).
using AtomicWriteSink = std::function<bool(const char *data, qsizetype size)>;
bool WriteFileAtomicWith(const QString &path, const std::function<void(const AtomicWriteSink &put)> &produce,
                         QString *error = nullptr, const QString &tempSuffix = QStringLiteral(".tmp"),
                         int mode = 0644);

// Tests make chosen writes fail: while a hook is set, it is asked before
// every atomic write and a true answer makes the write fail as an I/O error
// would. Pass nullptr to remove it.
using AtomicWriteFault = std::function<bool(const QString &path)>;
void SetAtomicWriteFaultForTests(AtomicWriteFault hook);

} // namespace orv
