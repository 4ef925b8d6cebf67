// The entry panel of a real main window, driven as the operator drives it:
// typing over a small log book, choosing band and mode, leaving the
// frequency field, Enter, the clock, the add options and the parked panel.
#include "panel_fixture.h"

#include "mainwindow/placeholders.h"
#include "mainwindow/station_info.h"
#include "mainwindow/status_bar.h"
#include "platform/clock.h"
#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "platform/watchdog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

namespace
{

// Five contacts with the panel on 40M SSB. On that pair EA1ABC and F5AB are duplicates; EA1ABC is
// also logged on 20M FT8, which lets a test move the mark by changing band and mode.
class MarcaDupe : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        Libro({{"EA1ABC", "40M", "SSB"},
               {"EA1ABCD", "20M", "CW"},
               {"EA1XYZ", "40M", "CW"},
               {"F5AB", "40M", "SSB"},
               {"EA1ABC", "20M", "FT8"}});
        Banda(QStringLiteral("40M"));
        Modo(QStringLiteral("SSB"));
    }
};

// The list and the mark follow different rules. The list takes calls that begin with the text, on
// whatever band and mode, and the mark needs the whole call on the current band and mode.
TEST_F(MarcaDupe, TypingMarksOnlyTheCallWorkedOnThisBandAndMode)
{
    // One letter lists nothing and two letters do. EA1ABC appears twice because it was worked
    // twice, and EA1ABCD is listed without a mark since its contact is 20M CW. The steps share one
    // window, so "F5A" after "F5AB" also checks that the mark is withdrawn.
    const struct {
        const char *tecleado;
        bool dupe;
        QStringList lista;
    } pasos[] = {
        {"E", false, {}},
        {"EA", false, {"EA1ABC", "EA1ABCD", "EA1XYZ", "EA1ABC"}},
        {"EA1AB", false, {"EA1ABC", "EA1ABCD", "EA1ABC"}},
        {"EA1ABC", true, {"EA1ABC", "EA1ABCD", "EA1ABC"}},
        {"EA1ABCD", false, {"EA1ABCD"}},
        {"EA1ABCDE", false, {}},
        {"F5AB", true, {"F5AB"}},
        {"F5A", false, {"F5AB"}},
    };
    for (const auto &p : pasos) {
        Teclear(QString::fromLatin1(p.tecleado));
        EXPECT_EQ(Dupe(), p.dupe) << p.tecleado;
        EXPECT_EQ(Lista(), p.lista) << p.tecleado;
        EXPECT_EQ(form->SpeedButton1->text(),
                  p.dupe ? QStringLiteral("DUPE!") : QStringLiteral("&Añadir QSO"));
    }
    // Lower case is typed as capitals, blanks do not count.
    Teclear(QStringLiteral("ea1abc"));
    EXPECT_EQ(form->Edit1->text(), "EA1ABC");
    EXPECT_TRUE(Dupe());
    // The text is set directly, with the blank inside, and must still match the logged EA1ABC.
    form->Edit1->setText(QStringLiteral("EA1 ABC"));
    EXPECT_TRUE(Dupe());
    // Emptying the field leaves neither list nor mark.
    form->Edit1->clear();
    EXPECT_FALSE(Dupe());
    EXPECT_TRUE(Lista().isEmpty());
}

