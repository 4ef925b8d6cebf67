// The main window's contest fields: the rules of the open log book that the
// add-contact transaction, the contest scoring, the exports and the digital
// modes window read. Opening a log book sets them from its header; outside
// a contest the rules keep the values they had.
#pragma once

#include <QString>

struct TCamposConcurso {
    // Points per contact with a Spanish station and with any other.
    QString puntosea, puntosdx;
    // Value of a new entity and of a new registration.
    QString multidx, multimatricula;
    // The special multiplier callsign and the points it is worth.
    QString indicativomulti, indicativopuntos;
    // Exchange of the open log book: empty = none; "numeral" = a serial
    // number is sent; any other text is sent as it stands.
    QString intercambio;
    // Value of the Spanish-district multiplier ("0" = none).
    QString multiea;
    // Switches, 1 = yes: multi-operator, multi-band, call areas and Spanish
    // districts as multipliers.
    int multioperador = 0, multibanda = 0, distritos = 0, distritosea = 0;
    // Points correction factor.
    double fc = 0;
    // Serial number the next contact will send.
    int progresivo = 1;
};
