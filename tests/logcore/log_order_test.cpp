// Order, numbering, statistics and columns of the log grid.
#include "logcore/log_columns.h"
#include "logcore/log_order.h"
#include "logcore/log_stats.h"

#include "platform/settings_store.h"

#include "log_test_util.h"

#include "platform/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>

using logtest::Column;
using logtest::LogLines;

namespace
{

// A log whose contacts hold the given values in one column, and the
// original row number in column 19 ("Nombre") to follow them.
void LogWithColumn(TStringGrid &grid, int col, const QStringList &values)
{
    // The two extra rows are the titles at row 0 and the entry row at the end: three values give
    // five rows, with contacts at 1 to 3 and the entry row at 4. Do not pass kColNombre as the
    // column, since the row number written there would replace the value.
    PrepararRejillaLog(grid);
    grid.SetRowCount(int(values.size()) + 2);
    for (int i = 0; i < values.size(); ++i) {
        grid.SetCell(col, i + 1, values.at(i));
        grid.SetCell(kColNombre, i + 1, QString::number(i + 1));
    }
    // Written last, so the mark lands on the entry row, below the contacts, even when the values
    // under test are in this same column.
    grid.SetCell(kColNumeral, grid.RowCount() - 1, QStringLiteral(">>"));
}

// The value labels of the statistics panel.
struct StatsPanel {
    QLabel l37, l34, l42, l44, l46, l61, l64, l65, l57, l58, l59;
    EtiquetasEstadisticas Labels()
    {
        // The pointers are matched to the fields of EtiquetasEstadisticas by position alone.
        // Changing the order on either side would send figures to the wrong labels without a
        // compile error. The panel must also outlive the labels returned.
        return {&l37, &l34, &l42, &l44, &l46, &l61, &l64, &l65, &l57, &l58, &l59};
    }
};

// Changes Qt's default locale for one test and puts the former one back at the end of the scope,
// even when an assertion leaves the test early.
class LocaleScope
{
  public:
    // The member old_ is built before this body runs, and a default-constructed QLocale takes the
    // current default. It therefore holds the former locale by the time setDefault replaces it.
    explicit LocaleScope(const QLocale &l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(old_); }

  private:
    QLocale old_;
};

} // namespace

// Keys are compared as text, not as numbers: "160M" falls between "15M" and "17M", and "100000"
// comes before "99999". The direction argument is 1 for ascending and 0 for descending.
TEST(LogOrder, SortgridComparesAsTextWithoutCase)
{
    struct Case {
        const char *name;
        int col;
        unsigned char by;
        QStringList values;
        QStringList sorted;
    };
    const Case cases[] = {
        {"bands, text order",
         kColBanda,
         1,
         {"20M", "160M", "10M", "15M", "11M", "17M", "12M"},
         {"10M", "11M", "12M", "15M", "160M", "17M", "20M"}},
        {"contact numbers of different length",
         kColNumeral,
         1,
         {"99999", "100000", "00042"},
         {"00042", "100000", "99999"}},
        {"letter case ignored",
         kColDistintivo,
         1,
         {"ea4abc", "EA1ZZZ", "Ea2b"},
         {"EA1ZZZ", "Ea2b", "ea4abc"}},
        {"descending", kColModo, 0, {"CW", "FT8", "SSB", "AM"}, {"SSB", "FT8", "CW", "AM"}},
    };
    for (const Case &c : cases) {
        TStringGrid grid;
        LogWithColumn(grid, c.col, c.values);
        Sortgrid(grid, c.col, c.by);
        EXPECT_EQ(Column(grid, c.col), c.sorted) << c.name;
        // The sort may move contacts only. The titles must stay at row 0 and the entry row at the
        // end, because other code finds both by position.
        EXPECT_EQ(grid.Cells(kColNumeral, grid.RowCount() - 1), QStringLiteral(">>")) << c.name;
        EXPECT_EQ(grid.RowCells(0), TitulosLog()) << c.name;
    }
}