// The callsign is typed once and not touched again, so each change of the mark comes from the band
// or the mode. 20M SSB and 40M FT8 mix the values of two logged contacts and must not count.
TEST_F(MarcaDupe, BandAndModeChangesMoveTheMark)
{
    Teclear(QStringLiteral("EA1ABC"));
    ASSERT_TRUE(Dupe());
    const struct {
        const char *banda, *modo;
        bool dupe;
    } pasos[] = {{"20M", "SSB", false}, {"20M", "FT8", true}, {"40M", "FT8", false}, {"40M", "SSB", true}};
    for (const auto &p : pasos) {
        Banda(QLatin1String(p.banda));
        Modo(QLatin1String(p.modo));
        EXPECT_EQ(Dupe(), p.dupe) << p.banda << " " << p.modo;
    }
    // A band set by code (the frequency field, the rig) moves it too.
    form->Edit4->setText(QStringLiteral("14.070"));
    // 14.070 leads to 20M, and with FT8 chosen next the pair matches the fifth contact of the
    // book.
    form->CambioBanda();
    Modo(QStringLiteral("FT8"));
    EXPECT_EQ(form->ComboBox1->currentText(), "20M");
    EXPECT_TRUE(Dupe());
}

TEST_F(MarcaDupe, ContactsAddedOrDeletedCountAtTheNextKeystroke)
{
    TStringGrid &g = form->StringGrid1;
    // An add fills the entry row and appends a new one.
    const int r = g.RowCount() - 1;
    // The last row of the grid is the empty entry row. Filling it and then growing the grid by one
    // leaves a new empty row at the end, as the code that reads the log expects.
    g.SetCell(kColDistintivo, r, QStringLiteral("G4XYZ"));
    g.SetCell(kColBanda, r, QStringLiteral("40M"));
    g.SetCell(kColModo, r, QStringLiteral("SSB"));
    g.SetRowCount(g.RowCount() + 1);
    Teclear(QStringLiteral("G4XYZ"));
    EXPECT_TRUE(Dupe());
    DeleteRow(g, r);
    // The call is typed again because the deletion by itself is not expected to refresh the mark;
    // the next keystroke is.
    Teclear(QStringLiteral("G4XYZ"));
    EXPECT_FALSE(Dupe());
    EXPECT_TRUE(Lista().isEmpty());
}

TEST_F(MarcaDupe, SearchFieldListsCallsThatBeginWithTheText)
{
    // The blank is dropped, so the search is for "EA1A": EA1XYZ stays out and the book's order is
    // kept.
    form->Edit6->setText(QStringLiteral("EA1 A"));
    EXPECT_EQ(Lista(), (QStringList{"EA1ABC", "EA1ABCD", "EA1ABC"}));
    form->Edit6->setText(QStringLiteral("E"));
    EXPECT_TRUE(Lista().isEmpty());
    form->Busca(QStringLiteral("EA1ABC"));
    // Busca matches the whole call: both EA1ABC contacts are listed, and EA1ABCD is not, although
    // it begins with the same text.
    EXPECT_EQ(Lista(), (QStringList{"EA1ABC", "EA1ABC"}));
    // Entering the callsign field empties the search field.
    form->Edit6->setText(QStringLiteral("F5"));
    // The focus goes to the search field first so that the callsign field really gains it on the
    // next line; a field that already has the focus gets no new focus event.
    Enfocar(form->Edit6);
    Enfocar(form->Edit1);
    EXPECT_TRUE(form->Edit6->text().isEmpty());
}

TEST_F(PanelTest, ContactoActualShowsTheTypedCallsEntity)
{
    // A logged contact with a locator of its own is selected.
    Libro({{"F5AB", "40M", "SSB", {{kColLocator, "JN18du"}}}});
    // Selecting the row fills the panel from the contact's own locator, shown in capitals. This
    // gives the typed call something old to replace.
    form->StringGrid1SelectCell(1);
    ASSERT_EQ(form->Label6->text(), "JN18DU");
    Teclear(QStringLiteral("EA1ABC"));
    EXPECT_EQ(form->Label2->text(), "Spain");
    EXPECT_EQ(form->Label5->text(), "EU");
    EXPECT_EQ(form->Label4->text(), "14");
    EXPECT_EQ(form->Label3->text(), "37");
    EXPECT_EQ(form->Label22->text(), "281");
    // Distance and bearings are to the typed call's entity, not to the
    // selected row's station.
    const datosindi d = DatosDeIndicativo(QStringLiteral("EA1ABC"));
    // Without a locator for the entity, the comparison below could pass with two empty texts.
    ASSERT_FALSE(d.locator.isEmpty());
    EXPECT_EQ(form->Label6->text(), d.locator.trimmed().toUpper());
    EXPECT_NE(form->Label7->text(), "--");
    // On 11M the CB division table answers; an unknown division is "N/A".
    Banda(QStringLiteral("11M"));
    Teclear(QStringLiteral("999ZZ"));
    EXPECT_EQ(form->Label2->text(), "N/A");
}

