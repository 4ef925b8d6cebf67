// Contest definition files: the export wizard (bands step, modes step, the
// file it writes and its read-back) and the import of the settings dialog.
#include "fake_host.h"

#include "logbooks/contest_definition.h"
#include "logbooks/contest_wizard.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// Read from disk again on each call and kept as raw bytes, so a comparison with it covers encoding
// and line ends as well as the text.
QByteArray Golden()
{
    return orvtest::ReadAll(orvtest::SourceDir() + "/tests/logbooks/golden/concurso_prueba.cso");
}

// The golden definition as lines, with some lines replaced (numbered from
// 1 as the wizard's comments number them).
QStringList GoldenLines(const std::map<int, QString> &replace = {})
{
    QStringList l = orv::SplitLines(orv::DecodeText(Golden()));
    // Keys count from 1 and the list from 0, so {23, "2"} lands in l[22]. A key must lie between 1
    // and the number of lines, because nothing here extends the list.
    for (const auto &[n, text] : replace)
        l[n - 1] = text;
    return l;
}

// Gives edited lines the byte form the import reads from disk: CRLF line ends first, then code
// page 1252. GoldenLines converts the other way, so the two are used as a pair.
QByteArray Encode(const QStringList &lines)
{
    return orv::ToCp1252(orv::JoinLinesCrLf(lines));
}

// Both wizard steps live as long as the test and are the windows the settings dialog works with:
// SpeedButton5Click shows form48, and form48 hands over to form49 as a modal window. File dialogs
// go to a hook, which records the request and answers with chosen.
struct ContestDefinition : LogBookFixture {
    std::unique_ptr<TForm48> form48 = std::make_unique<TForm48>();
    std::unique_ptr<TForm49> form49 = std::make_unique<TForm49>();
    // One entry per request, as title|filter|guardar or abrir, so a test can check how many
    // dialogs were asked for as well as their wording.
    QStringList fileDialogs;
    QString chosen; // what the file dialog answers

    ContestDefinition()
    {
        // The lambda reads chosen when a dialog is asked for, not when the hook is set, so a test
        // can assign the path after construction. It captures this, which ties the hook to the
        // life of the fixture.
        SetFileDialogHook([this](const QString &title, const QString &filter, bool save) {
            fileDialogs << QString("%1|%2|%3").arg(title, filter, save ? "guardar" : "abrir");
            return chosen;
        });
    }
    ~ContestDefinition() override
    {
        // The file hook points at this fixture, and the modal hook of a test may refer to that
        // test's locals. Left installed, either could be called by a later test after its targets
        // are gone.
        SetFileDialogHookForTests(nullptr);
        SetModalHookForTests(nullptr);
        // A refused bands step stays open, so the window is hidden before its owner destroys it.
        form48->hide();
    }
    static void SetFileDialogHook(FileDialogHook h) { SetFileDialogHookForTests(std::move(h)); }

    // The settings dialog's contest controls as the golden file has them.
    void FillContest(const QString &name)
    {
        form4->Edit1->setText(name);
        form4->ComboBox1->setCurrentIndex(1); // "Si"
        // On a combo box that is not editable, setCurrentText only selects an item already in the
        // list. A text without a match would leave the old choice standing.
        form4->ComboBox2->setCurrentText("2");
        form4->ComboBox3->setCurrentText("1");
        form4->ComboBox4->setCurrentText("1");
        form4->ComboBox5->setCurrentText("3");
        form4->CheckBox3->setChecked(true);
        form4->CheckBox4->setChecked(true);
        form4->CheckBox5->setChecked(false);
        form4->ComboBox7->setCurrentText("2");
    }
    void Tick(const QList<QCheckBox *> &boxes, const QStringList &captions)
    {
        // The walk is over the boxes, so ticks arrive in the window's order whatever the order of
        // the captions. A caption that no box carries is passed over silently, and ticks already
        // set stay.
        for (QCheckBox *b : boxes)
            if (captions.contains(b->text()))
                b->setChecked(true);
    }
};

} // namespace

