// The log-view windows over a stand-in main window: the visible columns,
// the calls list, the DXCC grid, the CB division statistics and the printed
// listing's preview.
#include "logbooks/views/calls_list_window.h"
#include "logbooks/views/cb_divisions_window.h"
#include "logbooks/views/dxcc_window.h"
#include "logbooks/views/listing_window.h"
#include "logbooks/views/log_views_host.h"
#include "logbooks/views/visible_columns_window.h"
#include "logcore/log_columns.h"
#include "logcore/log_save.h"
#include "mainwindow/main_window_services.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

#include "orv_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTextDocument>

#include <memory>

namespace
{

// Stands in for the main window. It registers itself as the host on construction and withdraws on
// destruction, so the windows under test reach this log through the same global access as in the
// program. Only one may live at a time, since a second would replace the first.
class FakeViewsHost : public TLogViewsHost
{
  public:
    TStringGrid log;
    QString indicativo = "EA1ABC", nombre = "Prueba";

    FakeViewsHost()
    {
        PrepararRejillaLog(log);
        SetLogViewsHost(this);
    }
    ~FakeViewsHost() override { SetLogViewsHost(nullptr); }

    TStringGrid *RejillaLog() override { return &log; }
    QString IndicativoLibro() const override { return indicativo; }
    QString NombreLibro() const override { return nombre; }
    QWidget *VentanaPrincipal() const override { return nullptr; }

    // Appends a contact before the entry row: call, band, mode, DXCC, QSL
    // received, eQSL received.
    int Add(const QStringList &c)
    {
        // The entry row is always the last, so its index becomes the new contact's row and the
        // grid grows by one behind it. On a fresh grid of two rows the contact goes to row 1 and
        // the count becomes 3.
        const int r = log.RowCount() - 1;
        log.SetRowCount(r + 2);
        const int cols[] = {kColDistintivo, kColBanda, kColModo, kColDxcc, kColQslRec, kColEqslRc};
        // value() gives an empty string past the end of the list, so callers may leave out the
        // trailing fields.
        for (int k = 0; k < 6; ++k)
            log.SetCell(cols[k], r, c.value(k));
        // The row number padded to five digits: row 3 becomes "00003".
        log.SetCell(kColNumeral, r, QString::number(r).rightJustified(5, QLatin1Char('0')));
        log.SetCell(kColFecha, r, "2024/05/01");
        log.SetCell(kColUtc, r, "10:00");
        return r;
    }
};

// The order of the members matters: the temporary home is set up before the host and removed after
// it, so nothing in between touches the user's real files.
struct ViewsFixture : ::testing::Test {
    orvtest::TempHome home;
    FakeViewsHost host;
};

// Shown columns of the log grid (width not -1).
ColumnasVisibles Shown(const TStringGrid &g)
{
    ColumnasVisibles v{};
    for (int c = 0; c < kLogColumns; ++c)
        v[size_t(c)] = g.ColWidths(c) != -1;
    return v;
}

ColumnasVisibles Only(std::initializer_list<int> cols)
{
    ColumnasVisibles v{};
    for (int c : cols)
        v[size_t(c)] = true;
    return v;
}

} // namespace

// ------------------------------------------------------ Columnas visibles

using VisibleColumns = ViewsFixture;

