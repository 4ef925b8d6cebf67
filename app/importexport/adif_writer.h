// ADIF export of the log book: a four-line header ending in <EOH>, then one
// line of fields per contact ending in <EOR>. The ADIF import reads this
// dialect back.
#pragma once

#include "importexport/export_common.h"
#include "importexport/log_rows.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::ie
{

struct TAdifExportInfo {
    QString logCallsign;     // the log book's callsign, for the header line
    QString stationCallsign; // STATION_CALLSIGN of every contact
    QString exportedAt;      // local date and time of the export, as shown
    QString version;         // ProgramVersionText()
    QString banner;          // the header's second line (AdifBannerLine())
};

// The maker club's banner: its name, web address and e-mail address (the
// last two as configured for the about box), joined by " - ".
QString AdifBannerLine();

// The lines of the ADIF text for the contacts of the range.
QStringList GenerateAdifLines(const std::vector<TLogRow> &contacts, const TExportRange &range,
                              const TAdifExportInfo &info);

// One contact's line (fields and "<EOR>").
QString AdifContactLine(const TLogRow &row, const QString &stationCallsign);

// ADDRESS of a contact: its address lines and postal code that are not
// empty, trimmed and joined by one blank; empty when all are.
QString AdifAddress(const TLogRow &row);

// QSL_SENT_VIA letter of the log's "QSL Vía" word ("Directa" -> "D");
// any other text unchanged.
QString AdifViaCode(const QString &via);

} // namespace orv::ie
