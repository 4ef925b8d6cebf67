// The contact editor's rules without its window: the band of a frequency,
// the row a save writes, the EDITAR text, finding a moved contact, the
// date and time boxes, and the awards file with its DIPLOMA message.
#include "orv_test.h"

#include "logbooks/awards_list.h"
#include "logbooks/contact_editor_row.h"
#include "logcore/callsign_lookup.h"
#include "logcore/qso_key.h"
#include "platform/atomic_file.h"

#include <QFile>

namespace
{

// Builds the filled-in editor data that the row test adapts, while the other tests feed the rule
// functions directly. FilaGuardadaEditor turns such data into a grid row and DatosEditorDeFila
// turns a row back, so line breaks and award references must survive both ways. FilaDelContacto
// then finds the row again by its key when rows have moved. The awards tests cover the sorted
// list, its message and its file, which lives in a temporary home.
TDatosEditor Ejemplo()
{
    TDatosEditor d;
    d.Indicativo = "EA1ABC";
    d.ClaveOriginal = "EA1ABC|20240503|0709|40M|FT8";
    d.Frecuencia = "7.100";
    d.RstEnviado = "-10";
    d.RstRecibido = "+05";
    d.Operador = "EA4XYZ";
    d.Fecha = "2024/05/03";
    d.Hora = "07:09";
    d.Banda = "40M";
    d.Modo = "FT2";
    d.Locator = "IN83AB";
    d.Email = "A@B.ES";
    d.Comentario = QString::fromUtf8("línea uno\nlínea dos");
    d.Diplomas = {"EA-001 @ DME", "X @ "};
    return d;
}

} // namespace