// Keys count from 1 and columns from 0, so ColCheck1 rules column 0. Without any keys the defaults
// apply. Once ColCheck1 is there the stored choice rules, and a column whose key is missing is
// hidden: with ColCheck1 and ColCheck2 alone, only column 1 shows.
TEST_F(VisibleColumns, StoredChoiceOrDefaultsTickTheBoxesAndArrangeTheGrid)
{
    struct Case {
        const char *name;
        QByteArray config;
        ColumnasVisibles expected;
    };
    QByteArray mine = "[section 1]\r\n";
    // Odd keys are TRUE, which shows the even columns 0, 2, 4 and so on.
    for (int n = 1; n <= 30; ++n)
        mine += "ColCheck" + QByteArray::number(n) + "=" + (n % 2 ? "TRUE" : "FALSE") + "\r\n";
    mine.replace("ColCheck3=TRUE", "ColCheck3=true");
    ColumnasVisibles odd{};
    for (int c = 0; c < 30; c += 2)
        odd[size_t(c)] = c != 2; // "true" in small letters hides
    const Case cases[] = {
        {"no keys", "", ColumnasVisiblesPorDefecto()},
        {"ColCheck1 FALSE alone", "[section 1]\r\nColCheck1=FALSE\r\nColCheck2=TRUE\r\n", Only({1})},
        {"ColCheck1 FALSE only", "[section 1]\r\nColCheck1=FALSE\r\n", ColumnasVisibles{}},
        {"stored", mine, odd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the previous one's file; the case with no keys depends on it.
        QFile::remove(RutaConfig());
        if (!c.config.isEmpty()) {
            ASSERT_TRUE(orvtest::WriteAll(RutaConfig(), c.config));
        }
        TForm37 form;
        form.FormCreate();
        EXPECT_EQ(form.Marcadas(), c.expected);
        EXPECT_EQ(Shown(host.log), c.expected);
        // The first box cannot be changed by the user, even when a stored FALSE has unticked it.
        EXPECT_FALSE(form.CheckBox[0]->isEnabled());
        EXPECT_EQ(form.CheckBox[26]->text(), "Manager QSL ");
    }
    // Reading writes nothing.
    QFile::remove(RutaConfig());
    TForm37 form;
    form.FormCreate();
    EXPECT_FALSE(QFile::exists(RutaConfig()));
}

// The configuration already holds another key, which must survive the saving of the column
// choices.
TEST_F(VisibleColumns, SaveWritesTheThirtyKeysInOneWriteAndArranges)
{
    ASSERT_TRUE(orvtest::WriteAll(RutaConfig(), "[section 1]\r\nCallsign=EA1ABC\r\n"));
    TForm37 form;
    form.FormCreate();
    form.CheckBox[29]->setChecked(true);  // Frecuencia
    form.CheckBox[12]->setChecked(false); // Operador
    int writes = 0;
    // The hook sees each atomic write before it happens. Returning false lets the write go
    // through, so here it only counts those to the configuration file: thirty keys, one write.
    orv::SetAtomicWriteFaultForTests([&writes](const QString &path) {
        writes += path == RutaConfig();
        return false;
    });
    form.show();
    form.SpeedButton1->click();
    // Must be removed before the test ends, because the hook holds a reference to the local
    // counter.
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(leekey(QString(), "Callsign"), "EA1ABC");
    EXPECT_EQ(leekey(QString(), "ColCheck30"), "TRUE");
    // Box 12 is stored under ColCheck13, one higher than its index.
    EXPECT_EQ(leekey(QString(), "ColCheck13"), "FALSE");
    EXPECT_EQ(leekey(QString(), "ColCheck1"), "TRUE");
    EXPECT_EQ(LeerColumnasVisibles(), form.Marcadas());
    EXPECT_EQ(Shown(host.log), form.Marcadas());
}

// Cancelling leaves the grid and the file as they were but does not undo the ticks.
// ColumnasMarcadas goes on returning them, so the column disappears the next time something
// arranges the grid.
TEST_F(VisibleColumns, CancelKeepsTheTicksForTheNextArrangement)
{
    TForm37 form;
    form.FormCreate();
    const ColumnasVisibles before = Shown(host.log);
    form.show();
    form.CheckBox[1]->setChecked(false); // Indicativo
    form.SpeedButton2->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Shown(host.log), before);
    EXPECT_FALSE(QFile::exists(RutaConfig()));
    // What the main window arranges by from now on (clearing the log,
    // changing the font size).
    EXPECT_FALSE(ColumnasMarcadas()[kColDistintivo]);
    // Clearing the log arranges its columns by the ticks passed in, and this is where the
    // cancelled choice takes effect.
    BorraLog(host.log, ColumnasMarcadas());
    EXPECT_EQ(host.log.ColWidths(kColDistintivo), -1);
    EXPECT_NE(host.log.ColWidths(kColUtc), -1);
}

// ---------------------------------------------------------- Calls list

using CallsList = ViewsFixture;

