// Commands on logged contacts: the texts they build (the contact key, the
// deletion message, the editor's fields) and the handlers of a real main
// window over a log book saved in a temporary program folder.
#include "panel_fixture.h"

#include "logcore/lbk_file.h"
#include "logcore/log_grid_view.h"
#include "logcore/log_save.h"
#include "mainwindow/status_bar.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/watchdog.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>

namespace
{

// The key comes out the same however the cells were typed: " ea1abc " loses its spaces and gains
// capitals, "40m " becomes 40M, and the date and time lose their separators.
TEST(ClaveQSO, KeyAndDeletionMessageAsTheStationsExchangeThem)
{
    TStringGrid g;
    PrepararRejillaLog(g);
    g.SetRowCount(4);
    const struct {
        int col;
        const char *texto;
    } celdas[] = {{kColDistintivo, " ea1abc "},
                  {kColUtc, "07:09"},
                  {kColFecha, "2024/01/05"},
                  {kColBanda, "40m "},
                  {kColModo, "ssb"}};
    for (const auto &c : celdas)
        g.SetCell(c.col, 2, QLatin1String(c.texto));
    EXPECT_EQ(ClaveQSO(g, 2), "EA1ABC|20240105|0709|40M|SSB");
    // The lengths are part of the format. The key has 6 + 8 + 4 + 3 + 3 characters and 4 bars,
    // which makes 28. The 60 counts from <elimina up to the end of <EOR>: 13 + 13 + 28 + 1 + 5,
    // without the final space.
    EXPECT_EQ(
        MensajeEliminar(3, ClaveQSO(g, 2)),
        "<COMMAND:8>ELIMINAR <parameters:60><elimina:1>3 <CLAVEOLD:28>EA1ABC|20240105|0709|40M|SSB <EOR> ");
}

TEST(DatosEditor, RowFieldsAsTheEditorShowsThem)
{
    TStringGrid g;
    PrepararRejillaLog(g);
    g.SetRowCount(3);
    const struct {
        int col;
        const char *texto;
    } celdas[] = {{kColDistintivo, "EA1ABC"},
                  {kColUtc, "07:09"},
                  {kColFecha, "2024/01/05"},
                  {kColBanda, "40M"},
                  {kColModo, "SSB"},
                  {kColRstE, "59 001"},
                  {kColRstR, "57 012"},
                  {kColOperador, "EA1XYZ"},
                  {kColQslEnv, "Y"},
                  {kColQslRec, "y"},
                  {kColQslVia, "BURO"},
                  {kColEqslEn, "N"},
                  {kColEqslRc, "Y"},
                  {kColNombre, "Pepe"},
                  {kColDireccion1, "Calle 1"},
                  {kColDireccion2, "Oviedo"},
                  {kColCp, "33001"},
                  {kColPais, "Spain"},
                  {kColLocator, "IN73dm"},
                  {kColEmail, "a@b.es"},
                  {kColQslInfo, "LoTW"},
                  {kColComentarios, "uno\\ndos\\Ntres"},
                  {kColDiplomas, "DME 33044+DVGE 12+"},
                  {kColFrecuencia, "7,042"}};
    for (const auto &c : celdas)
        g.SetCell(c.col, 1, QString::fromUtf8(c.texto));
    const TDatosEditor d = DatosEditorDeFila(g, 1);
    EXPECT_EQ(d.Indicativo, "EA1ABC");
    EXPECT_EQ(d.ClaveOriginal, "EA1ABC|20240105|0709|40M|SSB");
    EXPECT_EQ(d.Frecuencia, "7,042");
    // The received report comes from kColRstR and the sent one from kColRstE. The two cells
    // differ, so an exchange of the columns would show.
    EXPECT_EQ(d.RstRecibido, "57 012");
    EXPECT_EQ(d.RstEnviado, "59 001");
    EXPECT_EQ(d.Operador, "EA1XYZ");
    EXPECT_EQ(d.Hora, "07:09");
    EXPECT_EQ(d.Fecha, "2024/01/05");
    EXPECT_TRUE(d.QslEnviada);
    EXPECT_FALSE(d.QslRecibida); // exactly "Y"
    EXPECT_EQ(d.ViaQsl, "BURO");
    EXPECT_FALSE(d.EqslEnviada);
    EXPECT_TRUE(d.EqslRecibida);
    EXPECT_EQ((QStringList{d.Nombre, d.Direccion1, d.Direccion2, d.CodigoPostal, d.Pais, d.Locator, d.Email,
                           d.InfoQsl}),
              (QStringList{"Pepe", "Calle 1", "Oviedo", "33001", "Spain", "IN73dm", "a@b.es", "LoTW"}));
    // The cell holds a backslash followed by n or N as two ordinary characters; each such pair
    // becomes one real line break.
    EXPECT_EQ(d.Comentario, "uno\ndos\ntres");
    // A "+" closes each award, so the one at the end of the cell does not add an empty award.
    EXPECT_EQ(d.Diplomas, (QStringList{"DME 33044", "DVGE 12"}));

    // The editor shows a frequency only if it is well formed: "14.070" passes, while "abc" and
    // "7." leave the box empty. An empty awards cell gives an empty list, but a lone "+" closes
    // one award without text and gives a list with one empty entry.
    const struct {
        const char *frecuencia, *enEditor;
        const char *diplomas;
        QStringList lista;
    } casos[] = {{"abc", "", "", {}},
                 {"14.070", "14.070", "A+", {"A"}},
                 {"7.", "", "A+B", {"A", "B"}}, // the last award of a cell without its final "+" stays
                 {"", "", "+", {""}}};
    for (const auto &c : casos) {
        g.SetCell(kColFrecuencia, 1, QLatin1String(c.frecuencia));
        g.SetCell(kColDiplomas, 1, QLatin1String(c.diplomas));
        const TDatosEditor e = DatosEditorDeFila(g, 1);
        EXPECT_EQ(e.Frecuencia, QLatin1String(c.enEditor)) << c.frecuencia;
        EXPECT_EQ(e.Diplomas, c.lista) << c.diplomas;
    }
}

// A log book of three contacts saved in the program folder.
class Rejilla : public PanelTest
{
  protected:
    QString archivo;

