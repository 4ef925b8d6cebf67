/*
 * Turns clicks on the macro buttons into text in the transmit buffer and keying requests, and runs
 * the repeating CQ of macro 1. A click copies the macro into FMacroActual, takes out the steering
 * tags and acts on them, and expands the substitution tags as the text is appended. Two things
 * carry a repeat from call to call: the running timer, which marks it as armed, and FCuentaAuto,
 * the idle seconds left. Timer4Timer sends the next CQ through SpeedButton1Click, which takes a
 * count above zero as a request to cancel, so the count must have run out first.
 */
#include "digimodes/macro_control.h"

#include "platform/clock.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace orv
{

namespace
{

const QString kTX = QStringLiteral("<TX>");
const QString kRX = QStringLiteral("<RX>");
const QString kLIMPIA = QStringLiteral("<LIMPIA>");
const QString kAUTO = QStringLiteral("<AUTO>");

// A steering tag is obeyed only as written in capitals.
bool Has(const QString &text, const QString &tag)
{
    return text.contains(tag, Qt::CaseSensitive);
}

// Letter case is ignored here although Has respects it: once a capital <TX> is obeyed, a stray
// <tx> goes with it, while a text holding just <tx> is not steered and keeps it as plain text.
void RemoveAll(QString &text, const QString &tag)
{
    text.remove(tag, Qt::CaseInsensitive);
}

class TQtMacroTimer : public TMacroTimer
{
  public:
    explicit TQtMacroTimer(std::function<void()> onTick)
    {
        FTimer.setInterval(1000);
        // No receiver object is given, so the connection lasts as long as FTimer; whatever the
        // callback captures must live that long, as TMacroControl does by owning the timer.
        QObject::connect(&FTimer, &QTimer::timeout, std::move(onTick));
    }
    void Start() override { FTimer.start(); }
    void Stop() override { FTimer.stop(); }
    bool Active() const override { return FTimer.isActive(); }

  private:
    QTimer FTimer;
};

} // namespace

// Each tag is a pass over the result of the passes before it, so table order matters: a log book
// name holding <BANDA> gets the band filled in, while one holding <INDI> keeps it, because that
// pass is over.
QString ExpandeMacro(const QString &text, const TMacroCampos &c, const QDateTime &localNow)
{
    const std::pair<const char *, QString> tags[] = {
        {"<MIINDI>", c.miIndi},
        {"<INDI>", c.indi},
        {"<SIGNAL>", c.signal},
        {"<REFERENCIA>", c.referencia},
        {"<LOCATOR>", c.locator},
        {"<MINOMBRE>", c.miNombre},
        {"<FRECUENCIA>", c.frecuencia},
        {"<BANDA>", c.banda},
        {"<SOFTWARE>", QStringLiteral("Orv Desktop")},
        {"<VERSION>", c.version},
        // Fixed formats: a locale's long time format may carry a time-zone
        // name, which has no business on the air.
        {"<FECHA>", localNow.toString(QStringLiteral("dd/MM/yyyy"))},
        {"<HORA>", localNow.toString(QStringLiteral("HH:mm:ss"))},
        {"<SUNOMBRE>", c.suNombre},
        {"<NUMERAL>", c.numeral},
        {"<INTER>", c.inter},
    };
    QString t = text;
    for (const auto &[tag, value] : tags)
        t.replace(QLatin1String(tag), value, Qt::CaseInsensitive);
    return t;
}

// An empty field or "abc" gives 10, "0" and "-5" give 1, " 7 " gives 7 and "45" gives 20. The
// pattern is tested first, so a conversion that fails afterwards can only be an overflow.
int AutoTimeOf(const QString &field)
{
    const QString t = field.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(t).hasMatch())
        return 10;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // A run of digits too long for a number is far above 20 (or below 1).
    if (!ok)
        return t.startsWith(QLatin1Char('-')) ? 1 : 20;
    return static_cast<int>(std::clamp<qlonglong>(v, 1, 20));
}