// Rows 1, 3 and 5 hold 40M in either letter case, and rows 2 and 4 hold 20M. Descending must give
// 1, 3, 5, 2, 4; simply reversing the ascending result would give 5, 3, 1, 4, 2 and break the
// order within equal keys.
TEST(LogOrder, EqualKeysKeepTheirOrderInBothDirections)
{
    for (unsigned char by : {1, 0}) {
        TStringGrid grid;
        LogWithColumn(grid, kColBanda, {"40M", "20M", "40m", "20M", "40M"});
        Sortgrid(grid, kColBanda, by);
        EXPECT_EQ(Column(grid, kColNombre),
                  by ? QStringList({"2", "4", "1", "3", "5"}) : QStringList({"1", "3", "5", "2", "4"}));
    }
}

TEST(LogOrder, DateSortUsesDateAndTime)
{
    TStringGrid grid;
    // Contacts b and c share a date and are entered with the later time first, so a stable sort on
    // the date alone would leave b ahead of c.
    logtest::FillLog(grid, {{{kColFecha, "2024/03/02"}, {kColUtc, "00:05"}, {kColNombre, "a"}},
                            {{kColFecha, "2024/03/01"}, {kColUtc, "23:59"}, {kColNombre, "b"}},
                            {{kColFecha, "2024/03/01"}, {kColUtc, "09:00"}, {kColNombre, "c"}},
                            {{kColFecha, "2023/12/31"}, {kColUtc, "12:00"}, {kColNombre, "d"}}});
    Sortgrid(grid, kColFecha, 1);
    EXPECT_EQ(Column(grid, kColNombre), QStringList({"d", "c", "b", "a"}));
    // The 1 here is a position in the sort box, not a column number, and false asks for descending
    // order.
    OrdenarLogPorClave(grid, 1, false); // "Fecha y Hora", "Des."
    EXPECT_EQ(Column(grid, kColNombre), QStringList({"a", "b", "c", "d"}));
}

TEST(LogOrder, SpanishLocaleOrdersEnyeAfterN)
{
    // The scope must be open before the sort, which follows the default locale. In Spanish ñ is a
    // letter of its own between n and o. Treated as an accented n, "ñoño" would come before
    // "Nuria"; by character code it would come after "Oscar".
    LocaleScope spanish(QLocale(QLocale::Spanish, QLocale::Spain));
    TStringGrid grid;
    LogWithColumn(grid, kColDireccion1, {"Oscar", "ñoño", "Nuria", "nz"});
    Sortgrid(grid, kColDireccion1, 1);
    EXPECT_EQ(Column(grid, kColDireccion1), QStringList({"Nuria", "nz", "ñoño", "Oscar"}));
}

TEST(LogOrder, SortBoxKeysAndTheirDirection)
{
    EXPECT_EQ(TextosClavesOrden().size(), 13);
    EXPECT_EQ(TextosClavesOrden().at(0), QStringLiteral("Número de Contacto"));
    EXPECT_EQ(ColumnaClaveOrden(2), kColDistintivo);
    EXPECT_EQ(ColumnaClaveOrden(12), kColDiplomas);
    // Thirteen keys run from 0 to 12, so 13 is the first position past the end and gives -1 rather
    // than a column.
    EXPECT_EQ(ColumnaClaveOrden(13), -1);

    QComboBox keys, direction;
    PrepararCombosOrden(&keys, &direction);
    EXPECT_EQ(keys.currentIndex(), -1);
    EXPECT_EQ(direction.currentText(), QStringLiteral("Asc."));

    TStringGrid grid;
    LogWithColumn(grid, kColEqslRc, {"Y", "N", "Y", "N"});
    // Descending is chosen on purpose: the eQSL key has to ignore it, giving N, N, Y, Y, and
    // disable the direction box so that the operator sees that it has no effect.
    direction.setCurrentIndex(1); // "Des."
    keys.setCurrentIndex(10);     // "eQSL Rc.": always ascending
    ComboBox4Change(grid, &keys, &direction);
    EXPECT_EQ(Column(grid, kColEqslRc), QStringList({"N", "N", "Y", "Y"}));
    EXPECT_FALSE(direction.isEnabled());

    // The handler must enable the box again when another key is chosen, or one visit to the eQSL
    // key would leave the direction locked.
    keys.setCurrentIndex(9); // "Operador": the direction counts again
    ComboBox4Change(grid, &keys, &direction);
    EXPECT_TRUE(direction.isEnabled());

    keys.setCurrentIndex(-1); // nothing chosen: no sort
    const QStringList before = Column(grid, kColNombre);
    ComboBox4Change(grid, &keys, &direction);
    EXPECT_EQ(Column(grid, kColNombre), before);
}