// The list is filled through the program's services and not by calling the form, which must
// therefore exist first. It has no title row: the contacts start at row 0 and an empty row follows
// them, so two contacts give three rows.
TEST_F(CallsList, FilledThroughTheProgramServicesAndSelectsOnDoubleClick)
{
    TForm17 form;
    host.Add({"EA1X", "20M", "SSB"});
    host.Add({"EA2Y", "40M", "CW"});
    const int third = host.Add({"EA1X", "40M", "CW"});
    TServiciosPrograma servicios;
    servicios.MostrarQSOsCon("QSO`s con: EA1X", {{"EA1X", "2024/05/01", "10:00", "20M", "SSB", "1"},
                                                 {"EA1X", "2024/05/01", "10:00", "40M", "CW", "3"}});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "QSO`s con: EA1X");
    ASSERT_EQ(form.StringGrid1.RowCount(), 3);
    EXPECT_EQ(form.StringGrid1.Cells(3, 1), "40M");
    EXPECT_EQ(form.StringGrid1.Cells(5, 1), "3");
    // Column 5 carries each contact's row in the log for the double click. It is kept one pixel
    // wide so that the operator does not see it.
    EXPECT_EQ(form.StringGrid1.ColWidths(5), 1);
    EXPECT_TRUE(form.StringGrid1.RowCells(2).join("").isEmpty());

    form.StringGrid1.SetRow(1);
    form.StringGrid1DblClick();
    // The second line holds "3", the row Add returned for the third contact, and the double click
    // moves the log there.
    EXPECT_EQ(host.log.Row(), third);
    // The empty last line does nothing.
    host.log.SetRow(2);
    form.StringGrid1.SetRow(2);
    form.StringGrid1DblClick();
    EXPECT_EQ(host.log.Row(), 2);
    // A contact deleted since the list was filled: nothing happens.
    host.log.SetRowCount(3);
    // The log now ends at row 2, so the list's stored row 3 no longer exists. Starting from row 1
    // makes any movement visible.
    host.log.SetRow(1);
    form.StringGrid1.SetRow(1);
    EXPECT_NO_THROW(form.StringGrid1DblClick());
    EXPECT_EQ(host.log.Row(), 1);

    // A refill starts from one empty row; an empty list keeps no row number.
    form.MostrarQSOs("QSO`s con: EA9Z", {});
    EXPECT_EQ(form.StringGrid1.RowCount(), 1);
    form.StringGrid1DblClick();
    EXPECT_EQ(host.log.Row(), 1);
    form.hide();
}

// ---------------------------------------------------------- DXCC grid

namespace
{

// The reference tables are shared by the whole process. The current ones are kept before the small
// set goes in and put back at the end, or later tests would run on these few rows.
struct TablesFixture : ViewsFixture {
    std::shared_ptr<const TReferenceTables> old = TablasReferencia();
    TablesFixture()
    {
        auto t = std::make_shared<TReferenceTables>();
        t->SetEntitiesText(QStringLiteral("Spain:14:37:EU:40.37:3.7:-1.0:281:EA;\n"
                                          "Spain:14:37:EU:40.37:3.7:-1.0:281:EB;\n"
                                          "France:14:27:EU:46.0:-2.0:-1.0:227:F;"));
        t->SetDivisionsText(QStringLiteral("1,Italy,EU,JN62gt\r\n14,France,EU,JN16aa\r\n30,Spain,EU,IN80gh"));
        InstalarTablasReferencia(t);
    }
    ~TablesFixture() override { InstalarTablasReferencia(old); }
};

} // namespace

using DxccWindow = TablesFixture;

// The two Spain lines share number and name and so make one item, which leaves two in the list.
TEST_F(DxccWindow, PickingAnEntityPaintsItsCells)
{
    host.Add({"F1A", "20M", "RTTY", "227", "N", "N"});
    host.Add({"F1B", "40M", "SSB", "227", "N", "Y"});
    host.Add({"EA1A", "40M", "CW", "281", "Y", "Y"});
    TForm34 form;
    form.FormCreate();
    ASSERT_EQ(form.ComboBox1->count(), 2);
    EXPECT_EQ(form.ComboBox1->itemText(1), "227 - France");
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
    // The first entity is already selected and the log has a confirmed contact for it, yet every
    // cell is white: painting waits for a pick.
    for (int n = 0; n < kCeldasDxcc; ++n)
        ASSERT_EQ(form.Rejilla->ColorCelda(n), QColor(255, 255, 255));

    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    // CeldaDxcc takes the band column first and then the mode row. Dark green is worked, bright
    // green confirmed.
    EXPECT_EQ(form.Rejilla->ColorCelda(CeldaDxcc(5, 4)), QColor(0, 128, 0)); // 20 m, MGM
    EXPECT_EQ(form.Rejilla->ColorCelda(CeldaDxcc(3, 2)), QColor(0, 255, 0)); // 40 m, SSB
    // The confirmed 40 m CW contact belongs to 281, so it must not show under 227.
    EXPECT_EQ(form.Rejilla->ColorCelda(CeldaDxcc(3, 3)), QColor(255, 255, 255));

    // Contacts added meanwhile show at the next pick only.
    host.Add({"F1C", "10M", "CW", "227"});
    // Showing the window does not recalculate; only the next call of the change handler reads the
    // log again.
    form.show();
    EXPECT_EQ(form.Rejilla->ColorCelda(CeldaDxcc(9, 3)), QColor(255, 255, 255));
    form.ComboBox1Change();
    EXPECT_EQ(form.Rejilla->ColorCelda(CeldaDxcc(9, 3)), QColor(0, 128, 0));
    form.hide();
}

