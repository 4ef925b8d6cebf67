// The transmit macros on a fake window and a fake repeat timer: the tag
// table, the steering matrix, the <AUTO> cycle and every cancel.
#include "digimodes/macro_control.h"
#include "platform/clock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace orv;

namespace
{

// Never fires by itself. It only records whether the repeat is armed, and the tests call
// Timer4Timer by hand for each tick.
class FakeTimer : public TMacroTimer
{
  public:
    void Start() override { on = true; }
    void Stop() override { on = false; }
    bool Active() const override { return on; }
    bool on = false;
};

// The window as the macros see it; the TX/RX button behaves as the
// window's handler does (a running repeat is cancelled, else the engine
// returns to receive).
class FakeWindow : public TMacroWindow
{
  public:
    QString MacroText(int k) override { return macros[k]; }
    TMacroCampos Campos() override { return campos; }
    // Appends like the real transmit buffer, so a test can tell a macro that adds to waiting text
    // from one that empties it first.
    void AppendTx(const QString &t) override { buffer += t; }
    void ClearTx() override
    {
        buffer.clear();
        ++clears;
    }
    bool Transmitting() override { return transmitting; }
    void KeyTx() override
    {
        ++keys;
        // Stays true until a test or PressTxButton resets it; ReqRx only counts the request, so
        // the tests decide when the over has ended.
        transmitting = true;
    }
    void ReqRx() override { ++reqRx; }
    void ClearFields(bool withCall) override
    {
        // The three fields are emptied whatever withCall says, and the flag is only recorded. The
        // <LIMPIA> row of the steering matrix needs this to see an empty <INDI>.
        campos.indi.clear();
        campos.suNombre.clear();
        campos.inter.clear();
        cleared = true;
        clearedCall = withCall;
    }
    int PttInterface() override { return ptt; }
    bool CatConnected() override { return cat; }
    void RigToReceive() override { ++rigRx; }
    void Message(const QString &t) override { messages << t; }
    void LightIndicator(int k) override { lit << k; }
    QString CqCaption() override { return cqCaption; }
    void SetCqCaption(const QString &c) override { cqCaption = c; }
    TColor CqPanelColor() override { return cqPanel; }
    void SetCqPanelColor(TColor c) override { cqPanel = c; }
    void SetCqFontColor(TColor c) override { cqFont = c; }
    QString TxButtonCaption() override { return txCaption; }
    void SetTxButtonCaption(const QString &c) override { txCaption = c; }
    void PressTxButton() override
    {
        ++txPresses;
        // When the control takes the press as a cancel, the press ends here and transmitting keeps
        // its value. The null check covers a window with no control attached yet.
        if (control && control->TxButtonCancels())
            return;
        transmitting = false;
    }
    // value() gives an empty string for an index past the end, so a short list behaves like a file
    // whose colour lines are absent.
    QString DefaultFileLine(int i) override { return fileLines.value(i); }
    void EditColors(int k) override { colorsOf = k; }

