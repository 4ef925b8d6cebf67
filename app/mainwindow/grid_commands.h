// What the operator does with contacts already in the log grid: the row
// menu, the hand-off to the contact editor, the paper-QSL marks, the calls
// window and the deletion with its tombstone and its message to the other
// stations. The handlers are TForm1 members (grid_commands.cpp); the texts
// and records they build are plain functions of the grid, here.
#pragma once

#include "logcore/log_grid.h"

#include <QList>
#include <QString>
#include <QStringList>

// The contact key of a log row, the same on every station:
// CALL|yyyymmdd|hhnn|BAND|MODE (callsign, band and mode trimmed and in
// capitals; "/" taken out of the date, ":" and blanks out of the time).
QString ClaveQSO(const TStringGrid &grid, int fila);

// The command that tells the other stations a contact was deleted: its row
// in this station's grid and its key.
QString MensajeEliminar(int fila, const QString &clave);

// A log row as the contact editor shows it.
struct TDatosEditor {
    QString Indicativo;                             // column 1
    QString ClaveOriginal;                          // ClaveQSO of the row before editing
    QString Frecuencia;                             // column 29 when it is a decimal number, else empty
    QString RstRecibido;                            // column 7
    QString RstEnviado;                             // column 6
    QString Operador;                               // column 12
    QString Hora;                                   // column 2
    QString Fecha;                                  // column 3
    QString Banda;                                  // column 4
    QString Modo;                                   // column 5
    bool QslEnviada = false, QslRecibida = false;   // columns 14, 15 exactly "Y"
    QString ViaQsl;                                 // column 16
    bool EqslEnviada = false, EqslRecibida = false; // columns 17, 18 exactly "Y"
    // Columns 19 to 26.
    QString Nombre, Direccion1, Direccion2, CodigoPostal, Pais, Locator, Email, InfoQsl;
    // Column 27 with every "\n" (or "\N") written as a line break.
    QString Comentario;
    // Column 28: one entry per award, each written followed by "+".
    QStringList Diplomas;
};
TDatosEditor DatosEditorDeFila(const TStringGrid &grid, int fila);

// The contacts of one callsign (column 1 exactly equal), in log order:
// callsign, date, time, band, mode and the log row number.
QList<QStringList> QSOsConIndicativo(const TStringGrid &grid, const QString &indicativo);
