// The log-book windows and AbreLog on the program's own main window:
// create, open, a refused open and a refused delete, seen in the main
// window's grid, selectors and caption; the contest fields and controls an
// open sets; the sort selectors.
#include "contest_header.h"

#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/log_paths.h"
#include "logbooks/open_log_book.h"
#include "logbooks/settings_dialog.h"
#include "logcore/lbk_file.h"
#include "logcore/log_columns.h"
#include "logcore/log_grid_view.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/reference_tables.h"
#include "logcore/shipped_tables.h"
#include "mainwindow/main_window.h"
#include "mainwindow/status_bar.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

namespace
{

QStringList Items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

class RealMainWindow : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    std::unique_ptr<TForm1> form1 = std::make_unique<TForm1>();
    std::unique_ptr<TForm4> form4 = std::make_unique<TForm4>();
    std::unique_ptr<TForm19> form19 = std::make_unique<TForm19>();

    QString logs(const QString &f) const { return home.file("logs/" + f); }
    bool Select(const QString &entry) { return SelectEntry(*form19, entry); }
    void TearDown() override
    {
        form4->hide();
        form19->hide();
    }
};

} // namespace

TEST_F(RealMainWindow, CreateOpenAndRefusalsReachTheMainWindow)
{
    ASSERT_NE(Anfitrion(), nullptr);
    orv::DialogRecorder rec(orv::BtnYes);
    TForm4::SetInputHookForTests(
        [](const QString &, const QString &) { return std::optional<QString>("EA4XYZ"); });
    form19->show();
    form19->SpeedButton3Click();
    form4->Edit1->setText("PRUEBA");
    form4->Edit2->setText("28079");
    form4->Edit3->setText("EA4ABC");
    form4->Button1Click();
    TForm4::SetInputHookForTests(nullptr);
    form4->SpeedButton1Click();

    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
    EXPECT_EQ(form1->ArchivoLogActual, logs("PRUEBA.lbk"));
    EXPECT_EQ(orvtest::ReadAll(logs("PRUEBA.lbk")).count("\r\n"), 93);
    EXPECT_EQ(form1->StringGrid1.RowCount(), 2);
    EXPECT_EQ(form1->StringGrid1.Cells(29, 0), "Frecuencia");
    EXPECT_EQ(form1->windowTitle(), QString("Orv Desktop 64") + GetAppVersion() + " (Beta) Pendral [PRUEBA]");
    EXPECT_EQ(Items(form1->ComboBox1), BandasEstandar());
    EXPECT_EQ(form1->ComboBox1->currentText(), "40M");
    EXPECT_EQ(Items(form1->ComboBox2), ModosEstandar());
    EXPECT_EQ(Items(form1->ComboBox3), QStringList{"EA4XYZ"});
    EXPECT_EQ(form1->Label40->text(), "EA4ABC");
    EXPECT_TRUE(LogCargado());
    EXPECT_TRUE(form1->PermitirQSOExterno1->isEnabled());
    EXPECT_TRUE(form1->Master1->isEnabled());
    EXPECT_FALSE(form19->isVisible());

    // A second log book with two contacts, opened from the window.
    QStringList header = CabeceraVacia();
    header[0] = "DX";
    header[2] = "EA4DX";
    header[3] = "0";
    header[14] = "No";
    TStringGrid dx;
    PrepararRejillaLog(dx);
    dx.SetRowCount(4);
    const QStringList c1 = {"00001", "EA1A", "", "", "20M", "SSB"};
    const QStringList c2 = {"00002", "EA1B", "", "", "40M", "CW"};
    for (int col = 0; col < c1.size(); ++col) {
        dx.SetCell(col, 1, c1[col]);
        dx.SetCell(col, 2, c2[col]);
    }
    dx.SetCell(kColFrecuencia, 2, "7.010");
    ASSERT_TRUE(EscribirCabecera(logs("DX.lbh"), header));
    ASSERT_TRUE(orvtest::WriteAll(logs("DX.lbk"), EncodeLbk(dx.Snapshot())));
    form19->show();
    ASSERT_TRUE(Select("DX.lbh"));
    form19->SpeedButton1Click();
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
    EXPECT_EQ(form1->ArchivoLogActual, logs("DX.lbk"));
    EXPECT_EQ(form1->StringGrid1.RowCount(), 4);
    EXPECT_EQ(form1->StringGrid1.Row(), 2);
    EXPECT_EQ(form1->ComboBox1->currentText(), "40M");
    EXPECT_EQ(form1->ComboBox2->currentText(), "CW");
    EXPECT_EQ(form1->Edit4->text(), "7.010");
    EXPECT_EQ(form1->Label40->text(), "EA4DX");
    EXPECT_EQ(Anfitrion()->Campos().progresivo, 3);

    // A damaged contact file is refused and the open log book stays.
    ASSERT_TRUE(EscribirCabecera(logs("ROTO.lbh"), header));
    ASSERT_TRUE(orvtest::WriteAll(logs("ROTO.lbk"), "30\r\n4\r\n"));
    const QByteArray dxOnDisk = orvtest::ReadAll(logs("DX.lbk"));
    form19->show();
    ASSERT_TRUE(Select("ROTO.lbh"));
    form19->SpeedButton1Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests[0].text.startsWith("No se puede abrir el log ROTO:\nROTO.lbk: "));
    EXPECT_EQ(form1->ArchivoLogActual, logs("DX.lbk"));
    EXPECT_EQ(form1->StringGrid1.RowCount(), 4);
    EXPECT_EQ(form1->StringGrid1.Cells(1, 2), "EA1B");
    EXPECT_EQ(form4->RutaCabecera(), logs("DX.lbh"));
    ASSERT_TRUE(EsperarGuardadosPendientes(5000));
    EXPECT_EQ(orvtest::ReadAll(logs("DX.lbk")), dxOnDisk);

    // The open log book cannot be deleted.
    rec.requests.clear();
    ASSERT_TRUE(Select("DX.lbh"));
    form19->SpeedButton2Click();
    EXPECT_EQ(rec.texts(), QStringList{"No puedes eliminar el log porque lo estas utilizando..."});
    EXPECT_TRUE(QFile::exists(logs("DX.lbh")));
    EXPECT_TRUE(QFile::exists(logs("DX.lbk")));
}

