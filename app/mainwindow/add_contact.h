// The add-contact transaction: every contact of the program, typed by the
// operator, handed over by the digital modes or FT8/FT4 window, received
// from another program or from another station of the LAN, enters the log
// through the main window's SpeedButton1Click. The handler refuses double
// presses and re-entry, checks the entry panel, numbers the contact, writes
// it into the entry row of the log grid, appends a new entry row and then
// fans the contact out (add_fanout.h) and saves the log book in the
// background.
//
// The pieces that need no window (guards, numbering, the exchange, the
// date and time, the row) are plain functions here; the handler itself is
// in add_contact.cpp.
#pragma once

#include "logcore/contest_fields.h"
#include "logcore/log_grid.h"
#include "mainwindow/add_fanout.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The main window's add flags, override fields and the UDP client of the
// datagram, over its contest fields (the add sends the exchange and
// advances the serial). Other windows, programs and stations set the
// override fields before they press the add button; each non-empty one
// replaces the panel's value for its column and is emptied when used.
struct TCamposAlta : TCamposConcurso {
    // True from the start of an accepted add to its end.
    bool FAltaEnCurso = false;
    // Tick (ms) of the end of the last add that created a row and did not
    // come from a peer station; 0 = none yet.
    uint32_t FUltimaAltaTick = 0;
    // True while an add driven by another window, program or station runs:
    // the focus is then never moved.
    bool FAltaRemota = false;
    // True while the LAN sync merges the log: adds are refused.
    bool FSincroResincronizando = false;
    // True while a message of a peer station of the LAN is applied.
    bool FProcesandoRemoto = false;

    QString horasocket, fechasocket, bandasocket, modosocket, enviadasocket, recibidasocket, operadorsocket,
        gridsquare, freqsocket, comment;

    // "Envía UDP (2334)": active while the option is ticked.
    TClienteUdpQso IdUDPClient1;

    // Empties the ten override fields.
    void VaciarCamposSocket();
};

// --- Guards --------------------------------------------------------------

enum class GuardiaAlta { Aceptada, Resincronizando, AltaEnCurso, DobleClic };
// Refuses an add while the log is being merged, while another add runs, or
// within 1500 ms (wrapping 32-bit tick difference) of the last add that
// created a row, unless this add is a peer station's.
GuardiaAlta ComprobarGuardiasAlta(const TCamposAlta &c, uint32_t ahora);
// The trace line of a refusal ("alta ignorada: ...").
QString TextoGuardiaAlta(GuardiaAlta g);

// --- Numbering -----------------------------------------------------------

struct TNumeracionAlta {
    QString numero; // the new contact's number, 5 digits at least ("00001")
    QString serial; // the serial it sends, 3 digits at least ("001")
    int progresivo; // the serial the next contact will send
};
// From the largest whole number (0 or more) in column 0 of the contact rows:
// the contact number and the serial are both one more, so serials never
// repeat however the log is sorted.
TNumeracionAlta NumerarAlta(const TStringGrid &grid);

// A received or sent exchange that is a one- or two-digit number gets
// leading zeros to three digits; anything else stays as it is.
QString RellenarIntercambio(const QString &intercambio);

// --- Date and time -------------------------------------------------------

// The UTC date-time of the panel's date field ("yyyy/mm/dd": characters 1-4,
// 6-7, 9-10) and time field ("hh:nn": 1-2, 4-5); nothing when they do not
// make a valid date and time.
std::optional<QDateTime> FechaHoraPanel(const QString &fecha, const QString &hora);
// Whole seconds since 1970-01-01 UTC, as an unsigned 32-bit number.
uint32_t UnixDe(const QDateTime &utc);

// --- The row -------------------------------------------------------------

// What the new row takes of the entry panel and its neighbours.
struct TPanelAlta {
    QString indicativo;  // blanks already removed
    QString rstRecibido; // Edit2
    QString rstEnviado;  // Edit3
    QString frecuencia;  // Edit4
    QString intercambio; // Edit5
    bool intercambioActivo = false;
    QString banda, modo, operador;
    QDateTime fechaHora; // from the date and time fields
    // The callsign's entity as the "Contacto Actual" labels show it: DXCC,
    // continent, CQ and ITU zones ("--" when unknown).
    QString dxcc, continente, cq, itu;
    // Set after the digital modes window handed the contact over.
    bool deModosDigitales = false;
    TContactoModosDigitales modosDigitales;
    // Permanent comment switch ("1" = on) and text.
    QString permanente, comentarioPermanente;
};

struct TFilaAlta {
    GridRow fila;
    // The reports alone, as the row took them (override or panel).
    QString rstEnviado, rstRecibido;
};

// Fills `entrada` (the entry row's cells; columns the add does not write
// keep what they held) from the panel, the numbering and the override
// fields, emptying each override it used and always `comment`.
TFilaAlta ComponerFilaAlta(GridRow entrada, const TPanelAlta &panel, const TNumeracionAlta &numeracion,
                           TCamposAlta &campos);

// --- Parking of the entry panel -----------------------------------------

// Parks the entry panel (GuardarEntradaQSO with `forzar`) and returns what
// puts it back (RestaurarEntradaQSO of the parked state). The entry panel
// installs it; until then nothing is parked.
using AparcarEntradaFn = std::function<std::function<void()>(bool forzar)>;
void SetAparcarEntrada(AparcarEntradaFn fn);
// Parks through the installed function; the restorer never is empty.
std::function<void()> AparcarEntrada(bool forzar);

// Texts of the add.
extern const char *const kTextoQsoAnadido;      // "QSO Añadido"
extern const char *const kTextoSinLibroAbierto; // the refusal without a log book
