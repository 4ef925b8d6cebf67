// Reader of ADIF files (.adi) into the rows of the ADIF review grid.
//
// Text before the header's end marker <EOH> is skipped (a file whose first
// character is "<" has no header). From there the fields are walked one by
// one by their declared lengths, and each <EOR> marker between fields ends
// a record. So a value is always text: "<3", ">", ":" and even "<eor>"
// inside it neither drop nor split a record, and a value never passes for a
// field. Fields the log has no column for are never dropped unsaid: the
// satellite and propagation fields and the notes (AdifCommentFields) go
// into the comment, and the names of the others, with the number of
// records that carried them, are in the result's leftOut. Tags and markers are read in
// any letter case; the values taken reach the grid in upper case, one
// character for one character.
//
// Lengths count the characters of the value, as this program writes them.
// In a UTF-8 file some writers count bytes instead; such a count is
// recognised where it ends right before the next field and the count of
// characters does not, or runs through a tag or an <EOR> to get to one:
// a value never takes the record end and the next record with it. A
// data-type indicator after the length (<CALL:5:S>) is allowed.
//
// A length that cannot be right, because it runs past the end of the file
// or over the next field into text that is no field, makes its field bad;
// reading goes on at that next field, so the records after it are kept.
// A record that breaks a rule (a required field missing, a length that is
// no number or cannot be right, a callsign, QSO_DATE or TIME_ON that cannot
// be one) is dropped with one message naming its position in the file and
// its callsign; the records before and after it are kept. A record that
// gives CALL, QSO_DATE or TIME_ON twice is two contacts run together (an
// <EOR> missing, or a value whose length takes in the <EOR>, which is then
// named): it is dropped the same way, never read as one contact. A record
// without BAND takes the band of its FREQ from the band plan; ADIF's
// "1.25cm" is the log's "1.5CM". A last
// record that the end of the file cuts off before its <EOR> is dropped
// with a message that says so.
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
    Characters, // lengths count characters
    Utf8File    // characters, or UTF-8 bytes where a writer counted those
};

// A field that the log book has no column for and does not keep in the
// comment: its name (in capitals) and the number of records that gave it a
// value.
struct TAdifLeftOutField {
    QString name;
    int records = 0;
    int lastRecord = 0; // the last record counted (while reading)
};

struct TAdifReadResult {
    std::vector<QStringList> rows; // review rows, kAdifReviewColumns cells, "SI" in column 0
    QStringList messages;          // one per dropped record, in file order
    QStringList lostCharacters;    // LostCharacterNotes of the rows
    // The fields of the accepted records that were left out, in the order
    // they first appear (AdifLeftOutReport).
    std::vector<TAdifLeftOutField> leftOut;
    int records = 0; // records found (each closed by its <EOR>), the cut one included
    // AdifNotAdifText() when the text has neither a header end nor a
    // record, AdifTextBeforeRecordsText() when it holds fields but neither
    // a header end nor a field at its start; empty otherwise.
    QString notAdif;
};

// What the operator is told of the fields left out: a line that says what
// follows, then one line per field with the number of records, as in
// "TX_PWR (en 3 registros)". Empty when nothing was left out.
QStringList AdifLeftOutReport(const std::vector<TAdifLeftOutField> &leftOut);
// The same in one phrase for the import's summary line: "campos no
// importados: TX_PWR en 3, MY_GRIDSQUARE en 3"; empty when none.
QString AdifLeftOutSummary(const std::vector<TAdifLeftOutField> &leftOut);

// What the import says of a text that holds no ADIF at all.
QString AdifNotAdifText();
// What it says of a text without <EOH> whose fields come after other text
// (so none of them is read as a record).
QString AdifTextBeforeRecordsText();

// The message of a last record that the end of the file cuts off before
// its <EOR> (position and callsign as in AdifRecordError).
QString AdifCutRecordError(int position, const QString &call = QString());

// Called now and then while reading: records read so far and the total.
using TReadProgress = std::function<void(int done, int total)>;

TAdifReadResult ReadAdifText(const QString &text, AdifLengthUnit unit = AdifLengthUnit::Characters,
                             const TReadProgress &progress = {});

// Reads a file: as its byte-order mark says, else UTF-8 when the bytes are
// valid UTF-8, else Windows-1252.
// False, with a Spanish reason in *error, when it cannot be read.
bool ReadAdifFile(const QString &path, TAdifReadResult *out, QString *error = nullptr,
                  const TReadProgress &progress = {});

// The message of a dropped record: its position (1 for the first record of
// the file), its callsign when it gives one (as in "QSO 2 (EA1AB)"), the
// field that failed and, for a value that cannot be right (a callsign,
// date or time that cannot be one), the reason.
QString AdifRecordError(int position, const QString &tag, const QString &reason = QString(),
                        const QString &call = QString());

} // namespace orv::ie
