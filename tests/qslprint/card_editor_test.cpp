// The card layout editor: reading and writing the default file, its
// buttons, and the live updates it carries to the preview.
#include "qsl_test_util.h"

#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "qslprint/card_editor.h"
#include "qslprint/card_preview.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPrinter>
#include <QPushButton>

namespace
{

// Fixture around one editor and one preview on a two-row log. Hooks stand in for the file dialog,
// the printer dialog and modal windows, so a test clicks real buttons and decides beforehand what
// the user would answer. home is the first member, so the temporary home exists before the forms
// are built and is destroyed after them.
class EditorTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    orv::DialogRecorder rec{orv::BtnOk};
    TStringGrid log;
    TQslHostRejilla host{&log};
    TForm45 vista;
    TForm44 editor;
    // What the file dialog hook returns; left empty it stands for a cancelled dialog.
    QString archivoElegido;
    QStringList dialogosArchivo; // titles of the file dialogs offered
    // Answers for the printer dialog: false means cancelled. A test can assign a function that
    // sets the printer up and returns true.
    std::function<bool(QPrinter &)> impresora = [](QPrinter &) { return false; };
    QStringList modales;

    void SetUp() override
    {
        qsltest::LlenarLog(log, 2);
        SetQslHost(&host);
        editor.UsarVista(&vista);
        // The hook reads archivoElegido at the moment of the call, so a test can change the chosen
        // file between two clicks.
        SetQslArchivoHookForTests([this](const QString &titulo, const QString &, bool) {
            dialogosArchivo << titulo;
            return archivoElegido;
        });
        SetQslImpresoraHookForTests([this](QPrinter &p) { return impresora(p); });
        SetQslModalHookForTests([this](QWidget *w) {
            modales << QString::fromLatin1(w->metaObject()->className());
            return 0;
        });
    }
    void TearDown() override
    {
        editor.hide();
        vista.hide();
        // The host and the hooks are global and point into this fixture, so they must be cleared
        // before it is destroyed. The write fault is cleared here too, because a failed ASSERT can
        // leave a test before its own reset.
        SetQslHost(nullptr);
        SetQslArchivoHookForTests(nullptr);
        SetQslImpresoraHookForTests(nullptr);
        SetQslModalHookForTests(nullptr);
        orv::SetAtomicWriteFaultForTests(nullptr);
    }

    // Sends key presses straight to the widget, with no need for focus or a running event loop.
    // texto carries the character to insert; arrow keys go without it.
    void Teclas(QWidget *w, Qt::Key tecla, int veces, const QString &texto = QString())
    {
        for (int i = 0; i < veces; ++i) {
            QKeyEvent pulsa(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
            QCoreApplication::sendEvent(w, &pulsa);
        }
    }
    const TElementoVista &Elemento(ElementoTarjeta e) const { return vista.Vista().elementos[e]; }
    QByteArray ErrorLog() const { return orvtest::ReadAll(home.file("Orv_error.log")); }

    // A default file with the given changes to a layout.
    void ArchivoPorDefecto(const std::function<void(TDisenoTarjeta &)> &cambio, FormaDiseno forma)
    {
        TDisenoTarjeta d;
        cambio(d);
        ASSERT_TRUE(GuardarDisenoTarjeta(d, RutaDisenoPorDefecto(), forma, kRellenoCerrar));
    }
};

} // namespace

TEST_F(EditorTest, ShowingWithoutADefaultFileKeepsTheDefaultsLogsAndOpensNoPreview)
{
    editor.show();
    EXPECT_EQ(editor.Diseno, TDisenoTarjeta());
    EXPECT_TRUE(rec.requests.isEmpty()) << "a file not written yet is no news";
    EXPECT_TRUE(ErrorLog().contains("kartelo.prt"));
    EXPECT_FALSE(vista.isVisible());
    EXPECT_EQ(editor.Caja(30)->text(), "200");
    EXPECT_EQ(editor.Caja(35)->text(), "Personalizado");
    EXPECT_EQ(editor.Lista(3)->currentText(), "Rojo");
}

TEST_F(EditorTest, ADamagedDefaultFileIsReportedByNameAndChangesNothing)
{
    qsltest::EscribirLineas(RutaDisenoPorDefecto(), {"10", "20"});
    // A value unlike the default, to tell an untouched layout from one reset to its defaults.
    editor.Diseno.TamanoResto = 11;
    editor.show();
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().first().contains("kartelo.prt"));
    EXPECT_EQ(editor.Diseno.TamanoResto, 11);
    // The file's first line, 10, is a valid vertical position; a 0 here shows that the part read
    // before the stop is not kept.
    EXPECT_EQ(editor.Diseno.MiIndicativo.Vertical, 0);
    EXPECT_FALSE(vista.isVisible());
}

