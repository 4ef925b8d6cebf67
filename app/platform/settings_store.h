// config.ini: one flat "key=value" line per setting, next to the program.
// Every window reads and writes its settings through leekey/grabakey; there
// is no cache, so a value written is seen by the next read everywhere.
#pragma once

#include <QList>
#include <QString>

#include <utility>

// Full path of config.ini in the program folder.
QString RutaConfig();

// The value stored under `nombre` exactly as written after the first "="
// (not trimmed), or the empty text when the file, or the key, is missing or
// the file cannot be read. Keys match trimmed, ignoring the case of A-Z; the
// first matching line wins. `ruta` is accepted for the callers' sake and
// ignored: the file is always RutaConfig().
QString leekey(const QString &ruta, const QString &nombre);

// Stores `dato` under `nombre`: replaces the first matching line (the key as
// written here replaces the stored spelling) or appends a line; a new file
// starts with "[section 1]". The file keeps the encoding it was read in and
// is replaced atomically; when an existing file cannot be read nothing is
// written, so the other settings are never lost. The read, the change and
// the write run under the file's write lock (platform/write_lock.h), so
// programs sharing the folder never lose each other's keys. False when
// the value was not stored (the lock not had in time, the file unreadable,
// the write failed): said in Orv_error.log and to the operator.
bool grabakey(const QString &ruta, const QString &nombre, const QString &dato);
// Several settings in one rewrite of the file, each as grabakey stores it.
bool grabakeys(const QList<std::pair<QString, QString>> &pares);

// Stores `dato` under `nombre` without waiting, for callers that must never
// wait (the station link's message handling): every leekey of this process
// sees the value at once, and a worker thread writes it to config.ini under
// the file's write lock, waiting for it there. A failure is said as
// grabakey's is; a later grabakey of the same key wins over one still
// waiting here.
void grabakeyAparte(const QString &nombre, const QString &dato);
// Waits until every value handed to grabakeyAparte is written (or failed).
void EsperarAjustesAparte();

// The key of one config.ini line (text before the first "=", trimmed), or
// the empty text when the line has no key (no "=", or "=" first).
QString ConfigLineKey(const QString &line);
// True when the line's key equals `nombre`, ignoring the case of A-Z only.
bool ConfigKeyMatches(const QString &lineKey, const QString &nombre);
