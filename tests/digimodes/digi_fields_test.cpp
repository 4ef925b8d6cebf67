// Band presets, frequency memories with their dialog, the push-to-talk
// selector, and the receive terminal with the contact data fields.
#include "digi_shell_support.h"
#include "digimodes/memory_dialog.h"
#include "digimodes/ptt_selector.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

namespace
{

// Drives the digital modes window and the push-to-talk selector through their own handlers and
// widgets. Config(), where used, comes before the window or form is built, so that the stored keys
// are there to be read. Results are then read back from the widgets, from the fixture's main
// record and from the configuration text given by Ini(). Dialogs are noted in modals, and
// modalAnswer plays the operator inside them. Picking adds received text and catches the lookups
// and menus that a double-click starts.
TEST_F(DigiShell, PresetsWriteBandModeAndMhz)
{
    Create();
    const struct {
        const char *item, *band, *mode, *mhz;
    } cases[] = {
        {"7100.000 RTTY", "40M", "RTTY", "7.100"},  {"21100.000 RTTY", "15M", "RTTY", "21.100"},
        {"14070.000 BPSK", "20M", "PSK", "14.070"}, {"1800.000 RTTY", "160M", "RTTY", "1.800"},
        {"27365.000 BPSK", "11M", "PSK", "27.365"},
    };
    for (const auto &c : cases) {
        w->Frecuencia->setCurrentText(QLatin1String(c.item));
        // The item carries kHz and a mode, and the handler turns them into MHz with three
        // decimals: 7100.000 becomes 7.100. BPSK is handed on as PSK.
        w->FrecuenciaChange();
        EXPECT_EQ(main.banda, QLatin1String(c.band)) << c.item;
        EXPECT_EQ(main.modo, QLatin1String(c.mode)) << c.item;
        EXPECT_EQ(main.frecuencia, QLatin1String(c.mhz)) << c.item;
    }
    // The first item only resets SmartScan.
    main.frecuencia.clear();
    w->Frecuencia->setCurrentIndex(0);
    w->FrecuenciaChange();
    EXPECT_EQ(main.frecuencia, QString());
    // 11M is left from the last table row, so index 0 wrote no band either.
    EXPECT_EQ(main.banda, QStringLiteral("11M"));
    // The preset leaves the window's own mode list alone.
    EXPECT_EQ(w->CBMode->currentIndex(), 0);
}

TEST_F(DigiShell, MemoriesRecallStoreAndClear)
{
    // Memories hold whole kHz: 1805 is recalled as 1.805 and 28000 as 28.000.
    Config({"M1=7500", "M2=1805", "M3=27555", "M4=28000", "M5=14080"});
    Create();
    const struct {
        int n;
        const char *band, *mhz;
    } cases[] = {
        {1, "40M", "7.500"},  // no band holds 7500: the band stays
        {2, "160M", "1.805"}, // the band plan's 160M, as the entry panel names it
        {3, "11M", "27.555"}, //
        {4, "10M", "28.000"}, //
        {5, "20M", "14.080"}, //
    };
    for (const auto &c : cases) {
        // Set back before every recall, so row 1 proves that 40M was kept and the other rows that
        // a band was written.
        main.banda = QStringLiteral("40M");
        w->MemoriaClick(c.n);
        EXPECT_EQ(main.banda, QLatin1String(c.band)) << c.n;
        EXPECT_EQ(main.frecuencia, QLatin1String(c.mhz)) << c.n;
    }
    EXPECT_TRUE(modals.isEmpty());

    // Right click on M3, "Limpiar": caption and key emptied.
    QPoint where;
    // Takes the popup's place and keeps its position. It writes to a local variable, so later
    // MemoriaMenu calls must stay inside this test.
    w->AbrirMenuMemoria = [&](const QPoint &p) { where = p; };
    w->MemoriaMenu(3, QPoint(5, 6));
    EXPECT_EQ(where, QPoint(5, 6));
    // The action carries no memory number: it works on the one given to the last MemoriaMenu call,
    // here 3.
    w->Borrar1->trigger();
    // Buttons run one ahead of the memories: M3 is on Button4 and M4 on Button5. An empty memory
    // shows its own name.
    EXPECT_EQ(w->Button4->text(), QStringLiteral("M3"));
    // The line end is part of the search because M3= alone would also match a key that still has
    // its value.
    EXPECT_TRUE(Ini().contains(QStringLiteral("M3=\r\n"))) << Ini().toStdString();

    // The next left click asks for the frequency; "Aceptar" stores it.
    modalAnswer = [](QWidget *d) {
        auto *f = static_cast<TForm39 *>(d);
        EXPECT_TRUE(f->Edit1->text().isEmpty());
        // Typed as key events so that the field's input limits act: x is refused, 1838 and then 12
        // fill the six places, and 34567 is lost.
        QTest::keyClicks(f->Edit1, QStringLiteral("1838x1234567"));
        EXPECT_EQ(f->Edit1->text(), QStringLiteral("183812")); // digits, at most six
        f->Edit1->setText(QStringLiteral("10140"));
        QTest::keyClick(f->Edit1, Qt::Key_Return);
        return 1;
    };
    w->MemoriaClick(3);
    EXPECT_EQ(modals, QStringList{QStringLiteral("Form39")});
    EXPECT_EQ(w->Button4->text(), QStringLiteral("10140"));
    EXPECT_TRUE(Ini().contains(QStringLiteral("M3=10140"))) << Ini().toStdString();
    EXPECT_TRUE(w->Form39->Edit1->text().isEmpty());

    // "Editar" shows the stored value; an empty "Aceptar" stores nothing.
    modalAnswer = [](QWidget *d) {
        auto *f = static_cast<TForm39 *>(d);
        EXPECT_EQ(f->Edit1->text(), QStringLiteral("28000"));
        EXPECT_EQ(f->Edit1->selectedText(), QStringLiteral("28000"));
        f->Edit1->clear();
        f->Button1->click();
        return 1;
    };
    w->MemoriaMenu(4, QPoint());
    w->Editar1->trigger();
    // An empty entry keeps 28000; emptying a memory goes through Borrar1 instead.
    EXPECT_EQ(w->Button5->text(), QStringLiteral("28000"));
    EXPECT_TRUE(Ini().contains(QStringLiteral("M4=28000")));
}

TEST_F(DigiShell, CatMemoryWithoutRigOnlyResets)
{
    Config({"Transceiver=2", "M1=7040"});
    Create();
    // A text no recall could produce, so a write of 7.040 from M1 would show.
    main.frecuencia = QStringLiteral("sin tocar");
    w->MemoriaClick(1);
    EXPECT_EQ(main.frecuencia, QStringLiteral("sin tocar"));
    EXPECT_TRUE(modals.isEmpty());
}

TEST_F(DigiShell, PttSelectorStoresAndReloads)
{
    Config({"Transceiver=x1", "Comport=3"});
    TForm12 f;
    // Not a number reads as 0, traced, and start-up goes on.
    EXPECT_EQ(f.ItemIndex(), 0);
    EXPECT_EQ(f.ComboBox1->currentIndex(), 3);
    EXPECT_EQ(f.ComboBox2->currentIndex(), 0);
    QFile traza(QDir(home.path()).filePath(QStringLiteral("Orv_error.log")));
    ASSERT_TRUE(traza.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(traza.readAll()).contains(QStringLiteral("Transceiver=x1")));

    // The choice reaches the keying at once; "Cancelar" takes it back.
    f.SetItemIndex(1);
    f.ComboBox2->setCurrentIndex(1);
    // LeerConfigPTT() gives the new choice before either button is pressed, so cancelling has to
    // put the earlier one back rather than just close.
    EXPECT_EQ(LeerConfigPTT().modo, pttCom);
    // The list counts from zero and the port names from one: index 3 is COM4 and index 14 is
    // COM15.
    EXPECT_EQ(LeerConfigPTT().Puerto(), QStringLiteral("COM4"));
    EXPECT_EQ(LeerConfigPTT().senal, 1);
    f.SpeedButton2->click();
    EXPECT_EQ(f.ItemIndex(), 0);
    EXPECT_EQ(LeerConfigPTT().modo, pttVox);

    f.SetItemIndex(2);
    f.ComboBox1->setCurrentIndex(14);
    f.ComboBox2->setCurrentIndex(1);
    f.SpeedButton1->click();
    const QString ini = Ini();
    EXPECT_TRUE(ini.contains(QStringLiteral("Transceiver=2")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Comport=14")));
    EXPECT_TRUE(ini.contains(QStringLiteral("PortBool=1")));
    EXPECT_TRUE(f.ComboBox1->itemData(14).toString() == QStringLiteral("COM15"));

    // "Configurar CAT" opens the rig setup dialog.
    f.Button1->click();
    EXPECT_EQ(modals.size(), 1);
}

TEST_F(DigiShell, ReceiveTerminalAppendsAndDeletes)
{
    Create();
    w->RxAppend(QStringLiteral("CQ"));
    w->RxAppend(QStringLiteral("\r"));
    w->RxAppend(QStringLiteral("DE"));
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("CQ\nDE"));
    w->RxDeleteLast();
    w->RxDeleteLast();
    w->RxDeleteLast(); // the line break goes in one step
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("CQ"));
    // Received text is inserted as plain characters; read as markup, the tags would vanish and
    // only x would be seen.
    w->RxAppend(QStringLiteral("<i>x</i>"));
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("CQ<i>x</i>"));
}

