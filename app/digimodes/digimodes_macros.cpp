// The digital modes window's twelve macro buttons: their clicks, hints,
// colours and captions, the <AUTO> repeat of "CQ TEST" and "Limpia QSO",
// bound to the macro logic and to the program's macro setup window.
#include "digimodes/digimodes_enlaces.h"
#include "digimodes/digimodes_host.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/omnirig.h"
#include "platform/ptt.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <exception>

using namespace orv;

namespace
{

// Turns a macro number from 1 into an array index from 0. Out-of-range numbers are clamped: 0
// gives index 0 and 13 gives index 11.
int Indice(int k)
{
    return std::clamp(k, 1, kMacroCount) - 1;
}

} // namespace

// ------------------------------------------------------------ the adapter

QString TForm11_64::TEnlaceMacros::MacroText(int k)
{
    // Going through the window's VentanaMacros also binds the setup window on first use. Without
    // one, a macro's text is empty.
    TForm14 *f = F.VentanaMacros();
    return f ? f->MacroText(k) : QString();
}

TMacroCampos TForm11_64::TEnlaceMacros::Campos()
{
    // The host supplies the station's and log book's values; the four contact values are then
    // overwritten with this window's own.
    TMacroCampos c = AnfitrionModosDigitales().CamposMacro();
    c.indi = F.Edit2->text();
    c.signal = F.SenalQSO;
    c.suNombre = F.Edit3->text();
    c.inter = F.Edit7->text();
    return c;
}

void TForm11_64::TEnlaceMacros::AppendTx(const QString &text)
{
    // The buffer keeps a line break as one paragraph end, which the
    // transmit feed sends as CR.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // CR LF pairs are already single breaks here, so this reaches lone CRs and no pair becomes two
    // paragraphs.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor c(F.RichEdit2->document());
    c.movePosition(QTextCursor::End);
    // A plain format: the new text must not take the red of the last
    // character already sent.
    c.insertText(t, QTextCharFormat());
    F.RichEdit2->moveCursor(QTextCursor::End);
    F.RichEdit2->setFocus();
}

void TForm11_64::TEnlaceMacros::ClearTx()
{
    F.RichEdit2->clear();
    // The position counts into the text just cleared; left as it was, the next text would be sent
    // from the middle.
    F.TxSentPos = 0;
}

bool TForm11_64::TEnlaceMacros::Transmitting()
{
    return F.VARI->bTX();
}

void TForm11_64::TEnlaceMacros::KeyTx()
{
    TForm11_64 *f = &F;
    // The request may have to wait before the function runs, so it captures the window pointer and
    // checks again that transmission has not started meanwhile.
    F.PedirTX([f] {
        if (!f->VARI->bTX())
            f->VARI->SetbTX(true);
    });
}

void TForm11_64::TEnlaceMacros::ReqRx()
{
    F.VARI->SetbReqRX(true);
}

void TForm11_64::TEnlaceMacros::ClearFields(bool withCallsign)
{
    TAnfitrionModosDigitales &main = AnfitrionModosDigitales();
    if (withCallsign)
        main.PonerIndicativo(QString());
    // The window's own callsign field is emptied in both cases; withCallsign decides only about
    // the entry panel's.
    for (QLineEdit *e : {F.Edit2, F.Edit3, F.Edit4, F.Edit5, F.Edit6, F.Edit7})
        e->clear();
    main.PonerIntercambio(QString());
}

// Numbers for the macro logic: 1 is the COM port, 2 is CAT, and 0 stands for any other setting.
int TForm11_64::TEnlaceMacros::PttInterface()
{
    switch (LeerConfigPTT().modo) {
    case pttCom:
        return 1;
    case pttCat:
        return 2;
    default:
        return 0;
    }
}

bool TForm11_64::TEnlaceMacros::CatConnected()
{
    return CATConectado();
}