// ------------------------------------------------------ Frequency and band

TEST_F(PanelTest, LeavingTheFrequencyFieldSetsTheBand)
{
    // The recorder answers each message with OK and keeps its text, so the test does not stop at a
    // warning.
    orv::DialogRecorder rec(orv::BtnOk);
    // 25.5 lies between bands and 0 is a number in no band, so both warn and leave 40M. "abc" is
    // no number: it leaves the band alone without a warning.
    const struct {
        const char *frecuencia;
        const char *banda; // band afterwards (starts at 40M)
        bool aviso;
    } casos[] = {{"14.070", "20M", false}, {"27.405", "11M", false}, {"223.5", "1.25M", false},
                 {"abc", "40M", false},    {"25.5", "40M", true},    {"0", "40M", true}};
    for (const auto &c : casos) {
        // Each case starts again from 40M. The frequency has to be set after this, because
        // choosing a band writes its own frequency into the field.
        Banda(QStringLiteral("40M"));
        rec.requests.clear();
        Enfocar(form->Edit4);
        form->Edit4->setText(QLatin1String(c.frecuencia));
        Enfocar(form->Edit1);
        EXPECT_EQ(form->ComboBox1->currentText(), QLatin1String(c.banda)) << c.frecuencia;
        ASSERT_EQ(rec.requests.size(), c.aviso ? 1 : 0) << c.frecuencia;
        if (c.aviso) {
            EXPECT_EQ(rec.requests.at(0).text, TextoFrecuenciaFueraDeBanda());
            // After the warning the focus is back in the field with the whole text selected, ready
            // to be typed over, although the test had moved to the callsign.
            EXPECT_EQ(QApplication::focusWidget(), form->Edit4) << c.frecuencia;
            EXPECT_EQ(form->Edit4->selectedText(), QLatin1String(c.frecuencia));
        }
    }
}

TEST_F(PanelTest, FrequencyFieldTakesDigitsAndThePointOnly)
{
    form->Edit4->clear();
    // Real key presses are sent because setText does not pass through the keyboard handling. The
    // comma, the letter and the blank are dropped, which leaves 7042; the backspace then makes 704
    // and ".5" completes 704.5.
    QTest::keyClicks(form->Edit4, QStringLiteral("7,0a42 "));
    EXPECT_EQ(form->Edit4->text(), "7042");
    QTest::keyClick(form->Edit4, Qt::Key_Backspace);
    QTest::keyClicks(form->Edit4, QStringLiteral(".5"));
    EXPECT_EQ(form->Edit4->text(), "704.5");
}

TEST_F(PanelTest, LastFreqIsStoredOnceTheFieldIsQuietOrLeft)
{
    Enfocar(form->Edit4);
    form->Edit4->clear();
    QTest::keyClicks(form->Edit4, QStringLiteral("7.074"));
    // Nothing is stored while the operator is still typing; leaving the field stores the value
    // without waiting for the quiet second.
    EXPECT_TRUE(Clave(QStringLiteral("LastFreq")).isEmpty());
    Enfocar(form->Edit1);
    EXPECT_EQ(Clave(QStringLiteral("LastFreq")), "7.074");
    // Left alone, the field is stored after a quiet second.
    form->Edit4->setText(QStringLiteral("14.074"));
    QTRY_COMPARE_WITH_TIMEOUT(Clave(QStringLiteral("LastFreq")), QStringLiteral("14.074"), 3000);
    // A change in the window's last second is not lost when it closes.
    form->Edit4->setText(QStringLiteral("21.074"));
    // Destroying the window must write the pending value. The key is read from the configuration
    // afterwards, so the check does not need the window.
    form.reset();
    EXPECT_EQ(Clave(QStringLiteral("LastFreq")), "21.074");
}