TEST(LogOrder, RenumberingPadsToFiveDigits)
{
    TStringGrid grid;
    LogWithColumn(grid, kColNumeral, {"5", "9", "12"});
    // New numbers come from the row position, not from the old values: 5, 9 and 12 become 1, 2 and
    // 3. Since sorting compares text, the padding keeps 00009 ahead of 00010.
    ReenumerarLog(grid);
    EXPECT_EQ(Column(grid, kColNumeral), QStringList({"00001", "00002", "00003"}));
    EXPECT_EQ(grid.Cells(kColNumeral, 4), QStringLiteral(">>"));

    // An empty book has just the entry row below its titles. Renumbering must not take that row
    // for a contact and write 00001 into it.
    TStringGrid empty;
    PrepararRejillaLog(empty);
    ReenumerarLog(empty);
    EXPECT_EQ(empty.Cells(kColNumeral, 1), QString());
}

TEST(LogOrder, ManualRenumberingIsRefusedWhileStationsAreLinked)
{
    orvtest::TempHome home;
    TStringGrid grid;
    LogWithColumn(grid, kColNumeral, {"5", "9", "12"});
    // A contact is selected here, so the refusal that follows can come only from the linked
    // stations, not from a missing selection.
    grid.SetRow(2);
    {
        orv::DialogRecorder dialogs;
        EXPECT_FALSE(ReenumerarLogManual(grid, true));
        EXPECT_EQ(dialogs.texts(),
                  QStringList{QStringLiteral("No se puede re-enumerar mientras haya equipos conectados.")});
        EXPECT_EQ(Column(grid, kColNumeral), QStringList({"5", "9", "12"}));
    }
    // Now no station is linked, so the selected row is the sole reason left to refuse. Row 4 is
    // the entry row of a five-row grid.
    grid.SetRow(4); // the entry row: no contact selected
    EXPECT_FALSE(ReenumerarLogManual(grid, false));
    EXPECT_EQ(Column(grid, kColNumeral), QStringList({"5", "9", "12"}));

    grid.SetRow(1);
    EXPECT_TRUE(ReenumerarLogManual(grid, false));
    EXPECT_EQ(Column(grid, kColNumeral), QStringList({"00001", "00002", "00003"}));
    // The log holds one line after three calls, so the two refusals left no trace and only the
    // renumbering that took place is recorded.
    EXPECT_EQ(LogLines(home, QStringLiteral("Orv_sync.log")),
              QStringList{QStringLiteral("Log reenumerado manualmente")});
}

// The key joins date and time digits with the other fields by bars. Call sign, band and mode
// become upper case, while the locator keeps its case. Outer spaces go, but the one inside "57
// 012" stays. Each tab, CR or LF becomes one space, so CR LF leaves two between "dos" and "tres".
// The name takes no part, and two contacts that differ only there have equal keys.
TEST(LogOrder, ChronologicalKey)
{
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColFecha, "2024/03/01"},
                             {kColUtc, "10:15"},
                             {kColDistintivo, " ea4abc "},
                             {kColBanda, "40m"},
                             {kColModo, "ssb"},
                             {kColFrecuencia, " 7.050 "},
                             {kColRstE, "59"},
                             {kColRstR, "57 012"},
                             {kColLocator, "in80"},
                             {kColComentarios, "uno\tdos\r\ntres"},
                             {kColNombre, "no cuenta"}}});
    EXPECT_EQ(ClaveOrdenFecha(grid, 1),
              QStringLiteral("202403011015|EA4ABC|40M|SSB|7.050|59|57 012|in80|uno dos  tres"));
}

