// The program's side of the reception-report library (libMiravel): its
// key/value lists and the one call through which every report goes out.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>

// The library's list form: key, NUL, value, NUL, ... and one more NUL where
// the next key would start. The library reads a pair with an empty value
// as the end of the list, so such pairs are left out rather than cut the
// rest off.
QString ListaReporte(const QList<QPair<QString, QString>> &pares);

// ReporterSeenCallsign of the library with two lists in that form; its
// result (0 sent or held back, -1 refused or not sent).
int32_t ReportarEstacionOida(const QList<QPair<QString, QString>> &remota,
                             const QList<QPair<QString, QString>> &local, uint32_t flags);

// Tests put a recorder in place of the library (the lists as built by
// ListaReporte); nullptr restores the library.
using ReporterSeenCallsignFn =
    std::function<int32_t(const QString &remota, const QString &local, uint32_t flags)>;
void SetReporterSeenCallsignForTests(ReporterSeenCallsignFn fn);
