/*
 * Checks the import and export of the log at two levels. The first test appends straight to a grid
 * through TGridImportLog; the others run orvtool as a separate process on files in a temporary
 * home and read the resulting book back into a TStringGrid. Several tests go on to export that
 * book and import it again, so that a value lost or invented on the way shows up as a difference.
 * A grid holds the titles in row 0 and an entry row at the end, so its contact count is RowCount()
 * - 2.
 */
#include "importexport/grid_import_log.h"

#include "ie_test_util.h"
#include "importexport/adif_reader.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orv::ie;

namespace
{

// orvtool run as the developer runs it: exit code, output, error output.
struct Salida {
    int code;
    QString out, err;
};
// The checks here are EXPECT, so a missing or hung program marks the test as failed but still
// returns a Salida to the caller. The wait of up to 30 seconds must come before exitCode(), which
// has a meaning only once the process has ended. The output is decoded as UTF-8 because the
// messages carry accented letters.
Salida RunOrvtool(const QStringList &args)
{
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    EXPECT_TRUE(QFileInfo::exists(orvtool)) << "orvtool not built at " << orvtool.toStdString();
    QProcess p;
    p.start(orvtool, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return Salida{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                  QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(GridImportLog, AppendsBeforeTheEntryRowAndExportsTheContacts)
{
    TStringGrid grid;
    PrepararRejillaLog(grid);
    // Row 0 is for the titles, row 1 for the one contact and row 2 for the entry row, marked ">>".
    // New contacts must go in between rows 1 and 2.
    grid.SetRowCount(3);
    grid.SetCell(kColNumeral, 1, QStringLiteral("00007"));
    grid.SetCell(kColDistintivo, 1, QStringLiteral("EA4ABC"));
    grid.SetCell(kColFecha, 1, QStringLiteral("2024/05/01"));
    grid.SetCell(kColBanda, 1, QStringLiteral("40M"));
    grid.SetCell(kColModo, 1, QStringLiteral("SSB"));
    grid.SetCell(kColNumeral, 2, QStringLiteral(">>"));
    // The next number to give out. The log works on this variable itself, so the four appended
    // contacts take 8 to 11 and leave it at 12.
    int progresivo = 8;
    TGridImportLog log(grid, progresivo);

    TAdifReadResult read;
    ASSERT_TRUE(ReadAdifFile(ietest::DataFile(QStringLiteral("fixture.adi")), &read));
    // The true asks for duplicates to be skipped, and the empty last argument means that no entity
    // lookup is made.
    const TAppendResult r = AppendImported(log, SelectedAdifRows(read.rows), true, {});
    EXPECT_EQ(r.appended, 4); // EA4ABC 2024/05/01 40M SSB is already there
    EXPECT_EQ(r.duplicates, 1);
    // Three rows plus four new ones: the contacts now fill rows 1 to 5 and the entry row has moved
    // from 2 to 6.
    ASSERT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Cells(kColNumeral, 2), QStringLiteral("00008"));
    EXPECT_EQ(grid.Cells(kColDistintivo, 2), QStringLiteral("DL1ABC/P"));
    EXPECT_EQ(grid.Cells(kColNumeral, 5), QStringLiteral("00011"));
    EXPECT_EQ(grid.Cells(kColNumeral, 6), QStringLiteral(">>"));
    EXPECT_EQ(grid.Cells(kColDistintivo, 6), QString());
    // The selected row is the last imported contact, not the entry row below it.
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(progresivo, 12);

    // The snapshot leaves out the titles and the entry row, so seven grid rows give five contacts,
    // and contacts[4] is grid row 5.
    TExportSnapshot s;
    TomarRejillaParaExportar(grid, &s);
    EXPECT_EQ(s.titles, TitulosLog());
    ASSERT_EQ(s.contacts.size(), 5u);
    EXPECT_EQ(s.contacts[4][kColDistintivo], QStringLiteral("EA8XYZ"));
    EXPECT_EQ(s.widths.size(), size_t(kLogColumns));
}

TEST(GridImportLog, OrvtoolImportsAndExports)
{
    // The books and logs of this test are written in this temporary home. The fixture goes to a
    // book, the book to Cabrillo, and the Cabrillo file to a second book.
    orvtest::TempHome home;
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    // Built before this test executable (a target dependency).
    ASSERT_TRUE(QFileInfo::exists(orvtool)) << "orvtool not built at " << orvtool.toStdString();
    // Unlike RunOrvtool, this expects exit code 0 on every call and returns just the standard
    // output, so it suits only the runs that must succeed.
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(orvtool, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString lbk = home.file(QStringLiteral("prueba.lbk"));
    // The fields the log has no column for are named, with their records.
    EXPECT_EQ(
        run({QStringLiteral("import-adif"), ietest::DataFile(QStringLiteral("fixture.adi")), lbk}),
        QStringLiteral("Campos que el log no guarda y no se han importado:\n"
                       "STATION_CALLSIGN (en 5 registros)\n"
                       "QSL_VIA (en 2 registros)\n"
                       "5 contactos importados, 0 duplicados omitidos, 0 con errores, campos no importados: "
                       "STATION_CALLSIGN en 5, QSL_VIA en 2\n"));
    TStringGrid grid;
    ASSERT_TRUE(ReadLbkFile(lbk, grid).ok);
    // The titles, five contacts and the entry row.
    EXPECT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Cells(kColModo, 3), QStringLiteral("FT2"));

    const QString log = home.file(QStringLiteral("prueba.log"));
    // The last argument is the station's own callsign. It goes out with the QSO lines and is
    // expected back in the operator column after the re-import.
    EXPECT_EQ(run({QStringLiteral("export-cabrillo"), lbk, log, QStringLiteral("EA1XYZ")}),
              QStringLiteral("5 contactos exportados\n"));
    const QString back = home.file(QStringLiteral("vuelta.lbk"));
    EXPECT_EQ(run({QStringLiteral("import-cabrillo"), log, back}),
              QStringLiteral("5 contactos importados, 0 duplicados omitidos, 0 con errores\n"));
    TStringGrid again;
    ASSERT_TRUE(ReadLbkFile(back, again).ok);
    // Row 5 must get back its band name after the trip through Cabrillo, whose QSO lines have one
    // field for the frequency or band.
    EXPECT_EQ(again.Cells(kColBanda, 5), QStringLiteral("23CM"));
    EXPECT_EQ(again.Cells(kColOperador, 1), QStringLiteral("EA1XYZ"));
}

// orvtool with a program folder of its own (ORV_HOME) still finds the
// shipped reference tables, gives a record without BAND the band of its
// frequency and a CB contact its division, says what it did (the record
// cut off by the end of the file named as such), and an export and
// re-import keeps what the log holds. A file without any ADIF is refused.
TEST(GridImportLog, OrvtoolSaysWhatItImportedWithTheShippedTables)
{
    orvtest::TempHome home;
    const auto run = RunOrvtool;
    // Returns the full path of the file written. The QFile closes as the lambda returns, so the
    // bytes are on disk before orvtool is started with that path.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(home.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Five records, one for each outcome. The first has a frequency but no band; the second is
    // plain; the third differs from it by one minute only, which makes it a duplicate; the fourth
    // has neither band nor frequency; the fifth ends inside a tag. That gives 2 imported, 1
    // duplicate and 2 errors.
    const QString adi =
        write(QStringLiteral("cb.adi"),
              "<EOH>\n"
              "<CALL:7>14AT001 <QSO_DATE:8>20240501 <TIME_ON:4>1015 <MODE:2>AM <FREQ:6>27.555 <NAME:7>DR: "
              "PEP <EOR>\n"
              "<CALL:6>EA4ABC <QSO_DATE:8>20240501 <TIME_ON:4>1030 <BAND:3>40M <MODE:3>SSB <EOR>\n"
              "<CALL:6>EA4ABC <QSO_DATE:8>20240501 <TIME_ON:4>1031 <BAND:3>40M <MODE:3>SSB <EOR>\n"
              "<CALL:6>EA2XYZ <QSO_DATE:8>20240501 <MODE:3>SSB <EOR>\n"
              "<CALL:6>EA3XYZ <QSO_DATE:8>20240501 <BAND:3>40M <MO");
    const QString lbk = home.file(QStringLiteral("cb.lbk"));
    const Salida imported = run({QStringLiteral("import-adif"), adi, lbk});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    // The whole output is compared, so the order counts too: a line for each refused record, in
    // file order, and then the totals.
    EXPECT_EQ(imported.out,
              QStringLiteral("Hay un error en el QSO 4 (EA2XYZ) campo BAND (el registro no tiene banda ni "
                             "una frecuencia dentro de una banda), este contacto no se procesa.\n"
                             "El QSO 5 (EA3XYZ) está cortado por el final del fichero (le falta <EOR>), "
                             "este contacto no se procesa.\n"
                             "2 contactos importados, 1 duplicado omitido, 2 con errores\n"));
    TStringGrid grid;
    ASSERT_TRUE(ReadLbkFile(lbk, grid).ok);
    ASSERT_EQ(grid.RowCount(), 4);
    // The five cells are compared as one list so that a failure shows them together. 27.555 MHz
    // gives 11M, and the 14 that opens 14AT001 is the division stored in the DXCC column.
    const QStringList cb = {grid.Cells(kColBanda, 1), grid.Cells(kColDxcc, 1), grid.Cells(kColCont, 1),
                            grid.Cells(kColCq, 1), grid.Cells(kColItu, 1)};
    EXPECT_EQ(cb, QStringList({"11M", "14", "EU", "14", "27"}));
    // The colon and the space belong to the seven characters of the field, so they must not end it
    // early.
    EXPECT_EQ(grid.Cells(kColNombre, 1), QStringLiteral("DR: PEP"));
    EXPECT_EQ(grid.Cells(kColDxcc, 2), QStringLiteral("281")); // Spain, from the shipped entity table
    // A record without FREQ leaves the cell empty. A "0" here would go out as a frequency in the
    // export checked below.
    EXPECT_EQ(grid.Cells(kColFrecuencia, 2), QString());

    // Export and read back: nothing the log holds is lost or invented.
    const QString out = home.file(QStringLiteral("vuelta.adi"));
    EXPECT_EQ(run({QStringLiteral("export-adif"), lbk, out}).code, 0);
    const QString exported = QString::fromUtf8(orvtest::ReadAll(out));
    EXPECT_TRUE(exported.contains(QStringLiteral("<NAME:7>DR: PEP ")));
    EXPECT_FALSE(exported.contains(QStringLiteral("<FREQ:1>0")));
    // A new book, so neither contact can count as a duplicate of one imported earlier.
    const QString back = home.file(QStringLiteral("vuelta.lbk"));
    EXPECT_EQ(run({QStringLiteral("import-adif"), out, back}).out,
              QStringLiteral("2 contactos importados, 0 duplicados omitidos, 0 con errores\n"));
    TStringGrid again;
    ASSERT_TRUE(ReadLbkFile(back, again).ok);
    // These columns are filled or derived during the import. If the export dropped one, the second
    // import would derive a different value or leave it empty.
    for (const int col : {kColBanda, kColDxcc, kColCont, kColCq, kColItu, kColFrecuencia})
        for (const int row : {1, 2})
            EXPECT_EQ(again.Cells(col, row), grid.Cells(col, row)) << "row " << row << " col " << col;

    // Bytes that hold no ADIF at all.
    QByteArray noise(64 * 1024, '\0');
    // The formula gives values from 1 to 251, so no byte is zero, and the same bytes come out on
    // every run. At i = 1 it is (7919 + 13) % 251 + 1 = 152.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251 + 1);
    noise[0] = 'x';
    const Salida refused = run({QStringLiteral("import-adif"), write(QStringLiteral("ruido.adi"), noise),
                                home.file(QStringLiteral("ruido.lbk"))});
    // A refusal gives exit code 1, puts its message on the error output and must not leave a book
    // behind.
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, QStringLiteral("El fichero no es ADIF (no tiene <EOH> ni registros)\n"));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("ruido.lbk"))));
}