TEST(LogOrder, ChronologicalSortForTheStationLink)
{
    orvtest::TempHome home;
    TStringGrid one;
    logtest::FillLog(one, {{{kColDistintivo, "EA4ABC"}}});
    // With a single contact there is nothing to order, and the missing file shows that not even
    // the log line is written.
    OrdenarLogPorFecha(one);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Orv_sync.log"))));

    // Eleven identical contacts (only the name, which is not in the key,
    // tells them apart): ties go by row number compared as text.
    TStringGrid grid;
    PrepararRejillaLog(grid);
    grid.SetRowCount(13);
    for (int r = 1; r <= 11; ++r) {
        grid.SetCell(kColFecha, r, QStringLiteral("2024/01/01"));
        grid.SetCell(kColUtc, r, QStringLiteral("12:00"));
        grid.SetCell(kColDistintivo, r, QStringLiteral("EA4ABC"));
        grid.SetCell(kColNombre, r, QString::number(r));
    }
    grid.SetCell(kColFecha, 5, QStringLiteral("2023/01/01")); // the oldest
    OrdenarLogPorFecha(grid);
    // Contact 5 leads by its older date. The other ten tie, and their row numbers compare as text,
    // so 10 and 11 come before 2. Comparing them as numbers would change the expected order.
    EXPECT_EQ(Column(grid, kColNombre),
              QStringList({"5", "1", "10", "11", "2", "3", "4", "6", "7", "8", "9"}));
    EXPECT_EQ(LogLines(home, QStringLiteral("Orv_sync.log")),
              QStringList{QStringLiteral("Log ordenado por fecha (11 QSOs)")});
}

TEST(LogStats, DistinctValuesIgnoreCaseAndCountTheEmptyValue)
{
    TStringGrid grid;
    // "Spain" and "SPAIN" count once, and the fourth contact has no entity, which counts as a
    // value: Spain, Japan and empty make 3. Continents EU and AS make 2, CQ zones 14 and 25 make
    // 2, and ITU zones 37, 45 and 39 make 3.
    logtest::FillLog(grid, {{{kColDxcc, "Spain"}, {kColCont, "EU"}, {kColCq, "14"}, {kColItu, "37"}},
                            {{kColDxcc, "SPAIN"}, {kColCont, "EU"}, {kColCq, "14"}, {kColItu, "37"}},
                            {{kColDxcc, "Japan"}, {kColCont, "AS"}, {kColCq, "25"}, {kColItu, "45"}},
                            {{kColCont, "eu"}, {kColCq, "14"}, {kColItu, "39"}}});
    // If the entry row were read as a contact, this text would raise the entities to 4 and the
    // contacts to 5.
    grid.SetCell(kColDxcc, grid.RowCount() - 1, QStringLiteral("entry row does not count"));
    const ResultadoEstadisticas r = EstadisticasLog(grid);
    EXPECT_EQ(r.entidades, 3); // Spain, Japan and the empty one
    EXPECT_EQ(r.continentes, 2);
    EXPECT_EQ(r.zonasCQ, 2);
    EXPECT_EQ(r.zonasITU, 3);
    EXPECT_EQ(r.contactos, 4);

    StatsPanel panel;
    MostrarEstadisticas(r, panel.Labels());
    EXPECT_EQ(QStringList(
                  {panel.l37.text(), panel.l34.text(), panel.l42.text(), panel.l44.text(), panel.l46.text()}),
              QStringList({"4", "3", "2", "2", "3"}));
    EXPECT_EQ(panel.l61.text(), QString()); // the card counters are dameconfirmados'
    LimpiarEstadisticas(panel.Labels());
    EXPECT_EQ(panel.l34.text(), QStringLiteral("--"));
    EXPECT_EQ(panel.l59.text(), QStringLiteral("--"));
}

