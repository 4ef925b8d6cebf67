// Reader of ADIF files (.adi) into the rows of the ADIF review grid.
//
// Text before the header's end marker <EOH> is skipped (a file whose first
// character is "<" has no header). Each record runs up to the next <EOR>;
// inside it the fields are walked one by one by their lengths, so a value
// never passes for a tag and unknown fields are skipped whole. Tags and
// markers are read in any letter case; the values taken reach the grid in
// upper case, one character for one character.
//
// Lengths count as the ADIF standard counts them: the bytes of the value in
// the file. In a Windows-1252 file that is one byte per character; in a
// UTF-8 file it is the UTF-8 bytes, except that a count which would end in
// the middle of a character is taken as a count of characters, as some
// writers produce. A data-type indicator after the length (<CALL:5:S>) is
// allowed.
//
// A record that breaks a rule (a required field missing, a length that is
// no number, a forbidden character) is dropped with one message naming its
// position in the file; the records before and after it are kept.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace orv::ie
{

// Columns of the ADIF review grid.
constexpr int kAdifReviewColumns = 22;
const QStringList &AdifReviewTitles();

enum class AdifLengthUnit {
    Bytes8Bit, // Windows-1252 (or any one-byte) file: one byte per character
    Utf8Bytes, // UTF-8 file
    Utf16Units // file marked UTF-16: no byte form to count, so characters
};

struct TAdifReadResult {
    std::vector<QStringList> rows; // review rows, kAdifReviewColumns cells, "SI" in column 0
    QStringList messages;          // one per dropped record, in file order
    QStringList lostCharacters;    // LostCharacterNotes of the rows
    int records = 0;               // records found (<EOR> markers after the header)
};

// Called now and then while reading: records read so far and the total.
using TReadProgress = std::function<void(int done, int total)>;

TAdifReadResult ReadAdifText(const QString &text, AdifLengthUnit unit = AdifLengthUnit::Bytes8Bit,
                             const TReadProgress &progress = {});

// Reads a file: as its byte-order mark says, else UTF-8 when the bytes are
// valid UTF-8, else Windows-1252.
// False, with a Spanish reason in *error, when it cannot be read.
bool ReadAdifFile(const QString &path, TAdifReadResult *out, QString *error = nullptr,
                  const TReadProgress &progress = {});

// The message of a dropped record: its position (1 for the first record of
// the file) and the field that failed.
QString AdifRecordError(int position, const QString &tag);

} // namespace orv::ie
