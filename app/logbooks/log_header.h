// The log-book header file (".lbh"): 101 text lines addressed by position,
// Windows-1252, CR LF after every line. It holds everything about a log
// book that is not a contact: name, DME, station callsign, operators, the
// contest rules and last stored score table, the band list and the points
// factor. This module reads, writes, upgrades and interprets those lines;
// the windows only move the results into their controls.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

// Line count of a current header, and the size below which a header is an
// old one that the log-book window upgrades in memory.
constexpr int kLineasCabecera = 101;
constexpr int kLineasCabeceraActual = 92;

// Positions of the lines the program reads or writes.
namespace LineaCab
{
constexpr int Nombre = 0;
constexpr int Dme = 1;
constexpr int Indicativo = 2;
constexpr int NumOperadores = 3;
constexpr int PrimerOperador = 4; // operators 1..10 in lines 4..13
constexpr int MaxOperadores = 10;
constexpr int Concurso = 14;
constexpr int PuntosEa = 15;
constexpr int PuntosDx = 16;
constexpr int MultiDx = 17;
constexpr int MultiMatricula = 18;
constexpr int IndicativoMulti = 19;
constexpr int Intercambio = 20;
constexpr int IndicativoPuntos = 21;
constexpr int MultiOperador = 22;
constexpr int MultiBanda = 23;
constexpr int MultiDistritos = 24;
constexpr int TablaBandas = 26;  // score table row 0, columns 1..7
constexpr int TablaPuntos = 34;  // row 1, columns 1..8
constexpr int TablaMultis = 43;  // row 2, columns 1..8
constexpr int PrimeraBanda = 52; // band list, 21 lines
constexpr int NumBandas = 21;
constexpr int PrimerModo = 74; // first ten modes
constexpr int NumModos = 10;
constexpr int Factor = 84;
constexpr int DistritosEa = 90;
constexpr int MultiEa = 91;
} // namespace LineaCab

// "--": a spare line or an unset value.
QString LineaLibre();

// The 21 standard bands and the 13 modes every log book starts with, and
// the entry selected by default in each ("40M", "SSB").
const QStringList &BandasEstandar();
const QStringList &ModosEstandar();
constexpr int kBandaEstandarInicial = 3;
constexpr int kModoEstandarInicial = 0;

// 101 lines of "--".
QStringList CabeceraVacia();

// Reads a header file into lines (a byte-order mark is honoured; without
// one the file is Windows-1252). False with *error set when it cannot be
// read.
bool LeerCabecera(const QString &path, QStringList *lines, QString *error = nullptr);
// Writes the lines, CR LF after each, in Windows-1252, replacing the file
// in one step (temporary file and rename), so a crash never leaves half a
// header. False with *error set on failure; the old file is then intact.
// A header whose book another program holds is not written (*error says
// so, naming the book).
bool EscribirCabecera(const QString &path, const QStringList &lines, QString *error = nullptr);

// Brings an old header (fewer than 92 lines) up to date in memory: keeps
// its first five lines, fills the missing name/DME/count/callsign/operator,
// and sets the contest and band defaults. Headers of 92 lines or more are
// left untouched. The file on disk is not written.
void ActualizarCabecera(QStringList &lines, const QString &nombre, bool concurso);
// The placeholders the upgrade puts into an empty callsign and operator.
QString IndicativoProvisional();

// True when the lines describe a complete contest: at least 92 lines,
// line 14 "Si", lines 15-18 set, and a band either in the stored score
// table (26-32) or in the band list (52-72).
bool ConcursoCompleto(const QStringList &lines);

// The points factor as the header stores it ("2", "1.5"; "--" for 0), and
// back (anything that is not a number reads as 0).
QString TextoFactor(double fc);
double LeerFactor(const QString &line);

// The contest score table of the main window: rows 0 bands, 1 points,
// 2 multipliers; columns 1-7 one band each, column 8 the totals, column 9
// a spare band column that only the per-contact recount fills. Column 0,
// the cell (8, 0) and column 9 are not stored.
struct TablaPuntos {
    static constexpr int Filas = 3;
    static constexpr int Columnas = 10;
    std::array<std::array<QString, Columnas>, Filas> celda; // [row][col]
    QString &at(int col, int row) { return celda[size_t(row)][size_t(col)]; }
    const QString &at(int col, int row) const { return celda[size_t(row)][size_t(col)]; }
};
// Loads rows 0-2 from the header lines (lines 26-32, 34-41, 43-50). A
// header too short for them gives empty band columns and "0" totals.
void CargarTablaPuntos(const QStringList &lines, TablaPuntos &tabla);
// Columns whose band cell holds "--" are emptied in all three rows; a
// total of "--" becomes "0".
void OrdenarTablaPuntos(TablaPuntos &tabla);
// A fresh table for a new log book: band columns empty, totals "0".
void VaciarTablaPuntos(TablaPuntos &tabla);
// Copies rows 0-2 of the table into the header lines (the write-back that
// keeps the last score with the log book).
void GuardarTablaPuntos(const TablaPuntos &tabla, QStringList &lines);

// The contest rules of a log book (header lines 15-24, 90 and 91) in the
// form the main window's contest fields take them.
struct ValoresConcurso {
    QString puntosEa, puntosDx, multiDx, multiMatricula, indicativoMulti, indicativoPuntos;
    int multiOperador = 0, multiBanda = 0, distritos = 0, distritosEa = 0; // 1 or 0
    QString multiEa;
};

// What the readers take from a header. Built without touching any window,
// so a header that cannot be applied is refused before anything changes.
struct AjustesCabecera {
    QString nombre, dme, indicativo;
    QString concurso;    // line 14 with every blank removed
    QString intercambio; // line 20
    // Lines 15-24 always (the flags are lines 22-24 exactly "1"); line 90
    // exactly "1" and line 91 ("0" when it sorts at or before "0") only for
    // a contest.
    ValoresConcurso valores;
    QStringList operadores;  // lines 4..3+n
    bool esConcurso = false; // contest switch "Si" and a complete contest
    QStringList bandas;      // the band selector's items
    int bandaSeleccionada = 0;
    double fc = 0; // line 84
};

// How a reader treats a line-3 operator count that is not a whole number:
// refuse the header, or count no operators.
enum class CuentaOperadores { Estricta, Tolerante };

// Interprets header lines by the reading rules. False with *error (Spanish)
// when the header lacks a line it needs or, with a strict count, when line 3
// is not a whole number. A count above 10 reads as 10.
bool InterpretarCabecera(const QStringList &lines, CuentaOperadores cuenta, AjustesCabecera *out,
                         QString *error = nullptr);

// The band selector a header gives: its own list (lines 52-72 but "--")
// with the first selected when line 52 holds a band, else the 21 standard
// bands with "40M".
void BandasDeCabecera(const QStringList &lines, QStringList *bandas, int *seleccion);

// The contents of a new log book's header, as the settings dialog collects
// them.
struct DatosLibroNuevo {
    QString nombre, dme, indicativo;
    QStringList operadores; // at most 10 are stored
    QString concurso = QStringLiteral("No");
    ValoresConcurso valores;
    bool numeral = false; // the exchange is the serial number
    QString intercambio;
    QStringList bandas; // lines 52-72 (the first 21)
    QStringList modos;  // lines 74-83 (the first 10)
    double fc = 0;
};

// The 101 lines of a new header.
QStringList ComponerCabecera(const DatosLibroNuevo &datos);
// The exchange a new log book stores: "numeral" or the typed text.
QString IntercambioDe(const DatosLibroNuevo &datos);