TEST_F(PanelTest, ChoosingABandWritesItsFrequencyUnlessTheRigDrivesIt)
{
    form->Edit4->setText(QStringLiteral("7.100"));
    Banda(QStringLiteral("20M"));
    EXPECT_EQ(form->Edit4->text(), "14.070");
    // LastBand holds the position in the band list, not the name: 5 for 20M and 7 for 15M.
    EXPECT_EQ(Clave(QStringLiteral("LastBand")), "5");
    Banda(QStringLiteral("3CM"));
    // Choosing 3CM writes no frequency, so the previous 14.070 stays in the field.
    EXPECT_EQ(form->Edit4->text(), "14.070");
    serv.rig = true;
    Banda(QStringLiteral("15M"));
    // With the rig driving the frequency, the field keeps 14.070 although the band is now 15M; the
    // band itself is still stored.
    EXPECT_EQ(form->Edit4->text(), "14.070");
    EXPECT_EQ(Clave(QStringLiteral("LastBand")), "7");
    // A band typed that is no item of the list.
    serv.rig = false;
    form->ComboBox1->lineEdit()->clear();
    QTest::keyClicks(form->ComboBox1->lineEdit(), QStringLiteral("9cm"));
    EXPECT_EQ(form->ComboBox1->currentText(), "9CM");
    // The typed band is capitalised and accepted, but it has no position in the list, so -1 is
    // stored.
    EXPECT_EQ(Clave(QStringLiteral("LastBand")), "-1");
}

// ------------------------------------------------------------ Reports, Enter

TEST_F(PanelTest, ReportsFollowTheModeAndTheCallsignField)
{
    // A change of mode fills both reports: 599 in CW, +00 in FT8 and 59 in SSB.
    Modo(QStringLiteral("CW"));
    EXPECT_EQ(form->Edit2->text(), "599");
    EXPECT_EQ(form->Edit3->text(), "599");
    Modo(QStringLiteral("FT8"));
    EXPECT_EQ(form->Edit2->text(), "+00");
    Modo(QStringLiteral("SSB"));
    EXPECT_EQ(form->Edit3->text(), "59");

    // A new contact in CW: entering the callsign field sets 599.
    Modo(QStringLiteral("CW"));
    // An empty callsign marks a new contact, so the 579 left in the report is replaced when the
    // field gains the focus. The focus must first go elsewhere for that event to happen.
    form->Edit1->clear();
    form->Edit2->setText(QStringLiteral("579"));
    Enfocar(form->Edit2);
    Enfocar(form->Edit1);
    EXPECT_EQ(form->Edit2->text(), "599");
    // Back in the callsign of a contact under way: the typed 579 stays.
    form->Edit1->setText(QStringLiteral("EA1ABC"));
    Enfocar(form->Edit2);
    form->Edit2->setText(QStringLiteral("579"));
    Enfocar(form->Edit1);
    EXPECT_EQ(form->Edit2->text(), "579");
}

