// Diagnostic logs next to the program: size-limited appends that move the
// file aside to ".old" above its limit, and the writers every subsystem uses.
// None of these ever raises; a line that cannot be written is lost.
#pragma once

#include <QString>

#include <cstdint>

// Size of the file in bytes; 0 when it is missing or cannot be opened.
qint64 LogFileSize(const QString &path);
// Moves the file to path + ".old" (replacing an older one) when it is larger
// than limitMiB MiB (a limit below 1 counts as 1); deletes it when the
// rename fails.
void RotateLogFile(const QString &path, int limitMiB);
// Rotates, then appends the text (converted to Windows-1252) unchanged; the
// caller supplies the line end. True when written. Appends from different
// threads never interleave.
bool AppendLogText(const QString &path, const QString &text, int limitMiB);
// For logs that start over instead of keeping an ".old": deletes the file
// when it is larger than limitBytes, then appends the text like
// AppendLogText (same lock, so a block of lines is never split).
bool AppendLogTextOrRestart(const QString &path, const QString &text, qint64 limitBytes);

// "yyyy-mm-dd hh:nn:ss  texto" into Orv_error.log (1 MiB).
void TrazaError(const QString &texto);
// TrazaError("eQSL: " + texto).
void TrazaEQSL(const QString &texto);
// The same line into Orv_trazas.log (1 MiB), for what the program notes on
// every contact as a matter of course (which services an add started and
// why not): a loaded contest hour would otherwise push the errors it is
// kept for out of Orv_error.log.
void TrazaRutina(const QString &texto);
// TrazaRutina("eQSL: " + texto).
void TrazaEQSLRutina(const QString &texto);
// "yyyy-mm-dd hh:nn:ss.zzz  [CAT] id=ID  texto" into Orv_qso.log (2 MiB).
void TrazaQSO(const QString &categoria, const QString &id, const QString &texto);
// "hh:nn:ss.zzz  texto" into Orv_arranque.log (1 MiB).
void TrazaArranque(const QString &texto);
// The service clients' name for TrazaError.
void WriteErrorLog(const QString &texto);
// WriteErrorLog unless the caller's stamp was set fewer than `seconds` s ago
// (wrapping tick difference); when it writes it sets the stamp first.
void LogThrottled(const QString &texto, uint32_t &stamp, unsigned seconds);
// s, or its first n characters followed by "..." when it is longer.
QString TruncateWithEllipsis(const QString &s, int n);
// "hilo principal" on the UI thread, "hilo secundario" elsewhere.
QString CurrentThreadLabel();

// Local time stamp "yyyy-mm-dd hh:nn:ss" of the diagnostic lines.
QString LogTimeStamp();
