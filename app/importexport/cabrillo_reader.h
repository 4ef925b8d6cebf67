// Reader of Cabrillo contest logs into the rows of the Cabrillo review
// grid. Only the "QSO:" lines are read (in any letter case, from the first
// character of the line), cut at the fixed columns of the Cabrillo 3.0 QSO
// template; header lines and "X-QSO:" lines are ignored.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::ie
{

constexpr int kCabrilloReviewColumns = 9;
const QStringList &CabrilloReviewTitles();

struct TCabrilloReadResult {
    std::vector<QStringList> rows; // review rows, 9 cells, "SI" in column 0
    QStringList lostCharacters;    // LostCharacterNotes of the rows
};

// One "QSO:" line (already known to begin with it) into a review row.
QStringList CabrilloQsoRow(const QString &line);

// Band of a Cabrillo frequency field (blanks already removed): the band
// designators of the format ("7000", "50", "144"...) and any kilohertz
// value inside an amateur band or the 11 m CB band; any other text is
// returned as it is.
QString CabrilloBand(const QString &freq);

// Log mode of a Cabrillo mode code: "PH" is "SSB", "RY" "RTTY", "PS"
// "PSK"; any other code is returned as it is.
QString CabrilloMode(const QString &code);

TCabrilloReadResult ReadCabrilloText(const QString &text);

// Reads a file: as its byte-order mark says, else UTF-8 when the bytes are
// valid UTF-8, else Windows-1252.
// False, with a Spanish reason in *error, when it cannot be read.
bool ReadCabrilloFile(const QString &path, TCabrilloReadResult *out, QString *error = nullptr);

} // namespace orv::ie