    void SetUp() override
    {
        PanelTest::SetUp();
        // Row 1 is an amateur contact, row 2 a CB contact on 11M and the only one with a locator,
        // row 3 a CW contact, and row 4 the entry row. The tests below rely on these positions.
        Libro(
            {{"EA1ABC", "40M", "SSB", {{kColUtc, "07:09"}, {kColFecha, "2024/01/05"}, {kColQslEnv, "N"}}},
             {"F5AB", "11M", "SSB", {{kColUtc, "08:00"}, {kColFecha, "2024/01/05"}, {kColLocator, "JN18du"}}},
             {"G4XYZ", "20M", "CW", {{kColUtc, "09:30"}, {kColFecha, "2024/01/06"}}}});
        QDir().mkpath(home.file(QStringLiteral("logs")));
        archivo = home.file(QStringLiteral("logs/prueba.lbk"));
        // The book is in the grid but not yet on disk, so a file at this path means that a command
        // saved it.
        form->ArchivoLogActual = archivo;
    }
    // The contact file as written, after every background save.
    TStringGrid Guardado()
    {
        // EXPECT is used because ASSERT can't stand in a function that returns a value.
        EXPECT_TRUE(EsperarGuardadosPendientes(5000));
        TStringGrid g;
        EXPECT_TRUE(ReadLbkFile(archivo, g).ok);
        return g;
    }
    static QStringList Llamadas(const TStringGrid &g)
    {
        QStringList l;
        // Leaves out the titles and the entry row: with 5 rows it reads rows 1 to 3.
        for (int r = 1; r <= g.RowCount() - 2; ++r)
            l << g.Cells(kColDistintivo, r);
        return l;
    }
    // Right button over a grid row.
    void ClicDerecho(int fila)
    {
        TStringGridView *v = form->StringGrid1View;
        // A grid row and a row of the view's model are numbered differently, so ModelRow converts
        // before the position on screen is asked for.
        const QModelIndex i = v->gridModel()->index(v->gridModel()->ModelRow(fila), 1);
        form->StringGrid1MouseUp(v->visualRect(i).center());
    }
};

TEST_F(Rejilla, DeletingAMiddleContactSavesTombstonesAndTellsTheStations)
{
    // With synchronisation on, a deletion must also queue a message for the other stations, and
    // with the contest on it must ask for the score again.
    serv.sincro = true;
    serv.concurso = true;
    form->StringGrid1.SetRow(2);
    // The status bar names the last contact logged; once that contact is
    // deleted it names it no longer. Another text stays.
    form->EstadoPanel(4, "QSO: F5AB");
    orv::DialogRecorder rec(orv::BtnYes);
    form->ImportarCabrillo1->trigger();
    // The question names the contact the selection is on.
    ASSERT_EQ(rec.texts(),
              QStringList{"¿De verdad quieres borrar este contacto con F5AB (2024/01/05 08:00, 11M SSB)?"});
    EXPECT_EQ(form->StatusBar1->PanelText(4), "");
    EXPECT_EQ(Llamadas(form->StringGrid1), (QStringList{"EA1ABC", "G4XYZ"}));
    // The selection stays at row 2, which now holds G4XYZ, the contact that moved up.
    EXPECT_EQ(form->StringGrid1.Row(), 2);
    EXPECT_EQ(form->Label37->text(), "2");
    EXPECT_EQ(serv.tumbas, QStringList{"F5AB|20240105|0800|11M|SSB"});
    // The message carries the row the contact had as well as its key.
    const QString m = MensajeEliminar(2, QStringLiteral("F5AB|20240105|0800|11M|SSB"));
    EXPECT_EQ(serv.cola, QStringList{m});
    EXPECT_EQ(serv.vistos, QStringList{QStringLiteral("R|") + m});
    EXPECT_EQ(serv.recalculos, 1);
    EXPECT_EQ(Llamadas(Guardado()), (QStringList{"EA1ABC", "G4XYZ"}));
}

TEST_F(Rejilla, DeletingTheLastContactsLeavesTitlesAndEntryRow)
{
    orv::DialogRecorder rec(orv::BtnYes);
    form->EstadoPanel(4, "QSO: F5AB");
    form->StringGrid1.SetRow(3);
    form->ImportarCabrillo1Click();
    EXPECT_EQ(Llamadas(form->StringGrid1), (QStringList{"EA1ABC", "F5AB"}));
    EXPECT_EQ(form->StatusBar1->PanelText(4), "QSO: F5AB");
    // Row 3 has become the entry row, so the selection steps back to the contact now last.
    EXPECT_EQ(form->StringGrid1.Row(), 2);
    EXPECT_TRUE(serv.cola.isEmpty()); // synchronisation off: no message
    ASSERT_EQ(serv.tumbas.size(), 1);
    // Row 2 is still selected, so this deletes F5AB; the next call removes the last one, EA1ABC.
    form->ImportarCabrillo1Click();
    form->StringGrid1.SetRow(1);
    form->ImportarCabrillo1Click();
    // An empty log still has two rows, the titles and the entry row, and the selection ends on the
    // latter.
    EXPECT_EQ(form->StringGrid1.RowCount(), 2);
    EXPECT_EQ(form->StringGrid1.Row(), 1);
    EXPECT_EQ(form->Label37->text(), "0");
    EXPECT_EQ(serv.tumbas.size(), 3);
    const TStringGrid g = Guardado();
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(kColDistintivo, 0), "Distintivo");
}