// orvtool imports a log written by another logger whole, whether its
// lengths count bytes of UTF-8 or characters, or it is in Windows-1252
// (a byte-counted copy lost its 6 m contact to the NOTES before it,
// "3 contactos importados, 0 con errores"); the export gives the notes
// back as their own field and the comments as they were.
TEST(GridImportLog, OrvtoolImportsOtherLoggersFilesInEitherLengthStyleWhole)
{
    orvtest::TempHome home;
    for (const char *file :
         {"otro_log_utf8_bytes.adi", "otro_log_utf8_caracteres.adi", "otro_log_cp1252.adi"}) {
        SCOPED_TRACE(file);
        // The book is named after the source file because an import appends to a book that exists.
        // With one shared name, the second and third files would meet the contacts of the first
        // and be counted as duplicates.
        const QString lbk = home.file(QString::fromLatin1(file) + QStringLiteral(".lbk"));
        const Salida r =
            RunOrvtool({QStringLiteral("import-adif"), ietest::DataFile(QString::fromLatin1(file)), lbk});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("4 contactos importados, 0 duplicados omitidos, 0 con errores\n"));
        TStringGrid grid;
        ASSERT_TRUE(ReadLbkFile(lbk, grid).ok);
        // The titles, four contacts and the entry row.
        ASSERT_EQ(grid.RowCount(), 6);
        QStringList calls, comments;
        for (int row = 1; row <= 4; ++row) {
            calls << grid.Cells(kColDistintivo, row);
            comments << grid.Cells(kColComentarios, row);
        }
        EXPECT_EQ(calls, QStringList({"EA4XY", "EA8ZZZ", "CT1AB", "F5ABC"}));
        // The log has one column for comments, so a NOTES field is kept inside it behind a
        // ‹NOTES:9› marker. The 9 counts characters: "¡OLÉ! … €" is 9 characters but 15 bytes in
        // UTF-8. The last contact has no comment and must stay empty.
        EXPECT_EQ(comments, QStringList({QString::fromUtf8("SALUDOS DESDE ÁVILA"),
                                         QString::fromUtf8("‹NOTES:9›¡OLÉ! … €"), "ES EN 6 M", ""}));
        // Row 3 is the contact that follows the NOTES record. Reading 15 characters where 9 were
        // meant would run on into it.
        EXPECT_EQ(grid.Cells(kColBanda, 3), QStringLiteral("6M"));

        const QString adi = home.file(QStringLiteral("vuelta.adi"));
        ASSERT_EQ(RunOrvtool({QStringLiteral("export-adif"), lbk, adi}).code, 0);
        // DecodeText turns the exported bytes into text, so the checks below do not depend on
        // which encoding the export chose.
        const QString exported = orv::DecodeText(orvtest::ReadAll(adi));
        // The marker is undone on export: COMMENT comes out empty and NOTES gets its text back,
        // with its length again in characters.
        EXPECT_TRUE(exported.contains(QString::fromUtf8("<COMMENT:0> <NOTES:9>¡OLÉ! … € ")))
            << exported.toStdString();
        EXPECT_TRUE(exported.contains(QStringLiteral("<CALL:5>CT1AB ")));
        EXPECT_TRUE(exported.contains(QStringLiteral("<COMMENT:9>ES EN 6 M ")));
    }
}