TEST_F(PanelTest, EnterLeadsThroughTheFieldsToTheAddButton)
{
    // The spy counts clicks over the whole test, so the three ways to the add button are expected
    // to give 1, 2 and 3.
    QSignalSpy clics(form->SpeedButton1, &QPushButton::clicked);
    form->Edit1->setText(QStringLiteral("EA1ABC"));
    Enfocar(form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit2); // exchange field disabled
    QTest::keyClick(form->Edit2, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit3);
    // Key_Enter is the key of the numeric keypad; it must work like Key_Return.
    QTest::keyClick(form->Edit3, Qt::Key_Enter);
    EXPECT_EQ(clics.count(), 1);

    // With the exchange field enabled, Enter goes from the callsign to the exchange and then adds,
    // without passing through the two reports.
    form->Edit5->setEnabled(true);
    Enfocar(form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit5);
    QTest::keyClick(form->Edit5, Qt::Key_Return);
    EXPECT_EQ(clics.count(), 2);

    // With this box ticked, Enter in the callsign field adds at once, even though the exchange
    // field is still enabled.
    form->CheckBox2->setChecked(true);
    Enfocar(form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(clics.count(), 3);
    EXPECT_EQ(form->Edit1->text(), "EA1ABC"); // Enter typed nothing
}

TEST_F(PanelTest, GuideLinesShowWhereEnterLeads)
{
    const auto color = [](QFrame *l) { return l->palette().color(QPalette::Window); };
    // Unticked, ticked and unticked again: the last pass checks that the colours come back. Green
    // marks the lines of the path in use and red the others.
    for (bool directo : {false, true, false}) {
        form->CheckBox2->setChecked(directo);
        for (QFrame *l : {form->Shape2, form->Shape8, form->Shape9})
            EXPECT_EQ(color(l), directo ? QColor(Qt::red) : QColor(Qt::green))
                << l->objectName().toStdString();
        for (QFrame *l : {form->Shape5, form->Shape6, form->Shape7})
            EXPECT_EQ(color(l), directo ? QColor(Qt::green) : QColor(Qt::red))
                << l->objectName().toStdString();
    }
}

TEST_F(PanelTest, TypingClearsTheRedMarkOfARefusedAdd)
{
    for (QLineEdit *e : {form->Edit1, form->Edit2, form->Edit3}) {
        // The normal colour is read before the field is painted red, since it depends on the
        // field's palette and not on a fixed value.
        const QColor normal = ColorCampo(e);
        PonerColorCampo(e, Qt::red);
        QTest::keyClicks(e, QStringLiteral("5"));
        EXPECT_EQ(ColorCampo(e), normal) << e->objectName().toStdString();
    }
}

// ------------------------------------------------------------------ Clock

TEST_F(PanelTest, ClockFollowsUtcWhileEnTiempoRealIsTicked)
{
    // Filled when the window opens, before the first tick.
    EXPECT_EQ(form->MaskEdit2->text().size(), 10) << form->MaskEdit2->text().toStdString();
    // Five characters, as in "23:58".
    EXPECT_EQ(form->Label33->text().size(), 5);
    orv::ManualClock reloj;
    // Ninety seconds before midnight, so that the two minutes added later also change the date.
    reloj.utc = QDateTime(QDate(2024, 3, 9), QTime(23, 58, 30), Qt::UTC);
    orv::SetClockForTests(&reloj);
    // The heartbeat is cleared first, so a value other than zero after the tick shows that this
    // tick set it.
    DesarmarLatidoUI();
    form->Timer1Timer();
    EXPECT_NE(LatidoUIActual(), 0u);
    EXPECT_EQ(form->Label33->text(), "23:58");
    EXPECT_EQ(form->MaskEdit1->text(), "23:58");
    EXPECT_EQ(form->MaskEdit2->text(), "2024/03/09");
    EXPECT_FALSE(form->MaskEdit1->isEnabled());

    // Unticked, the date and time of the contact are the operator's: they can be edited and the
    // tick no longer writes them, while the clock label goes on.
    form->CheckBox1->setChecked(false);
    EXPECT_TRUE(form->MaskEdit1->isEnabled());
    EXPECT_TRUE(form->MaskEdit2->isEnabled());
    // 120000 ms after 23:58:30 is 00:00:30 of the next day.
    reloj.Advance(120000);
    form->Timer1Timer();
    EXPECT_EQ(form->Label33->text(), "00:00");
    EXPECT_EQ(form->MaskEdit1->text(), "23:58");
    EXPECT_EQ(form->MaskEdit2->text(), "2024/03/09");

    form->CheckBox1->setChecked(true);
    form->Timer1Timer();
    EXPECT_EQ(form->MaskEdit1->text(), "00:00");
    EXPECT_EQ(form->MaskEdit2->text(), "2024/03/10");
    // The clock is a local object, so it must be unset before the test ends, or the program would
    // keep a pointer to a destroyed one.
    orv::SetClockForTests(nullptr);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 300);
}

