// The log-book windows on the program's own main window: create, open, a
// refused open and a refused delete, seen in the main window's grid,
// selectors and caption.
#include "fake_host.h"

#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/log_paths.h"
#include "logbooks/settings_dialog.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/main_window.h"
#include "logcore/status_bar.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace
{

QStringList Items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The members are built top to bottom and destroyed in reverse, so the temporary home is there
// before the first form is built and goes after the last one.
class RealMainWindow : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    std::unique_ptr<TForm1> form1 = std::make_unique<TForm1>();
    std::unique_ptr<TForm4> form4 = std::make_unique<TForm4>();
    std::unique_ptr<TForm19> form19 = std::make_unique<TForm19>();

    QString logs(const QString &f) const { return home.file("logs/" + f); }
    bool Select(const QString &entry) { return SelectEntry(*form19, entry); }
    // Runs before the members are destroyed, so both windows are already hidden when the forms go.
    void TearDown() override
    {
        form4->hide();
        form19->hide();
    }
};

} // namespace

TEST_F(RealMainWindow, CreateOpenAndRefusalsReachTheMainWindow)
{
    // Anfitrion() is called through further down to read the contact number, so a null host has to
    // stop the test here.
    ASSERT_NE(Anfitrion(), nullptr);
    orv::DialogRecorder rec(orv::BtnYes);
    // Stands in for the operator input box: the one Button1Click below receives "EA4XYZ" without
    // waiting for a user. It is taken out again before the log book is created.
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
    // Two rows are a book without contacts: the titles in row 0 and the entry row under them.
    EXPECT_EQ(form1->StringGrid1.RowCount(), 2);
    EXPECT_EQ(form1->StringGrid1.Cells(29, 0), "Frecuencia");
    EXPECT_EQ(form1->windowTitle(), QString("Orv Desktop 64") + GetAppVersion() + " (Beta) Pendral [PRUEBA]");
    EXPECT_EQ(Items(form1->ComboBox1), BandasEstandar());
    EXPECT_EQ(form1->ComboBox1->currentText(), "40M");
    EXPECT_EQ(Items(form1->ComboBox2), ModosEstandar());
    EXPECT_EQ(Items(form1->ComboBox3), QStringList{"EA4XYZ"});
    EXPECT_EQ(form1->Label40->text(), "EA4ABC");
    EXPECT_TRUE(LogCargado());
    EXPECT_TRUE(form1->PermitiraccesoAPI1->isEnabled());
    EXPECT_TRUE(form1->Master1->isEnabled());
    EXPECT_FALSE(form19->isVisible());

    // A second log book with two contacts, opened from the window.
    QStringList header = CabeceraVacia();
    // Lines of the header count from zero: 0 is the name, 2 the callsign, 3 the number of
    // operators and 14 whether it is a contest.
    header[0] = "DX";
    header[2] = "EA4DX";
    header[3] = "0";
    header[14] = "No";
    TStringGrid dx;
    PrepararRejillaLog(dx);
    // Row 0 holds the titles, rows 1 and 2 the contacts, and row 3 is left as the entry row.
    dx.SetRowCount(4);
    const QStringList c1 = {"00001", "EA1A", "", "", "20M", "SSB"};
    const QStringList c2 = {"00002", "EA1B", "", "", "40M", "CW"};
    for (int col = 0; col < c1.size(); ++col) {
        dx.SetCell(col, 1, c1[col]);
        dx.SetCell(col, 2, c2[col]);
    }
    // Only the second contact has a frequency, so finding 7.010 in Edit4 later shows that it came
    // from the last contact.
    dx.SetCell(kColFrecuencia, 2, "7.010");
    ASSERT_TRUE(EscribirCabecera(logs("DX.lbh"), header));
    ASSERT_TRUE(orvtest::WriteAll(logs("DX.lbk"), EncodeLbk(dx.Snapshot())));
    form19->show();
    ASSERT_TRUE(Select("DX.lbh"));
    form19->SpeedButton1Click();
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
    EXPECT_EQ(form1->ArchivoLogActual, logs("DX.lbk"));
    EXPECT_EQ(form1->StringGrid1.RowCount(), 4);
    // The last contact is selected, the row just before the entry row (4 - 2 = 2), and band, mode
    // and frequency follow it: 40M, CW and 7.010, not the 20M and SSB of row 1.
    EXPECT_EQ(form1->StringGrid1.Row(), 2);
    EXPECT_EQ(form1->ComboBox1->currentText(), "40M");
    EXPECT_EQ(form1->ComboBox2->currentText(), "CW");
    EXPECT_EQ(form1->Edit4->text(), "7.010");
    EXPECT_EQ(form1->Label40->text(), "EA4DX");
    // Contacts 00001 and 00002 are in the book, so the next one is 3.
    EXPECT_EQ(Anfitrion()->Campos().progresivo, 3);

    // A damaged contact file is refused and the open log book stays.
    ASSERT_TRUE(EscribirCabecera(logs("ROTO.lbh"), header));
    // The header beside it is a good one, so the refusal can only come from this contact file,
    // which stops after two lines and has no cells.
    ASSERT_TRUE(orvtest::WriteAll(logs("ROTO.lbk"), "30\r\n4\r\n"));
    const QByteArray dxOnDisk = orvtest::ReadAll(logs("DX.lbk"));
    form19->show();
    ASSERT_TRUE(Select("ROTO.lbh"));
    form19->SpeedButton1Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests[0].text.startsWith("No se puede abrir el log ROTO.lbh"));
    EXPECT_EQ(form1->ArchivoLogActual, logs("DX.lbk"));
    EXPECT_EQ(form1->StringGrid1.RowCount(), 4);
    EXPECT_EQ(form1->StringGrid1.Cells(1, 2), "EA1B");
    EXPECT_EQ(form4->RutaCabecera(), logs("DX.lbh"));
    // A save still queued could rewrite DX.lbk after the comparison, so the pending ones are
    // waited for first.
    ASSERT_TRUE(EsperarGuardadosPendientes(5000));
    EXPECT_EQ(orvtest::ReadAll(logs("DX.lbk")), dxOnDisk);

    // The open log book cannot be deleted.
    rec.requests.clear();
    ASSERT_TRUE(Select("DX.lbh"));
    // The recorder answers Yes to whatever is asked, so the files survive because the delete is
    // refused and not because a question got a No.
    form19->SpeedButton2Click();
    EXPECT_EQ(rec.texts(), QStringList{"No puedes eliminar el log porque lo estas utilizando..."});
    EXPECT_TRUE(QFile::exists(logs("DX.lbh")));
    EXPECT_TRUE(QFile::exists(logs("DX.lbk")));
}
