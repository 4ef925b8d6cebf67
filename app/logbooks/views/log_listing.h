// The printed log listing: one fixed-pitch line per contact under a
// six-line heading, as a rich-text document that is laid out on A4 pages
// and also kept as lista.rtf in the program folder.
#pragma once

#include "logcore/log_grid.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QTextDocument;

// The text followed by blanks up to width + 1 characters; a text longer
// than the width is followed by one blank, so fields never run together.
// Lengths count UTF-16 code units.
QString PadColumn(const QString &texto, int ancho);

// The column header and one contact row of the log grid as listing lines:
// callsign 20, date 12, UTC 8, mode 10, band 10, sent report 5 and operator
// 15, each through PadColumn.
QString CabeceraColumnasListado();
QString LineaContactoListado(const TStringGrid &log, int fila);

// The date and time of the heading: the system's short date and long time
// (without a time zone), joined by a blank, with Spanish month names.
QString MomentoListado(const QDateTime &momento);

// Every line of the listing: "Libro de Guardia de " + callsign, "Referencia: "
// + name, "Exportado : " + moment + " por Orv Desktop", 88 hyphens, the
// column header, 88 hyphens, then one line per contact row (rows 1 to
// RowCount - 2, in the grid's order).
QStringList LineasListado(const TStringGrid &log, const QString &indicativo, const QString &nombre,
                          const QString &momento);

// Fills the document with the lines: Courier, the first three in grey
// (88, 88, 88), the first 13 pt bold, every other line 10 pt regular, the
// rest black.
void ComponerListado(QTextDocument &doc, const QStringList &lineas);

// The same listing as rich text (colour table, font sizes), written by hand.
QByteArray RtfListado(const QStringList &lineas);
// Writes lista.rtf into the program folder, replacing an earlier one. False
// with the system's reason in *error.
bool GuardarListaRtf(const QStringList &lineas, QString *error);

// A4 portrait, 10 mm margins, job title "Logbook".
void PrepararImpresoraListado(QPrinter &printer);
// Lays the document out on the printer's pages (the paper less the margins)
// and paints them; returns the number of pages. `cadaPagina`, when given,
// runs after every page is painted.
int PintarListado(QTextDocument &doc, QPrinter &printer,
                  const std::function<void(int pagina)> &cadaPagina = {});