TEST_F(PanelTest, QsoAnadidoHidesWhenTimer2Fires)
{
    form->Label39->setVisible(true);
    form->Timer2->start();
    // The handler is called directly instead of waiting for the timer. It must also stop the
    // timer, or it would go on firing after the label is hidden.
    form->Timer2Timer();
    EXPECT_FALSE(form->Label39->isVisible());
    EXPECT_FALSE(form->Timer2->isActive());
}

// ------------------------------------------------------------- Add options

TEST_F(PanelTest, EQslOptionNeedsStoredCredentials)
{
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    // Without credentials the action stays ticked, but the panel says that it is not configured
    // and the setting is not stored as TRUE.
    form->EnviareQSL1->trigger();
    EXPECT_TRUE(form->EnviareQSL1->isChecked());
    EXPECT_EQ(form->PanelTexto(3), "eQSL: sin configurar");
    EXPECT_NE(Clave(QStringLiteral("SendeQSL")), "TRUE");

    // The two halves live in different places: the user name in the configuration and the password
    // in the secret store. The option needs both.
    grabakey(RutaConfig(), QStringLiteral("eQSLUser"), QStringLiteral("EA1ABC"));
    ASSERT_TRUE(orv::GrabaSecreto(QStringLiteral("eQSLPass"), QStringLiteral("clave")));
    // The action is still ticked from the first trigger, so this one switches it off and the next
    // switches it on.
    form->EnviareQSL1->trigger(); // off
    EXPECT_EQ(form->PanelTexto(3), "eQSL: OFF");
    EXPECT_EQ(Clave(QStringLiteral("SendeQSL")), "FALSE");
    form->EnviareQSL1->trigger(); // on
    EXPECT_EQ(form->PanelTexto(3), "eQSL: ON");
    EXPECT_EQ(Clave(QStringLiteral("SendeQSL")), "TRUE");
    if (FormServicios)
        FormServicios->hide();
}

TEST_F(PanelTest, OptionsOfTheAdicionalMenu)
{
    orv::DialogRecorder rec(orv::BtnOk);
    form->EnviarNimbalog1->trigger();
    EXPECT_EQ(form->PanelTexto(8), "Nimbalog: ON");
    form->EnviarNimbalog1->trigger();
    EXPECT_EQ(form->PanelTexto(8), "Nimbalog: OFF");

    form->EnviarMyeQSL1->trigger();
    EXPECT_EQ(Clave(QStringLiteral("PonerMyeQSL")), "TRUE");

    // The DX spot needs the rig.
    form->EnviaralDXClster1->trigger();
    // Without the rig the action unticks itself and one message explains why; with the rig the
    // same trigger is accepted and stored.
    EXPECT_FALSE(form->EnviaralDXClster1->isChecked());
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().at(0).startsWith("Para enviar un spot"));
    serv.rig = true;
    form->EnviaralDXClster1->trigger();
    EXPECT_TRUE(form->EnviaralDXClster1->isChecked());
    EXPECT_EQ(Clave(QStringLiteral("EnviarCluster")), "TRUE");

    // The permanent comment, mirrored in the station window.
    TForm3 estacion;
    // Form3 is pointed at a local window so that its check box can be seen to follow the menu. It
    // is set back to null at the end, before that window is destroyed.
    Form3 = &estacion;
    form->ActivarComentario1->trigger();
    EXPECT_EQ(form->Permanente, "1");
    EXPECT_EQ(form->PanelTexto(7), "Comentario: ON");
    EXPECT_TRUE(estacion.CheckBox1->isChecked());
    EXPECT_EQ(Clave(QStringLiteral("Mantener")), "1");
    form->ActivarComentario1->trigger();
    EXPECT_EQ(form->Permanente, "0");
    EXPECT_EQ(form->PanelTexto(7), "Comentario: OFF");
    EXPECT_FALSE(estacion.CheckBox1->isChecked());
    EXPECT_EQ(Clave(QStringLiteral("Mantener")), "0");
    Form3 = nullptr;
}