namespace
{

struct ContestCase {
    const char *what;
    const char *book;
    QStringList header;
    TStringGrid rows;
    // Expected on the main window.
    TCamposConcurso fields;
    bool contestShown, exchangeEnabled, sortEnabled;
    QString name, dme, score;
    QStringList scoreBands; // StringGrid2 row 0, columns 1 to 7
};

QStringList ScoreBands(const QTableWidget *g)
{
    QStringList out;
    for (int c = 1; c <= 7; ++c)
        out << (g->item(0, c) ? g->item(0, c)->text() : QString());
    return out;
}

} // namespace

// Opening a contest book, then an everyday one, on the program's main
// window: the contest rules become the window's own fields, the panels,
// labels and selectors follow, the score is recounted over the log, and an
// everyday book leaves the rules and the score of the last contest as they
// were.
TEST_F(RealMainWindow, OpeningALogBookSetsTheContestFieldsAndControls)
{
    orv::DialogRecorder rec(orv::BtnYes);
    TCamposConcurso contest;
    contest.puntosea = "2";
    contest.puntosdx = "3";
    contest.multidx = "1";
    contest.multimatricula = "4";
    contest.indicativomulti = "EG4CC";
    contest.indicativopuntos = "10";
    contest.intercambio = "numeral";
    contest.multiea = "3";
    contest.multioperador = 1;
    contest.multibanda = 0;
    contest.distritos = 1;
    contest.distritosea = 1;
    contest.fc = 1.5;
    contest.progresivo = 3;
    TCamposConcurso everyday = contest; // the rules stay
    everyday.intercambio = "";
    everyday.fc = 0;
    everyday.progresivo = 2;

    const ContestCase cases[] = {
        {"contest book with two contacts",
         "SMIRK",
         ContestHeader(),
         fakelbk::LogWith({{"00001", "EA1A", "40M", "CW", "EA4CON", "7.010"},
                           {"00002", "EA1B", "40M", "CW", "EA4CON", "7.012"}}),
         contest,
         true,
         true,
         true,
         "CONCURSO SMIRK",
         "DME: 28005",
         "PUNTOS: 4",
         {"", "", "", "40M", "", "", ""}},
        {"everyday book with one contact",
         "DIARIO",
         BookHeader("DIARIO", "EA4DIA", {"EA4DIA"}),
         fakelbk::LogWith({{"00001", "EA1C", "20M", "SSB", "EA4DIA", "14.200"}}),
         everyday,
         false,
         false,
         false,
         "DIARIO",
         "DME: 28079",
         "PUNTOS: 4",
         {"", "", "", "40M", "", "", ""}},
    };

    QDir().mkpath(logs(QString()));
    for (const ContestCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(EscribirCabecera(logs(QString(c.book) + ".lbh"), c.header));
        // Spanish stations (DXCC 281): two points each and one entity.
        TStringGrid rows = c.rows;
        for (int r = 1; r < rows.RowCount() - 1; ++r)
            rows.SetCell(kColDxcc, r, "281");
        ASSERT_TRUE(orvtest::WriteAll(logs(QString(c.book) + ".lbk"), EncodeLbk(rows.Snapshot())));
        form1->Panel3->setEnabled(false);

        QString err;
        ASSERT_TRUE(AbreLog(c.book, &err)) << err.toStdString();
        EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();

        const TCamposConcurso &f = *form1;
        EXPECT_EQ(f.puntosea, c.fields.puntosea);
        EXPECT_EQ(f.puntosdx, c.fields.puntosdx);
        EXPECT_EQ(f.multidx, c.fields.multidx);
        EXPECT_EQ(f.multimatricula, c.fields.multimatricula);
        EXPECT_EQ(f.indicativomulti, c.fields.indicativomulti);
        EXPECT_EQ(f.indicativopuntos, c.fields.indicativopuntos);
        EXPECT_EQ(f.intercambio, c.fields.intercambio);
        EXPECT_EQ(f.multiea, c.fields.multiea);
        EXPECT_EQ(f.multioperador, c.fields.multioperador);
        EXPECT_EQ(f.multibanda, c.fields.multibanda);
        EXPECT_EQ(f.distritos, c.fields.distritos);
        EXPECT_EQ(f.distritosea, c.fields.distritosea);
        EXPECT_DOUBLE_EQ(f.fc, c.fields.fc);
        EXPECT_EQ(f.progresivo, c.fields.progresivo);

        EXPECT_EQ(!form1->Panel11->isHidden(), c.contestShown);
        EXPECT_EQ(!form1->Label67->isHidden(), c.contestShown);
        EXPECT_EQ(!form1->Label68->isHidden(), c.contestShown);
        EXPECT_EQ(form1->RecalcularPuntos1->isEnabled(), c.contestShown);
        EXPECT_EQ(form1->Label67->text(), c.score);
        EXPECT_EQ(ScoreBands(form1->StringGrid2), c.scoreBands);
        EXPECT_EQ(form1->Edit5->isEnabled(), c.exchangeEnabled);
        EXPECT_TRUE(form1->Panel3->isEnabled());
        EXPECT_EQ(form1->Label49->text(), c.name);
        EXPECT_EQ(form1->Label50->text(), c.dme);
        EXPECT_EQ(form1->ComboBox4->isEnabled(), c.sortEnabled);
        EXPECT_EQ(form1->ComboBox5->isEnabled(), c.sortEnabled);

        // The host reads the same fields back.
        const CamposLibro viaHost = Anfitrion()->Campos();
        EXPECT_EQ(viaHost.indicativomulti, f.indicativomulti);
        EXPECT_EQ(viaHost.progresivo, f.progresivo);
    }
}