// Starts from a window with two received lines and a signal value in Label9. Lookups are collected
// and menu openings counted, so a test can tell which of the two a double-click caused.
struct Picking : DigiShell {
    void SetUp() override
    {
        DigiShell::SetUp();
        Create();
        w->IniciarBusqueda = [this](const QString &c) { lookups << c; };
        w->AbrirMenuDatos = [this](const QPoint &) { menus++; };
        w->RxAppend(QStringLiteral("CQ CQ DE EA4ABC EA4ABC K\rNAME JOSE QTH MADRID LOC IN80DK 59 7\r"));
        w->Label9->setText(QStringLiteral("-5"));
    }
    // Selects the first occurrence of `word` (with `extra` characters
    // after it) and double-clicks.
    void Pick(const QString &word, int extra = 0)
    {
        QTextCursor c(w->RichEdit1->document());
        // A line break counts as one place both in the plain text and in the document, so the
        // index serves as a cursor position. EA4ABC starts at 9; with extra 1 the selection runs
        // from 9 to 16.
        const int at = w->RichEdit1->toPlainText().indexOf(word);
        // A failed ASSERT here returns from Pick() only; the calling test runs on.
        ASSERT_GE(at, 0);
        c.setPosition(at);
        c.setPosition(at + int(word.size()) + extra, QTextCursor::KeepAnchor);
        w->RichEdit1->setTextCursor(c);
        w->RichEdit1DblClick();
    }
    QStringList lookups;
    int menus = 0;
};

