// An ADIF export read back by the ADIF import gives the same cells, except
// for what the two formats are documented to lose on the way.
#include "importexport/adif_reader.h"
#include "importexport/adif_writer.h"
#include "importexport/import_append.h"
#include "importexport/import_text.h"
#include "logcore/adif_format.h"

#include "ie_test_util.h"
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace orv::ie;

namespace
{

// The fixture contact as it comes back.
TLogRow Expected(const TLogRow &in)
{
    TLogRow e = in;
    for (QString &c : e)
        c = AsLogText(UpperSameLength(c));
    // Coded fields lose their ":"; free text (name, address, country,
    // comment) keeps it.
    for (const int col : {kColDistintivo, kColBanda, kColRstE, kColRstR, kColOperador, kColQslEnv, kColQslRec,
                          kColEqslEn, kColEqslRc, kColLocator, kColEmail})
        e[col].remove(QLatin1Char(':'));
    // Restore what the export keeps on purpose.
    e[kColUtc] = CellOf(in, kColUtc);
    e[kColFecha] = CellOf(in, kColFecha);
    // One ADDRESS field holds the three address columns.
    e[kColDireccion1] = UpperSameLength(AdifAddress(in));
    e[kColDireccion2].clear();
    e[kColCp].clear();
    // Via words come back as the word of their letter.
    const QString code = AdifViaCode(CellOf(in, kColQslVia));
    e[kColQslVia] = code == QLatin1String("D")   ? QStringLiteral("Directa")
                    : code == QLatin1String("E") ? QStringLiteral("Digital")
                    : code == QLatin1String("B") ? QStringLiteral("Bureau")
                    : code == QLatin1String("U") ? QStringLiteral("Eurao")
                                                 : UpperSameLength(code);
    // Not read back: QSL_VIA, and never written: the awards.
    e[kColQslInfo].clear();
    e[kColDiplomas].clear();
    // An unknown frequency (empty or 0) is not written and comes back empty.
    const QString freq = FormatAdifFreq(CellOf(in, kColBanda), CellOf(in, kColFrecuencia));
    e[kColFrecuencia] = freq.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? freq : QString();
    return e;
}

} // namespace

TEST(AdifRoundTrip, ExportReadBackGivesTheSameCells)
{
    const ietest::FixtureLog log = ietest::LoadFixture();
    const TExportRange all{0, int(log.contacts.size())};
    const QByteArray file = ExportFileBytes(
        GenerateAdifLines(log.contacts, all,
                          TAdifExportInfo{QStringLiteral("EA1XYZ"), QStringLiteral("EA1XYZ"),
                                          QStringLiteral("hoy"), ProgramVersionText(), QString()}));
    const TAdifReadResult read = ReadAdifText(orv::DecodeText(file));
    ASSERT_TRUE(read.messages.isEmpty()) << read.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(read.rows.size(), log.contacts.size());

    TMemoryImportLog book;
    const TEntityLookup entity = [&](const QString &call, const QString &) {
        for (const TLogRow &r : log.contacts)
            if (r[kColDistintivo].toUpper() == call)
                return TEntityCells{r[kColDxcc], r[kColCont], r[kColCq], r[kColItu]};
        return TEntityCells{};
    };
    ASSERT_EQ(AppendImported(book, SelectedAdifRows(read.rows), true, entity).appended,
              int(log.contacts.size()));
    for (size_t i = 0; i < log.contacts.size(); ++i) {
        const TLogRow expected = Expected(log.contacts[i]);
        for (int c = 0; c < kLogColumns; ++c)
            EXPECT_EQ(book.contacts[i][c], expected[c]) << "contact " << i << " column " << c;
    }
}

TEST(AdifRoundTrip, ModesComeBackAsTheLogNamesThem)
{
    // The export writes ADIF 3.1 modes (FT4 as MFSK with submode FT4); the
    // import takes the submode back.
    const char *modes[] = {"SSB", "CW",    "RTTY", "PSK",          "FT8", "FT4",
                           "FT2", "PSK31", "USB",  "DIGITALVOICE", "OTRO"};
    std::vector<TLogRow> rows;
    for (const char *m : modes)
        rows.push_back(ietest::RowWith(
            {{kColDistintivo, "EA4ABC"}, {kColFecha, "2024/05/01"}, {kColBanda, "20M"}, {kColModo, m}}));
    const QByteArray file =
        ExportFileBytes(GenerateAdifLines(rows, TExportRange{0, int(rows.size())}, TAdifExportInfo{}));
    const TAdifReadResult read = ReadAdifText(orv::DecodeText(file));
    ASSERT_EQ(read.rows.size(), rows.size()) << read.messages.join(QLatin1Char('|')).toStdString();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read.rows[i][5], QString::fromLatin1(modes[i]));
}
