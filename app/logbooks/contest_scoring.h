// Contest scoring: the score table of a contest log book (StringGrid2 of
// the main window: band names, points and multipliers per band, totals in
// column 8) and the caption "PUNTOS: points x multipliers" (Label67), worked
// out from the contacts of the log grid and the contest fields.
//
// Two ways of counting live here. The full recount rebuilds the table from
// the whole log and is what keeps the score current after every open, add
// and edit. The per-contact step (recalcula) counts one log row into the
// table with rules of its own; the station link rebuilds the table with it
// after a contact deleted by another station.
//
// Everything here is plain code over the grid and the fields; the main
// window reads its controls, calls these functions and shows the result.
#pragma once

#include "logbooks/log_header.h"
#include "logcore/contest_fields.h"
#include "logcore/log_grid.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stdexcept>

// --- Whole numbers as the settings and the table store them --------------

// Reads a whole number the way the original program's StrToInt did: blanks
// before the number are skipped, then an optional sign, then decimal digits
// or a hexadecimal number written "$1F", "x1F" or "0x1F"; nothing may
// follow (so "59 " is not a number) and the value must fit 32 bits. False
// (value untouched) when the text is not such a number.
bool StrToIntStrict(QStringView texto, int *valor);
inline bool StrToIntStrict(const QString &texto, int *valor)
{
    return StrToIntStrict(QStringView(texto), valor);
}

// Raised by the strict conversions of the per-contact step.
class EConversionEntero : public std::runtime_error
{
  public:
    explicit EConversionEntero(const QString &texto);
    const QString &Texto() const { return texto_; }

  private:
    QString texto_;
};

// StrToIntStrict, raising EConversionEntero for a text that is no number.
int StrToIntOExcepcion(const QString &texto);

// --- Contacts -------------------------------------------------------------

// The registration (received exchange) of a received-report cell: the
// report and one blank cut off. A cell whose first three characters are a
// number (a three-digit report) gives the text from its fifth character on,
// any other from its fourth; a blank or short cell gives the empty text. The
// result is not trimmed. "59 ABC" -> "ABC", "599 ABC" -> "ABC", "59" -> "".
QString damematri(const QString &dato);

// True for the entity of a Spanish station. Both spellings are accepted:
// the designators "EA", "EA6", "EA8", "EA9" of older logs and the DXCC
// numbers this program writes into the log (Spain 281, Balearic Is. 21,
// Canary Is. 29, Ceuta & Melilla 32). The text is compared as it stands.
bool EsEntidadEspanola(const QString &entidad);

// The call area a callsign counts for when call areas are multipliers:
// "W" and a digit ("W4"), or "VK", "VE" or "JA" and a digit ("VK2"); the
// empty text for any other call (WA4..., K4... have none).
QString AreaDeIndicativo(const QString &indicativo);

// The entity (DXCC field of the prefix table) of a callsign, for contacts
// whose DXCC cell is blank.
using TEntidadDeIndicativo = std::function<QString(const QString &indicativo)>;

// --- The full recount -------------------------------------------------------

// The band columns of the table: the entries of the entry panel's band
// list, then the bands of the log in order of first appearance, each once
// (letter case ignored), trimmed, blanks and "--" skipped, at most 7; the
// five bands "80M" ... "10M" when both give none.
QStringList BandasDelConcurso(const QStringList &listaBandas, const TStringGrid &log);

// The table column (1 to 7) of a band: the column whose title equals it
// (letter case and surrounding blanks ignored), else the first column whose
// title is blank or "--", which then takes the band as its title; 0 when
// every column holds another band.
int ColumnaDeBanda(TablaPuntos &tabla, const QString &banda);

struct ResultadoConcurso {
    qint64 puntos = 0;        // total points
    qint64 multiplicador = 0; // total multipliers
    QString texto;            // the caption, "PUNTOS: " + points x multipliers
};

// Rebuilds rows 0 to 2 of columns 1 to 8 of the table from the contact rows
// of the log (rows 1 to RowCount-2): every callsign scores once per band
// (puntosea for a Spanish station, else puntosdx), every entity, every
// registration of a Spanish station and, with `distritos` 1, every call area
// is a multiplier once per band (multidx, multimatricula, multidx). Settings
// that are not whole numbers count 0; a blank band skips the contact, a band
// beyond the seventh is not counted. Columns without points or multipliers
// are blanked, title included. Column 0 and column 9 are not touched.
ResultadoConcurso RecalcularConcurso(const TStringGrid &log, const QStringList &listaBandas,
                                     const TCamposConcurso &campos, const TEntidadDeIndicativo &entidadDe,
                                     TablaPuntos &tabla);

// --- The per-contact step ----------------------------------------------------

// Column 8 of row 1 := the sum of the whole numbers of row 1, columns 1 to
// 7 (a cell that is no number counts 0). sumamultiplicador: the same for
// row 2.
void sumapuntos(TablaPuntos &tabla);
void sumamultiplicador(TablaPuntos &tabla);

// Counts the contact of log row `inicio` (callsign, band, date and
// registration given) into the table and returns the new caption. Each rule
// looks at the rows after `inicio` (the entry row included) and gives its
// value only when none of them matches, so a multiplier goes to the last
// contact that earns it. Comparisons are exact; settings and table cells
// are converted strictly and a text that is no whole number raises
// EConversionEntero (the table may then be half updated). `entidadDe`
// gives the entity of the callsign.
QString recalcula(const TStringGrid &log, const TCamposConcurso &campos,
                  const TEntidadDeIndicativo &entidadDe, TablaPuntos &tabla, const QString &indi,
                  const QString &banda, const QString &fecha, const QString &matricula, int inicio);

// The rebuild after a deleted contact: the points and multipliers of every
// titled column 1 to 8 become "0", then every existing row of the log from
// row 1 to the entry row is counted with recalcula. Returns the caption of
// the last step. Raises EConversionEntero as recalcula does.
QString RecontarConcursoPorContactos(const TStringGrid &log, const TCamposConcurso &campos,
                                     const TEntidadDeIndicativo &entidadDe, TablaPuntos &tabla);