TEST_F(EditorTest, ShowingReadsTheFileIntoTheBoxesAndOpensThePreviewForTheCurrentRow)
{
    ArchivoPorDefecto(
        [](TDisenoTarjeta &d) {
            // The order is vertical, horizontal, shown, so boxes 3 and 4 below read 30 and 40.
            d.Para = {30, 40, true};
            d.TamanoPara = 14;
            d.TextoNota1 = "73";
            d.ModoEQSL = true;
            d.VentanaEditor = QPoint(5, 6);
            d.VentanaVista = QPoint(7, 8);
        },
        FormaDiseno::Completa);
    // The row is chosen before show(), since the preview takes its texts from the current row when
    // it is laid out.
    log.SetRow(2);
    editor.show();
    EXPECT_EQ(editor.Caja(3)->text(), "30");
    EXPECT_EQ(editor.Caja(4)->text(), "40");
    EXPECT_TRUE(editor.Casilla(2)->isChecked());
    EXPECT_EQ(editor.Caja(26)->text(), "14");
    EXPECT_EQ(editor.Caja(46)->text(), "73");
    EXPECT_TRUE(editor.Casilla(18)->isChecked());
    // The digital card mode switches these off. The casts give the mixed widget types one common
    // type, which the braced list needs.
    for (QWidget *w : {(QWidget *)editor.Lista(2), (QWidget *)editor.Caja(44), (QWidget *)editor.Caja(45),
                       (QWidget *)editor.Boton(5), (QWidget *)editor.Boton(4), (QWidget *)editor.Boton(6)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    ASSERT_TRUE(vista.isVisible());
    // The digital card is 1024 x 623; two button rows of 35 and a frame of 10 x 35 make it 1034 x
    // 728.
    EXPECT_EQ(vista.TamanoExterior(), QSize(1034, 728));
    EXPECT_EQ(Elemento(ePara).texto, "EA1AA2");
    EXPECT_EQ(Elemento(ePara).tamano, 14);
    EXPECT_EQ(Elemento(eNota1).texto, "73");
}

TEST_F(EditorTest, ArrowKeysStepPositionsBelowZeroAndMoveTheItem)
{
    editor.show();
    editor.Casilla(5)->click(); // Banda shown
    // Box 10 is the horizontal position: three steps down from 1 give 0, -1, -2. The box, the
    // preview item and the layout must agree.
    editor.Caja(10)->setText("1");
    Teclas(editor.Caja(10), Qt::Key_Down, 3);
    EXPECT_EQ(editor.Caja(10)->text(), "-2");
    EXPECT_EQ(Elemento(eBanda).x, -2);
    EXPECT_EQ(editor.Diseno.Banda.Horizontal, -2);
    // Box 9 is the vertical position, still at 0; Up adds one per press, which moves the item down
    // the card.
    Teclas(editor.Caja(9), Qt::Key_Up, 2);
    EXPECT_EQ(Elemento(eBanda).y, 2);

    // Digits only when typed; the image offsets take a sign.
    Teclas(editor.Caja(9), Qt::Key_A, 1, "a");
    EXPECT_EQ(editor.Caja(9)->text(), "2");
    // The cursor goes to the end, so typing 5 after 2 gives 25 and not 52.
    editor.Caja(9)->setCursorPosition(1);
    Teclas(editor.Caja(9), Qt::Key_5, 1, "5");
    EXPECT_EQ(editor.Caja(9)->text(), "25");
    editor.Caja(44)->clear();
    Teclas(editor.Caja(44), Qt::Key_Minus, 1, "-");
    EXPECT_EQ(editor.Caja(44)->text(), "-");

    // Leaving a box empty (or an offset unreadable) puts its default back.
    editor.Caja(10)->clear();
    editor.Caja(44)->setText("x");
    editor.CompletarCajasVacias();
    EXPECT_EQ(editor.Caja(10)->text(), "0");
    EXPECT_EQ(editor.Caja(44)->text(), "0");
    EXPECT_EQ(Elemento(eBanda).x, 0);
}

TEST_F(EditorTest, TheRestSizeChangesTheDataAndCustomItemsOnly)
{
    editor.show();
    editor.Caja(29)->setText("12");
    for (int e = eFecha; e <= ePersonalizado3; ++e)
        EXPECT_EQ(Elemento(ElementoTarjeta(e)).tamano, 12) << e;
    // These four have sizes of their own in the layout, so they keep the default 8.
    for (ElementoTarjeta e : {eMiIndicativo, ePara, eNota1, eNota2})
        EXPECT_EQ(Elemento(e).tamano, 8) << e;
    editor.Caja(30)->setText("320");
    EXPECT_EQ(vista.Vista().anchoNota1, 320);
    editor.Lista(1)->setCurrentIndex(2);
    EXPECT_EQ(vista.Vista().familia, "Courier New");
    editor.Lista(3)->setCurrentIndex(1);
    EXPECT_EQ(vista.Vista().color, QColor(Qt::white));
    editor.Casilla(13)->click();
    EXPECT_TRUE(vista.Vista().negrita);
    EXPECT_TRUE(editor.Diseno.Negrita);
}

TEST_F(EditorTest, CustomTextsShowAColumnOnlyForTheExactTitles)
{
    editor.show();
    log.SetRow(2);
    QLineEdit *custom1 = editor.Caja(35);
    // País matches a column title, so the item shows that column's cell for the current row, País
    // 2, and not the typed word.
    custom1->setText("País");
    editor.Casilla(15)->click();
    EXPECT_TRUE(Elemento(ePersonalizado1).visible);
    EXPECT_EQ(Elemento(ePersonalizado1).texto, "País 2");
    editor.Casilla(15)->click();
    EXPECT_FALSE(Elemento(ePersonalizado1).visible);
    editor.Casilla(15)->click();
    custom1->setText("país");
    // setText does not emit editingFinished, so the test emits it to act out leaving the box.
    emit custom1->editingFinished();
    EXPECT_EQ(Elemento(ePersonalizado1).texto, "país");
    EXPECT_EQ(editor.Diseno.TextoPersonalizado1, "país");

    // Clearing custom 2 and leaving it puts the word back, nothing else.
    QLineEdit *custom2 = editor.Caja(40);
    // A copy, not a reference: Elemento returns the preview's live item, and comparing that with
    // itself would prove nothing.
    const TElementoVista antes = Elemento(ePersonalizado2);
    custom2->clear();
    emit custom2->editingFinished();
    EXPECT_EQ(custom2->text(), "Personalizado");
    EXPECT_EQ(Elemento(ePersonalizado2).visible, antes.visible);
    EXPECT_EQ(Elemento(ePersonalizado2).texto, antes.texto);

    editor.Boton(7)->click();
    EXPECT_EQ(modales, QStringList{"TForm52"});
}

TEST_F(EditorTest, TheDigitalCardModeSurvivesClosingAndShowingButNotAnImport)
{
    editor.show();
    editor.Casilla(18)->click();
    EXPECT_FALSE(editor.Boton(6)->isEnabled());
    editor.close();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(vista.isVisible());
    const QStringList l = qsltest::LineasArchivo(RutaDisenoPorDefecto());
    ASSERT_EQ(l.size(), 74);
    EXPECT_EQ(l[37], QString(23, '.'));
    EXPECT_EQ(l[69], "-1");

    // Cleared in memory, so the tick seen after show() must have come from the file.
    editor.Diseno.ModoEQSL = false;
    editor.show();
    EXPECT_TRUE(editor.Casilla(18)->isChecked());

    TDisenoTarjeta otro;
    // otro has the mode off. A size of 15 arriving while the box stays ticked shows that the
    // import read the file but left the mode alone.
    otro.TamanoResto = 15;
    ASSERT_TRUE(GuardarDisenoTarjeta(otro, home.file("otro.prt"), FormaDiseno::Completa, kRellenoCerrar));
    archivoElegido = home.file("otro.prt");
    editor.Boton(2)->click();
    EXPECT_EQ(editor.Caja(29)->text(), "15");
    EXPECT_TRUE(editor.Casilla(18)->isChecked());
    EXPECT_TRUE(vista.isVisible());

    // Import and Cancel: the preview comes back as it was.
    archivoElegido.clear();
    const TDisenoTarjeta antes = editor.Diseno;
    editor.Boton(2)->click();
    EXPECT_EQ(editor.Diseno, antes);
    EXPECT_TRUE(vista.isVisible());
}

TEST_F(EditorTest, AFailedWriteIsShownAndNeitherSaveNorCloseIsStopped)
{
    editor.show();
    // Fails just the writes to the default file; mio.prt, written by the same click, still goes
    // through.
    orv::SetAtomicWriteFaultForTests([](const QString &ruta) { return ruta.endsWith("kartelo.prt"); });
    archivoElegido = home.file("mio.prt");
    // The save button writes the default file first and then offers the dialog, so one click gives
    // one error message and one new file.
    editor.Boton(1)->click();
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().first().contains("kartelo.prt"));
    EXPECT_EQ(dialogosArchivo.size(), 1) << "the save dialog is still offered";
    EXPECT_EQ(qsltest::LineasArchivo(home.file("mio.prt")).size(), 69);
    EXPECT_EQ(qsltest::LineasArchivo(home.file("mio.prt"))[37], QString(26, '.'));

    rec.requests.clear();
    editor.Boton(3)->click();
    EXPECT_FALSE(editor.isVisible()) << "Cerrar closes even when the file cannot be written";
    EXPECT_EQ(rec.texts().size(), 1);
    orv::SetAtomicWriteFaultForTests(nullptr);

    // An existing file is replaced only on Yes.
    editor.show();
    rec.requests.clear();
    rec.answer = orv::BtnCancel;
    orvtest::WriteAll(home.file("mio.prt"), "mío");
    editor.Boton(1)->click();
    EXPECT_EQ(rec.texts(), QStringList{"¿Quieres sobreinscribir archivo?..."});
    EXPECT_EQ(orvtest::ReadAll(home.file("mio.prt")), "mío");
}

TEST_F(EditorTest, PrintingRemindsOfThePaperWritesTheLayoutAndHidesThePicture)
{
    editor.show();
    editor.Boton(5)->click();
    ASSERT_TRUE(vista.isVisible());
    // impresora still returns false here, so this is a cancelled print: the reminder, the write of
    // the layout and the hiding of the picture all come anyway.
    editor.Boton(6)->click();
    EXPECT_EQ(rec.texts(),
              QStringList{"Recuerda seleccionar el tamaño del papel 10x15 (para ambos tamaños) y "
                          "orientación horizontal en tu impresora..."});
    const QStringList l = qsltest::LineasArchivo(RutaDisenoPorDefecto());
    EXPECT_EQ(l[37], QString(28, '.')) << "written even when the printer dialog is cancelled";
    EXPECT_FALSE(vista.Vista().imagenVisible);

    QString pdf = home.file("qsl.pdf");
    // pdf is captured by copy because the function is kept in the fixture and outlives this test's
    // locals.
    impresora = [pdf](QPrinter &p) {
        EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(p.pageLayout().pageSize().size(QPageSize::Millimeter), QSizeF(100, 150));
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    editor.Boton(6)->click();
    EXPECT_TRUE(orvtest::ReadAll(pdf).startsWith("%PDF"));
}

TEST_F(EditorTest, ChoosingAPictureWritesTheLayoutAndShowsItOnTheCard)
{
    QImage fondo(140, 90, QImage::Format_RGB32);
    fondo.fill(Qt::green);
    ASSERT_TRUE(fondo.save(home.file("fondo.png")));
    editor.show();
    archivoElegido = home.file("fondo.png");
    editor.Boton(4)->click();
    EXPECT_EQ(editor.Diseno.ImagenQSL, archivoElegido);
    EXPECT_EQ(editor.LabelSeleccionada->text(), archivoElegido);
    const QStringList l = qsltest::LineasArchivo(RutaDisenoPorDefecto());
    EXPECT_EQ(l[37], QString(21, '.'));
    EXPECT_EQ(l[38], QString(24, '.'));
    EXPECT_EQ(l[39], archivoElegido);
    ASSERT_TRUE(vista.isVisible());
    EXPECT_FALSE(vista.Vista().imagen.isNull());
    // The picture is 90 pixels high, so green at y = 100 shows that it is stretched over the card
    // and not drawn at its own size.
    EXPECT_EQ(vista.ImagenTarjeta().pixelColor(100, 100), QColor(Qt::green));
}

TEST(ValidarEmailSimpleDelEditor, IsTheSameCheck)
{
    // The part after the last dot decides: two letters pass, one does not.
    EXPECT_TRUE(TForm44::ValidarEmailSimple("a@b.cd"));
    EXPECT_FALSE(TForm44::ValidarEmailSimple("a@b.c"));
}
