// The add-contact transaction: every contact of the program enters the log
// through the main window's add. Typed by the operator, it starts at
// SpeedButton1Click, which checks the entry panel; handed over by the
// digital modes or FT8/FT4 window, another program or another station of
// the LAN, it starts at AltaContactoEntregado with its own values, and the
// entry panel the operator may be typing in is left alone. Both roads
// compose one TContacto (ComponerContacto), refuse double presses and
// re-entry, number the contact, write its row into the entry row of the log
// grid, append a new entry row, fan the contact out (add_fanout.h) and save
// the log book in the background.
//
// The pieces that need no window (guards, numbering, the exchange, the
// composition) are plain functions here; the handler is in add_contact.cpp.
#pragma once

#include "logcore/contact.h"
#include "logcore/contest_fields.h"
#include "logcore/log_grid.h"
#include "mainwindow/add_fanout.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// The main window's add flags and the UDP client of the datagram, over its
// contest fields (the add sends the exchange and advances the serial).
struct TCamposAlta : TCamposConcurso {
    // True from the start of an accepted add to its end.
    bool FAltaEnCurso = false;
    // Tick (ms) of the last add that created a row and did not come from a
    // peer station: the end of a typed add, the arrival of a handed-over
    // contact that carried one; 0 = none yet.
    uint32_t FUltimaAltaTick = 0;
    // The contact key (ClaveDeCampos) of that add: only the same contact
    // again is a double press.
    QString FUltimaAltaClave;
    // True while an add handed over by another window, program or station
    // runs: the entry panel the operator may be typing in is not touched
    // and the focus never moves.
    bool FAltaRemota = false;
    // True while the LAN sync merges the log: adds are refused.
    bool FSincroResincronizando = false;
    // True while a message of a peer station of the LAN is applied.
    bool FProcesandoRemoto = false;

    // "Envía UDP (2334)": active while the option is ticked.
    TClienteUdpQso IdUDPClient1;
};

// A contact handed over by another window, program or station. Each
// non-empty value is the contact's; an empty one takes the panel's (band,
// mode, frequency, operator, the clock's date and time).
struct TEntregaAlta {
    QString indicativo, hora, fecha, banda, modo, rstEnviado, rstRecibido, operador, locator, frecuencia,
        comentario;
    // A received exchange the contact brings (another station's contest
    // contact); taken while the log book asks for one.
    QString intercambio;
    bool conIntercambio = false;
    // Tick (ms) at which the contact reached this station (its datagram or
    // message was read); 0 = now. Another program's contacts are kept
    // 1.5 s apart by their arrivals, so a main thread held up for a while
    // does not turn two contacts sent seconds apart into a double press.
    uint32_t llegada = 0;
};

// How a handed-over add ended: the row was added, or the refusal's trace
// line; dobleClic when the 1.5 s guard refused it.
struct TResultadoEntrega {
    bool anadido = false;
    bool dobleClic = false;
    QString motivo;
    // Refused for what the contact carries (callsign, reports, date, time),
    // not for a guard or the station's state: it would be refused again.
    bool porContenido = false;
};

// --- Guards --------------------------------------------------------------

enum class GuardiaAlta { Aceptada, Resincronizando, AltaEnCurso, DobleClic };
// Refuses an add while the log is being merged, while another add runs, or
// when it is the same contact (`clave`, its contact key) as the last add
// that created a row, within 1500 ms (wrapping 32-bit tick difference) of
// it, unless this add is a peer station's. `ahora` is the add's moment: the
// click, or the arrival of a handed-over contact; one that arrived before
// the last add ended is no double press of it. Another contact is never
// refused by the guard, however close: contacts that another program sent
// seconds apart reach a busy station together.
GuardiaAlta ComprobarGuardiasAlta(const TCamposAlta &c, uint32_t ahora, const QString &clave);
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

// A report is long enough to log when it has two characters or more; in ROS
// the mode reports none, so any will do. Both the typed contact and one
// handed over are checked by it.
bool ReporteAceptable(const QString &rst, const QString &modo);

// A received or sent exchange that is a one- or two-digit number gets
// leading zeros to three digits; anything else stays as it is.
QString RellenarIntercambio(const QString &intercambio);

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
    // Set after the digital modes window handed the contact over.
    bool deModosDigitales = false;
    TContactoModosDigitales modosDigitales;
    // Permanent comment switch ("1" = on) and text.
    QString permanente, comentarioPermanente;
};

// The one composition of a new contact. Typed (`entrega` null): the
// panel's values, the exchange when the log book asks for one, the
// permanent comment when it is on. Handed over: the hand-over's values, the
// panel's where one is empty, never the exchange nor the permanent comment
// (the contact brings its own comment). Both: the digital modes window's
// heard station after it handed the contact over. The entity is looked up
// afterwards, from the composed callsign and band.
TContacto ComponerContacto(const TPanelAlta &panel, const TNumeracionAlta &numeracion,
                           const TCamposConcurso &campos, const TEntregaAlta *entrega = nullptr);

// The contact key of the add about to run (the values ComponerContacto
// takes for the callsign, date, time, band and mode).
QString ClaveAlta(const TPanelAlta &panel, const TEntregaAlta *entrega);

// Texts of the add.
extern const char *const kTextoQsoAnadido;      // "QSO Añadido"
extern const char *const kTextoSinLibroAbierto; // the refusal without a log book
