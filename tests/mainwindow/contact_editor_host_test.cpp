// The contact editor over the real main window: the double click hands
// the row to the editor, and the save reaches the log grid, the contact
// file, the station link's services, the call list and the add button.
#include "panel_fixture.h"

#include "logbooks/contact_editor.h"
#include "logcore/lbk_file.h"
#include "logcore/logged_calls.h"
#include "platform/modal.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>

namespace
{

// Records what a save sends out, while EditarContacto goes straight to TServiciosPrograma's
// version so that the double click runs the program's own editing path.
struct ServiciosEditor : ServiciosPanel {
    QList<QPair<QString, int>> ediciones;
    QList<QPair<int, QString>> remotos;
    void EditarContacto(const TDatosEditor &d, int fila) override
    {
        TServiciosPrograma::EditarContacto(d, fila);
    }
    void SincroAnotarEdicion(const QString &clave, int fila, const QList<int> &) override
    {
        ediciones.append({clave, fila});
    }
    void DameDatosRemotos(int fila, const QString &id) override { remotos.append({fila, id}); }
};

// Puts a real editor behind the global Form5 and a two-row book in the grid: EA1ABC is row 1 and
// F5AB is row 2, the rows the tests select.
class EditorPrincipal : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        SetServiciosForTests(&sed);
        editor = std::make_unique<TForm5>();
        Form5 = editor.get();
        QDir(home.path()).mkpath("logs");
        form->ArchivoLogActual = home.file("logs/LIBRO.lbk");
        Libro({{"EA1ABC",
                "40M",
                "SSB",
                {{kColFecha, "2024/01/05"},
                 {kColUtc, "07:09"},
                 {kColRstE, "59"},
                 {kColRstR, "57"},
                 {kColFrecuencia, "7.100"}}},
               {"F5AB",
                "20M",
                "CW",
                {{kColFecha, "2024/01/06"},
                 {kColUtc, "09:30"},
                 {kColRstE, "599"},
                 {kColRstR, "579"},
                 {kColFrecuencia, "14.025"}}}});
    }
    // The hook goes first, as its lambda refers to locals of a test that has ended. Form5 does not
    // own the editor, so it is cleared before the editor is destroyed.
    void TearDown() override
    {
        SetModalHookForTests(nullptr);
        Form5 = nullptr;
        editor.reset();
        PanelTest::TearDown();
    }

    ServiciosEditor sed;
    std::unique_ptr<TForm5> editor;
};

} // namespace

TEST_F(EditorPrincipal, DoubleClickEditsTheRowAndTheSaveReachesTheWindow)
{
    sed.sincro = true;
    sed.concurso = true;
    form->DatosdeQRZcom2->setChecked(true);
    form->SpeedButton1->setText("DUPE!");
    // Starts at -1, a value the check below does not accept, so a hook that never ran is noticed.
    int estadoAlMostrar = -1;
    // The hook stands in for the modal loop: it shows the editor, edits and saves as the operator
    // would, and returns 1, the value of QDialog::Accepted.
    SetModalHookForTests([&](QWidget *w) {
        EXPECT_EQ(w, editor.get());
        estadoAlMostrar = EstadoEditor();
        editor->show();
        EXPECT_EQ(editor->Edit1->text(), "F5AB");
        editor->Edit1->setText("F5ABC");
        editor->CheckBox2->setChecked(true);
        editor->SpeedButton2Click();
        EXPECT_FALSE(editor->isVisible());
        return 1;
    });
    form->StringGrid1.SetRow(2);
    form->StringGrid1DblClick();
    EXPECT_EQ(estadoAlMostrar, 1);
    EXPECT_EQ(EstadoEditor(), 0);

    EXPECT_EQ(form->StringGrid1.Cells(kColDistintivo, 2), "F5ABC");
    EXPECT_EQ(form->StringGrid1.Cells(kColQslRec, 2), "Y");
    // The entity cell must follow the corrected callsign, not keep what belonged to F5AB.
    EXPECT_EQ(form->StringGrid1.Cells(kColDxcc, 2), ::damedatos("F5ABC", "20M").Label22);
    TStringGrid leido(0, 0);
    ASSERT_TRUE(ReadLbkFile(form->ArchivoLogActual, leido).ok);
    EXPECT_EQ(leido.Cells(kColDistintivo, 2), "F5ABC");
    // The key is made from the contact as it was before the edit: F5AB, 2024/01/06 as 20240106 and
    // 09:30 as 0930. The new callsign F5ABC does not appear in it.
    EXPECT_EQ(sed.ediciones, (QList<QPair<QString, int>>{{"F5AB|20240106|0930|20M|CW", 2}}));
    ASSERT_EQ(sed.cola.size(), 1);
    EXPECT_TRUE(sed.cola[0].startsWith("<COMMAND:6>EDITAR "));
    EXPECT_EQ(sed.remotos, (QList<QPair<int, QString>>{{2, "00002"}}));
    EXPECT_EQ(sed.recalculos, 1);
    // The "DUPE!" caption set at the start must be gone after the save, together with its bold
    // font.
    EXPECT_EQ(form->SpeedButton1->text(), QString::fromUtf8("&Añadir QSO"));
    EXPECT_FALSE(form->SpeedButton1->font().bold());
    EXPECT_EQ(form->ListBox1->palette().color(QPalette::Text), QColor(0, 128, 0));
    EXPECT_EQ(form->Label22->text(), ::damedatos("F5ABC", "20M").Label22);
}

// The QSL window's mark reaches the editor's "QSL Enviada" by its name;
// a slave's editor locks it.
TEST_F(EditorPrincipal, QslBoxByNameAndSlaveLocks)
{
    ASSERT_EQ(editor->findChild<QCheckBox *>("CheckBox1"), editor->CheckBox1);
    sed.esclavo = true;
    SetModalHookForTests([&](QWidget *) {
        editor->show();
        EXPECT_FALSE(editor->CheckBox1->isEnabled());
        EXPECT_TRUE(editor->Edit10->isEnabled());
        // This button leaves the editor without saving: nothing may be queued and row 1 must keep
        // its callsign.
        editor->SpeedButton1Click();
        return 0;
    });
    form->StringGrid1.SetRow(1);
    form->StringGrid1DblClick();
    EXPECT_TRUE(sed.cola.isEmpty());
    EXPECT_EQ(form->StringGrid1.Cells(kColDistintivo, 1), "EA1ABC");
}