// ------------------------------------------------------- The parked panel

TEST_F(PanelTest, ParkedPanelComesBackWithFocusAndCaret)
{
    Libro({{"EA1ABC", "20M", "CW"}});
    // With real time ticked, the window's timer could overwrite the date and time that this test
    // sets by hand.
    form->CheckBox1->setChecked(false);
    Banda(QStringLiteral("20M"));
    Modo(QStringLiteral("CW"));
    form->Edit5->setEnabled(true);
    form->Edit1->setText(QStringLiteral("EA1ABC"));
    form->Edit2->setText(QStringLiteral("579"));
    form->Edit3->setText(QStringLiteral("559"));
    form->Edit4->setText(QStringLiteral("14.025"));
    form->Edit5->setText(QStringLiteral("007"));
    form->MaskEdit1->setText(QStringLiteral("12:34"));
    form->MaskEdit2->setText(QStringLiteral("2024/02/29"));
    PonerColorCampo(form->Edit5, Qt::red);
    Enfocar(form->Edit3);
    form->Edit3->setCursorPosition(1);
    // Characters 3 and 4 of "EA1ABC", counting from 0, are "AB". The focus stays in Edit3, so the
    // selection of a field without the focus is checked too.
    form->Edit1->setSelection(3, 2);

    TEntradaQSO e;
    form->GuardarEntradaQSO(e, false);
    ASSERT_TRUE(e.Activa);
    EXPECT_EQ(e.RstEnv, "579"); // the field captioned "RST Rec."
    EXPECT_EQ(e.RstRec, "559");

    // What an add from elsewhere does to the panel.
    Banda(QStringLiteral("40M"));
    Modo(QStringLiteral("SSB"));
    form->Edit1->setText(QStringLiteral("G4XYZ"));
    form->Edit2->setText(QStringLiteral("59"));
    form->Edit3->setText(QStringLiteral("59"));
    form->Edit4->setText(QStringLiteral("7.100"));
    form->Edit5->clear();
    ColorNormalCampo(form->Edit5);
    form->MaskEdit1->setText(QStringLiteral("00:00"));
    form->MaskEdit2->setText(QStringLiteral("2000/01/01"));
    Enfocar(form->Edit4);
    form->Edit1->clear();

    form->RestaurarEntradaQSO(e);
    EXPECT_EQ(form->ComboBox1->currentText(), "20M");
    EXPECT_EQ(form->ComboBox2->currentText(), "CW");
    EXPECT_EQ(form->Edit1->text(), "EA1ABC");
    EXPECT_EQ(form->Edit2->text(), "579");
    EXPECT_EQ(form->Edit3->text(), "559");
    // Choosing 20M writes 14.070, so this 14.025 shows that the return of the band does not
    // overwrite the saved frequency.
    EXPECT_EQ(form->Edit4->text(), "14.025");
    EXPECT_EQ(form->Edit5->text(), "007");
    EXPECT_EQ(form->MaskEdit1->text(), "12:34");
    EXPECT_EQ(form->MaskEdit2->text(), "2024/02/29");
    EXPECT_EQ(ColorCampo(form->Edit5), QColor(Qt::red));
    EXPECT_EQ(QApplication::focusWidget(), form->Edit3);
    EXPECT_EQ(form->Edit3->cursorPosition(), 1);
    EXPECT_EQ(form->Edit1->selectedText(), "AB");
    // The restored call's mark and panel for the restored band and mode.
    EXPECT_TRUE(Dupe());
    EXPECT_EQ(form->Label2->text(), "Spain");
}

