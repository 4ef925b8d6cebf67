// Reading the three reference files and the process-wide tables.
#include "logcore/callsign_lookup.h"
#include "platform/text_codec.h"

#include "lookup_print.h"
#include "orv_test.h"

namespace
{

// Traces one entity line into its row: nine ":" fields, of which the first is the name and the
// ninth the prefix.
TEST(ReferenceFiles, EntityLineSplitting)
{
    TReferenceTables t;
    // Blanks go from fields 1-8 and tabs from the prefix; the name keeps
    // its blanks; text after the prefix's ";" is ignored.
    t.SetEntitiesText(QStringLiteral(" Sao  Tome : 3 5:4 7: AF :0.2 0:-6.6 0:0.0:219: S9 \t;S9 extra:more\r\n"
                                     "Short:1:2\r"
                                     "NoSemicolon:1:2:EU:1:2:3:4:PFX"));
    // One CRLF, one lone CR and an unterminated last line give three rows, so CRLF has to count as
    // a single break and the end of the text adds no empty row here.
    ASSERT_EQ(t.Entidades().size(), 3u);
    const TEntityRow &r = t.Entidades()[0];
    EXPECT_EQ(r.nombre, QStringLiteral(" Sao  Tome "));
    EXPECT_EQ(r.cq, QStringLiteral("35"));
    EXPECT_EQ(r.itu, QStringLiteral("47"));
    EXPECT_EQ(r.conti, QStringLiteral("AF"));
    EXPECT_EQ(r.lati, QStringLiteral("0.20"));
    EXPECT_EQ(r.longi, QStringLiteral("-6.60"));
    // The 0.0 after the longitude is a field of its own and is not checked; it has to be counted
    // for 219 to land here.
    EXPECT_EQ(r.dxcc, QStringLiteral("219"));
    EXPECT_EQ(r.prefijo, QStringLiteral("S9"));
    // Missing separators leave the later fields empty.
    EXPECT_EQ(t.Entidades()[1].itu, QStringLiteral("2"));
    // "Short:1:2" runs out after its third field; the line is still kept as a row.
    EXPECT_EQ(t.Entidades()[1].prefijo, QString());
    // With no ";" in the line the prefix runs to the end of the line.
    EXPECT_EQ(t.Entidades()[2].prefijo, QStringLiteral("PFX"));
    // Lower-case "s92ab" has to find the upper-case prefix S9, and the name comes back with its
    // blanks as stored.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("s92ab")).nombre, QStringLiteral(" Sao  Tome "));
}

TEST(ReferenceFiles, DivisionAndClusterLineSplitting)
{
    TReferenceTables t;
    t.SetDivisionsText(QStringLiteral(" 1 ,It aly, EU ,JN62gtJUNK\nbad line"));
    ASSERT_EQ(t.Divisiones().size(), 2u);
    EXPECT_EQ(t.Divisiones()[0].numero, QStringLiteral("1"));
    // Blanks inside a division name are removed, unlike those in an entity name: "It aly" becomes
    // "Italy".
    EXPECT_EQ(t.Divisiones()[0].nombre, QStringLiteral("Italy"));
    EXPECT_EQ(t.Divisiones()[0].conti, QStringLiteral("EU"));
    // The locator is cut to six characters, so the text stuck to it is dropped.
    EXPECT_EQ(t.Divisiones()[0].locator, QStringLiteral("JN62gt"));
    // A line without commas still makes a row, with its whole text, less the blanks, in the first
    // field.
    EXPECT_EQ(t.Divisiones()[1].numero, QStringLiteral("badline"));

    t.SetClustersText(QStringLiteral("Node A;host.a;8000;\nNode B;host.b;7300\nNode C"));
    ASSERT_EQ(t.Clusters().size(), 4u); // one empty row after the last line
    EXPECT_EQ(t.Clusters()[0].nombre, QStringLiteral("Node A"));
    EXPECT_EQ(t.Clusters()[0].campo2, QStringLiteral("8000"));
    EXPECT_EQ(t.Clusters()[1].campo1, QStringLiteral("host.b"));
    EXPECT_EQ(t.Clusters()[1].campo2, QString()); // not closed by ";"
    // The name is taken even with no ";" after it, while an unclosed campo2 is dropped.
    EXPECT_EQ(t.Clusters()[2].nombre, QStringLiteral("Node C"));
    EXPECT_EQ(t.Clusters()[3].nombre, QString());
}

TEST(ReferenceFiles, EmptyTablesKeepOneRow)
{
    const TReferenceTables t;
    // One row is the size of a table that was given no text, so a size of 1 does not prove that
    // anything was loaded.
    EXPECT_EQ(t.Entidades().size(), 1u);
    EXPECT_EQ(t.Divisiones().size(), 1u);
    EXPECT_EQ(t.Clusters().size(), 1u);
    // The single blank row must not match a callsign; the answer equals a default-made datosindi.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("EA4ABC")), datosindi{});
}

TEST(ReferenceFiles, EncodingsAndLineEnds)
{
    orvtest::TempHome home;
    // Windows-1252 without a mark, UTF-8 with one.
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("dxfile.dat")),
                                  QByteArray("Espa\xF1"
                                             "a:14:37:EU:40.32:3.43:-1.0:281:EA;\r\nX:1:1:EU:0:0:0:1:X;")));
    // The literals are split to end the hex escapes: joined, the 3 and 0 after \xBF would be read
    // as more hex digits.
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("divisiones.csv")), QByteArray("\xEF\xBB\xBF"
                                                                                          "30,Espa\xC3\xB1"
                                                                                          "a,EU,IN80gh\r")));
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("dxclist.qdx")), QByteArray("A;b;c;\rD;e;f;\r")));
    const auto t = TReferenceTables::LoadFromFolder(home.path());
    ASSERT_EQ(t->Entidades().size(), 2u);
    EXPECT_EQ(t->Entidades()[0].nombre, QStringLiteral("Espa\u00F1a"));
    ASSERT_EQ(t->Divisiones().size(), 1u);
    EXPECT_EQ(t->Divisiones()[0].nombre, QStringLiteral("Espa\u00F1a"));
    // 37 stands in the entity row of dxfile.dat and the division row has no such field, so this
    // lookup has to join both tables.
    EXPECT_EQ(DatosCBDeIndicativo(*t, QStringLiteral("30AT1")).itu, QStringLiteral("37"));
    // Two lines ended by a lone CR, plus the empty row after the last one.
    EXPECT_EQ(t->Clusters().size(), 3u);
}

