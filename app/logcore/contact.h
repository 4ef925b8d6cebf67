// One contact as it enters the log. Every road into the log (typed in the
// entry panel, handed over by the FT8/FT4 or digital modes window, received
// from another station of the LAN or from another program) composes this
// one value; the grid row and every message about the new contact are
// derived from it, so a contact reads the same wherever it came from.
#pragma once

#include "logcore/log_grid.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

struct TContacto {
    QString indicativo;
    QString fecha; // "yyyy/mm/dd"
    QString hora;  // "hh:nn"
    QString banda, modo;
    QString frecuencia; // MHz as logged ("7.042"), or empty
    // The reports alone.
    QString rstEnviado, rstRecibido;
    // The contest exchange: only when the log book asks for one, and then
    // both halves (the serial or fixed text sent, the padded text received).
    bool conIntercambio = false;
    QString intercambioEnviado, intercambioRecibido;
    QString operador;
    QString locator;
    QString comentario;
    // The heard station as the digital modes window read it (set when the
    // contact came through that window).
    bool deModosDigitales = false;
    QString nombre, ciudad, pais;
    // The callsign's entity: DXCC, continent, CQ and ITU zones.
    QString dxcc, continente, cq, itu;

    // Columns 6 and 7 of the row: the report, and in a contest the exchange
    // after a blank.
    QString RstEnviadoFila() const;
    QString RstRecibidoFila() const;
};

// The head every tagged text about a contact begins with (the sync
// messages of an added and of an edited contact, the UDP datagram): BAND,
// CALL, FREQ, MODE, SUBMODE (only when the mode has one) and QSO_DATE
// ("yyyymmdd"), each written by the one field formatter.
void AppendCabeceraContacto(QString &out, const TContacto &c);

// The row of a new contact: `entrada` is the entry row (columns the contact
// does not own keep what they held), `numero` the contact's number. The
// Unix time (column 13) tells the moment of columns 2 and 3 when they make
// one, else `unixRespaldo`; QSL and eQSL flags start at "N".
GridRow FilaDeContacto(GridRow entrada, const TContacto &c, const QString &numero, uint32_t unixRespaldo);

// The check of a log row typed by the operator (the entry panel's add, the
// contact editor's save) before it is written: orv::CaracteresNoGuardables
// of the first column whose text the contact file cannot hold, named by its
// title; empty when every cell fits.
QString CaracteresNoGuardablesDeFila(const GridRow &fila);

// The UTC date-time of a date "yyyy/mm/dd" (characters 1-4, 6-7, 9-10) and
// a time "hh:nn" (1-2, 4-5); nothing when they do not make a valid moment.
std::optional<QDateTime> FechaHoraPanel(const QString &fecha, const QString &hora);
// Whole seconds since 1970-01-01 UTC, as an unsigned 32-bit number.
uint32_t UnixDe(const QDateTime &utc);

// Why a typed date and time make no moment, as the entry panel and the
// contact editor tell the operator. `leer` is the window's own reading;
// each field is checked against a moment that is surely valid, so the one
// at fault (or both) is named with what it holds: "la fecha 2024/02/30 no
// es una fecha válida (aaaa/mm/dd)", "la hora 25:99 no es una hora válida
// (hh:mm, de 00:00 a 23:59)", or "la hora está vacía" for a field holding
// only its separators; two faults are joined by " y ".
struct TFalloFechaHora {
    bool fecha = false, hora = false; // the fields at fault
    QString motivo;                   // empty when the two make a moment
};
using LectorFechaHora = std::optional<QDateTime> (*)(const QString &fecha, const QString &hora);
TFalloFechaHora FalloFechaHora(const QString &fecha, const QString &hora, LectorFechaHora leer);