QString AutoTimeFieldAfterKey(const QString &field)
{
    // Digits only reach the field.
    if (AutoTimeOf(field) == 20 && field.trimmed() != QLatin1String("20"))
        return QStringLiteral("20");
    return field;
}

TMacroControl::TMacroControl(TMacroWindow &window, std::unique_ptr<TMacroTimer> timer)
    : W(window), FTimer(std::move(timer))
{
    if (!FTimer)
        FTimer = std::make_unique<TQtMacroTimer>([this] { Timer4Timer(); });
}

TMacroControl::~TMacroControl() = default;

void TMacroControl::SetAutoTime(int seconds)
{
    FAutoTime = std::clamp(seconds, 1, 20);
}

// True ends the caller's click before FMacroActual is loaded, so nothing is sent. With a working
// CAT link an idle rig is put in receive first and the click goes on.
bool TMacroControl::CatBlocks()
{
    if (W.PttInterface() != 2)
        return false;
    if (!W.CatConnected()) {
        W.Message(CatMessage());
        return true;
    }
    if (!W.Transmitting())
        W.RigToReceive();
    return false;
}

void TMacroControl::TakeLimpia()
{
    if (!Has(FMacroActual, kLIMPIA))
        return;
    RemoveAll(FMacroActual, kLIMPIA);
    W.ClearFields(false);
}

// With <TX> and <RX> the text is sent and receive is requested at once; <TX> alone stays keyed;
// <RX> alone does not key. The text is in the buffer before the engine is told anything.
void TMacroControl::SteerAndAppend()
{
    // The values are read now, after <LIMPIA> may have emptied fields;
    // steering tags that a value brings are plain text by then.
    auto append = [this] { W.AppendTx(ExpandeMacro(FMacroActual, W.Campos(), orv::NowLocal())); };
    if (Has(FMacroActual, kTX)) {
        RemoveAll(FMacroActual, kTX);
        if (Has(FMacroActual, kRX)) {
            RemoveAll(FMacroActual, kRX);
            append();
            W.KeyTx();
            W.ReqRx();
        } else {
            append();
            W.KeyTx();
        }
    } else if (Has(FMacroActual, kRX)) {
        RemoveAll(FMacroActual, kRX);
        append();
        W.ReqRx();
    } else {
        append();
    }
    // A macro that calls CQ sends no reception report: the station heard
    // would be the station itself.
}

void TMacroControl::MacroClick(int k)
{
    if (k < 2 || k > 12)
        return;
    W.LightIndicator(k);
    if (FTimer->Active()) {
        RestAuto();
        // RestAuto leaves the count alone; a remainder above zero would make the next
        // SpeedButton1Click cancel instead of send.
        FCuentaAuto = 0;
        TColor c;
        if (k >= 4 && StringToColor(W.DefaultFileLine(25), &c))
            W.SetCqFontColor(c);
    }
    if (CatBlocks())
        return;
    FMacroActual = W.MacroText(k);
    TakeLimpia();
    // ExpandeMacro does not know <AUTO>, so left in place it would be transmitted as text.
    RemoveAll(FMacroActual, kAUTO);
    SteerAndAppend();
}

void TMacroControl::SpeedButton1Click()
{
    if (FCuentaAuto > 0) {
        FCuentaAuto = 0;
        W.PressTxButton();
        return;
    }
    if (CatBlocks())
        return;
    W.ClearTx();
    FMacroActual = W.MacroText(1);
    TakeLimpia();
    bool repeat = false;
    if (Has(FMacroActual, kAUTO)) {
        // With <RX> in its place, a macro holding <TX> and <AUTO> returns to receive after
        // sending, which lets the idle countdown run.
        FMacroActual.replace(kAUTO, kRX, Qt::CaseInsensitive);
        repeat = true;
    }
    SteerAndAppend();
    if (repeat) {
        MacroAuto(1);
        FCuentaAuto = FAutoTime;
    }
}

