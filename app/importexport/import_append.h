// The append of imported contacts to the open log book, shared by the ADIF
// and Cabrillo imports: duplicate check, contact numbers, entity data and
// Unix time. It works on a small interface so that it runs the same on the
// main window's log grid and on a plain table (tools, tests).
#pragma once

#include "importexport/log_rows.h"
#include "logcore/callsign_lookup.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace orv::ie
{

// What the append needs of a log book.
class TImportLog
{
  public:
    virtual ~TImportLog() = default;
    // Contacts in grid order (grid rows 1 .. RowCount-2).
    virtual int ContactCount() const = 0;
    virtual QString ContactCell(int contact, int col) const = 0;
    // The number the next contact typed in would get (`progresivo`).
    virtual int Progresivo() const = 0;
    virtual void SetProgresivo(int next) = 0;
    // Writes the row into the entry row, adds a new entry row (">>" in its
    // first cell) and selects the row just written.
    virtual void AppendContact(const TLogRow &row) = 0;
    // Around a run of appends (views may then redraw once).
    virtual void BeginAppend() {}
    virtual void EndAppend() {}
};

// A log book held as plain rows (contacts only).
class TMemoryImportLog : public TImportLog
{
  public:
    std::vector<TLogRow> contacts;
    int progresivo = 1;
    int ContactCount() const override { return int(contacts.size()); }
    QString ContactCell(int contact, int col) const override
    {
        return CellOf(contacts[size_t(contact)], col);
    }
    int Progresivo() const override { return progresivo; }
    void SetProgresivo(int next) override { progresivo = next; }
    void AppendContact(const TLogRow &row) override { contacts.push_back(row); }
};

// The entity columns written for an imported callsign.
struct TEntityCells {
    QString dxcc, conti, cq, itu;
};
using TEntityLookup = std::function<TEntityCells(const QString &call, const QString &band)>;

// The entity columns as the entry panel writes them: on "11M" the CB
// division of the callsign (its number, continent, CQ and ITU zone, from the
// division table), on any other band the entity of the process-wide entity
// table (LookupPrefixData).
TEntityCells ImportEntityCells(const QString &call, const QString &band);

// Log rows (without number, entity data and Unix time) from review rows.
TLogRow LogRowFromAdifReview(const QStringList &review);
TLogRow LogRowFromCabrilloReview(const QStringList &review);

// The review rows marked "SI", as log rows.
std::vector<TLogRow> SelectedAdifRows(const std::vector<QStringList> &review);
std::vector<TLogRow> SelectedCabrilloRows(const std::vector<QStringList> &review);

struct TAppendResult {
    int appended = 0;
    int duplicates = 0;  // rows left out because the log already held them
    int firstNumber = 0; // numbers given (0 when none was appended)
    int lastNumber = 0;
};

// Appends the rows in order. With skipDuplicates, a row whose callsign,
// date, band and mode (exact text; the time is not compared) equal those of
// a contact already in the log, or appended earlier in this run, is left
// out. Every appended contact gets a number above every number the log
// holds and not below `progresivo`, which is then moved past the last one.
// `progress(i, n)` is called now and then.
TAppendResult AppendImported(TImportLog &log, const std::vector<TLogRow> &rows, bool skipDuplicates,
                             const TEntityLookup &lookup,
                             const std::function<void(int done, int total)> &progress = {});

// What an import did, as one line: "N contactos importados, M duplicados
// omitidos, K con errores" (K: records the reader refused), and, when the
// operator left U rows of the review unmarked, ", U sin marcar (no
// importados)"; and, when the reader left fields out (`leftOut`, as
// AdifLeftOutSummary says them), ", " and that phrase.
QString ImportSummary(const TAppendResult &r, int refused, int unmarked = 0, const QString &leftOut = {});

// Contact number text: five digits with leading zeros, longer unchanged.
QString NumeralText(int n);

// Unix time of an imported contact from its date ("yyyy/mm/dd") and time
// ("hh:nn") cells, read as UTC. Parts that are numbers are limited from
// above (a year of 2200 or more is the current year, month 12, day 31,
// hour 23, minute 59); a date or time that is still not valid, or a part
// that is no number, gives the current local date and time.
qint64 ImportUnixTime(const QString &fecha, const QString &utc, const QDateTime &nowLocal);

} // namespace orv::ie

// Entity data of a callsign as both imports take it: the first 5, 4, 3, 2
// and 1 characters of the upper-cased callsign are looked for in the prefix
// column of the entity table, topmost row of the longest match; the fields
// are the row's cells as stored (no locator). Unknown: all empty.
datosindi LookupPrefixData(const TReferenceTables &tables, const QString &indicativo);
datosindi LookupPrefixData(const QString &indicativo);