// 160M, 40M and 2M in the bands step and SSB and CW in the modes step write
// the golden 28-line file, which the dialog and the main window then take
// back.
TEST_F(ContestDefinition, WizardWritesTheGoldenFileAndReadsItBack)
{
    orv::DialogRecorder rec(orv::BtnOk);
    FillContest("CONCURSO PRUEBA");
    chosen = home.file("salida.cso");
    int modal = 0;
    // Takes the place of the modal loop and plays the user in the modes step. It runs inside
    // form48->Button1Click, so the file is written and read back before that call returns.
    SetModalHookForTests([&](QWidget *w) {
        ++modal;
        EXPECT_EQ(w, form49.get());
        form49->FormShow();
        EXPECT_FALSE(form48->isVisible());
        Tick(form49->CheckBoxes, {"CW", "SSB"});
        form49->Button1Click();
        return 0;
    });

    form4->SpeedButton5Click();
    ASSERT_TRUE(form48->isVisible());
    EXPECT_EQ(form4->importar, 1);
    Tick(form48->CheckBoxes, {"160M", "40M", "2M"});
    // The count follows the ticks themselves: only setChecked has run since the window opened.
    EXPECT_EQ(form48->cuantos, 3);
    form48->Button1Click();
    // The wizard holds 2M as 2ME, and the read-back turns it into 2M again for the main window.
    EXPECT_EQ(form48->bandas, (QStringList{"160M", "40M", "2ME"}));

    EXPECT_EQ(modal, 1);
    EXPECT_EQ(fileDialogs, QStringList{"Exportar Concurso|Concurso (*.cso)|guardar"});
    EXPECT_EQ(orvtest::ReadAll(chosen), Golden());
    EXPECT_EQ(rec.texts(),
              (QStringList{"El archivo de configuración ha sido guardado...", MensajeAsistenteCso()}));

    // The read-back: bands and modes in the main window, settings in the
    // dialog, the factor cleared.
    EXPECT_EQ(host.bandas, (QStringList{"160M", "40M", "2M"}));
    EXPECT_EQ(host.banda, "160M");
    // SSB comes first although the captions were given as CW, SSB: the order is not the caller's.
    EXPECT_EQ(host.modos, (QStringList{"SSB", "CW"}));
    EXPECT_EQ(form4->ComboBox1->currentText(), "Si");
    EXPECT_EQ(form4->Edit1->text(), "CONCURSO PRUEBA");
    EXPECT_EQ(form4->ComboBox2->currentText(), "2");
    EXPECT_EQ(form4->ComboBox5->currentText(), "3");
    EXPECT_TRUE(form4->CheckBox3->isChecked());
    EXPECT_TRUE(form4->CheckBox4->isChecked());
    EXPECT_TRUE(form4->CheckBox4->isEnabled());
    EXPECT_EQ(form4->ComboBox7->currentText(), "2");
    EXPECT_FALSE(form4->CheckBox5->isChecked());
    EXPECT_TRUE(form4->Edit5->isEnabled());
    EXPECT_TRUE(form4->SpeedButton5->isEnabled());
    EXPECT_EQ(form4->importar, 1);
    // Starts from 3 so that the 0 expected afterwards has to come from the read-back, not from a
    // field that was 0 all along.
    host.campos.fc = 3;
    form4->AplicarDefinicionEscrita(GoldenLines());
    EXPECT_EQ(host.campos.fc, 0);
}

