/*
 * Builds and sends one reception report, and chooses the address of the map page. enviamiravel
 * first drops reports on the own station, then has ListasInforme build the heard station's and the
 * own station's lists and passes both to ReportarEstacionOida. Refusals are traced, exceptions
 * become one message to the operator. The map part is independent of this and falls back to a
 * fixed public address.
 */
#include "digimodes/digi_informe.h"

#include "digimodes/digimodes_window.h"
#include "logcore/app_info.h"
#include "logcore/number_parse.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"
#include "services/reception_report.h"

#include <QUrl>

#include <miravel.h>

#include <cmath>
#include <exception>

const char *const kTextoReporteFallido = "No se ha podido enviar el reporte a MiravelMap...";

namespace
{

const char *const kMapaPublico = "https://pskreporter.info/pskmap.html";

QString EstadoBiblioteca()
{
    // Starts zeroed because fromUtf16 reads up to the first null; if nothing is written the result
    // is empty text.
    char16_t texto[128] = {};
    ReporterGetInformation(texto, 128);
    return QString::fromUtf16(texto);
}

} // namespace

QString HzDeFrecuencia(const QString &texto)
{
    double v = 0;
    if (!TryParseLooseFloat(texto, v) || !std::isfinite(v) || !(v > 0))
        return {};
    // The limits belong to the larger unit: 999.9 is MHz and gives 999900000, while 1000 is
    // already kHz and gives 1000000.
    if (v < 1000)
        v *= 1e6;
    else if (v < 100000)
        v *= 1e3;
    // Only text that was already in hertz can get this far, since the scaled values stay below
    // 1000000000.
    if (v > 4294967295.0)
        return {};
    return QString::number(std::llround(v));
}

TListasInforme ListasInforme(const QString &de, const QString &para, const QString &modo, const QString &freq,
                             const QString &miloc, const QString &suloc, const QString &antena,
                             const QString &version)
{
    TListasInforme l;
    // An unusable frequency does not stop the report: its entry stays in the list with an empty
    // value.
    l.remota = {{QStringLiteral("call"), para},
                {QStringLiteral("mode"), modo},
                {QStringLiteral("freq"), HzDeFrecuencia(freq)},
                {QStringLiteral("GRIDSQUARE,"), suloc}};
    l.local = {{QStringLiteral("station_callsign"), de},
               {QStringLiteral("my_gridsquare"), miloc},
               {QStringLiteral("programid"), QStringLiteral("OrvDesktop")},
               {QStringLiteral("programversion"), version},
               {QStringLiteral("my_antenna"), antena}};
    return l;
}

bool EsInformePropio(const QString &de, const QString &para)
{
    const QString a = QString(de).remove(QLatin1Char(' ')).toUpper();
    const QString b = QString(para).remove(QLatin1Char(' ')).toUpper();
    // An empty callsign counts as own, which keeps enviamiravel from sending a report that lacks
    // one of its two stations.
    return a.isEmpty() || b.isEmpty() || a == b;
}

bool enviamiravel(const QString &de, const QString &para, const QString &modo, const QString &freq,
                  const QString &miloc, const QString &suloc, const QString &mensaje, QWidget *padre)
{
    if (EsInformePropio(de, para)) {
        TrazaError(QStringLiteral("Modos digitales: reporte de %1 no enviado: es la propia estación")
                       .arg(para.trimmed()));
        return false;
    }
    try {
        const TListasInforme l = ListasInforme(de, para, modo, freq, miloc, suloc, mensaje, GetAppVersion());
        // A nonzero answer is still a delivered report, so it is traced and the method returns
        // true.
        if (ReportarEstacionOida(l.remota, l.local, 2) != 0)
            TrazaError(QStringLiteral("Modos digitales: reporte de %1 no enviado (%2)")
                           .arg(para.trimmed(), EstadoBiblioteca()));
        return true;
    } catch (const std::exception &) {
    } catch (...) {
    }
    orv::ShowMessage(QString::fromUtf8(kTextoReporteFallido), padre);
    return false;
}

QString DireccionMapaMiravel()
{
    const QString valor = TForm11_64::MapaInformes();
    const QUrl url(valor, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        return valor;
    return QString::fromLatin1(kMapaPublico);
}

void AbrirMapaMiravel()
{
    AbrirEnSistema(DireccionMapaMiravel());
}
