/*
 * Turns marked review rows into log rows and appends them to a log book. Selected rows are copied
 * column by column into blank log rows; AppendImported then scans the existing contacts for their
 * highest number and, if asked, their duplicate keys, and fills in number, entity cells and Unix
 * time before each append. It reaches the log only through TImportLog, reading the contact count
 * before BeginAppend and moving the next number after EndAppend.
 */
#include "importexport/import_append.h"

#include "platform/clock.h"

#include <QSet>

#include <algorithm>

namespace orv::ie
{

namespace
{

// U+001F between the parts keeps them apart: band "20M" with mode "CW" and band "20" with mode
// "MCW" would otherwise give the same key.
QString DupKey(const QString &call, const QString &fecha, const QString &banda, const QString &modo)
{
    QString k;
    k.reserve(call.size() + fecha.size() + banda.size() + modo.size() + 3);
    k += call;
    k += QChar(0x1F);
    k += fecha;
    k += QChar(0x1F);
    k += banda;
    k += QChar(0x1F);
    k += modo;
    return k;
}

// The contact number in a cell, read as the log reads it (trimmed, whole
// number); -1 when it is none.
int NumberIn(const QString &cell)
{
    bool ok = false;
    // The search for the highest number starts from 0, so the -1 of an unreadable cell has no
    // effect on it.
    const int n = cell.trimmed().toInt(&ok);
    return ok ? n : -1;
}

// Review column -> log column.
struct Map {
    int review;
    int log;
};
// Review column 0 holds the "SI" mark and is not mapped. The pairs are not in review order (3
// stands before 2, 13 before 12), which is harmless because each pair fills a different log
// column.
constexpr Map kAdifMap[] = {
    {1, kColDistintivo}, {3, kColUtc},      {2, kColFecha},    {4, kColBanda},    {5, kColModo},
    {6, kColRstE},       {7, kColRstR},     {8, kColOperador}, {9, kColQslEnv},   {10, kColQslRec},
    {11, kColQslVia},    {13, kColEqslEn},  {12, kColEqslRc},  {14, kColNombre},  {15, kColDireccion1},
    {16, kColPais},      {17, kColLocator}, {18, kColEmail},   {19, kColQslInfo}, {20, kColComentarios},
    {21, kColFrecuencia}};
// The frequency is review column 9 here but 21 in the ADIF review, so the two tables cannot stand
// in for each other.
constexpr Map kCabrilloMap[] = {{1, kColDistintivo}, {3, kColUtc},      {2, kColFecha},
                                {4, kColBanda},      {5, kColModo},     {6, kColRstE},
                                {7, kColRstR},       {8, kColOperador}, {9, kColFrecuencia}};

template <size_t N> TLogRow Mapped(const QStringList &review, const Map (&map)[N])
{
    // Columns without a pair keep the blank row's value; number, entity and Unix time cells are
    // filled in by AppendImported.
    TLogRow row = EmptyLogRow();
    for (const Map &m : map)
        row[m.log] = CellOf(review, m.review);
    return row;
}

// Keeps the review's order, which is also the order in which the contacts are numbered. The mark
// must be exactly "SI".
template <typename F> std::vector<TLogRow> Selected(const std::vector<QStringList> &review, F toLog)
{
    std::vector<TLogRow> out;
    for (const QStringList &r : review)
        if (CellOf(r, 0) == QLatin1String("SI"))
            out.push_back(toLog(r));
    return out;
}

} // namespace

TLogRow LogRowFromAdifReview(const QStringList &review)
{
    return Mapped(review, kAdifMap);
}

TLogRow LogRowFromCabrilloReview(const QStringList &review)
{
    return Mapped(review, kCabrilloMap);
}

std::vector<TLogRow> SelectedAdifRows(const std::vector<QStringList> &review)
{
    return Selected(review, LogRowFromAdifReview);
}

std::vector<TLogRow> SelectedCabrilloRows(const std::vector<QStringList> &review)
{
    return Selected(review, LogRowFromCabrilloReview);
}

QString ImportSummary(const TAppendResult &r, int refused, int unmarked, const QString &leftOut)
{
    const auto cuenta = [](int n, const char *uno, const char *varios) {
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? uno : varios);
    };
    QString s = cuenta(r.appended, "contacto importado", "contactos importados") + QStringLiteral(", ") +
                cuenta(r.duplicates, "duplicado omitido", "duplicados omitidos") + QStringLiteral(", ") +
                cuenta(refused, "con error", "con errores");
    // The three counts above appear even at 0, the parts from here on only when they have
    // something to say. One appended, no duplicate and two refused read "1 contacto importado, 0
    // duplicados omitidos, 2 con errores".
    if (unmarked > 0)
        s += QStringLiteral(", ") +
             cuenta(unmarked, "sin marcar (no importado)", "sin marcar (no importados)");
    if (!leftOut.isEmpty())
        s += QStringLiteral(", ") + leftOut;
    return s;
}