TEST_F(Rejilla, DeletionThatMustNotHappen)
{
    orv::DialogRecorder no(orv::BtnNo);
    form->StringGrid1.SetRow(1);
    form->ImportarCabrillo1Click();
    // One question was asked and answered No. The count has to stay at 1 below, which shows that
    // the refused attempts stop before asking.
    EXPECT_EQ(no.requests.size(), 1);
    // The entry row, an add under way, a remote change being applied.
    form->StringGrid1.SetRow(4);
    form->ImportarCabrillo1Click();
    form->StringGrid1.SetRow(1);
    form->FAltaEnCurso = true;
    form->ImportarCabrillo1Click();
    form->FAltaEnCurso = false;
    EXPECT_EQ(no.requests.size(), 1);
    EXPECT_EQ(form->StringGrid1.RowCount(), 5);
    EXPECT_TRUE(serv.tumbas.isEmpty());

    // A merge of the log that starts while the question is open.
    orv::SetDialogHook([this](const orv::DialogRequest &) {
        // The merge begins after the handler has already decided to ask, so a check made before
        // the question is not enough; the state has to be looked at again after the Yes.
        form->FSincroResincronizando = true;
        return int(orv::BtnYes);
    });
    form->ImportarCabrillo1Click();
    orv::SetDialogHook(nullptr);
    EXPECT_EQ(form->StringGrid1.RowCount(), 5);
    EXPECT_TRUE(orvtest::ReadAll(home.file(QStringLiteral("Orv_qso.log")))
                    .contains("[DEL] id=-  borrado ignorado: fusion de log en curso"));
}