// ------------------------------------------------------- CB divisions

using CbWindow = TablesFixture;

// Division 30 has one unconfirmed and one confirmed contact, 14 has one unconfirmed, and 99 is not
// in the table. That gives two worked, of which one is confirmed.
TEST_F(CbWindow, UpdateListsEveryDivisionWithItsStateAndTellsTheCounts)
{
    host.Add({"30AT001"});
    host.Add({"30AT002", "", "", "", "Y"});
    host.Add({"14AB", ""});
    host.Add({"99ZZ", ""}); // no such division
    TForm35 form;
    EXPECT_EQ(form.StringGrid1.RowCount(), 1);
    // Must exist before the click, because the update ends by telling the counts in a message,
    // which is collected here instead of waiting for the operator.
    orv::DialogRecorder rec;
    form.Button1->click();
    ASSERT_EQ(rec.texts(),
              QStringList{"Estadísticas del log:\nEntidades Trabajadas:  2\nEntidades Confirmadas: 1"});
    // No title row: the three rows are the three divisions, in the table's order.
    ASSERT_EQ(form.StringGrid1.RowCount(), 3);
    EXPECT_EQ(form.StringGrid1.RowCells(0), (GridRow{"1", "Italy", ""}));
    EXPECT_EQ(form.StringGrid1.RowCells(1), (GridRow{"14", "France", "Trabajada"}));
    EXPECT_EQ(form.StringGrid1.RowCells(2), (GridRow{"30", "Spain", "Confirmada"}));
    // The colour follows the state of the given row: light cyan for worked, bright green for
    // confirmed.
    EXPECT_EQ(form.ColorEstado(1), QColor(128, 255, 255));
    EXPECT_EQ(form.ColorEstado(2), QColor(0, 255, 0));
    // Again: the same grid.
    form.Button1->click();
    EXPECT_EQ(form.StringGrid1.RowCells(2), (GridRow{"30", "Spain", "Confirmada"}));
    EXPECT_EQ(rec.texts().size(), 2);
    // The titles, four contacts and the entry row.
    EXPECT_EQ(host.log.RowCount(), 6); // the log is not touched
}

// ------------------------------------------------------ Printed listing

namespace
{

// Counts the page objects by the character that follows "/Type /Page". Counting that text alone
// would also take in "/Type /Pages", the node that groups them.
int PdfPages(const QString &path)
{
    const QByteArray pdf = orvtest::ReadAll(path);
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>") + pdf.count("/Type /Page "));
}

struct ListingFixture : ViewsFixture {
    std::unique_ptr<TForm18> form = std::make_unique<TForm18>();
    // The replacement dialog is static and would outlive the test, so it is withdrawn here.
    ~ListingFixture() override { TForm18::SetDialogoImpresionForTests(nullptr); }

    // Prints through "Print" into a PDF file; its page count.
    int PrintToPdf(const QString &name)
    {
        const QString pdf = home.file(name);
        // Takes the place of the print dialog: it turns the printer to a PDF file and answers
        // true, as if the operator had accepted. The path is captured by value because the hook
        // stays installed after this method returns.
        TForm18::SetDialogoImpresionForTests([pdf](QPrinter *p, QWidget *) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return true;
        });
        form->Button1Click();
        return PdfPages(pdf);
    }
};

} // namespace

using Listing = ListingFixture;