QString NumeralText(int n)
{
    return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

qint64 ImportUnixTime(const QString &fecha, const QString &utc, const QDateTime &nowLocal)
{
    // Cut by position without looking at the separators: "2024-03-15" gives the same parts as
    // "2024/03/15".
    const QString parts[5] = {fecha.mid(0, 4), fecha.mid(5, 2), fecha.mid(8, 2), utc.mid(0, 2),
                              utc.mid(3, 2)};
    int v[5];
    bool allNumbers = true;
    for (int i = 0; i < 5 && allNumbers; ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok);
        allNumbers = ok;
        // -1 becomes 65535 and then meets the upper limits below like any other oversized part.
        v[i] = int(quint16(n)); // a negative number reads as a very large one
    }
    QDateTime t;
    if (allNumbers) {
        const int year = v[0] >= 2200 ? nowLocal.date().year() : v[0];
        // Month 13 comes down to 12, but the day is not fitted to the month: "2023/02/31" stays
        // invalid and ends up with the current time.
        const QDate d(year, std::min(v[1], 12), std::min(v[2], 31));
        const QTime tm(std::min(v[3], 23), std::min(v[4], 59), 0);
        if (year > 0 && d.isValid() && tm.isValid())
            t = QDateTime(d, tm, Qt::UTC);
    }
    if (!t.isValid())
        t = QDateTime(nowLocal.date(), nowLocal.time(), Qt::UTC);
    return t.toSecsSinceEpoch();
}

TAppendResult AppendImported(TImportLog &log, const std::vector<TLogRow> &rows, bool skipDuplicates,
                             const TEntityLookup &lookup, const std::function<void(int, int)> &progress)
{
    TAppendResult res;
    QSet<QString> seen;
    int maxNumber = 0;
    const int existing = log.ContactCount();
    if (skipDuplicates)
        seen.reserve(existing + int(rows.size()));
    // Runs even without skipDuplicates, because the numbering needs the highest number. If that is
    // 120, the first new contact gets 121 with `progresivo` at 118, and 130 with `progresivo` at
    // 130.
    for (int i = 0; i < existing; ++i) {
        maxNumber = std::max(maxNumber, NumberIn(log.ContactCell(i, kColNumeral)));
        if (skipDuplicates)
            seen.insert(DupKey(log.ContactCell(i, kColDistintivo), log.ContactCell(i, kColFecha),
                               log.ContactCell(i, kColBanda), log.ContactCell(i, kColModo)));
    }
    // Never a number that the log already holds, and never one below the
    // number the next typed contact would get.
    int next = std::max({maxNumber + 1, log.Progresivo(), 1});
    // Read once, so that rows without a usable date or time get the same stamp throughout the run.
    const QDateTime now = orv::NowLocal();

    const int total = int(rows.size());
    log.BeginAppend();
    for (int i = 0; i < total; ++i) {
        const TLogRow &src = rows[size_t(i)];
        if (skipDuplicates) {
            const QString key = DupKey(CellOf(src, kColDistintivo), CellOf(src, kColFecha),
                                       CellOf(src, kColBanda), CellOf(src, kColModo));
            if (seen.contains(key)) {
                ++res.duplicates;
                continue;
            }
            // Recorded at once, so a second copy within `rows` is caught as well. A skipped row
            // uses up no number.
            seen.insert(key);
        }
        TLogRow row = src;
        // Short rows are padded first, because the cells below are written by index.
        while (row.size() < kLogColumns)
            row.append(QString());
        row[kColNumeral] = NumeralText(next);
        // With an empty lookup the entity cells stay as the source row had them.
        if (lookup) {
            const TEntityCells e = lookup(row[kColDistintivo], row[kColBanda]);
            row[kColDxcc] = e.dxcc;
            row[kColCont] = e.conti;
            row[kColCq] = e.cq;
            row[kColItu] = e.itu;
        }
        row[kColUnix] = QString::number(ImportUnixTime(row[kColFecha], row[kColUtc], now));
        log.AppendContact(row);
        if (res.appended == 0)
            res.firstNumber = next;
        res.lastNumber = next;
        ++res.appended;
        ++next;
        if (progress && ((i + 1) % 256 == 0 || i + 1 == total))
            progress(i + 1, total);
    }
    log.EndAppend();
    // When nothing was appended `progresivo` stays put, even if the log holds a higher number.
    if (res.appended > 0)
        log.SetProgresivo(next);
    return res;
}

TEntityCells ImportEntityCells(const QString &call, const QString &band)
{
    // The callsign is upper-cased for the CB lookup only; LookupPrefixData does that itself.
    const datosindi d =
        band == QLatin1String("11M") ? DatosCBDeIndicativo(call.toUpper()) : LookupPrefixData(call);
    return TEntityCells{d.dxcc, d.conti, d.cq, d.itu};
}

} // namespace orv::ie

datosindi LookupPrefixData(const TReferenceTables &tables, const QString &indicativo)
{
    const QString call = indicativo.toUpper();
    int row = -1;
    // Longest first, stopping at the first hit: "ea8abc" is tried as EA8AB, EA8A, then EA8, so a
    // row for EA8 wins over one for EA. An empty callsign tries nothing and gives empty data.
    for (qsizetype len = std::min<qsizetype>(5, call.size()); len >= 1 && row < 0; --len)
        row = tables.FindPrefixRow(QStringView(call).left(len));
    datosindi d;
    if (row < 0)
        return d;
    const TEntityRow &r = tables.Entidades()[size_t(row)];
    d.prefijo = r.prefijo;
    d.nombre = r.nombre;
    d.cq = r.cq;
    d.itu = r.itu;
    d.conti = r.conti;
    d.lati = r.lati;
    d.longi = r.longi;
    d.huso = r.huso;
    d.dxcc = r.dxcc;
    return d;
}

datosindi LookupPrefixData(const QString &indicativo)
{
    return LookupPrefixData(*TablasReferencia(), indicativo);
}