TEST_F(Rejilla, TheConfirmedContactIsDeletedEvenIfItMovedMeanwhile)
{
    serv.sincro = true;
    form->StringGrid1.SetRow(3); // G4XYZ
    orv::SetDialogHook([this](const orv::DialogRequest &) {
        DeleteRow(form->StringGrid1, 1); // another station deleted EA1ABC
        return int(orv::BtnYes);
    });
    form->ImportarCabrillo1Click();
    orv::SetDialogHook(nullptr);
    // The deletion in the hook moves G4XYZ from row 3 to row 2 while the question is open. Using
    // the old row number would miss it, so the contact has to be found again, and the message
    // below carries the new row 2.
    EXPECT_EQ(Llamadas(form->StringGrid1), QStringList{"F5AB"});
    EXPECT_EQ(serv.tumbas, QStringList{"G4XYZ|20240106|0930|20M|CW"});
    EXPECT_EQ(serv.cola, QStringList{MensajeEliminar(2, QStringLiteral("G4XYZ|20240106|0930|20M|CW"))});
}

TEST_F(Rejilla, ReEnumerarLogRenumbersFromTheMenuUnlessStationsAreLinked)
{
    const auto numeros = [this] {
        QStringList l;
        for (int r = 1; r <= form->StringGrid1.RowCount() - 2; ++r)
            l << form->StringGrid1.Cells(kColNumeral, r);
        return l;
    };
    // Numbers with gaps, so that a renumbered log can't be mistaken for an untouched one.
    const char *const viejos[] = {"00005", "00009", "00012"};
    for (int r = 1; r <= 3; ++r)
        form->StringGrid1.SetCell(kColNumeral, r, QLatin1String(viejos[r - 1]));
    form->StringGrid1.SetRow(2);

    // With a linked station the log is shared: the message, no change.
    serv.enlace = true;
    {
        orv::DialogRecorder rec(orv::BtnOk);
        form->ReEnumerarlog1->trigger();
        EXPECT_EQ(rec.texts(), QStringList{"No se puede re-enumerar mientras haya equipos conectados."});
    }
    EXPECT_EQ(numeros(), (QStringList{"00005", "00009", "00012"}));

    serv.enlace = false;
    // A save that fails: the old numbers come back, so grid and file agree,
    // and the operator is told.
    {
        // Makes each atomic write fail. The sleep of the save is replaced as well, so that the
        // test does not wait through its pauses.
        orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
        SetLogSaveSleepForTests([](int) {});
        orv::DialogRecorder rec(orv::BtnOk);
        form->ReEnumerarlog1->trigger();
        // Both replacements are taken out before the checks, because a failed ASSERT leaves the
        // test at once and would hand them on to the next one.
        orv::SetAtomicWriteFaultForTests(nullptr);
        SetLogSaveSleepForTests(nullptr);
        ASSERT_EQ(rec.requests.size(), 1);
        EXPECT_TRUE(rec.texts()[0].startsWith("No se pudo guardar el log prueba.lbk"));
        EXPECT_TRUE(rec.texts()[0].endsWith("El log no se ha re-enumerado."));
        EXPECT_EQ(numeros(), (QStringList{"00005", "00009", "00012"}));
        // Nothing had been saved before, so a failed save must not leave a file behind.
        EXPECT_FALSE(QFile::exists(archivo));
    }
    orv::DialogRecorder rec(orv::BtnOk);
    form->ReEnumerarlog1->trigger();
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_EQ(numeros(), (QStringList{"00001", "00002", "00003"}));
    EXPECT_EQ(form->StringGrid1.Cells(kColDistintivo, 2), "F5AB");
    // Saved at once, without waiting for any later save: a crash now
    // keeps the new numbers.
    TStringGrid g;
    // Reads the file directly and not through Guardado, which would wait for background saves and
    // hide a late one.
    ASSERT_TRUE(ReadLbkFile(archivo, g).ok);
    EXPECT_EQ(g.Cells(kColNumeral, 1), "00001");
    EXPECT_EQ(g.Cells(kColNumeral, 3), "00003");
}