// "Recalcular Puntos" recounts the open contest over the log grid as it is
// now; with no contest open it changes nothing.
TEST_F(RealMainWindow, RecalcularPuntosRecountsTheOpenContest)
{
    orv::DialogRecorder rec(orv::BtnYes);
    QDir().mkpath(logs(QString()));
    TStringGrid rows = fakelbk::LogWith({{"00001", "F5AA", "20M", "CW", "EA4CON", "14.010"}});
    rows.SetCell(kColDxcc, 1, "227");
    ASSERT_TRUE(EscribirCabecera(logs("SMIRK.lbh"), ContestHeader()));
    ASSERT_TRUE(orvtest::WriteAll(logs("SMIRK.lbk"), EncodeLbk(rows.Snapshot())));
    QString err;
    ASSERT_TRUE(AbreLog("SMIRK", &err)) << err.toStdString();
    EXPECT_EQ(form1->Label67->text(), "PUNTOS: 3");

    // A Spanish station on 40M with a registration, straight into the grid.
    TStringGrid &g = form1->StringGrid1;
    g.SetRowCount(g.RowCount() + 1);
    const int r = g.RowCount() - 2;
    g.SetCell(kColDistintivo, r, "EA4AA");
    g.SetCell(kColBanda, r, "40M");
    g.SetCell(kColRstR, r, "59 M");
    g.SetCell(kColDxcc, r, "281");
    form1->RecalcularPuntos1->trigger();
    // 20M: 3 points, 1 entity; 40M: 2 points, 1 entity + 4 for "M".
    EXPECT_EQ(form1->Label67->text(), "PUNTOS: 30");
    EXPECT_EQ(ScoreBands(form1->StringGrid2), (QStringList{"", "", "", "40M", "", "20M", ""}));

    form1->Panel11->hide();
    g.SetCell(kColDxcc, r, "227");
    form1->RecalcularPuntos1->trigger();
    EXPECT_EQ(form1->Label67->text(), "PUNTOS: 30");
}