// The editor asks the station's band plan: a CB contact on 27.555 MHz
// (the entry panel's 11M) and one on 222.5 MHz keep the band names every
// other part of the program and ADIF know.
TEST(EditorBandas, FrequencyTextGivesThePlansBand)
{
    // Band edges belong to the band: 7.3 is 40M and 7.31 is nothing. The 11M band runs from 26.000
    // up to 27.999, and 28 is already 10M. Zero, negative numbers and text that is not a number
    // give an empty band instead of an error.
    const struct {
        const char *frecuencia;
        const char *banda;
    } casos[] = {
        {"7.3", "40M"},   {"7.31", ""},       {"7,100", "40M"},  {"26.965", "11M"}, {"27.405", "11M"},
        {"27.41", "11M"}, {"27.555", "11M"},  {"26.000", "11M"}, {"27.999", "11M"}, {"28", "10M"},
        {"25.999", ""},   {"222.5", "1.25M"}, {"3400", "9CM"},   {"915", "33CM"},   {"1.8", "160M"},
        {"47200", "6MM"}, {"10.1", "30M"},    {"0", ""},         {"-1", ""},        {"abc", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(BandaDeFrecuenciaEditor(QString::fromUtf8(c.frecuencia)), QString::fromUtf8(c.banda))
            << c.frecuencia;
}

class EditorFila : public ::testing::Test
{
  protected:
    // The tables are installed for the whole process, so they are loaded once for this suite and
    // taken out afterwards; otherwise later tests would run with them in place.
    static void SetUpTestSuite()
    {
        InstalarTablasReferencia(TReferenceTables::LoadFromFolder(orvtest::BinDir()));
    }
    static void TearDownTestSuite() { InstalarTablasReferencia(nullptr); }
};

// Every column from its control; the entity of the saved call, whatever
// the "Contacto Actual" panel shows; number and columns past 29 kept.
TEST_F(EditorFila, RowFromControlsAndTheSavedCallsEntity)
{
    GridRow antes;
    // Every old cell gets its own text, so a column the save forgets shows up by number. Of the 31
    // cells only 0 and 30 may keep theirs.
    for (int c = 0; c < 31; ++c)
        antes << QStringLiteral("viejo%1").arg(c);
    TDatosEditor d = Ejemplo();
    // The call and the band no longer match ClaveOriginal, so the entity columns must follow the
    // new call.
    d.Indicativo = "K1ABC";
    d.Banda = "20M";
    d.QslEnviada = true;
    d.EqslRecibida = true;
    d.ViaQsl = "Bureau";
    d.Nombre = "JOHN";
    d.CodigoPostal = "123456";
    // Column 13 stores this moment as seconds since 1970, which gives 1714720140 only when the
    // time is taken as UTC.
    const QDateTime momento(QDate(2024, 5, 3), QTime(7, 9), Qt::UTC);
    const GridRow f = FilaGuardadaEditor(antes, d, momento);
    ASSERT_EQ(f.size(), 31);
    const TContactoActual usa = damedatos("K1ABC", "20M");
    // The expected row takes its entity from this same lookup, so a lookup that found nothing
    // would agree with itself. This check and the fixed "NA" at the end rule that out.
    ASSERT_NE(usa.Label22, "--");
    // Boxes left empty are written as empty cells over the old text, marks as Y or N, and a
    // reference without an award still gets its closing "+".
    const QStringList esperado = {"viejo0",
                                  "K1ABC",
                                  "07:09",
                                  "2024/05/03",
                                  "20M",
                                  "FT2",
                                  "-10",
                                  "+05",
                                  usa.Label22,
                                  usa.Label5,
                                  usa.Label4,
                                  usa.Label3,
                                  "EA4XYZ",
                                  "1714720140",
                                  "Y",
                                  "N",
                                  "Bureau",
                                  "N",
                                  "Y",
                                  "JOHN",
                                  "",
                                  "",
                                  "123456",
                                  "",
                                  "IN83AB",
                                  "A@B.ES",
                                  "",
                                  QString::fromUtf8("línea uno\\nlínea dos"),
                                  "EA-001 @ DME+X @ +",
                                  "7.100",
                                  "viejo30"};
    EXPECT_EQ(f, esperado);
    EXPECT_EQ(usa.Label5, "NA");
}

TEST(EditorFilaCeldas, CommentLineBreaksAndReferences)
{
    // A carriage return with its line feed counts as one break, so the five letters are joined by
    // four marks and not five.
    EXPECT_EQ(CeldaDeComentario("a\r\nb\rc\nd" + QString(QChar::LineSeparator) + "e"),
              QStringLiteral("a\\nb\\nc\\nd\\ne"));
    EXPECT_EQ(CeldaDeDiplomas({}), QString());
    EXPECT_EQ(CeldaDeDiplomas({"A @ B", "C @ D"}), QStringLiteral("A @ B+C @ D+"));

    // The load undoes both: "\n" in either case, the empty piece after the
    // last "+" dropped.
    TStringGrid g(30, 3);
    g.SetCell(kColComentarios, 1, "uno\\ndos\\Ntres");
    g.SetCell(kColDiplomas, 1, "A @ B+C @ D+");
    // Text that is not a number loads as an empty frequency box.
    g.SetCell(kColFrecuencia, 1, "abc");
    const TDatosEditor d = DatosEditorDeFila(g, 1);
    EXPECT_EQ(d.Comentario, "uno\ndos\ntres");
    EXPECT_EQ(d.Diplomas, QStringList({"A @ B", "C @ D"}));
    EXPECT_EQ(d.Frecuencia, QString());
}

TEST(EditorFechaHora, ValidMomentsOnly)
{
    EXPECT_EQ(FechaHoraEditor("2024/05/03", "07:09"), QDateTime(QDate(2024, 5, 3), QTime(7, 9), Qt::UTC));
    // Places left unfilled read as blanks around the digits.
    EXPECT_EQ(FechaHoraEditor("2024/ 5/3 ", "7 :09"), QDateTime(QDate(2024, 5, 3), QTime(7, 9), Qt::UTC));
    // Blanks are forgiven only around the digits: "0 3" has one between them and fails. An empty
    // day fails too, and hour 24 is not taken as the next day's midnight.
    for (const auto &[fecha, hora] :
         std::initializer_list<std::pair<const char *, const char *>>{{"2023/02/30", "07:09"},
                                                                      {"2024/05/03", "24:00"},
                                                                      {"2024/05/3x", "07:09"},
                                                                      {"2024/05/0 3", "07:09"},
                                                                      {"2024/05/", "07:09"},
                                                                      {"2024/05/03", "07:6x"},
                                                                      {"    /  /  ", "  :  "}})
        EXPECT_FALSE(FechaHoraEditor(fecha, hora)) << fecha << " " << hora;
}

TEST(EditorFilaMovida, FoundAgainByKey)
{
    // Five rows: titles, three contacts and a blank entry row at 4.
    TStringGrid g(30, 5);
    const char *calls[] = {"EA1A", "EA2B", "EA3C"};
    for (int r = 1; r <= 3; ++r) {
        g.SetCell(kColDistintivo, r, calls[r - 1]);
        g.SetCell(kColFecha, r, "2024/05/03");
        g.SetCell(kColUtc, r, "07:09");
    }
    // The key is taken while EA3C is in row 3. Removing row 1 moves it to row 2, so the old row
    // number is only a hint and the key decides. Once EA3C itself is removed the answer is -1,
    // although another contact is still there.
    const QString clave = ClaveQSO(g, 3);
    EXPECT_EQ(FilaDelContacto(g, 3, clave), 3);
    g.RemoveRow(1);
    EXPECT_EQ(FilaDelContacto(g, 3, clave), 2);
    g.RemoveRow(2);
    EXPECT_EQ(FilaDelContacto(g, 2, clave), -1);
    // The entry row is never a contact.
    EXPECT_EQ(FilaDelContacto(g, 3, ClaveQSO(g, 2)), -1);
}

// --- Awards -----------------------------------------------------------------

TEST(Diplomas, OneSortAndTheWholeListMessage)
{
    // "Diploma" comes before "DIPLOMA" here and after it in the result, so letter case is ignored
    // first and then settles ties, capitals first.
    QStringList l = {"wae", "DME", "Diploma", "DIPLOMA", "B", "a"};
    OrdenarDiplomas(l);
    EXPECT_EQ(l, QStringList({"a", "B", "DIPLOMA", "Diploma", "DME", "wae"}));
    EXPECT_EQ(PosicionDiploma(l, "C"), 2);
    // A name already in the list goes after its equal: DME is at 4, so the new one goes to 5.
    EXPECT_EQ(PosicionDiploma(l, "DME"), 5);
    // The 26 counts from "<DIPLOMAS" to the end of "<EOR>" and leaves out the closing blank; the 8
    // is the length of "DME|IOTA".
    EXPECT_EQ(MensajeDiploma({"DME", "IOTA"}),
              QStringLiteral("<COMMAND:7>DIPLOMA <parameters:26><DIPLOMAS:8>DME|IOTA <EOR> "));

    QString ref, dip;
    // Only the first " @ " divides, so an award name may contain another one.
    PartirReferencia("EA-1 @ DME @ X", &ref, &dip);
    EXPECT_EQ(ref, "EA-1");
    EXPECT_EQ(dip, "DME @ X");
    PartirReferencia("SOLO", &ref, &dip);
    EXPECT_EQ(ref, "SOLO");
    // Without a divider the award is emptied, not left with the text of the previous call.
    EXPECT_EQ(dip, "");
}

TEST(Diplomas, FileCreatedWhenMissingAndWrittenWhole)
{
    orvtest::TempHome home;
    // The leftover entry shows that reading replaces the list instead of adding to it.
    QStringList nombres = {"x"};
    ASSERT_TRUE(LeerDiplomas(&nombres));
    EXPECT_TRUE(nombres.isEmpty());
    EXPECT_TRUE(QFile::exists(home.file("diplomas.orv")));

    ASSERT_TRUE(GuardarDiplomas({"DME", QString::fromUtf8("AÑO")}));
    // One byte for each letter, Ñ as D1, and a line end after the last name too.
    EXPECT_EQ(orvtest::ReadAll(home.file("diplomas.orv")), QByteArray("DME\r\nA\xD1O\r\n"));
    ASSERT_TRUE(LeerDiplomas(&nombres));
    EXPECT_EQ(nombres, QStringList({"DME", QString::fromUtf8("AÑO")}));

    // A write that fails leaves the old file whole.
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    QString error;
    EXPECT_FALSE(GuardarDiplomas({"OTRO"}, &error));
    // The fault hook is shared by the whole process; left in place it would make later writes fail
    // as well.
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(orvtest::ReadAll(home.file("diplomas.orv")), QByteArray("DME\r\nA\xD1O\r\n"));
}