// With no contacts the listing is its six heading lines, which must still make one page, one tab
// and a printable document.
TEST_F(Listing, EmptyLogGivesTheHeadingOnOnePage)
{
    ASSERT_TRUE(form->PrepararListado());
    EXPECT_EQ(form->Lineas().size(), 6);
    EXPECT_EQ(form->Lineas().at(0), "Libro de Guardia de EA1ABC");
    EXPECT_EQ(form->RichEdit1->blockCount(), 6);
    EXPECT_EQ(form->TotalPages(), 1);
    EXPECT_EQ(form->PageNavigator->count(), 1);
    EXPECT_EQ(form->PageNavigator->tabText(0), "1");
    EXPECT_EQ(form->Impresora()->pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(form->Impresora()->docName(), "Logbook");
    // Preparing the listing also writes it as rich text to lista.rtf in the home folder.
    const QByteArray rtf = orvtest::ReadAll(home.file("lista.rtf"));
    EXPECT_TRUE(rtf.contains("Libro de Guardia de EA1ABC\\par"));
    EXPECT_EQ(PrintToPdf("vacio.pdf"), 1);
}

TEST_F(Listing, LongLogGivesOneTabPerPageAndASecondRunReplacesTheFirst)
{
    for (int i = 0; i < 300; ++i)
        host.Add({"EA" + QString::number(i), "20M", "SSB"});
    ASSERT_TRUE(form->PrepararListado());
    const int pages = form->TotalPages();
    // The exact number of pages depends on fonts and layout, so only a lower bound is set. Tabs,
    // preview and printed file must then agree with each other.
    EXPECT_GT(pages, 3);
    EXPECT_EQ(form->PageNavigator->count(), pages);
    EXPECT_EQ(form->PageNavigator->tabText(pages - 1), QString::number(pages));
    form->PageNavigator->setCurrentIndex(1);
    // Tabs count from 0 and pages from 1, so tab 1 shows page 2.
    EXPECT_EQ(form->PrintPreview->currentPage(), 2);
    EXPECT_EQ(PrintToPdf("largo.pdf"), pages);

    // The operator cancels the print dialog: nothing is printed.
    TForm18::SetDialogoImpresionForTests([](QPrinter *, QWidget *) { return false; });
    const QString otro = home.file("nada.pdf");
    // With an output file already set, a print job that started in spite of the cancel would leave
    // nada.pdf behind.
    form->Impresora()->setOutputFileName(otro);
    form->Button1Click();
    EXPECT_FALSE(QFile::exists(otro));

    // Four rows are the titles, two contacts and the entry row. The listing then has 6 + 2 = 8
    // lines, and nothing of the 300 contacts, such as EA299, may remain in the text, the tabs or
    // the file.
    host.log.SetRowCount(4);
    host.indicativo = "EA9ZZ";
    ASSERT_TRUE(form->PrepararListado());
    EXPECT_EQ(form->Lineas().size(), 8);
    EXPECT_EQ(form->TotalPages(), 1);
    EXPECT_EQ(form->PageNavigator->count(), 1);
    EXPECT_EQ(form->RichEdit1->blockCount(), 8);
    const QByteArray rtf = orvtest::ReadAll(home.file("lista.rtf"));
    EXPECT_TRUE(rtf.contains("EA9ZZ"));
    EXPECT_FALSE(rtf.contains("EA299"));
}

TEST_F(Listing, UnwritableListaRtfIsToldAndThePagesStillShow)
{
    host.Add({"EA1X", "20M", "SSB"});
    // Returning true makes the write fail, here for lista.rtf alone. The pages are still built, so
    // a failed file costs one message and not the listing.
    orv::SetAtomicWriteFaultForTests([](const QString &path) { return path.endsWith("lista.rtf"); });
    orv::DialogRecorder rec;
    const bool ok = form->PrepararListado();
    // Removed before the assertions, since a failing ASSERT leaves the test at once and the fault
    // would stay on for the next ones.
    orv::SetAtomicWriteFaultForTests(nullptr);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().at(0).startsWith("No se pudo guardar lista.rtf: "))
        << qPrintable(rec.texts().at(0));
    // The message must go on after the colon with some reason for the failure, whose wording is
    // left open.
    EXPECT_GT(rec.texts().at(0).size(), QStringLiteral("No se pudo guardar lista.rtf: ").size());
    EXPECT_EQ(form->TotalPages(), 1);
    EXPECT_EQ(form->Lineas().size(), 7);
}
