// An ADIF export read back by the ADIF import gives the same cells, except
// for what the two formats are documented to lose on the way.
#include "importexport/adif_comment_fields.h"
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
        c = AsLogText(orv::MayusculasCp1252(c));
    // Coded fields lose their ":"; free text (name, address, country,
    // comment) keeps it.
    for (const int col : {kColDistintivo, kColBanda, kColRstE, kColRstR, kColOperador, kColQslEnv, kColQslRec,
                          kColEqslEn, kColEqslRc, kColLocator, kColEmail})
        e[col].remove(QLatin1Char(':'));
    // Restore what the export keeps on purpose.
    e[kColUtc] = CellOf(in, kColUtc);
    e[kColFecha] = CellOf(in, kColFecha);
    // One ADDRESS field holds the three address columns.
    e[kColDireccion1] = orv::MayusculasCp1252(AdifAddress(in));
    e[kColDireccion2].clear();
    e[kColCp].clear();
    // Via words come back as the word of their letter.
    const QString code = AdifViaCode(CellOf(in, kColQslVia));
    e[kColQslVia] = code == QLatin1String("D")   ? QStringLiteral("Directa")
                    : code == QLatin1String("E") ? QStringLiteral("Digital")
                    : code == QLatin1String("B") ? QStringLiteral("Bureau")
                    : code == QLatin1String("U") ? QStringLiteral("Eurao")
                                                 : orv::MayusculasCp1252(code);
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

// 24 GHz is the log's "1.5CM" and ADIF's "1.25cm": the export writes the
// name every ADIF reader knows, the import takes it (in any case) back to
// the log's band instead of making a band of its own; the other bands go
// out as the log names them.
TEST(AdifRoundTrip, TwentyFourGigahertzIsAdifsOnePointTwentyFiveCentimetres)
{
    const struct {
        const char *banda, *adif;
    } casos[] = {{"1.5CM", "<BAND:6>1.25cm "},
                 {"1.25M", "<BAND:5>1.25M "},
                 {"3CM", "<BAND:3>3CM "},
                 {"20M", "<BAND:3>20M "}};
    for (const auto &c : casos) {
        const TLogRow row = ietest::RowWith(
            {{kColDistintivo, "EA4ABC"}, {kColFecha, "2024/05/01"}, {kColBanda, c.banda}, {kColModo, "SSB"}});
        const QString line = AdifContactLine(row, QStringLiteral("EA1XYZ"));
        EXPECT_TRUE(line.contains(QLatin1String(c.adif))) << line.toStdString();
        const TAdifReadResult read = ReadAdifText(QStringLiteral("<EOH>") + line);
        ASSERT_EQ(read.rows.size(), 1u) << c.banda;
        EXPECT_EQ(read.rows[0][4], QLatin1String(c.banda));
    }
    for (const char *escrito : {"1.25cm", "1.25CM", " 1.25Cm"}) {
        const TAdifReadResult read =
            ReadAdifText(QStringLiteral("<EOH><CALL:6>EA4ABC<QSO_DATE:8>20240501<MODE:3>SSB<BAND:%1>%2<EOR>")
                             .arg(qstrlen(escrito))
                             .arg(QLatin1String(escrito)));
        ASSERT_EQ(read.rows.size(), 1u) << escrito;
        EXPECT_EQ(read.rows[0][4], QStringLiteral("1.5CM")) << escrito;
    }
}

// A satellite contact as another logger writes it: the fields the log has
// no column for (propagation mode, satellite, its mode, the receive band
// and frequency, the notes) are kept in the comment, where the operator
// sees them; the export writes them out as their own fields again, so the
// contact goes on as a satellite contact and reads back the same. The
// fields left out are named with the number of records that had them.
TEST(AdifRoundTrip, SatelliteContactKeepsItsFields)
{
    const TAdifReadResult read = ReadAdifText(
        orv::DecodeTextOrUtf8(orvtest::ReadAll(ietest::DataFile(QStringLiteral("satellite.adi")))));
    ASSERT_TRUE(read.messages.isEmpty()) << read.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(read.rows.size(), 2u);
    const QStringList &sat = read.rows[0];
    EXPECT_EQ(sat[4], QStringLiteral("2M"));
    EXPECT_EQ(sat[21], QStringLiteral("145.850"));
    EXPECT_EQ(sat[20],
              QString::fromUtf8("BUEN PASE ‹PROP_MODE:3›SAT ‹SAT_NAME:5›SO-50 ‹SAT_MODE:3›V/U "
                                "‹BAND_RX:4›70CM ‹FREQ_RX:7›436.795 ‹NOTES:24›PASE ALTO, POCO QSB.\\n73"));
    EXPECT_EQ(read.rows[1][20], QString());
    std::vector<std::pair<QString, int>> leftOut;
    for (const TAdifLeftOutField &l : read.leftOut)
        leftOut.emplace_back(l.name, l.records);
    EXPECT_EQ(leftOut, (std::vector<std::pair<QString, int>>{
                           {"MY_GRIDSQUARE", 1}, {"TX_PWR", 2}, {"STATION_CALLSIGN", 2}}));
    EXPECT_EQ(
        AdifLeftOutReport(read.leftOut),
        (QStringList{"Campos que el log no guarda y no se han importado:", "MY_GRIDSQUARE (en 1 registro)",
                     "TX_PWR (en 2 registros)", "STATION_CALLSIGN (en 2 registros)"}));
    EXPECT_EQ(ImportSummary(TAppendResult{2, 0}, 0, 0, AdifLeftOutSummary(read.leftOut)),
              QStringLiteral("2 contactos importados, 0 duplicados omitidos, 0 con errores, campos no "
                             "importados: MY_GRIDSQUARE en 1, TX_PWR en 2, STATION_CALLSIGN en 2"));

    // Into the log, out as ADIF, and back.
    const std::vector<TLogRow> rows = SelectedAdifRows(read.rows);
    const QString line = AdifContactLine(rows[0], QStringLiteral("EA1XYZ"));
    for (const char *field :
         {"<BAND:2>2M ", "<MODE:2>FM ", "<FREQ:7>145.850 ", "<COMMENT:9>BUEN PASE ", "<PROP_MODE:3>SAT ",
          "<SAT_NAME:5>SO-50 ", "<SAT_MODE:3>V/U ", "<BAND_RX:4>70CM ", "<FREQ_RX:7>436.795 ",
          "<NOTES:24>PASE ALTO, POCO QSB.\\n73 "})
        EXPECT_TRUE(line.contains(QLatin1String(field))) << field << " in " << line.toStdString();
    const QByteArray file = ExportFileBytes(GenerateAdifLines(rows, TExportRange{0, 2}, TAdifExportInfo{}));
    const TAdifReadResult back = ReadAdifText(orv::DecodeText(file));
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0], read.rows[0]);
    EXPECT_EQ(back.rows[1], read.rows[1]);
    EXPECT_TRUE(back.leftOut.empty());
}

