// The log-grid half of a LogBookHost, over the program's log grid and
// contact files: a contact file is read completely aside, and only takes
// the grid's place once the whole open has been checked; a new log book's
// empty contact file is written without touching the grid.
#pragma once

#include "logcore/log_columns.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"

#include <QString>

class ContactosAparte
{
  public:
    // Reads the contact file into the aside grid (column widths the file
    // lacks take the log grid's default). False with *error (Spanish) when
    // it cannot be read or is not a contact file; the log grid is untouched.
    bool Leer(const QString &ruta, const TStringGrid &log, QString *error);
    // The log grid takes the contacts read last, as LoadStringGrid does: the
    // log book is marked loaded, pending messages run, and a file too small
    // for the title row and column brings "Este log contiene errores...".
    // Called right after BorraLog, whose new grid generation drops every
    // background save of the log book that was open.
    void Instalar(TStringGrid &log);

  private:
    TStringGrid aparte_{0, 0};
    bool sinFijas_ = false;
    QString ruta_;
    HuellaLbk huella_; // which bytes were read
};

// Writes an empty log (the titles and an empty entry row, laid out as
// BorraLog lays out the log grid) as the contact file at ruta, leaving the
// log grid as it is. False with *error on failure.
bool EscribirLogVacio(const QString &ruta, const TStringGrid &log, const ColumnasVisibles &visibles,
                      QString *error);

// Writes a cell, widening the grid when the column lies past its last one
// (old contact files may have fewer than 30 columns). Rows outside the grid
// are ignored.
void PonerCeldaLog(TStringGrid &log, int col, int row, const QString &texto);