void TMacroControl::MacroMouseDown(int k, bool rightButton)
{
    if (rightButton && k >= 1 && k <= 12)
        W.EditColors(k);
}

QString TMacroControl::Hint(int k)
{
    return W.MacroText(k);
}

void TMacroControl::SpeedButton3Click()
{
    W.ClearFields(true);
}

void TMacroControl::macro(const QString &texto)
{
    W.AppendTx(texto);
    if (!W.Transmitting())
        W.KeyTx();
    W.ReqRx();
}

void TMacroControl::MacroAuto(int macro)
{
    // Only macro 1 repeats; any other number arms nothing.
    if (macro != 1)
        return;
    // Saved only when arming from rest: on a repeat the button shows the countdown, and saving
    // that would lose the real caption.
    if (!FTimer->Active())
        FTextoBotonAuto = W.CqCaption();
    FBotonAuto = 1;
    FTimer->Start();
}

void TMacroControl::RestAuto()
{
    if (!FTimer->Active())
        return;
    FTimer->Stop();
    if (W.TxButtonCaption() == QLatin1String("CANCEL"))
        W.SetTxButtonCaption(QStringLiteral("TX"));
    W.ClearTx();
    if (FBotonAuto == 1) {
        W.SetCqCaption(FTextoBotonAuto);
        W.SetCqPanelColor(clSilver);
        W.SetCqFontColor(clBlack);
    }
}

void TMacroControl::RestoreCqColors()
{
    // A line that is missing or holds no colour leaves the colour as it is.
    TColor c;
    if (StringToColor(W.DefaultFileLine(25), &c))
        W.SetCqFontColor(c);
    if (StringToColor(W.DefaultFileLine(24), &c))
        W.SetCqPanelColor(c);
}

void TMacroControl::CancelaAuto()
{
    RestAuto();
    RestoreCqColors();
    W.ReqRx();
    W.SetTxButtonCaption(QStringLiteral("TX"));
    FCuentaAuto = 0;
}

// With FAutoTime 10, ten idle ticks show 9 down to 0 and the tenth sends. Ticks during a
// transmission do not count, so the interval starts when the CQ has ended.
void TMacroControl::Timer4Timer()
{
    if (W.Transmitting()) {
        W.SetCqPanelColor(clRed);
        W.SetCqCaption(FTextoBotonAuto);
        return;
    }
    W.SetTxButtonCaption(QStringLiteral("CANCEL"));
    if (FBotonAuto != 1)
        return;
    --FCuentaAuto;
    W.SetCqCaption(QString::number(FCuentaAuto));
    if (FCuentaAuto <= 0) {
        W.SetCqPanelColor(clRed);
        W.SetCqFontColor(clWhite);
        SpeedButton1Click();
        // Reloaded here too because CatBlocks may have ended the call early; the next attempt then
        // waits a full interval instead of coming on the next tick.
        FCuentaAuto = FAutoTime;
        return;
    }
    // Idle seconds alternate between highlight and green. A panel in another colour, such as
    // silver, stays as it is until a transmitting tick paints it red.
    const TColor panel = W.CqPanelColor();
    if (panel == clRed || panel == clGreen) {
        W.SetCqPanelColor(clHighlight);
        W.SetCqFontColor(clWhite);
    } else if (panel == clHighlight) {
        W.SetCqPanelColor(clGreen);
        W.SetCqFontColor(clWhite);
    }
}

bool TMacroControl::TxButtonCancels()
{
    if (!FTimer->Active())
        return false;
    CancelaAuto();
    return true;
}

void TMacroControl::TextClicked()
{
    if (FCuentaAuto > 0)
        CancelaAuto();
}

void TMacroControl::SmallViewClicked()
{
    if (FCuentaAuto > 0) {
        FCuentaAuto = 0;
        W.PressTxButton();
    }
}

void TMacroControl::WindowChangeCancels()
{
    if (FTimer->Active())
        W.PressTxButton();
}

} // namespace orv