// A log book goes on in the mode of its last contact with that mode's
// default reports, as choosing the mode does; an empty one starts in SSB.
TEST_F(RealMainWindow, OpeningALogBookSetsTheReportsOfItsMode)
{
    orv::DialogRecorder rec(orv::BtnYes);
    const struct {
        const char *book;
        TStringGrid rows;
        const char *mode, *reports;
    } cases[] = {
        {"TELEGRAFIA", fakelbk::LogWith({{"00001", "EA1A", "40M", "SSB"}, {"00002", "EA1B", "40M", "CW"}}),
         "CW", "599"},
        {"DIGITAL", fakelbk::LogWith({{"00001", "EA1C", "20M", "FT8"}}), "FT8", "+00"},
        {"FONIA", fakelbk::LogWith({{"00001", "EA1D", "20M", "SSB"}}), "SSB", "59"},
        {"VACIO", fakelbk::EmptyLog(), "SSB", "59"},
    };
    QDir().mkpath(logs(QString()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.book);
        ASSERT_TRUE(
            EscribirCabecera(logs(QString(c.book) + ".lbh"), BookHeader(c.book, "EA4ABC", {"EA4ABC"})));
        ASSERT_TRUE(orvtest::WriteAll(logs(QString(c.book) + ".lbk"), EncodeLbk(c.rows.Snapshot())));
        form1->Edit2->setText("57");
        form1->Edit3->setText("57");
        QString err;
        ASSERT_TRUE(AbreLog(c.book, &err)) << err.toStdString();
        EXPECT_EQ(form1->ComboBox2->currentText(), c.mode);
        EXPECT_EQ(form1->Edit2->text(), c.reports);
        EXPECT_EQ(form1->Edit3->text(), c.reports);
    }
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
}

// The sort selectors on the toolbar sort the log grid when the operator
// picks a key or a direction; a key that always sorts ascending greys the
// direction out.
TEST_F(RealMainWindow, SortSelectorsSortTheLogGrid)
{
    QDir().mkpath(logs(QString()));
    ASSERT_TRUE(EscribirCabecera(logs("ORDEN.lbh"), BookHeader("ORDEN", "EA4ORD", {"EA4ORD"})));
    ASSERT_TRUE(orvtest::WriteAll(logs("ORDEN.lbk"),
                                  fakelbk::Encode(fakelbk::LogWith({{"00001", "EA1B", "20M", "SSB"},
                                                                    {"00002", "EA1C", "40M", "CW"},
                                                                    {"00003", "EA1A", "15M", "FT8"}}))));
    QString err;
    ASSERT_TRUE(AbreLog("ORDEN", &err)) << err.toStdString();
    ASSERT_TRUE(form1->ComboBox4->isEnabled());
    const auto calls = [&] {
        QStringList out;
        for (int r = 1; r <= form1->StringGrid1.RowCount() - 2; ++r)
            out << form1->StringGrid1.Cells(kColDistintivo, r);
        return out;
    };

    const int byCall = int(TextosClavesOrden().indexOf("Indicativo"));
    form1->ComboBox4->setCurrentIndex(byCall);
    emit form1->ComboBox4->activated(byCall);
    EXPECT_EQ(calls(), QStringList({"EA1A", "EA1B", "EA1C"}));

    form1->ComboBox5->setCurrentIndex(1);
    emit form1->ComboBox5->activated(1);
    EXPECT_EQ(calls(), QStringList({"EA1C", "EA1B", "EA1A"}));
    EXPECT_TRUE(form1->ComboBox5->isEnabled());

    const int byQsl = int(TextosClavesOrden().indexOf("QSL Rc."));
    form1->ComboBox4->setCurrentIndex(byQsl);
    emit form1->ComboBox4->activated(byQsl);
    EXPECT_FALSE(form1->ComboBox5->isEnabled());
}