TEST_F(Rejilla, DoubleClickHandsTheRowToTheEditor)
{
    form->StringGrid1.SetRow(2);
    form->StringGrid1DblClick();
    ASSERT_EQ(serv.editados.size(), 1);
    EXPECT_EQ(serv.filasEditadas, QList<int>{2});
    EXPECT_EQ(serv.editados.at(0).Indicativo, "F5AB");
    // The editor's state is 1 while it is open and goes back to 0 when it returns.
    EXPECT_EQ(serv.estadoEditorDurante, 1);
    EXPECT_EQ(EstadoEditor(), 0);
    form->ImportarADIF1->trigger(); // "&Editar QSO" does the same
    EXPECT_EQ(serv.editados.size(), 2);

    form->StringGrid1.SetRow(4); // entry row
    form->StringGrid1DblClick();
    form->StringGrid1.SetRow(1);
    // Each obstacle is set alone and then removed, so every refusal is tested on its own. The
    // number of edits has to stay at 2.
    form->FSincroResincronizando = true;
    form->StringGrid1DblClick();
    form->FSincroResincronizando = false;
    form->FAltaEnCurso = true;
    form->StringGrid1DblClick();
    EXPECT_EQ(serv.editados.size(), 2);
}

TEST_F(Rejilla, RowMenuFollowsTheClickedRowAndTheStationRole)
{
    // Collects what the operator could really choose: visible, enabled entries that are not
    // separators.
    const auto activos = [this] {
        QStringList l;
        for (QAction *a : form->PopupMenu1->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled())
                l << a->objectName();
        return l;
    };
    form->StringGrid1.SetRow(1);
    ClicDerecho(2); // CB contact
    // The right click also selects the row, since the menu's commands act on the selection and
    // would otherwise hit row 1.
    EXPECT_EQ(form->StringGrid1.Row(), 2);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();
    EXPECT_TRUE(form->EnviarleMyeQSL1->isEnabled());
    EXPECT_TRUE(form->VerenMyeQSL1->isEnabled());
    EXPECT_FALSE(form->EnviarleeQSL1->isEnabled());
    EXPECT_FALSE(form->QRZcom1->isEnabled());
    EXPECT_FALSE(form->HamQTHcom1->isEnabled());
    EXPECT_TRUE(form->QSLEnviada1->isEnabled());

    ClicDerecho(1); // amateur contact
    form->PopupMenu1->hide();
    EXPECT_FALSE(form->EnviarleMyeQSL1->isEnabled());
    EXPECT_TRUE(form->EnviarleeQSL1->isEnabled());
    EXPECT_TRUE(form->QRZcom1->isEnabled());

    // Has to be set before the click, because the menu works out its entries when it opens.
    serv.esclavo = true;
    ClicDerecho(3);
    form->PopupMenu1->hide();
    const QStringList esclavo = activos();
    // A slave station loses the sending, printing and marking entries, but keeps editing, deleting
    // and the web lookup tested below.
    for (const char *n : {"EnviarleeQSL1", "EnviarleMyeQSL1", "eQSLEnviada1", "eQSLRecibida1", "VerenMyeQSL1",
                          "EnviaraColadeImpresin1", "ImprimirQSL1", "QSLEnviada1", "QSLRecibida1"})
        EXPECT_FALSE(esclavo.contains(QLatin1String(n))) << n;
    for (const char *n : {"ImportarADIF1", "ImportarCabrillo1", "QRZcom1"})
        EXPECT_TRUE(esclavo.contains(QLatin1String(n))) << n;

    // Over the entry row: selected, no menu.
    serv.esclavo = false;
    ClicDerecho(4);
    EXPECT_EQ(form->StringGrid1.Row(), 4);
    EXPECT_FALSE(form->PopupMenu1->isVisible());
}