// Into a book that exists the import appends, as the import window does,
// and never replaces its contacts (5 contacts used to become the imported
// ones without a word); a file that is no contact file is left as it is.
TEST(GridImportLog, OrvtoolAppendsToABookThatExists)
{
    orvtest::TempHome home;
    const auto run = RunOrvtool;
    const QString fixture = ietest::DataFile(QStringLiteral("fixture.adi"));
    const QString lbk = home.file(QStringLiteral("prueba.lbk"));
    ASSERT_EQ(run({QStringLiteral("import-adif"), fixture, lbk}).code, 0);
    // The bytes of the book with its first five contacts, kept to compare those rows after the
    // later imports.
    const QByteArray cinco = orvtest::ReadAll(lbk);

    // The cases run in order on the same book, so each contactos is a running total: the fixture
    // again adds nothing and leaves 5, then one new contact makes 6. Swapping them would break the
    // counts.
    const struct {
        QByteArray adif;
        const char *dicho;
        int contactos;
    } casos[] = {
        {orvtest::ReadAll(fixture),
         "Campos que el log no guarda y no se han importado:\nSTATION_CALLSIGN (en 5 registros)\nQSL_VIA (en "
         "2 "
         "registros)\n0 contactos importados, 5 duplicados omitidos, 0 con errores, campos no importados: "
         "STATION_CALLSIGN en 5, QSL_VIA en 2\n",
         5},
        {"<EOH>\n<CALL:6>EA9NEW <QSO_DATE:8>20240601 <TIME_ON:4>0900 <BAND:3>20M <MODE:2>CW <EOR>\n",
         "1 contacto importado, 0 duplicados omitidos, 0 con errores\n", 6},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.dicho);
        const QString adi = home.file(QStringLiteral("nuevo.adi"));
        ASSERT_TRUE(orvtest::WriteAll(adi, c.adif));
        const Salida r = run({QStringLiteral("import-adif"), adi, lbk});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.dicho));
        TStringGrid grid;
        ASSERT_TRUE(ReadLbkFile(lbk, grid).ok);
        EXPECT_EQ(grid.RowCount() - 2, c.contactos);
    }
    TStringGrid grid, antes;
    ASSERT_TRUE(ReadLbkFile(lbk, grid).ok);
    // The old state is decoded from the saved bytes, since the file itself has changed by now.
    ASSERT_TRUE(DecodeLbk(cinco, antes).ok);
    // Whole rows are compared, so a changed number or derived cell in an old contact fails as well
    // as a lost one.
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(grid.RowCells(r), antes.RowCells(r)) << "row " << r;
    EXPECT_EQ(grid.Cells(kColDistintivo, 6), QStringLiteral("EA9NEW"));
    // Numbering goes on from the five contacts in the book.
    EXPECT_EQ(grid.Cells(kColNumeral, 6), QStringLiteral("00006"));

    const QString roto = home.file(QStringLiteral("roto.lbk"));
    ASSERT_TRUE(orvtest::WriteAll(roto, "esto no es un log"));
    const Salida r = run({QStringLiteral("import-adif"), fixture, roto});
    EXPECT_EQ(r.code, 1);
    // Only the end of the message is checked, which leaves the reason for the refusal free to
    // change.
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("; no se ha cambiado.\n"))) << r.err.toStdString();
    EXPECT_EQ(orvtest::ReadAll(roto), QByteArray("esto no es un log"));
}