// A comment that holds ADIF-like text, typed by the operator or the comment
// of another logger's file, goes out as that comment: the export writes no
// PROP_MODE or SAT_NAME field from it, and it reads back the same.
TEST(AdifRoundTrip, AdifTextInACommentIsNoField)
{
    const QString typed = QStringLiteral("PRUEBA <PROP_MODE:3>SAT <SAT_NAME:4>AO-7");
    const TLogRow row = ietest::RowWith({{kColDistintivo, "EA4ABC"},
                                         {kColFecha, "2024/05/01"},
                                         {kColBanda, "2M"},
                                         {kColModo, "FM"},
                                         {kColComentarios, "PRUEBA <PROP_MODE:3>SAT <SAT_NAME:4>AO-7"}});
    const QString line = AdifContactLine(row, QString());
    EXPECT_TRUE(line.contains(QStringLiteral("<COMMENT:40>") + typed + QLatin1Char(' ')))
        << line.toStdString();
    EXPECT_EQ(line.count(QStringLiteral("<PROP_MODE:")), 1) << line.toStdString();
    EXPECT_EQ(line.count(QStringLiteral("<SAT_NAME:")), 1) << line.toStdString();

    // The same text as the comment of a file: in, out and in again.
    const TAdifReadResult read = ReadAdifText(ietest::Adif(
        {ietest::MinimalRecord(QStringLiteral("<COMMENT:40>") + typed + QStringLiteral(" <NOTES:4>nota "))}));
    ASSERT_EQ(read.rows.size(), 1u) << read.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(read.rows[0][20], typed + QString::fromUtf8(" ‹NOTES:4›NOTA"));
    const std::vector<TLogRow> rows = SelectedAdifRows(read.rows);
    const QString out = AdifContactLine(rows[0], QString());
    EXPECT_TRUE(out.contains(QStringLiteral("<COMMENT:40>") + typed + QStringLiteral(" <NOTES:4>NOTA ")))
        << out.toStdString();
    const TAdifReadResult back = ReadAdifText(ietest::Adif({out.chopped(5)}));
    ASSERT_EQ(back.rows.size(), 1u);
    EXPECT_EQ(back.rows[0][20], read.rows[0][20]);
    EXPECT_TRUE(back.leftOut.empty());
}

// A comment the operator typed keeps what it holds; only the fields the
// import kept there, whole, are taken out of it by the export. ADIF-like
// text that a comment holds is comment text.
TEST(AdifRoundTrip, CommentFieldsSplitOnlyWhereTheyAreWhole)
{
    const struct {
        const char *cell, *comment;
        TAdifFields fields;
    } cases[] = {
        {"HOLA", "HOLA", {}},
        {"‹SAT_NAME:4›AO-7", "", {{"SAT_NAME", "AO-7"}}},
        {"A <B> C ‹sat_name:2›RS ‹NOTES:3›X›Y", "A <B> C", {{"SAT_NAME", "RS"}, {"NOTES", "X›Y"}}},
        {"‹SAT_NAME:9›AO-7", "‹SAT_NAME:9›AO-7", {}},
        {"‹CALL:4›EA1A ‹SAT_NAME:x›AO ‹NOTES:+1›X", "‹CALL:4›EA1A ‹SAT_NAME:x›AO ‹NOTES:+1›X", {}},
        {"<SAT_NAME:4>AO-7", "<SAT_NAME:4>AO-7", {}},
        {"PRUEBA <PROP_MODE:3>SAT <SAT_NAME:4>AO-7 ‹NOTES:2›OK",
         "PRUEBA <PROP_MODE:3>SAT <SAT_NAME:4>AO-7",
         {{"NOTES", "OK"}}},
    };
    for (const auto &c : cases) {
        QString comment;
        TAdifFields fields;
        SplitAdifCommentFields(QString::fromUtf8(c.cell), &comment, &fields);
        EXPECT_EQ(comment, QString::fromUtf8(c.comment)) << c.cell;
        EXPECT_EQ(fields, c.fields) << c.cell;
        if (!c.fields.isEmpty()) {
            EXPECT_EQ(CommentWithAdifFields(comment, fields).toUpper(), QString::fromUtf8(c.cell).toUpper());
        }
    }
}