    // Not owned. The control needs the window in its constructor, so this back link can only be
    // set afterwards, by the fixture.
    TMacroControl *control = nullptr;
    std::map<int, QString> macros;
    TMacroCampos campos;
    QString buffer;
    int clears = 0, keys = 0, reqRx = 0, rigRx = 0, txPresses = 0, colorsOf = 0;
    bool transmitting = false, cleared = false, clearedCall = false;
    int ptt = 0;
    bool cat = false;
    QStringList messages;
    QList<int> lit;
    QString cqCaption = QStringLiteral("CQ TEST");
    TColor cqPanel = clNavy, cqFont = clYellow;
    QString txCaption = QStringLiteral("TX");
    // Only the two lines the cancel reads for CQ TEST are filled: 24 is the panel colour and 25
    // the font colour. Teal and aqua differ from the starting navy and yellow and from the colours
    // of the stop, so a test can see where a colour came from.
    QStringList fileLines = [] {
        QStringList l;
        for (int i = 0; i < 48; ++i)
            l << QString();
        l[24] = QStringLiteral("clTeal");
        l[25] = QStringLiteral("clAqua");
        return l;
    }();
};

struct Fixture : ::testing::Test {
    Fixture()
    {
        auto t = std::make_unique<FakeTimer>();
        // The raw pointer is taken before the move because the control then owns the timer. It
        // stays valid as long as control does.
        timer = t.get();
        control = std::make_unique<TMacroControl>(w, std::move(t));
        w.control = control.get();
    }
    // Declared before control, which holds a reference to it, so the window is destroyed last.
    FakeWindow w;
    FakeTimer *timer = nullptr;
    std::unique_ptr<TMacroControl> control;
};

TEST(ExpandeMacro, FifteenTagsInOrderAnyCase)
{
    TMacroCampos c;
    c.miIndi = QStringLiteral("EA4AAA");
    c.indi = QStringLiteral("Q1ABC");
    c.signal = QStringLiteral("-12");
    c.referencia = QStringLiteral("CONCURSO");
    c.locator = QStringLiteral("IN80");
    c.miNombre = QStringLiteral("Ana");
    c.frecuencia = QStringLiteral("14070");
    c.banda = QStringLiteral("20M");
    // The leading space is part of the value and has to survive, as the second row shows.
    c.version = QStringLiteral(" 1.2.3.4");
    c.suNombre = QStringLiteral("Luis");
    c.numeral = QStringLiteral("7");
    c.inter = QStringLiteral("001");
    // The time is passed in, so <FECHA> and <HORA> have fixed results. The single-digit day,
    // month, minute and second show the zero padding.
    const QDateTime tarde(QDate(2026, 3, 5), QTime(19, 8, 9), Qt::LocalTime);
    const struct {
        const char *in, *out;
    } casos[] = {
        {"<MIINDI>|<INDI>|<SIGNAL>|<REFERENCIA>|<LOCATOR>", "EA4AAA|Q1ABC|-12|CONCURSO|IN80"},
        {"<MINOMBRE>|<FRECUENCIA>|<BANDA>|<SOFTWARE>|<VERSION>", "Ana|14070|20M|Orv Desktop| 1.2.3.4"},
        {"<FECHA>|<HORA>|<SUNOMBRE>|<NUMERAL>|<INTER>", "05/03/2026|19:08:09|Luis|7|001"},
        {"<indi> de <MiIndi> <Indi>", "Q1ABC de EA4AAA Q1ABC"},
        {"<FOO> <TX> <INDI", "<FOO> <TX> <INDI"},
        {"", ""},
    };
    for (const auto &cs : casos)
        EXPECT_EQ(ExpandeMacro(QString::fromUtf8(cs.in), c, tarde), QString::fromUtf8(cs.out)) << cs.in;
    // Midnight gives 00, so the hour is on the 24-hour clock and padded too.
    EXPECT_EQ(ExpandeMacro(QStringLiteral("<HORA>"), c,
                           QDateTime(QDate(2026, 1, 2), QTime(0, 0, 1), Qt::LocalTime)),
              QStringLiteral("00:00:01"));
}

TEST(ExpandeMacro, LaterTagsSeeEarlierValuesOnly)
{
    TMacroCampos c;
    c.indi = QStringLiteral("<SUNOMBRE>/<MIINDI>"); // 13 comes after 2, 1 before
    c.suNombre = QStringLiteral("Luis <indi>");     // 2 comes before 13
    c.miIndi = QStringLiteral("X");
    const QDateTime t(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime);
    // Each tag is replaced in one pass, in table order. Pass 2 turns <INDI> into
    // "<SUNOMBRE>/<MIINDI>" and pass 13 fills in <SUNOMBRE>. What then looks like tags 1 and 2
    // stays as text, because their passes are over.
    EXPECT_EQ(ExpandeMacro(QStringLiteral("<INDI>"), c, t), QStringLiteral("Luis <indi>/<MIINDI>"));
}

TEST(AutoTime, EmptyOrJunkTenElseOneToTwenty)
{
    // Two functions share the table: out is the time used, afterKey is what the edit field shows
    // after a key. The field is rewritten only above 20, so "0" and "-3" stay as typed although
    // they count as 1. The last row does not fit in 32 bits and must still count as too large, not
    // as junk.
    const struct {
        const char *in;
        int out;
        const char *afterKey;
    } casos[] = {
        {"", 10, ""},  {"abc", 10, "abc"}, {"0", 1, "0"},    {"-3", 1, "-3"},
        {"5", 5, "5"}, {"20", 20, "20"},   {"25", 20, "20"}, {"99999999999", 20, "20"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(AutoTimeOf(QString::fromLatin1(c.in)), c.out) << c.in;
        EXPECT_EQ(AutoTimeFieldAfterKey(QString::fromLatin1(c.in)), QString::fromLatin1(c.afterKey)) << c.in;
    }
}

TEST_F(Fixture, SteeringMatrixOfMacrosTwoToTwelve)
{
    w.campos.indi = QStringLiteral("Q1ABC");
    // sent is the text that reaches the buffer, tx whether the transmitter was keyed, rx whether a
    // return to receive was requested, and limpia whether the fields were cleared. tx and rx are
    // independent: "<RX>hola" asks for receive without keying.
    const struct {
        const char *macro, *sent;
        bool tx, rx, limpia;
    } casos[] = {
        {"<TX>hola", "hola", true, false, false},
        {"<TX>hola<RX>", "hola", true, true, false},
        {"<RX>hola", "hola", false, true, false},
        {"hola", "hola", false, false, false},
        {"<tx>hola<rx>", "<tx>hola<rx>", false, false, false}, // lower case: sent as text
        {"<TX>a<tx>b<Rx>", "ab<Rx>", true, false, false},      // obeyed once upper, removed in any case
        {"<LIMPIA>x <INDI>", "x ", false, false, true},        // cleared before the values are read
        {"<limpia>x", "<limpia>x", false, false, false},
        {"<AUTO>a<auto>", "a", false, false, false}, // no repeat beyond macro 1
        {"<TX>CQ CQ de <INDI><RX>", "CQ CQ de Q1ABC", true, true, false},
    };
    for (const auto &c : casos) {
        w.macros[7] = QString::fromUtf8(c.macro);
        // Everything a row may change is put back first: KeyTx leaves transmitting set, and the
        // <LIMPIA> row empties indi, which the last row needs.
        w.buffer.clear();
        w.keys = w.reqRx = 0;
        w.cleared = false;
        w.transmitting = false;
        w.campos.indi = QStringLiteral("Q1ABC");
        control->MacroClick(7);
        EXPECT_EQ(w.buffer, QString::fromUtf8(c.sent)) << c.macro;
        EXPECT_EQ(w.keys > 0, c.tx) << c.macro;
        EXPECT_EQ(w.reqRx > 0, c.rx) << c.macro;
        EXPECT_EQ(w.cleared, c.limpia) << c.macro;
        // <LIMPIA> asks for the clearing with withCall false, whereas SpeedButton3Click passes
        // true.
        EXPECT_FALSE(w.clearedCall);
        EXPECT_FALSE(timer->on) << c.macro;
    }
    EXPECT_EQ(w.lit.size(), 10);
    EXPECT_EQ(w.clears, 0); // macros 2..12 append to what is waiting
}

TEST_F(Fixture, SteeringTagsInsideValuesAreSentAsText)
{
    // The steering tags are looked for in the macro as written, before the values go in. A
    // received text that contains <TX> can therefore neither key the transmitter nor clear the
    // fields.
    w.campos.indi = QStringLiteral("<TX><RX><LIMPIA>");
    w.macros[2] = QStringLiteral("de <INDI>");
    control->MacroClick(2);
    EXPECT_EQ(w.buffer, QStringLiteral("de <TX><RX><LIMPIA>"));
    EXPECT_EQ(w.keys, 0);
    EXPECT_EQ(w.reqRx, 0);
    EXPECT_FALSE(w.cleared);
}

TEST_F(Fixture, CatWithoutRigLinkSendsNothing)
{
    // With interface 2 and no CAT connection, each macro shows the message and stops. The check
    // has to come before macro 1 empties the buffer, or the waiting text would be lost.
    w.ptt = 2;
    w.macros[1] = QStringLiteral("<TX>CQ<RX>");
    w.macros[3] = QStringLiteral("<TX>hola<RX>");
    w.buffer = QStringLiteral("pendiente");
    control->MacroClick(3);
    control->SpeedButton1Click();
    EXPECT_EQ(w.messages, QStringList(2, TMacroControl::CatMessage()));
    EXPECT_EQ(w.buffer, QStringLiteral("pendiente"));
    EXPECT_EQ(w.keys, 0);
    // With the link up a receiving rig is put to receive first.
    w.cat = true;
    control->MacroClick(3);
    EXPECT_EQ(w.rigRx, 1);
    EXPECT_EQ(w.buffer, QStringLiteral("pendientehola"));
}

TEST_F(Fixture, MacroOneEmptiesTheBufferAndArmsItsRepeat)
{
    // The count starts from this value when macro 1 arms the repeat, so it is set before the
    // click.
    control->SetAutoTime(3);
    w.buffer = QStringLiteral("tecleado");
    w.macros[1] = QStringLiteral("<TX>CQ de <MIINDI><AUTO>");
    w.campos.miIndi = QStringLiteral("EA4AAA");
    control->SpeedButton1Click();
    // Macro 1 replaces what was waiting, here "tecleado", while macros 2 to 12 append to it.
    EXPECT_EQ(w.buffer, QStringLiteral("CQ de EA4AAA"));
    EXPECT_EQ(w.keys, 1);
    EXPECT_EQ(w.reqRx, 1); // <AUTO> became <RX>: each CQ ends in receive
    EXPECT_TRUE(timer->on);
    EXPECT_EQ(control->CuentaAuto(), 3);

    // Lower-case <auto> is no repeat and goes out as typed.
    control->CancelaAuto();
    w.macros[1] = QStringLiteral("<TX>CQ<auto>");
    control->SpeedButton1Click();
    EXPECT_EQ(w.buffer, QStringLiteral("CQ<auto>"));
    EXPECT_FALSE(timer->on);
    EXPECT_EQ(control->CuentaAuto(), 0);
}

TEST_F(Fixture, AutoCycleCountsOnlyInReceiveAndSendsAgain)
{
    control->SetAutoTime(3);
    w.macros[1] = QStringLiteral("<TX>CQ<AUTO>");
    // KeyTx leaves the window transmitting, which is the state the first two ticks need.
    control->SpeedButton1Click();
    // Armed, transmitting: the count waits, the panel is red, the caption
    // kept.
    control->Timer4Timer();
    control->Timer4Timer();
    EXPECT_EQ(control->CuentaAuto(), 3);
    EXPECT_EQ(w.cqPanel, clRed);
    EXPECT_EQ(w.cqCaption, QStringLiteral("CQ TEST"));
    // Back in receive: counting, blinking.
    w.transmitting = false;
    const struct {
        const char *caption;
        TColor panel;
    } pasos[] = {{"2", clHighlight}, {"1", clGreen}};
    // One tick takes one off the count: 3 becomes 2, then 1. The caption shows the number left
    // after the tick.
    for (const auto &p : pasos) {
        control->Timer4Timer();
        EXPECT_EQ(w.txCaption, QStringLiteral("CANCEL"));
        EXPECT_EQ(w.cqCaption, QString::fromLatin1(p.caption));
        EXPECT_EQ(w.cqPanel, p.panel);
        EXPECT_EQ(w.cqFont, clWhite);
    }
    EXPECT_EQ(w.keys, 1);
    control->Timer4Timer(); // 0: macro 1 goes out again and is armed anew
    EXPECT_EQ(w.keys, 2);
    // "CQ" and not "CQCQ": the automatic press goes through macro 1 and empties the buffer as a
    // click does.
    EXPECT_EQ(w.buffer, QStringLiteral("CQ"));
    EXPECT_EQ(control->CuentaAuto(), 3);
    EXPECT_TRUE(timer->on);
    // The window is transmitting again after the resend, so this tick restores the caption and
    // leaves the count alone.
    control->Timer4Timer();
    EXPECT_EQ(w.cqCaption, QStringLiteral("CQ TEST"));

    // The automatic press meets a CAT link gone down: told, and the count
    // starts again.
    w.transmitting = false;
    // Three ticks take the count from 3 to 0, where the automatic press is refused. Nothing is
    // keyed, but the repeat stays alive and starts again from 3, with a single message for the
    // whole round.
    w.ptt = 2;
    for (int i = 0; i < 3; ++i)
        control->Timer4Timer();
    EXPECT_EQ(w.messages, QStringList{TMacroControl::CatMessage()});
    EXPECT_EQ(w.keys, 2);
    EXPECT_EQ(control->CuentaAuto(), 3);
}

TEST_F(Fixture, EveryCancelEndsTheRepeat)
{
    using Cancel = std::function<void(TMacroControl &, FakeWindow &)>;
    // There are two ways out of the repeat. The full cancel also empties the buffer, requests
    // receive and restores the CQ TEST colours from the file. Another macro only stops the repeat
    // and then sends its own text.
    const struct {
        const char *name;
        Cancel cancel;
        bool coloursFromFile; // the full cancel, not only the stop
    } casos[] = {
        {"CQ TEST during its count", [](TMacroControl &c, FakeWindow &) { c.SpeedButton1Click(); }, true},
        {"TX/RX button", [](TMacroControl &, FakeWindow &w) { w.PressTxButton(); }, true},
        {"click in a text", [](TMacroControl &c, FakeWindow &) { c.TextClicked(); }, true},
        {"small spectrum view", [](TMacroControl &c, FakeWindow &) { c.SmallViewClicked(); }, true},
        {"mode, speed, ON, memory, close", [](TMacroControl &c, FakeWindow &) { c.WindowChangeCancels(); },
         true},
        {"macro 2", [](TMacroControl &c, FakeWindow &) { c.MacroClick(2); }, false},
        {"macro 4", [](TMacroControl &c, FakeWindow &) { c.MacroClick(4); }, false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.name);
        // The click at the end of the previous row keyed the transmitter.
        w.transmitting = false;
        control->SetAutoTime(5);
        w.macros[1] = QStringLiteral("<TX>CQ<AUTO>");
        w.macros[2] = w.macros[4] = QStringLiteral("hola");
        control->SpeedButton1Click();
        // The count moves only in receive, so the over has to end before the tick; with a time of
        // 5 that tick leaves 4.
        w.transmitting = false;
        control->Timer4Timer(); // counting: "4", BtnTX "CANCEL"
        // Makes sure the count is really running, since the checks below would prove little on an
        // idle control.
        ASSERT_EQ(w.txCaption, QStringLiteral("CANCEL"));
        const int keys = w.keys;
        // The <AUTO> of macro 1 has already requested receive once, so the counter restarts to
        // show only the cancel's own request.
        w.reqRx = 0;
        c.cancel(*control, w);
        EXPECT_FALSE(timer->on);
        EXPECT_EQ(control->CuentaAuto(), 0);
        EXPECT_EQ(w.txCaption, QStringLiteral("TX"));
        EXPECT_EQ(w.cqCaption, QStringLiteral("CQ TEST"));
        if (c.coloursFromFile) {
            EXPECT_EQ(w.keys, keys); // a cancel sends nothing
            EXPECT_TRUE(w.buffer.isEmpty());
            EXPECT_EQ(w.cqPanel, clTeal);
            EXPECT_EQ(w.cqFont, clAqua);
            EXPECT_EQ(w.reqRx, 1);
        } else {
            // "hola" alone shows that the waiting "CQ" was removed before the macro appended its
            // text.
            EXPECT_EQ(w.buffer, QStringLiteral("hola")); // the macro itself goes into the emptied buffer
            EXPECT_EQ(w.cqPanel, clSilver);
            // Macros 4..12 take the font colour from the file; 2 and 3
            // leave the stop's black.
            EXPECT_EQ(w.cqFont, QString::fromLatin1(c.name) == QLatin1String("macro 4") ? clAqua : clBlack);
        }
        // Idle again: CQ TEST sends rather than cancels.
        const int before = w.keys;
        control->SpeedButton1Click();
        EXPECT_EQ(w.keys, before + 1);
        EXPECT_TRUE(timer->on);
        // Leaves the control idle for the next row; otherwise its first click would cancel instead
        // of arming.
        control->CancelaAuto();
    }
}

TEST_F(Fixture, CancelKeepsColoursWhenTheFileLinesAreMissing)
{
    w.fileLines = {QStringLiteral("solo una línea")};
    w.macros[1] = QStringLiteral("<TX>CQ<AUTO>");
    control->SpeedButton1Click();
    control->CancelaAuto();
    EXPECT_EQ(w.cqPanel, clSilver); // as the stop left them
    EXPECT_EQ(w.cqFont, clBlack);
    EXPECT_EQ(w.txCaption, QStringLiteral("TX"));
    // One request comes from the <AUTO> treated as <RX> when macro 1 was sent, the other from the
    // cancel.
    EXPECT_EQ(w.reqRx, 2);
}

TEST_F(Fixture, ClearHintColoursAndPlainText)
{
    w.macros[5] = QStringLiteral("<TX><INDI>");
    // The hint is the macro as written; its tags are not expanded.
    EXPECT_EQ(control->Hint(5), QStringLiteral("<TX><INDI>"));
    // The colour editor opens only when the second argument is true, and it receives the macro's
    // number.
    control->MacroMouseDown(5, false);
    EXPECT_EQ(w.colorsOf, 0);
    control->MacroMouseDown(5, true);
    EXPECT_EQ(w.colorsOf, 5);
    control->SpeedButton3Click();
    EXPECT_TRUE(w.clearedCall);
    // macro(): unchanged text, keyed unless already transmitting.
    control->macro(QStringLiteral("<TX>tal cual"));
    EXPECT_EQ(w.buffer, QStringLiteral("<TX>tal cual"));
    EXPECT_EQ(w.keys, 1);
    // The first call left the window transmitting, so this one adds its text without keying again
    // but still requests receive.
    control->macro(QStringLiteral("!"));
    EXPECT_EQ(w.keys, 1);
    EXPECT_EQ(w.reqRx, 2);
}

} // namespace
