// The station a log-book header names. A header that lost its callsign
// (an empty or damaged file, or an old one upgraded with the placeholder)
// would have contacts logged under the placeholder; these functions tell
// such a header and rebuild it around the station's own callsign.
#pragma once

#include <QString>
#include <QStringList>

// True for the placeholder, whatever its letter case and blanks.
bool EsIndicativoProvisional(const QString &indicativo);

// True when the header cannot name the station: its callsign line is
// missing, blank, "--" or the placeholder, or one of its operators is the
// placeholder. Contacts must not be logged under such a header as it is.
bool CabeceraSinEstacion(const QStringList &lines);
// True when the header is no text at all (a binary or overwritten file):
// some line holds a control character other than a tab, or a byte that no
// text encoding gave. Such a header is treated as an empty one; its bytes
// are never shown.
bool CabeceraDanada(const QStringList &lines);

// A header for the log book `nombre` rebuilt around the station callsign
// `indicativo` (from the station information): a header that holds nothing
// becomes a fresh non-contest one with the standard lists; any other keeps
// what it has (an old one upgraded first) and gets the callsign in line 2,
// and as its operator wherever an operator is missing or the placeholder.
QStringList ReconstruirCabecera(const QStringList &lines, const QString &nombre, const QString &indicativo);