TEST(ReferenceFiles, AMissingFileLeavesTheOthersLoaded)
{
    orvtest::TempHome home;
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("divisiones.csv")), "14,France,EU,JN16aa\r\n"));
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("dxclist.qdx")), "A;b;c;\r\n"));
    const auto t = TReferenceTables::LoadFromFolder(home.path());
    // This is the blank row of a table without text, not a loaded one.
    EXPECT_EQ(t->Entidades().size(), 1u);
    EXPECT_EQ(t->Divisiones()[0].nombre, QStringLiteral("France"));
    EXPECT_EQ(t->Clusters().size(), 2u);
    EXPECT_TRUE(orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log"))).contains("dxfile.dat"));
}

TEST(ReferenceFiles, Form2LoadsTheProgramFolderForEveryReader)
{
    orvtest::TempHome home;
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("dxfile.dat")),
                                  "Spain:14:37:EU:40.32:3.43:-1.0:281:EA;\r\n"));
    {
        // Constructing the form is enough to load the files and to install the tables that the
        // overloads without a table argument read.
        TForm2 form;
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Tablas()->Entidades().size(), 1u);
        EXPECT_EQ(DatosDeIndicativo(QStringLiteral("EA4ABC")).nombre, QStringLiteral("Spain"));
        EXPECT_EQ(PaisDeIndicativo(QStringLiteral("EA4ABC")), QStringLiteral("Spain"));
    }
    // The tables are process-wide, so they are taken out before the next test; lookups then give
    // the blank result.
    InstalarTablasReferencia(nullptr);
    EXPECT_EQ(DatosDeIndicativo(QStringLiteral("EA4ABC")), datosindi{});
}

} // namespace
