// The transmit macros of the digital modes window without its widgets: the
// substitution tags, the steering tags, the clicks of the twelve macro
// buttons, the repeating CQ of macro 1 and every way of cancelling it. The
// window binds it through TMacroWindow (transmit buffer, engine keying,
// data fields, the look of "CQ TEST") and ticks Timer4Timer once a second
// while the repeat timer runs.
#pragma once

#include "digimodes/macro_colors.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace orv
{

// The values the substitution tags are replaced by, read at the click.
struct TMacroCampos {
    QString miIndi;     // <MIINDI>: callsign of the open log book
    QString indi;       // <INDI>: the correspondent's callsign
    QString signal;     // <SIGNAL>: signal taken with the callsign
    QString referencia; // <REFERENCIA>: log book or contest name
    QString locator;    // <LOCATOR>: the station's locator
    QString miNombre;   // <MINOMBRE>: the station holder's name
    QString frecuencia; // <FRECUENCIA>: the main window's frequency field
    QString banda;      // <BANDA>: the selected part of the band field
    QString version;    // <VERSION>: " major.minor.release.build" or empty
    QString suNombre;   // <SUNOMBRE>: the correspondent's name
    QString numeral;    // <NUMERAL>: number of the next contact
    QString inter;      // <INTER>: the received exchange
};

// The fifteen substitution tags, in order, letter case ignored; a value
// inserted by one tag is searched by the tags after it. <FECHA> is
// dd/mm/yyyy and <HORA> hh:mm:ss (24 h) of the local time given.
QString ExpandeMacro(const QString &text, const TMacroCampos &campos, const QDateTime &localNow);

// The AUTO TIME field as seconds between two CQs: 10 when empty or not a
// number, else kept within 1..20.
int AutoTimeOf(const QString &field);
// The AUTO TIME field's text after a key: above 20 it becomes "20".
QString AutoTimeFieldAfterKey(const QString &field);

// What the macros need of the window.
class TMacroWindow
{
  public:
    virtual ~TMacroWindow() = default;
    virtual QString MacroText(int k) = 0; // macro memo k (1..12), CR LF breaks
    virtual TMacroCampos Campos() = 0;
    // Transmit buffer: append a text (sent characters stay coloured), or
    // empty it together with the count of characters handed to the engine.
    virtual void AppendTx(const QString &text) = 0;
    virtual void ClearTx() = 0;
    // The main engine.
    virtual bool Transmitting() = 0;
    virtual void KeyTx() = 0; // bTX := true
    virtual void ReqRx() = 0; // bReqRX := true
    // The data fields; withCallsign also empties the main window's callsign.
    virtual void ClearFields(bool withCallsign) = 0;
    // Push-to-talk: 0 Vox, 1 serial, 2 CAT; the rig link and its receive.
    virtual int PttInterface() = 0;
    virtual bool CatConnected() = 0;
    virtual void RigToReceive() = 0;
    virtual void Message(const QString &text) = 0;
    // Key indicator panel of macro k (2..12) turned red.
    virtual void LightIndicator(int k) = 0;
    // "CQ TEST" and its panel, and the TX/RX button's caption.
    virtual QString CqCaption() = 0;
    virtual void SetCqCaption(const QString &caption) = 0;
    virtual TColor CqPanelColor() = 0;
    virtual void SetCqPanelColor(TColor color) = 0;
    virtual void SetCqFontColor(TColor color) = 0;
    virtual QString TxButtonCaption() = 0;
    virtual void SetTxButtonCaption(const QString &caption) = 0;
    // Presses the TX/RX button (its handler calls TxButtonCancels first).
    virtual void PressTxButton() = 0;
    // Line i of the window's copy of the default macro file.
    virtual QString DefaultFileLine(int i) = 0;
    // Opens the setup window on macro k's page for its colours.
    virtual void EditColors(int k) = 0;
};

// The repeat timer (1000 ms); the window gives a QTimer, tests a fake.
class TMacroTimer
{
  public:
    virtual ~TMacroTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

class TMacroControl
{
  public:
    // The timer calls onTick every second while it runs; with timer null a
    // QTimer is made.
    TMacroControl(TMacroWindow &window, std::unique_ptr<TMacroTimer> timer = nullptr);
    ~TMacroControl();

    static QString CatMessage() { return QStringLiteral("Antes debe de abrir el control del CAT..."); }

    // Clicks of "CQ TEST" (macro 1) and of macros 2..12.
    void SpeedButton1Click();
    void MacroClick(int k);
    // The right button on macro k opens its colours; other buttons nothing.
    void MacroMouseDown(int k, bool rightButton);
    // Hint of macro k: its text, tags unexpanded.
    QString Hint(int k);
    // "Limpia QSO".
    void SpeedButton3Click();
    // Appends a text unchanged and keys.
    void macro(const QString &texto);

    void MacroAuto(int macro);
    void RestAuto();
    void CancelaAuto();
    void Timer4Timer();

    // Cancels, as the window's handlers ask for them.
    // TX/RX button: true when it ended a repeat (the rest of its click is
    // then skipped).
    bool TxButtonCancels();
    // Click in the receive text or the transmit buffer.
    void TextClicked();
    // Left button on the small spectrum view.
    void SmallViewClicked();
    // Mode or speed change, ON/OFF, memory buttons, close, double click in
    // the receive text.
    void WindowChangeCancels();

    bool Timer4Running() const { return FTimer->Active(); }
    int CuentaAuto() const { return FCuentaAuto; }
    int AutoTime() const { return FAutoTime; }
    void SetAutoTime(int seconds);
    const QString &MacroActual() const { return FMacroActual; }

  private:
    bool CatBlocks();
    void TakeLimpia();
    void SteerAndAppend();
    void RestoreCqColors();

    TMacroWindow &W;
    std::unique_ptr<TMacroTimer> FTimer;
    QString FMacroActual;
    int FCuentaAuto = 0;
    int FBotonAuto = 0;
    QString FTextoBotonAuto;
    int FAutoTime = 10;
};

} // namespace orv
