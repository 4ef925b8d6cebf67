// Reception reports of the digital modes window and the report service's
// map page ("ABRIR").
//
// A report tells the service that our station heard another one. Two
// rules keep it honest: a report whose heard station is our own callsign
// is never sent (the station would spot itself), and the frequency goes
// out in hertz, whatever unit the window's field holds.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The message shown when a report could not be handed to the library.
extern const char *const kTextoReporteFallido; // "No se ha podido enviar el reporte a MiravelMap..."

// A frequency text as whole hertz: below 1000 it is MHz ("14.080", also
// with ","), below 100000 kHz, else hertz; the empty text when it is not a
// positive number.
QString HzDeFrecuencia(const QString &texto);

// The two lists of one report.
struct TListasInforme {
    QList<QPair<QString, QString>> remota, local;
};
// `de` own callsign, `para` heard callsign, `modo` mode text, `freq`
// frequency text, `miloc` own locator, `suloc` the heard station's locator,
// `antena` the antenna text, `version` the program's version text.
TListasInforme ListasInforme(const QString &de, const QString &para, const QString &modo, const QString &freq,
                             const QString &miloc, const QString &suloc, const QString &antena,
                             const QString &version);

// True when the heard call is the station's own (blanks and letter case
// aside), or either is empty.
bool EsInformePropio(const QString &de, const QString &para);

// Sends one report with flags 2. The library's answer (sent, held back,
// refused) is not shown; a refusal is traced. Nothing is sent when the
// heard call is our own. Only a failure on the way shows
// kTextoReporteFallido. True when the report was handed to the library.
bool enviamiravel(const QString &de, const QString &para, const QString &modo, const QString &freq,
                  const QString &miloc, const QString &suloc, const QString &mensaje,
                  QWidget *padre = nullptr);

// Tests stand in for the library with SetReporterSeenCallsignForTests
// (services/reception_report.h), the one way every report goes out.

// The map page: the config.ini setting MiravelMapaURL, an http or https
// address; anything else (or nothing) gives the service's public map.
QString DireccionMapaMiravel();
// "ABRIR": opens the map page in the desktop's browser.
void AbrirMapaMiravel();