TEST_F(ContestDefinition, WizardRefusalsAndCancel)
{
    orv::DialogRecorder rec(orv::BtnOk);
    // The contest is switched on while Edit1 is still empty, so the click gets as far as the check
    // of the name.
    form4->ComboBox1->setCurrentIndex(1);
    form4->SpeedButton5Click(); // no name
    EXPECT_FALSE(form48->isVisible());

    FillContest("COPA");
    form4->SpeedButton5Click();
    ASSERT_TRUE(form48->isVisible());
    Tick(form48->CheckBoxes, {"20M", "15M"});
    form48->Button2Click(); // "Cancelar"
    EXPECT_EQ(form4->importar, 0);
    EXPECT_FALSE(form48->isVisible());

    // The cancelled run had ticked 20M and 15M. The step has to open without ticks, or those bands
    // would slip into the next definition.
    form4->SpeedButton5Click();
    for (QCheckBox *b : form48->CheckBoxes)
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    form48->Button1Click(); // nothing ticked
    EXPECT_TRUE(form48->isVisible());

    // The modes step without a mode writes nothing.
    chosen = home.file("nada.cso");
    // Drives the modes step directly, with neither the bands step nor a modal hook. chosen already
    // names a file, so a write before the check for a ticked mode would leave a trace.
    form49->FormShow();
    form49->Button1Click();
    EXPECT_FALSE(QFile::exists(chosen));
    // Three texts for three refusals; cancelling adds none.
    EXPECT_EQ(rec.texts(),
              (QStringList{"Falta el nombre del concurso...", "Tienes que seleccionar alguna banda...",
                           "Tienes que seleccionar algún modo..."}));
    EXPECT_TRUE(fileDialogs.isEmpty());
}

