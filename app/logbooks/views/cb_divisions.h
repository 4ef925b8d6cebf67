// The CB divisions worked and confirmed in a log: every contact whose
// callsign starts with a division number marks that division worked, and
// confirmed when its paper or eQSL card came back ("Y"). Plain functions
// over the log grid and the division table; the window shows the result.
#pragma once

#include "logcore/log_grid.h"
#include "logcore/reference_tables.h"

#include <QString>

#include <vector>

// The division number at the head of a callsign: the value of the decimal
// digits among its first three characters, up to the first other
// character; 0 when it does not start with a digit ("161AB" 161, "30A" 30,
// "9A" 9, "A1" 0, "030X" 30, "1234" 123).
int NumeroDivisionCB(const QString &indicativo);

// What "Trabajada" and "Confirmada" mean in the state column; empty is not
// worked.
inline const QString kDivisionTrabajada = QStringLiteral("Trabajada");
inline const QString kDivisionConfirmada = QStringLiteral("Confirmada");

struct FilaDivision {
    QString numero;
    QString nombre;
    QString estado; // "", "Trabajada" or "Confirmada"
};

struct EstadisticaDivisiones {
    std::vector<FilaDivision> filas; // one per row of the division table, in its order
    int trabajadas = 0;              // divisions with a state
    int confirmadas = 0;             // divisions "Confirmada"
    int sinDivision = 0;             // contacts whose division has no row (skipped)
};

// The update over every log row after the title row. A contact whose number
// is 0 is skipped, and so is one whose number has no row in the table.
EstadisticaDivisiones CalcularDivisiones(const std::vector<TDivisionRow> &tabla, const TStringGrid &log);

// The summary the window shows after an update.
QString ResumenDivisiones(const EstadisticaDivisiones &e);