TEST_F(Picking, DoubleClickTakesTheCallsignThenFilesWords)
{
    w->Edit5->setText(QStringLiteral("VIEJO"));
    main.intercambio = QStringLiteral("OLD");
    Pick(QStringLiteral("EA4ABC"), 1); // the word with its trailing blank
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("EA4ABC"));
    EXPECT_EQ(main.indicativo, QStringLiteral("EA4ABC"));
    EXPECT_EQ(w->Edit5->text(), QString());
    EXPECT_EQ(main.intercambio, QString());
    EXPECT_EQ(w->SenalQSO, QStringLiteral("-5"));
    EXPECT_EQ(lookups, QStringList{QStringLiteral("EA4ABC")});
    EXPECT_EQ(menus, 0);

    // A callsign present: the double-click only opens the data menu.
    const struct {
        const char *word;
        QAction *TForm11_64::*item;
        QLineEdit *TForm11_64::*field;
        const char *expected;
    } filed[] = {
        {"JOSE", &TForm11_64::Nombre1, &TForm11_64::Edit3, "JOSE"},
        {"MADRID", &TForm11_64::Ciudad1, &TForm11_64::Edit5, "MADRID"},
        {"IN80DK", &TForm11_64::Locator1, &TForm11_64::Edit4, "IN80DK"},
        {"NAME", &TForm11_64::Pas1, &TForm11_64::Edit6, "NAME"},
        {" 7", &TForm11_64::Intercambio1, &TForm11_64::Edit7, "007"},
        {"59", &TForm11_64::Intercambio1, &TForm11_64::Edit7, "059"},
        {"QTH", &TForm11_64::Intercambio1, &TForm11_64::Edit7, "QTH"},
    };
    main.intercambioHabilitado = true;
    // Numbers for Edit7 are padded to three digits, 7 to 007 and 59 to 059, while other text stays
    // as it is. Its three rows replace one another, so QTH is left at the end.
    for (const auto &f : filed) {
        Pick(QLatin1String(f.word));
        (w.get()->*f.item)->trigger();
        EXPECT_EQ((w.get()->*f.field)->text(), QLatin1String(f.expected)) << f.word;
    }
    // Seven rows open seven menus; the first pick, which took the callsign, added none.
    EXPECT_EQ(menus, int(std::size(filed)));
    EXPECT_EQ(main.intercambio, QStringLiteral("QTH"));
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("EA4ABC"));

    // "Indicativo" replaces the callsign and empties the other five.
    Pick(QStringLiteral("JOSE"));
    w->Indicativo1->trigger();
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("JOSE"));
    for (QLineEdit *e : {w->Edit3, w->Edit4, w->Edit5, w->Edit6, w->Edit7})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_EQ(lookups.last(), QStringLiteral("JOSE"));

    // Right click: the items file the word of the last double-click.
    w->RichEdit1->setTextCursor(QTextCursor(w->RichEdit1->document()));
    w->Nombre1->trigger();
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("JOSE"));

    w->MenuItem1->trigger();
    EXPECT_TRUE(w->RichEdit1->toPlainText().isEmpty());
    EXPECT_TRUE(w->Edit2->text().isEmpty());
}

