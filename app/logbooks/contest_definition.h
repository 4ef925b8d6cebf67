// Contest definition files (".cso"): the scoring settings of one contest,
// so that a contest log book is set up by importing a file instead of
// choosing every value by hand. Text in Windows-1252 (a UTF-8 or UTF-16
// byte-order mark is honoured on reading), one item per line, CR LF after
// every line. A line whose trimmed text begins with "//" is a comment; a
// line that is blank after trimming carries nothing.
//
// The export wizard writes 28 lines: comments in the odd lines (and in 22,
// 24 and 25) and the values in lines 2, 4, ..., 20, 23, 26 and 28. The
// import reads a file in that layout by line position; any other file (one
// written by hand) by the order of its data lines. This module only turns
// files into values and values into files; the settings dialog and the
// wizard windows move them into their controls.
#pragma once

#include "logbooks/log_header.h"

#include <QString>
#include <QStringList>

// The bands the wizard offers, in the order of its boxes, and the modes.
const QStringList &BandasAsistenteCso();
const QStringList &ModosAsistenteCso();

// How a band is written in a definition: "2M" is written "2ME", every other
// band by its name. And back: "2ME" is the band "2M".
QString BandaEnCso(const QString &banda);
QString BandaDeCso(const QString &item);

// What the wizard writes: the settings dialog's contest controls and the
// bands and modes chosen in its two steps.
struct DefinicionCso {
    QString nombre;
    QStringList bandas; // band names ("2M", not "2ME")
    QStringList modos;
    QString puntosEa, puntosDx, multiDx, multiMatricula;
    bool distritos = false, numeral = false, distritosEa = false;
    QString multiEa;
};

// The message the wizard puts into line 20, shown after an import.
QString MensajeAsistenteCso();

// The 28 lines the wizard writes.
QStringList ComponerCso(const DefinicionCso &d);

// Reads a definition file into lines. False with *error (Spanish) when it
// cannot be read.
bool LeerCso(const QString &ruta, QStringList *lineas, QString *error = nullptr);
// Writes the lines in Windows-1252, CR LF after each, in one step.
bool EscribirCso(const QString &ruta, const QStringList &lineas, QString *error = nullptr);

// The data lines of a file: every line trimmed, blank lines and comments
// left out, in file order.
QStringList LineasDeDatosCso(const QStringList &lineas);

// True when the file keeps the wizard's layout: at least 27 lines, and
// comments in lines 1, 3, ..., 19, 21, 22, 24, 25 and 27 (counted from 1).
bool DisposicionAsistenteCso(const QStringList &lineas);

// What an import takes from a file.
struct ConcursoImportado {
    QStringList bandas; // for the entry panel's band list ("2ME" read as "2M")
    QStringList modos;  // for its mode list
    QString puntosEa, puntosDx, multiDx, multiMatricula; // as they stand
    bool distritos = false;                              // call areas count
    bool numeral = false;                                // the exchange is the serial number
    bool distritosEa = false;                            // Spanish districts count
    QString multiEa = QStringLiteral("0");               // value of a Spanish district
    QString mensaje;                                     // shown after the import; empty: none
    double fc = 0;                                       // points correction factor
};

// Interprets a definition. False when it has fewer than 9 data lines (the
// file is not a contest definition). A file in the wizard's layout is read
// by position: an empty factor line gives a factor of 0 and lines 26 and 28
// give the Spanish-district flag and value. Any other file is read by the
// order of its data lines: 2 bands, 3 modes, 4-7 points and multipliers,
// 8 call areas ("1"), 9 serial-number exchange ("1"), 10 message, 11 factor
// (a whole number, else 0); its Spanish-district settings stay off.
bool InterpretarCso(const QStringList &lineas, ConcursoImportado *out);

// The header a new log book gets when it is created right after importing
// the definition: contest "Si", the definition's rules, bands, modes and
// factor, the given name, DME, callsign and operators, no exchange text
// (the serial number when the definition says so), the special multiplier
// callsign unset and worth "0", neither multi-operator nor multi-band.
DatosLibroNuevo DatosLibroDeConcurso(const ConcursoImportado &c, const QString &nombre, const QString &dme,
                                     const QString &indicativo, const QStringList &operadores);

// The wizard's read-back of the file it has just written, by line
// position (lines not trimmed; a line is blank when empty).
struct LecturaCso {
    QString nombre; // line 2; empty: keep the dialog's
    bool hayBandas = false;
    QStringList bandas; // line 4, in the fixed band order
    bool hayModos = false;
    QStringList modos; // line 6, in the fixed mode order
    // Lines 8, 10, 12, 14, 16 and 18 are all whole numbers. When false the
    // file is incompatible and none of the values below apply.
    bool completa = false;
    int puntosEa = 0, puntosDx = 0, multiDx = 0, multiMatricula = 0;
    int distritos = 0, numeral = 0;
    QString linea20, linea26, linea28;
};
LecturaCso LeerDefinicionEscrita(const QStringList &lineas);