TEST_F(PanelTest, AnFt8ContactLeavesTheOperatorsHalfTypedCallAsItWas)
{
    Libro({});
    QDir().mkpath(home.file(QStringLiteral("logs")));
    // The add is given a log file in the test's own folder, which must exist beforehand.
    form->ArchivoLogActual = home.file(QStringLiteral("logs/prueba.lbk"));
    Banda(QStringLiteral("40M"));
    Modo(QStringLiteral("SSB"));
    form->Timer1Timer(); // the clock has filled the date and time
    Teclear(QStringLiteral("EA3TY"));
    form->Edit1->setCursorPosition(2);

    form->AltaQSODesdeFT8(QStringLiteral("EA3FT8"), QStringLiteral("20M"), QStringLiteral("FT8"),
                          QStringLiteral("-10"), QStringLiteral("-05"), QStringLiteral("14.074"),
                          QStringLiteral("2024/03/04"), QStringLiteral("09:30"), QString(), QString());
    // Three rows: the header, the new contact and the empty entry row after it.
    ASSERT_EQ(form->StringGrid1.RowCount(), 3);
    EXPECT_EQ(form->StringGrid1.Cells(kColDistintivo, 1), "EA3FT8");
    // The add ran with its own call, band and mode; the operator's text, caret, focus, band and
    // mode must all be as before.
    EXPECT_EQ(form->Edit1->text(), "EA3TY");
    EXPECT_EQ(form->Edit1->cursorPosition(), 2);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->ComboBox1->currentText(), "40M");
    EXPECT_EQ(form->ComboBox2->currentText(), "SSB");
    // The new contact counts for the mark at once.
    Modo(QStringLiteral("FT8"));
    Banda(QStringLiteral("20M"));
    Teclear(QStringLiteral("EA3FT8"));
    EXPECT_TRUE(Dupe());
}

TEST_F(PanelTest, NothingIsParkedFromABlankCallsignUnlessForced)
{
    form->Edit1->setText(QStringLiteral("   "));
    form->Edit2->setText(QStringLiteral("57"));
    TEntradaQSO e;
    form->GuardarEntradaQSO(e, false);
    // Blanks count as an empty callsign, so the saved entry stays inactive. Restoring it must do
    // nothing: the report keeps the 59 typed since, not the earlier 57.
    EXPECT_FALSE(e.Activa);
    form->Edit2->setText(QStringLiteral("59"));
    form->RestaurarEntradaQSO(e);
    EXPECT_EQ(form->Edit2->text(), "59");

    form->Edit2->setText(QStringLiteral("57"));
    // The second argument forces the save even with a blank callsign.
    form->GuardarEntradaQSO(e, true);
    EXPECT_TRUE(e.Activa);
    form->Edit2->setText(QStringLiteral("11"));
    // Saved carets beyond the restored texts are clamped.
    e.Sel2 = 40;
    e.SelLen2 = 9;
    e.Sel3 = -3;
    e.SelLen3 = -1;
    form->RestaurarEntradaQSO(e);
    EXPECT_EQ(form->Edit2->text(), "57");
    // "57" has two characters, so the saved caret of 40 becomes 2 and nothing is left to select;
    // the caret of -3 in the other report becomes 0.
    EXPECT_EQ(form->Edit2->cursorPosition(), 2);
    EXPECT_FALSE(form->Edit2->hasSelectedText());
    EXPECT_EQ(form->Edit3->cursorPosition(), 0);
}

} // namespace