namespace
{

QStringList ContactoActual(const TForm1 &w)
{
    QStringList out;
    for (const QLabel *l : {w.Label1, w.Label2, w.Label3, w.Label4, w.Label5, w.Label22, w.Label28, w.Label6,
                            w.Label7, w.Label8, w.Label24, w.Label26})
        out << l->text();
    return out;
}

} // namespace

// A callsign typed before a log book is opened keeps "Contacto Actual":
// the open's selection of the last contact (a US station) used to leave
// that station's entity beside the typed EA3XYZ. Opened twice, so the
// second open selects the same row as the first.
TEST_F(RealMainWindow, ContactoActualFollowsTheTypedCallAfterAnOpen)
{
    // The program's reference tables, as its start installs them: without
    // them every lookup shows "--" and the test would prove nothing.
    InstalarTablasReferencia(CargarTablasEnviadas());
    orv::DialogRecorder rec(orv::BtnYes);
    QDir().mkpath(logs(QString()));
    ASSERT_TRUE(EscribirCabecera(logs("USA.lbh"), BookHeader("USA", "EA4ABC", {"EA4ABC"})));
    ASSERT_TRUE(orvtest::WriteAll(
        logs("USA.lbk"),
        EncodeLbk(fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB"}, {"00002", "W1AW", "20M", "SSB"}})
                      .Snapshot())));
    QString err;
    ASSERT_TRUE(AbreLog("USA", &err)) << err.toStdString();
    const QStringList fila = ContactoActual(*form1); // W1AW's row, nothing typed
    form1->Edit1->setText("EA3XYZ");
    const QStringList tecleado = ContactoActual(*form1);
    ASSERT_NE(tecleado, fila);
    for (int vez = 0; vez < 2; ++vez) {
        ASSERT_TRUE(AbreLog("USA", &err)) << err.toStdString();
        EXPECT_EQ(form1->Edit1->text(), "EA3XYZ");
        EXPECT_EQ(ContactoActual(*form1), tecleado) << vez;
    }
    // With nothing typed the open shows the last contact, as always.
    form1->Edit1->clear();
    ASSERT_TRUE(AbreLog("USA", &err)) << err.toStdString();
    EXPECT_EQ(ContactoActual(*form1), fila);
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
}

// A contact file written by another program with narrow columns (40
// pixels) shows every shown column at least as wide as its title and its
// usual content; wider and hidden columns stay as stored.
TEST_F(RealMainWindow, NarrowStoredColumnsAreWidenedToTheirTitleAndContent)
{
    orv::DialogRecorder rec(orv::BtnYes);
    QDir().mkpath(logs(QString()));
    TStringGrid g = fakelbk::LogWith({{"00001", "EA1ABC", "20M", "SSB"}, {"12345", "W1AW", "40M", "CW"}});
    for (int c = 0; c < g.ColCount(); ++c)
        g.SetColWidths(c, 40);
    g.SetColWidths(kColNombre, 300);
    g.SetColWidths(kColUnix, 0);
    ASSERT_TRUE(EscribirCabecera(logs("ESTRECHO.lbh"), BookHeader("ESTRECHO", "EA4ABC", {"EA4ABC"})));
    ASSERT_TRUE(orvtest::WriteAll(logs("ESTRECHO.lbk"), EncodeLbk(g.Snapshot())));
    QString err;
    ASSERT_TRUE(AbreLog("ESTRECHO", &err)) << err.toStdString();
    const TStringGrid &log = form1->StringGrid1;
    QFont f = QGuiApplication::font();
    f.setPointSize(log.FontSize());
    const QFontMetrics fm(f);
    const struct {
        int col;
        const char *texto;
    } casos[] = {{kColNumeral, "12345"},    {kColNumeral, "Numeral"}, {kColDistintivo, "Distintivo"},
                 {kColFecha, "0000/00/00"}, {kColRstE, "RST E."},     {kColFrecuencia, "Frecuencia"}};
    for (const auto &c : casos)
        EXPECT_GT(log.ColWidths(c.col), fm.horizontalAdvance(QString::fromUtf8(c.texto))) << c.texto;
    EXPECT_EQ(log.ColWidths(kColNombre), 300);
    EXPECT_LE(log.ColWidths(kColUnix), 0);
    EXPECT_EQ(form1->StringGrid1View->columnWidth(kColNumeral), log.ColWidths(kColNumeral));
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
}
