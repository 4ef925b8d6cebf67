// Entity and CB division of a callsign, the local time of an offset, and
// the texts of the "Contacto Actual" panel. Every lookup reads the
// process-wide reference tables (or the tables given) and keeps no state,
// so worker threads may call them too.
#pragma once

#include "logcore/reference_tables.h"

#include <QString>

#include <functional>

// The entity data of one callsign, ten texts in this order.
struct datosindi {
    QString prefijo; // prefix that matched, or the CB division number
    QString nombre;  // entity or division name
    QString itu;
    QString cq;
    QString conti;
    QString locator; // six-character locator of the reference point
    QString lati;    // degrees, north positive
    QString longi;   // degrees, east positive
    QString huso;    // local time minus UTC, hours
    QString dxcc;    // DXCC identifier, or the CB division number
    bool operator==(const datosindi &) const = default;
};

// Entity lookup: the first 5, 4, 3, 2 and 1 characters of the upper-cased
// callsign are searched in the prefix column, longest first, topmost row of
// the first length found. Nothing else of the call is looked at ("/"
// included). Unknown: ten empty texts. A row whose coordinates are
// unreadable or out of range gives no locator and writes one line to the
// error log per lookup.
datosindi DatosDeIndicativo(const TReferenceTables &t, const QString &indicativo);
datosindi DatosDeIndicativo(const QString &indicativo);

// CB division lookup by the number the callsign begins with; the last
// division row with that number wins. Unknown: name, continent, ITU and CQ
// "N/A", latitude and longitude "0", locator and offset empty. ITU, CQ and
// offset come from the entity whose name (blanks ignored) is the
// division's. *ok is false when the division's locator cannot be converted
// (latitude and longitude then stay empty).
datosindi DatosCBDeIndicativo(const TReferenceTables &t, const QString &indicativo, bool *ok = nullptr);
datosindi DatosCBDeIndicativo(const QString &indicativo, bool *ok = nullptr);

// The value of the decimal digits the callsign begins with, among its first
// three characters; 0 when it begins with anything else.
int NumeroDivisionDeIndicativo(const QString &indicativo);

// Present local time "hh:mm" at an offset from UTC given in hours ("5.5"
// is UTC+5:30; unreadable text counts as 0), from the program's clock.
QString HoraLocalDeHuso(const QString &huso);

// The texts of the "Contacto Actual" panel, each "--" when empty, named
// after the labels that show them.
struct TContactoActual {
    QString Label1;  // "Prefijo:"
    QString Label2;  // "Nombre:"
    QString Label3;  // "Zona ITU:"
    QString Label4;  // "Zona CQ:"
    QString Label5;  // "Continente:"
    QString Label22; // "DXCC:"
    QString Label28; // "Hora Local:"
    QString Label6;  // "Locator:"
    QString Label7;  // "Distancia:"
    QString Label8;  // "Or. Inicial:"
    QString Label24; // "Or. Final:"
    QString Label26; // "Or. Media:"
    datosindi datos; // the lookup result behind them
};

// The panel for callsign `indi` on band `banda` (the CB lookup only for
// exactly "11M"). `locatorFila` is the "Locator" cell of the log row being
// shown: when it has 4 or 6 characters (trimmed) it wins over the entity's.
TContactoActual damedatos(const QString &indi, const QString &banda, const QString &locatorFila = QString());
TContactoActual damedatos(const TReferenceTables &t, const QString &indi, const QString &banda,
                          const QString &locatorFila = QString());

// The lookups the main window hands to the FT8/FT4 window. Each gives the
// empty text for a call that is empty after trimming blanks, and never
// fails.
using TPaisFunc = std::function<QString(const QString &Indicativo)>;
// Entity name.
QString PaisDeIndicativo(const QString &Indicativo);
// Entity DXCC identifier.
QString DxccDeIndicativo(const QString &Indicativo);
// CB division name, empty when the division is not in the table.
QString PaisCBDeIndicativo(const QString &Indicativo);
// Entity continent, else the CB division's, else empty.
QString ContinenteDeIndicativo(const QString &Indicativo);