void TForm11_64::TEnlaceMacros::RigToReceive()
{
    if (!CATConectado())
        return;
    try {
        EnlaceCAT()->OmniRig()->Rig1->SetTx(PM_RX);
    } catch (const std::exception &e) {
        // A rig error is logged and goes no further, so the macro that asked for it carries on.
        LogKalvi64(QStringLiteral("Macro, equipo a recepción: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TForm11_64::TEnlaceMacros::Message(const QString &text)
{
    ShowMessage(text, &F);
}

void TForm11_64::TEnlaceMacros::LightIndicator(int k)
{
    // Eleven panels serve macros 2 to 12: macro 2 lights Panels[0] and macro 12 Panels[10]. Macro
    // 1 has no panel and is ignored.
    if (k >= 2 && k <= 12) {
        QLabel *p = F.Panels[k - 2];
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, ColorFromBgr(clRed));
        p->setPalette(pal);
    }
}

QString TForm11_64::TEnlaceMacros::CqCaption()
{
    return F.MacroBotones[0]->text();
}

void TForm11_64::TEnlaceMacros::SetCqCaption(const QString &caption)
{
    F.MacroBotones[0]->setText(caption);
}

QString TForm11_64::TEnlaceMacros::TxButtonCaption()
{
    return F.BtnTX->text();
}

void TForm11_64::TEnlaceMacros::SetTxButtonCaption(const QString &caption)
{
    F.BtnTX->setText(caption);
}

QString TForm11_64::TEnlaceMacros::DefaultFileLine(int i)
{
    // Lines count from 0 in the text ColorearMacros put into Memo3; a line past the end reads as
    // empty.
    const QTextBlock b = F.Memo3->document()->findBlockByNumber(i);
    return b.isValid() ? b.text() : QString();
}

void TForm11_64::TEnlaceMacros::EditColors(int k)
{
    TForm14 *f = F.VentanaMacros();
    if (!f)
        return;
    f->AbrirEnMacro(k);
    MostrarModal(f);
}

void TForm11_64::TEnlaceMacros::SetCaption(int k, const QString &caption)
{
    F.MacroBotones[Indice(k)]->setText(caption);
}

void TForm11_64::TEnlaceMacros::SetAutoTime(int seconds)
{
    // The window and the macro logic each hold the time, so both are updated together.
    F.AutoTime = seconds;
    F.Macros->SetAutoTime(seconds);
}

// ------------------------------------------------------------- the window

void TForm11_64::CrearMacros()
{
    // The adapter comes first because the macro logic is built on a reference to it.
    FEnlaceMacros = std::make_unique<TEnlaceMacros>(*this);
    Macros = std::make_unique<TMacroControl>(*FEnlaceMacros);
    MacroBotones[0]->setText(QStringLiteral("CQ TEST"));
    for (int k = 1; k <= kMacroCount; ++k) {
        // As designed until the default file colours them.
        SetMacroPanelColor(k, clSilver);
        SetMacroFontColor(k, clWhite);
        // Macro 1 goes to its own handler because the CQ button also runs the <AUTO> repeat. The
        // number is captured by value, so each button keeps its own.
        connect(MacroBotones[k - 1], &QToolButton::clicked, this, [this, k] {
            if (k == 1)
                SpeedButton1Click();
            else
                MacroClick(k);
        });
    }
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
}

// Called first for each filtered event. It returns true only for a right press on a macro button,
// which then goes no further; a left press passes on and becomes a click.
bool TForm11_64::MacroEvent(QObject *o, QEvent *e)
{
    int k = 0;
    for (int i = 0; i < kMacroCount && !k; ++i)
        if (o == MacroBotones[i])
            k = i + 1;
    if (!k)
        return false;
    if (e->type() == QEvent::Enter) {
        // Built when the pointer enters, so the hint follows the macro's current text without
        // being refreshed on each edit.
        MacroBotones[k - 1]->setToolTip(Macros->Hint(k));
    } else if (e->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
        Macros->MacroMouseDown(k, true);
        return true;
    }
    return false;
}

TForm14 *TForm11_64::VentanaMacros()
{
    TForm14 *f = AnfitrionModosDigitales().VentanaMacros();
    // Binding happens once per setup window. Later calls just return it, so captions changed since
    // then are not overwritten.
    if (f && f != FMacrosEnlazados) {
        // The setup window writes captions, colours and the <AUTO> time to
        // these buttons from now on; the captions it read so far come over.
        FMacrosEnlazados = f;
        f->SetBotones(FEnlaceMacros.get());
        for (int k = 1; k <= kMacroCount; ++k)
            MacroBotones[k - 1]->setText(f->Caption(k));
    }
    return f;
}

void TForm11_64::ColorearMacros()
{
    // Called for its binding, so that the setup window is attached before the colours are applied.
    VentanaMacros();
    TMacroLineStore fichero;
    const bool leido = LoadDefaultMacroFile(fichero);
    // A file that could not be loaded empties Memo3, so DefaultFileLine returns no stale lines;
    // the colour function is told of the failure through leido.
    Memo3->setPlainText(leido ? fichero.Lines().join(QLatin1Char('\n')) : QString());
    std::array<TColor, kMacroCount> panel, letra;
    MacroButtonColors(fichero, leido, StyleName == QLatin1String("Carbon"), panel, letra);
    for (int k = 1; k <= kMacroCount; ++k) {
        SetMacroPanelColor(k, panel[k - 1]);
        SetMacroFontColor(k, letra[k - 1]);
    }
}

TColor TForm11_64::MacroPanelColor(int k) const
{
    return FMacroPanel[Indice(k)];
}

TColor TForm11_64::MacroFontColor(int k) const
{
    return FMacroFont[Indice(k)];
}

void TForm11_64::SetMacroPanelColor(int k, TColor color)
{
    // The TColor is stored as given, apart from the palette. Style colours are resolved for
    // painting only, so MacroPanelColor returns exactly what was set.
    FMacroPanel[Indice(k)] = color;
    QFrame *p = MacroPaneles[Indice(k)];
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, ToQColor(color, palette()));
    p->setPalette(pal);
}

// Like the panel colour, the value is kept unresolved and the palette gets the QColor; both text
// roles are set alike.
void TForm11_64::SetMacroFontColor(int k, TColor color)
{
    FMacroFont[Indice(k)] = color;
    QToolButton *b = MacroBotones[Indice(k)];
    QPalette pal = b->palette();
    const QColor c = ToQColor(color, palette());
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::WindowText, c);
    b->setPalette(pal);
}

void TForm11_64::SpeedButton1Click()
{
    Macros->SpeedButton1Click();
}

void TForm11_64::MacroClick(int k)
{
    Macros->MacroClick(k);
}

void TForm11_64::SpeedButton3Click()
{
    Macros->SpeedButton3Click();
}

void TForm11_64::MacroAuto(int macro)
{
    Macros->MacroAuto(macro);
}

void TForm11_64::RestAuto()
{
    Macros->RestAuto();
}