TEST_F(Rejilla, QslMarksAreSavedAtOnceAndNeverCleared)
{
    ClicDerecho(1); // the menu enables the marks
    form->PopupMenu1->hide();
    // QAction::trigger does nothing on a disabled action, which is why the click above is needed.
    form->QSLEnviada1->trigger();
    EXPECT_EQ(form->StringGrid1.Cells(kColQslEnv, 1), "Y");
    EXPECT_EQ(form->Label61->text(), "1"); // sent
    TStringGrid g;
    ASSERT_TRUE(ReadLbkFile(archivo, g).ok); // no background save to wait for
    EXPECT_EQ(g.Cells(kColQslEnv, 1), "Y");

    // Triggered twice to show that the mark is set and not toggled: the cell stays "Y" and the
    // count stays at 1.
    form->QSLRecibida1->trigger();
    form->QSLRecibida1->trigger();
    EXPECT_EQ(form->StringGrid1.Cells(kColQslRec, 1), "Y");
    EXPECT_EQ(form->Label57->text(), "1"); // confirmed
}

TEST_F(Rejilla, QrzPageOfTheSelectedCallsign)
{
    QStringList urls;
    SetOpenUrlHookForTests([&](const QString &u) { urls << u; });
    // A slash, an ampersand and an equals sign have a meaning in an address. They must go out as
    // %2F, %26 and %3D, so that the whole call remains one part of the path.
    form->StringGrid1.SetCell(kColDistintivo, 3, QStringLiteral("G4XYZ/P&x=1"));
    form->StringGrid1.SetRow(3);
    form->QRZcom1Click();
    // A saved address replaces the default one, and its closing slash must not be doubled in the
    // result.
    grabakey(RutaConfig(), QStringLiteral("QRZWeb"), QStringLiteral("http://127.0.0.1:8080/"));
    form->StringGrid1.SetRow(1);
    form->QRZcom1Click();
    SetOpenUrlHookForTests(nullptr);
    EXPECT_EQ(urls,
              (QStringList{"https://www.qrz.com/db/G4XYZ%2FP%26x%3D1", "http://127.0.0.1:8080/db/EA1ABC"}));
}

TEST_F(Rejilla, SelectingARowShowsItsEntityOnce)
{
    form->StringGrid1.SetRow(2);
    EXPECT_EQ(form->FLastRowInfo, 2);
    // The cell holds "JN18du"; the label shows it in capitals.
    EXPECT_EQ(form->Label6->text(), "JN18DU"); // the row's own locator
    // A marker text: another lookup for the same row would overwrite it.
    form->Label2->setText(QStringLiteral("x"));
    form->StringGrid1SelectCell(2); // the same row: no new lookup
    EXPECT_EQ(form->Label2->text(), "x");
    form->StringGrid1.SetRow(1);
    EXPECT_EQ(form->Label2->text(), "Spain");
    form->StringGrid1.SetRow(4); // entry row: nothing
    // The entry row does not count as shown, so the last row remembered is still 1.
    EXPECT_EQ(form->FLastRowInfo, 1);
}

TEST_F(Rejilla, CallListDoubleClickOpensTheCallsWindow)
{
    // Rows 1 and 3 hold the same call in different letters, which separates the two searches
    // below: one ignores the case, the other does not.
    form->StringGrid1.SetCell(kColDistintivo, 1, QStringLiteral("ea1abc"));
    form->StringGrid1.SetCell(kColDistintivo, 3, QStringLiteral("EA1ABC"));
    form->StringGrid1.SetRow(2);
    form->ListBox1->PonerTextos(QStringList{QStringLiteral("F5AB"), QStringLiteral("EA1ABC")});
    form->ListBox1DblClick(); // nothing selected
    EXPECT_TRUE(serv.tituloQSOs.isEmpty());
    form->ListBox1->SeleccionarFila(1);
    form->ListBox1DblClick();
    EXPECT_EQ(form->StringGrid1.Row(), 1); // first row, letters in any case
    EXPECT_EQ(serv.tituloQSOs, "QSO`s con: EA1ABC");
    // The list holds the exact call only.
    EXPECT_EQ(serv.filasQSOs, (QList<QStringList>{{"EA1ABC", "2024/01/06", "09:30", "20M", "CW", "3"}}));
}

} // namespace