TEST_F(Picking, DupesAndShortCallsStartNoLookup)
{
    main.dupes << QStringLiteral("EA4ABC");
    Pick(QStringLiteral("EA4ABC"));
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("EA4ABC"));
    // Colour values are in blue-green-red order, so 0x0000FF is red, the mark of a dupe.
    EXPECT_EQ(w->Edit2->palette().color(QPalette::Text), ColorFromBgr(0x0000FF));
    EXPECT_TRUE(lookups.isEmpty());

    // Needed because a double-click with a callsign present would only open the menu and leave
    // EA4ABC in place.
    w->Edit2->clear();
    Pick(QStringLiteral("DE"));
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("DE"));
    EXPECT_NE(w->Edit2->palette().color(QPalette::Text), ColorFromBgr(0x0000FF));
    EXPECT_TRUE(lookups.isEmpty());
}

TEST_F(Picking, FieldHandlersFeedTheEntryPanel)
{
    w->show();
    w->activateWindow();
    // Focus changes reach the field handlers only in an active window; without this wait the enter
    // and leave steps below might never run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->Edit3->setText(QStringLiteral("JOSE"));
    // Entering the callsign field empties the six fields; typing feeds
    // the main window's callsign; leaving starts the lookup.
    w->Edit2->setFocus();
    QTest::keyClicks(w->Edit2, QStringLiteral("ea1xyz"));
    EXPECT_EQ(w->Edit3->text(), QString());
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("EA1XYZ"));
    EXPECT_EQ(main.indicativo, QStringLiteral("EA1XYZ"));
    EXPECT_TRUE(lookups.isEmpty());
    main.intercambioHabilitado = true;
    // Moving the focus away is what leaves Edit2 and so starts the lookup; none began while
    // typing.
    w->Edit7->setFocus();
    EXPECT_EQ(lookups, QStringList{QStringLiteral("EA1XYZ")});
    QTest::keyClicks(w->Edit7, QStringLiteral("5"));
    w->Edit3->setFocus();
    EXPECT_EQ(w->Edit7->text(), QStringLiteral("005"));
    EXPECT_EQ(main.intercambio, QStringLiteral("005"));
    // Enter in a data field presses "Añadir QSO".
    int adds = 0;
    QObject::connect(w->SpeedButton8, &QPushButton::clicked, [&adds] { adds++; });
    QTest::keyClick(w->Edit4, Qt::Key_Return);
    EXPECT_EQ(adds, 1);
}

} // namespace