// The import, by line position for a file in the wizard's layout and by the
// order of the data lines for any other.
TEST(ContestDefinitionImport, Cases)
{
    const QString message = MensajeAsistenteCso();
    // Nine lines count as data: name, bands, modes and six values. The // lines and the empty one
    // do not, so they shift nothing. The blanks around 20M and 40M and the comma that ends the
    // bands line must not yield padded or empty bands.
    const QStringList handWritten = {"// concurso escrito a mano",
                                     "COPA",
                                     " 20M , 40M ,",
                                     "SSB,CW",
                                     "",
                                     "2",
                                     "// puntos DX",
                                     "1",
                                     "1",
                                     "0",
                                     "1",
                                     "0"};
    // One file and the result wanted from InterpretarCso. In a refused case the fields after
    // accepted are fillers that the loop does not compare.
    struct Case {
        const char *what;
        QStringList lines;
        bool accepted;
        QStringList bands, modes;
        bool numeral, distritosEa;
        QString multiEa, message;
        double fc;
    };
    const Case cases[] = {
        {"the wizard's file with its factor filled in",
         GoldenLines({{23, " 7 "}}),
         true,
         {"160M", "40M", "2M"},
         {"SSB", "CW"},
         false,
         true,
         "2",
         message,
         7},
        {"the wizard's file as written: factor 0, not the district flag",
         GoldenLines(),
         true,
         {"160M", "40M", "2M"},
         {"SSB", "CW"},
         false,
         true,
         "2",
         message,
         0},
        {"a wizard file with districts off",
         GoldenLines({{26, "0"}, {28, ""}, {18, "1"}}),
         true,
         {"160M", "40M", "2M"},
         {"SSB", "CW"},
         true,
         false,
         "0",
         message,
         0},
        {"nine data lines with comments between them",
         handWritten,
         true,
         {"20M", "40M"},
         {"SSB", "CW"},
         false,
         false,
         "0",
         "",
         0},
        {"eleven data lines",
         handWritten + QStringList{"Suerte", "3"},
         true,
         {"20M", "40M"},
         {"SSB", "CW"},
         false,
         false,
         "0",
         "Suerte",
         3},
        {"an eleventh line that is no whole number",
         handWritten + QStringList{"Suerte", "1.5", "1", "2"},
         true,
         {"20M", "40M"},
         {"SSB", "CW"},
         false,
         false,
         "0",
         "Suerte",
         0},
        {"eight data lines", handWritten.mid(0, 11), false, {}, {}, false, false, "0", "", 0},
        {"the wizard's file without its values",
         GoldenLines({{8, ""}, {10, ""}, {12, ""}, {14, ""}, {16, ""}}),
         false,
         {},
         {},
         false,
         false,
         "0",
         "",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConcursoImportado r;
        ASSERT_EQ(InterpretarCso(c.lines, &r), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(r.bandas, c.bands);
        EXPECT_EQ(r.modos, c.modes);
        EXPECT_EQ(r.numeral, c.numeral);
        EXPECT_EQ(r.distritosEa, c.distritosEa);
        EXPECT_EQ(r.multiEa, c.multiEa);
        EXPECT_EQ(r.mensaje, c.message);
        EXPECT_DOUBLE_EQ(r.fc, c.fc);
    }
}

// "Importar Concurso" with the wizard's file, its factor filled in, and
// then with a file that is no definition.
TEST_F(ContestDefinition, DialogImportsAndRefuses)
{
    orv::DialogRecorder rec(orv::BtnOk);
    chosen = home.file("copa.cso");
    ASSERT_TRUE(orvtest::WriteAll(chosen, Encode(GoldenLines({{23, "2"}}))));
    form4->SpeedButton4Click();
    EXPECT_EQ(fileDialogs, QStringList{"Importar Concurso|Concurso (*.cso)|abrir"});
    EXPECT_EQ(rec.texts(), QStringList{MensajeAsistenteCso()});
    EXPECT_EQ(host.bandas, (QStringList{"160M", "40M", "2M"}));
    EXPECT_EQ(host.modos, (QStringList{"SSB", "CW"}));
    EXPECT_DOUBLE_EQ(host.campos.fc, 2);
    EXPECT_EQ(form4->habi, 1);
    EXPECT_EQ(form4->importar, 1);
    EXPECT_EQ(form4->ComboBox1->currentText(), "Si");
    EXPECT_EQ(form4->ComboBox5->currentText(), "3");
    EXPECT_EQ(form4->ComboBox6->currentText(), "0");
    EXPECT_TRUE(form4->CheckBox3->isChecked());
    EXPECT_TRUE(form4->CheckBox4->isChecked());
    EXPECT_EQ(form4->ComboBox7->currentText(), "2");
    for (QWidget *w : std::initializer_list<QWidget *>{form4->ComboBox2, form4->ComboBox7, form4->CheckBox1,
                                                       form4->CheckBox5, form4->SpeedButton5, form4->Edit5})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    // Drops the first import's message, so the text compared below belongs to the second import
    // alone.
    rec.requests.clear();
    // A name is typed in, and the "Si" and the ticks of the first import still stand, so the
    // cleared controls below are the work of the refusal.
    form4->Edit1->setText("COPA");
    ASSERT_TRUE(orvtest::WriteAll(chosen, Encode(GoldenLines().mid(0, 15))));
    form4->SpeedButton4Click();
    EXPECT_EQ(rec.texts(), QStringList{"El archivo no es compatible o esta corrupto..."});
    EXPECT_EQ(form4->ComboBox1->currentText(), "No");
    EXPECT_TRUE(form4->Edit1->text().isEmpty());
    for (QCheckBox *c : {form4->CheckBox1, form4->CheckBox3, form4->CheckBox4, form4->CheckBox5}) {
        EXPECT_FALSE(c->isChecked());
        EXPECT_FALSE(c->isEnabled());
    }
    EXPECT_FALSE(form4->ComboBox2->isEnabled());
    EXPECT_FALSE(form4->Edit5->isEnabled());
}

// The read-back takes bands and modes as whole items of their lines, and a
// value that is no whole number is an incompatible file, not a failure.
TEST_F(ContestDefinition, ReadBackMatchesWholeItemsAndRefusesNonNumbers)
{
    // 160M contains 60M and 6MM contains 6M, so a search inside the text would find bands nobody
    // listed. The result has its own order, not that of the line: 13CM comes before 6MM, and RTTY
    // before FT8. PSK31 is left out and the reading still counts as complete.
    const LecturaCso r =
        LeerDefinicionEscrita(GoldenLines({{4, "6MM,13CM,160M,2ME"}, {6, "FT8,RTTY,PSK31"}}));
    EXPECT_TRUE(r.completa);
    EXPECT_EQ(r.bandas, (QStringList{"160M", "2M", "13CM", "6MM"}));
    EXPECT_EQ(r.modos, (QStringList{"RTTY", "FT8"}));

    orv::DialogRecorder rec(orv::BtnOk);
    form4->AplicarDefinicionEscrita(GoldenLines({{10, "uno"}}));
    EXPECT_EQ(rec.texts(), QStringList{"El archivo no es compatible o esta corrupto..."});
    EXPECT_EQ(form4->ComboBox1->currentText(), "No");
    EXPECT_EQ(host.bandas, (QStringList{"160M", "40M", "2M"}));
}
