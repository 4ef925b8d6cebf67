// Cabrillo 3.0 export of the log book: the header of tagged lines (the
// contest part only while a contest log book is open), one "QSO:" line per
// contact in the fixed columns of the QSO template (with the contact's own
// mode, and its own frequency below 30 MHz), and "END-OF-LOG:".
#pragma once

#include "importexport/export_common.h"
#include "importexport/import_export_host.h"
#include "importexport/log_rows.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::ie
{

// The items of the export window's "MODO:" list, in order.
const QStringList &CabrilloModeItems();

struct TCabrilloExportInfo {
    QString callsign; // the log book's callsign
    // Contest part of the header (written only while `contest`).
    bool contest = false;
    QString club;               // "CLUB:" field
    QString contestName;        // "CONCURSO:" field
    int modeItem = -1;          // selected item of the "MODO:" list (-1: none)
    QString power;              // "POWER:" text
    QString station;            // "ESTACION:" text ("No utilizar" leaves the line out)
    QString transmitter;        // "TRANSMISOR:" text (idem)
    bool multiBand = false;     // `multibanda`
    bool multiOperator = false; // `multioperador`
    QString bandSelector;       // the entry panel's band text
    QString pointsTotal;        // contest score table: points total
    QString multipliersTotal;   // and multipliers total
    double fc = 0;              // contest correction factor
    // Always written.
    QStringList operators;                             // the log book's operators, in list order
    QString name, address, state, postalCode, country; // station information
    QString soapbox;                                   // soap-box text (one SOAPBOX line per line)
    QString version;                                   // ProgramVersionText()
};

// The export window's own fields of the Cabrillo header.
struct TCabrilloWindowFields {
    QString club;        // "CLUB:"
    QString contestName; // "CONCURSO:"
    int modeItem = 0;    // "MODO:" item (-1: a typed text that is none)
    QString power;       // "POWER:"
    QString station;     // "ESTACION:"
    QString transmitter; // "TRANSMISOR:"
    QString soapbox;     // "Comentarios (Soap Box)"
};

// The fields as the window shows them for a log book before the operator
// changes anything: no club, the log book's name as the contest, "SSB",
// "HIGH", and "No utilizar" for the station and the transmitter.
TCabrilloWindowFields CabrilloWindowDefaults(const QString &logName);

// Everything the Cabrillo header says: the log book and the station as the
// snapshot holds them, and the window's fields. The export window and
// orvtool build their headers with it.
TCabrilloExportInfo CabrilloExportInfoOf(const TExportSnapshot &s, const TCabrilloWindowFields &w);

// Cabrillo QSO mode of a log mode: "CW", "PH" (phone), "FM", "RY" (RTTY)
// or "DG" (other digital modes); a mode that ADIF names as a submode takes
// the code of its ADIF mode ("PSK31" is "DG"); the empty text for a mode
// it does not know.
QString CabrilloModeCode(const QString &logMode);

// Frequency field of a contact: its own frequency in kilohertz, right
// aligned in five places, when the log holds one below 30 MHz (column 29,
// MHz, "." or ",") that lies in the contact's band; otherwise the band's
// code (CabrilloBandCode).
QString CabrilloFrequency(const TLogRow &row);

// Cabrillo frequency field of a log band (" 7000", "   50"...); a band
// outside the table gives its own text.
QString CabrilloBandCode(const QString &band);

// Claimed score: points times multipliers, times the correction factor
// when it is not 0, rounded half away from zero.
qint64 CabrilloClaimedScore(const QString &points, const QString &multipliers, double fc);

// One "QSO:" line.
QString CabrilloQsoLine(const TLogRow &row, const QString &ownCall, const QString &modeCode);

QStringList GenerateCabrilloLines(const std::vector<TLogRow> &contacts, const TExportRange &range,
                                  const TCabrilloExportInfo &info);

} // namespace orv::ie
