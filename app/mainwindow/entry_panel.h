// The contact entry panel of the main window: the band and frequency
// tables, the default signal reports, the UTC clock texts and the parked
// panel (TEntradaQSO); the logged callsigns behind the duplicate mark and
// the call list are in logged_calls.h. The handlers themselves are TForm1
// members (entry_panel.cpp).
#pragma once

#include "logcore/band_plan.h"

#include "logcore/logged_calls.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// --- Bands, frequencies, reports, clock ---------------------------------

// The callsign field shows this many characters whole, whatever they are.
constexpr int kLargoIndicativoVisible = 13;

// The 13 modes of the mode box as the window is built, "SSB" ... "OTRO"
// (its bands are the log books' standard ones, BandasEstandar()).
const QStringList &ListaModosPanel();

// What leaving the frequency field does with its text.
struct ResultadoFrecuencia {
    enum Tipo { Nada, Banda, FueraDeBanda } tipo = Nada;
    QString banda;
};
// Empty or unreadable text: Nada. A readable frequency inside a band: that
// band. A readable frequency outside every band (0 included): FueraDeBanda.
ResultadoFrecuencia BandaDeTextoFrecuencia(const QString &texto);

// The message box of a frequency outside every band (three lines).
QString TextoFrecuenciaFueraDeBanda();

// Both reports when a mode is chosen: "599" for list positions 1, 4 and 5
// (CW, RTTY, PSK), "+00" for FT8, FT4 and FT2, "59" otherwise.
// FT8, FT4 or FT2.
bool EsModoFT(const QString &modo);
QString InformePorDefectoDeModo(int posicion, const QString &modo);

// The reports when the callsign field is entered, applied in place. With
// `contactoEnCurso` false (the callsign field is blank: a new contact
// starts) the rules run as they stand: in SSB, AM and FM a "599" in either
// field makes both "59"; in PSK, RTTY and CW both become "599"; in FT8, FT4
// and FT2 both "+00". With `contactoEnCurso` true the operator is coming back
// to a contact already under way, and only a field still holding one of the
// default texts ("59", "599", "+00") or nothing is brought to the mode's
// default: a report typed for this contact is never overwritten.
void InformesAlEntrarIndicativo(int posicion, const QString &modo, bool contactoEnCurso, QString &rstRec,
                                QString &rstEnv);

// "hh:nn" and "yyyy/mm/dd" (year unpadded, month and day two digits) of the
// program's UTC clock.
QString HoraUTC();
QString FechaUTC();

// The text with every blank (U+0020) removed.
QString QuitarBlancos(const QString &texto);

// --- Field colours -------------------------------------------------------

// The background colour of an entry field (the add transaction marks a
// refused field red), and its return to the normal window colour.
QColor ColorCampo(const QWidget *campo);
void PonerColorCampo(QWidget *campo, const QColor &color);
void ColorNormalCampo(QWidget *campo);

// --- The parked entry panel ----------------------------------------------

// The entry panel as it was before a contact from elsewhere went through
// the add button. RstEnv holds the field captioned "RST Rec." (Edit2) and
// RstRec the one captioned "RST Env." (Edit3): saving and restoring use the
// same pairing.
struct TEntradaQSO {
    bool Activa = false;
    QString Call, RstEnv, RstRec, Frec, Matri, Banda, Modo, Fecha, Hora;
    QColor ColorEdit1, ColorEdit5;
    QPointer<QWidget> Foco;
    int Sel1 = 0, SelLen1 = 0, Sel2 = 0, SelLen2 = 0, Sel3 = 0, SelLen3 = 0, Sel4 = 0, SelLen4 = 0, Sel5 = 0,
        SelLen5 = 0, SelM1 = 0, SelLenM1 = 0, SelM2 = 0, SelLenM2 = 0;
};