TEST(LogStats, ConfirmedAndSentCounters)
{
    StatsPanel panel;
    const EtiquetasEstadisticas labels = panel.Labels();
    // Reads the labels afresh on each call, in the order used by every check below: received
    // cards, received eQSL and their sum, then the same three for sent.
    const auto texts = [&] {
        return QStringList({panel.l59.text(), panel.l58.text(), panel.l57.text(), panel.l65.text(),
                            panel.l64.text(), panel.l61.text()});
    };
    LimpiarEstadisticas(labels);

    TStringGrid empty;
    PrepararRejillaLog(empty);
    dameconfirmados(empty, labels);
    // A book without contacts leaves the dashes in place, whereas the next one, with a contact but
    // no confirmation, shows zeros. The operator can so tell "nothing to count" from "none
    // confirmed".
    EXPECT_EQ(texts(), QStringList({"--", "--", "--", "--", "--", "--"}));

    TStringGrid none;
    logtest::FillLog(none, {{{kColQslEnv, "N"}, {kColQslRec, "N"}, {kColEqslEn, "N"}, {kColEqslRc, "N"}}});
    dameconfirmados(none, labels);
    EXPECT_EQ(texts(), QStringList({"0", "0", "0", "0", "0", "0"}));

    TStringGrid grid;
    logtest::FillLog(grid, {{{kColQslEnv, "Y"}, {kColQslRec, "Y"}, {kColEqslEn, "Y"}, {kColEqslRc, "Y"}},
                            {{kColQslEnv, "Y"}, {kColQslRec, "y"}, {kColEqslEn, "N"}, {kColEqslRc, "Y"}},
                            {{kColQslEnv, "N"}, {kColQslRec, "N"}, {kColEqslEn, "Y"}, {kColEqslRc, "N"}}});
    dameconfirmados(grid, labels);
    // received: cards 1 ("y" is not "Y"), eQSL 2; sent: cards 2, eQSL 2
    EXPECT_EQ(texts(), QStringList({"1", "2", "3", "2", "2", "4"}));
}

TEST(LogColumns, VisibleColumnKeys)
{
    orvtest::TempHome home;
    const ColumnasVisibles defaults = ColumnasVisiblesPorDefecto();
    // The defaults apply while ColCheck1 is absent, so this first read needs the fresh folder set
    // up above.
    EXPECT_EQ(LeerColumnasVisibles(), defaults);
    int shown = 0;
    for (bool b : defaults)
        shown += b;
    EXPECT_EQ(shown, 17);
    EXPECT_TRUE(defaults[kColComentarios]);
    EXPECT_FALSE(defaults[kColUnix]);

    // Once ColCheck1 holds anything, the defaults no longer apply.
    grabakey(QString(), QStringLiteral("ColCheck1"), QStringLiteral("FALSE"));
    // One stored key is enough to switch the defaults off for the whole set. The other 29 keys are
    // still missing, and a missing key reads as hidden, so every column ends up false.
    EXPECT_EQ(LeerColumnasVisibles(), ColumnasVisibles{});

    ColumnasVisibles mine{};
    mine[kColNumeral] = mine[kColFrecuencia] = mine[kColEmail] = true;
    GuardarColumnasVisibles(mine);
    // Key names count from 1 and columns from 0: ColCheck30 belongs to column 29, kColFrecuencia,
    // and ColCheck2 to column 1.
    EXPECT_EQ(leekey(QString(), QStringLiteral("ColCheck30")), QStringLiteral("TRUE"));
    EXPECT_EQ(leekey(QString(), QStringLiteral("ColCheck2")), QStringLiteral("FALSE"));
    EXPECT_EQ(LeerColumnasVisibles(), mine);

    grabakey(QString(), QStringLiteral("ColCheck30"), QStringLiteral("true"));
    // The stored text must be exactly "TRUE"; lower case reads as hidden.
    EXPECT_FALSE(LeerColumnasVisibles()[kColFrecuencia]);
}

