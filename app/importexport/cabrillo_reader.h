// Reader of Cabrillo contest logs into the rows of the Cabrillo review
// grid. Only the "QSO:" lines are read (in any letter case, from the first
// character of the line); header lines and "X-QSO:" lines are ignored.
// The fields of a "QSO:" line are separated by any run of blanks: the
// columns of the Cabrillo 3.0 template are a convention that many writers
// do not keep. A line in those columns (as this program writes it) is
// split there, so exchanges of different lengths, even empty ones, are
// read right; any other line is split into two exchanges of as many
// fields each. A line that does not make a contact (a field missing, a
// date, time or callsign that is none) is reported by its line number and
// never reaches the review grid.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::ie
{

constexpr int kCabrilloReviewColumns = 10;
const QStringList &CabrilloReviewTitles();

struct TCabrilloReadResult {
    std::vector<QStringList> rows; // review rows, 10 cells, "SI" in column 0
    QStringList messages;          // one per "QSO:" line that is left out
    QStringList lostCharacters;    // LostCharacterNotes of the rows
};

// One "QSO:" line (in upper case, already known to begin with it) into a
// review row: worked callsign, date "yyyy/mm/dd", time "hh:nn", band, mode,
// exchange sent and received (the report and what follows it, one blank
// between fields), own callsign and the frequency in MHz
// (CabrilloFrequencyMhz). False, with what failed in Spanish,
// when the line does not make a contact.
bool CabrilloQsoRow(const QString &line, QStringList *row, QString *failed);

// The message of a line left out: its number (1 for the first line of the
// file) and what failed.
QString CabrilloLineError(int line, const QString &what);

// Band of a Cabrillo frequency field (blanks already removed): the band
// designators of the format ("7000", "50", "144"...) and any kilohertz
// value inside an amateur band or the 11 m CB band; any other text is
// returned as it is.
QString CabrilloBand(const QString &freq);

// The frequency of a Cabrillo frequency field (blanks already removed) in
// MHz, as the log keeps it: kilohertz inside a band give "14.205" for
// "14205". A band's own code ("7000", "14000", "50", "144") names the band,
// not a frequency, and gives the empty text, as any other text does.
QString CabrilloFrequencyMhz(const QString &freq);

// Log mode of a Cabrillo mode code: "PH" is "SSB", "RY" "RTTY", "PS"
// "PSK"; any other code is returned as it is.
QString CabrilloMode(const QString &code);

TCabrilloReadResult ReadCabrilloText(const QString &text);

// Reads a file: as its byte-order mark says, else UTF-8 when the bytes are
// valid UTF-8, else Windows-1252.
// False, with a Spanish reason in *error, when it cannot be read.
bool ReadCabrilloFile(const QString &path, TCabrilloReadResult *out, QString *error = nullptr);

} // namespace orv::ie
