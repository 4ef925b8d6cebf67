// Small helpers shared by the log book tests.
#pragma once

#include "logcore/log_grid.h"

#include "orv_test.h"

#include <QStringList>

#include <initializer_list>
#include <ostream>
#include <utility>

// Readable failures: gtest prints QStrings as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace logtest
{

inline QString Golden(const QString &name)
{
    return orvtest::SourceDir() + QStringLiteral("/tests/logcore/golden/") + name;
}

// Lines of a diagnostic log in the test's program folder (CR LF stripped,
// time stamps removed: everything after the first two blanks).
inline QStringList LogLines(const orvtest::TempHome &home, const QString &file)
{
    QStringList out;
    const QString text = QString::fromLatin1(orvtest::ReadAll(home.file(file)));
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int at = int(line.indexOf(QStringLiteral("  ")));
        out << (at < 0 ? line : line.mid(at + 2));
    }
    return out;
}

// A log grid with titles, the given contacts (each a list of column/value
// pairs; other cells empty) and an entry row marked ">>".
inline void FillLog(TStringGrid &grid,
                    std::initializer_list<std::initializer_list<std::pair<int, const char *>>> rows)
{
    PrepararRejillaLog(grid);
    grid.SetRowCount(int(rows.size()) + 2);
    int r = 1;
    for (const auto &row : rows) {
        for (const auto &[col, text] : row)
            grid.SetCell(col, r, QString::fromUtf8(text));
        ++r;
    }
    grid.SetCell(kColNumeral, grid.RowCount() - 1, QStringLiteral(">>"));
}

// Column `col` of the contact rows (1 to RowCount-2).
inline QStringList Column(const TStringGrid &grid, int col)
{
    QStringList out;
    for (int r = 1; r <= grid.RowCount() - 2; ++r)
        out << grid.Cells(col, r);
    return out;
}

// A log of n contacts whose cells are derived from the contact number.
inline void NumberedLog(TStringGrid &grid, int n)
{
    PrepararRejillaLog(grid);
    grid.SetRowCount(n + 2);
    for (int r = 1; r <= n; ++r)
        for (int c = 0; c < kLogColumns; ++c)
            grid.SetCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    grid.SetCell(kColNumeral, n + 1, QStringLiteral(">>"));
}

} // namespace logtest