TEST(LogColumns, ColumnsAreSizedToTheirWidestTextAndHiddenWhenUnticked)
{
    // Twelve columns and three rows: row 0 holds the titles, row 1 a contact, and row 2 serves as
    // the entry row, whose longer text must widen column 2.
    TStringGrid grid(12, 3); // a narrow grid is widened to the log's 30 columns
    grid.SetCell(1, 0, QStringLiteral("Distintivo"));
    grid.SetCell(1, 1, QStringLiteral("EA4ABC"));
    grid.SetCell(2, 2, QStringLiteral("EA4ABC/P en la entrada"));
    grid.SetCell(3, 1, QStringLiteral("i"));
    grid.SetCell(4, 1, QStringLiteral("WWWWWWWWWW"));
    ColumnasVisibles shown;
    shown.fill(true);
    shown[kColUnix] = false;
    colocacolumnas(grid, shown);

    EXPECT_EQ(grid.ColCount(), 30);
    EXPECT_EQ(grid.ColWidths(kColUnix), -1);
    EXPECT_EQ(grid.ColWidths(kColFrecuencia), 16);   // empty: line width + 15
    EXPECT_GT(grid.ColWidths(2), grid.ColWidths(1)); // the entry row counts
    EXPECT_GT(grid.ColWidths(4), grid.ColWidths(3));
    EXPECT_GT(grid.ColWidths(3), 16);

    // AutoSizeCol knows nothing of the ticks and replaces the -1 of a hidden column with a real
    // width, so the column shows again. Code that sizes columns this way has to hide the unticked
    // ones afterwards.
    AutoSizeCol(grid, kColUnix);
    EXPECT_EQ(grid.ColWidths(kColUnix), 16);
}

TEST(LogColumns, FontItemsSetSizeRowHeightAndTheirKeys)
{
    orvtest::TempHome home;
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC/QRP"}}});
    ColumnasVisibles all;
    all.fill(true);
    ASSERT_TRUE(CambiarFuenteLog(grid, 8, all));
    const int narrow = grid.ColWidths(kColDistintivo);

    // The columns are measured again with the new font, so the same call sign needs more room at
    // 14 than at 8.
    ASSERT_TRUE(CambiarFuenteLog(grid, 14, all));
    EXPECT_EQ(grid.FontSize(), 14);
    EXPECT_EQ(grid.DefaultRowHeight(), 21);
    EXPECT_GT(grid.ColWidths(kColDistintivo), narrow);
    EXPECT_EQ(leekey(QString(), QStringLiteral("TamanoGrid")), QStringLiteral("14"));
    EXPECT_EQ(leekey(QString(), QStringLiteral("AltoGrid")), QStringLiteral("21"));

    // Size 9 is not among the offered sizes. The refusal must leave both the grid and the stored
    // key at 14, or the next start could read a size that was never applied.
    EXPECT_FALSE(CambiarFuenteLog(grid, 9, all));
    EXPECT_EQ(grid.FontSize(), 14);
    EXPECT_EQ(leekey(QString(), QStringLiteral("TamanoGrid")), QStringLiteral("14"));
    // In each pair the row height is the font size plus 7, as in 8 to 15 and 18 to 25.
    const int heights[][2] = {{8, 15}, {10, 17}, {12, 19}, {14, 21}, {16, 23}, {18, 25}};
    for (const auto &h : heights)
        EXPECT_EQ(AltoFilaParaFuente(h[0]), h[1]);
}
