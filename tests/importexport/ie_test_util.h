// Helpers of the import and export tests.
#pragma once

#include "importexport/log_rows.h"
#include "orv_test.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace ietest
{

inline QString DataFile(const QString &name)
{
    return orvtest::SourceDir() + QStringLiteral("/tests/importexport/data/") + name;
}

// The fixture log: a tab-separated UTF-8 file, the titles first.
struct FixtureLog {
    QStringList titles;
    std::vector<orv::ie::TLogRow> contacts;
};

inline FixtureLog LoadFixture()
{
    FixtureLog f;
    const QStringList lines = QString::fromUtf8(orvtest::ReadAll(DataFile(QStringLiteral("fixture_log.tsv"))))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        if (i == 0)
            f.titles = cells;
        else
            f.contacts.push_back(cells);
    }
    return f;
}

// A log row with the given cells (column, UTF-8 text); the rest empty.
inline orv::ie::TLogRow RowWith(std::initializer_list<std::pair<int, const char *>> cells)
{
    orv::ie::TLogRow r = orv::ie::EmptyLogRow();
    for (const auto &[col, text] : cells)
        r[col] = QString::fromUtf8(text);
    return r;
}

// An ADIF text: a header, then the records, each closed by <EOR>.
inline QString Adif(const QStringList &records)
{
    QString t = QStringLiteral("Exportado por una prueba\n<ADIF_VER:5>3.1.0 <PROGRAMID:4>TEST <EOH>\n");
    for (const QString &r : records)
        t += r + QStringLiteral("<EOR>\n");
    return t;
}

// The minimal record that the reader accepts, with extra fields in front.
inline QString MinimalRecord(const QString &extra = QString())
{
    return extra + QStringLiteral("<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <BAND:3>40M ");
}

} // namespace ietest
