#include "services/reception_report.h"

#include <miravel.h>

namespace
{

ReporterSeenCallsignFn g_sustituto;

} // namespace

QString ListaReporte(const QList<QPair<QString, QString>> &pares)
{
    QString lista;
    for (const auto &par : pares) {
        if (par.first.isEmpty() || par.second.isEmpty())
            continue;
        lista += par.first;
        lista += QChar(0);
        lista += par.second;
        lista += QChar(0);
    }
    lista += QChar(0);
    return lista;
}

int32_t ReportarEstacionOida(const QList<QPair<QString, QString>> &remota,
                             const QList<QPair<QString, QString>> &local, uint32_t flags)
{
    const QString r = ListaReporte(remota);
    const QString l = ListaReporte(local);
    if (g_sustituto)
        return g_sustituto(r, l, flags);
    // QString keeps a NUL after its last unit, so the library finds the
    // list's closing NUL and one more behind it.
    return ReporterSeenCallsign(reinterpret_cast<const char16_t *>(r.utf16()),
                                reinterpret_cast<const char16_t *>(l.utf16()), flags);
}

void SetReporterSeenCallsignForTests(ReporterSeenCallsignFn fn)
{
    g_sustituto = std::move(fn);
}
