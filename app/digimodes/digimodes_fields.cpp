// The digital modes window's band presets and frequency memories, and its
// receive terminal with the contact data fields that feed the main
// window's entry panel.
#include "digimodes/digi_tables.h"
#include "digimodes/digimodes_enlaces.h"
#include "digimodes/digimodes_host.h"
#include "digimodes/memory_dialog.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/omnirig.h"
#include "platform/ptt.h"
#include "platform/settings_store.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <exception>

namespace
{

const QColor kCampo = ColorFromBgr(16642303);

// An invalid colour leaves that role as it was. Callers pass QColor() to change just the text, as
// for a duplicate, or just the background.
void ColorCampo(QLineEdit *e, const QColor &fondo, const QColor &letra)
{
    QPalette p = e->palette();
    if (fondo.isValid())
        p.setColor(QPalette::Base, fondo);
    if (letra.isValid())
        p.setColor(QPalette::Text, letra);
    e->setPalette(p);
}

// Removes blanks inside the text as well as around it: " EA1 ABC " becomes "EA1ABC".
QString SinBlancos(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

TRigX *RigConectado()
{
    return CATConectado() ? EnlaceCAT()->OmniRig()->Rig1 : nullptr;
}

} // namespace

// ---------------------------------------------------------------- presets

QPushButton *TForm11_64::BotonMemoria(int n) const
{
    // Button2 is the tone button, so from M2 on the names run one ahead: M2 is Button3 and M6 is
    // Button7. Any number outside 1..5 gives Button7.
    switch (n) {
    case 1:
        return Button1;
    case 2:
        return Button3;
    case 3:
        return Button4;
    case 4:
        return Button5;
    case 5:
        return Button6;
    default:
        return Button7;
    }
}

// Restarts the scan, empties the hit list and cancels the <AUTO> repeat before looking at the
// item, so this happens for the prompt item too.
void TForm11_64::FrecuenciaChange()
{
    SpeedButton17Click();
    Memo4->clear();
    TerminarAuto();
    const QString item = Frecuencia->currentText();
    const double khz = KHzDePreset(item);
    if (khz < 0)
        return;
    // With a rig linked it is tuned and the band and mode fields are not written here; without
    // one, those two fields are filled from the preset.
    if (TRigX *rig = RigConectado()) {
        try {
            // The rig takes whole hertz: 14070 kHz becomes 14070000.
            rig->SetSimplexMode(std::llround(khz * 1000));
        } catch (const std::exception &e) {
            LogKalvi64(QStringLiteral("Sintonía: ") + QString::fromLocal8Bit(e.what()));
            // Leaving here keeps the entry panel from showing a frequency the rig did not accept.
            return;
        }
    } else {
        AnfitrionModosDigitales().PonerBanda(BandaDePreset(khz));
        AnfitrionModosDigitales().PonerModo(ModoDePreset(item));
    }
    // The entry panel keeps MHz, as the main window's band buttons write it.
    AnfitrionModosDigitales().PonerFrecuencia(MHzDeKHz(std::round(khz)));
}

void TForm11_64::MemoriaClick(int n)
{
    TerminarAuto();
    QPushButton *boton = BotonMemoria(n);
    // The caption is the state: a button still reading "M3" is an empty memory, and any other text
    // is taken as its kHz.
    const bool libre = boton->text() == QStringLiteral("M%1").arg(n);
    if (libre) {
        AbrirDialogoMemoria(n);
        return;
    }
    SpeedButton17Click();
    // The PTT setting chooses the path, not the link. With CAT selected but no rig linked, nothing
    // more is done.
    if (LeerConfigPTT().modo == pttCat) {
        TRigX *rig = RigConectado();
        if (!rig)
            return;
        bool ok = false;
        // Fractions are accepted on this path: "14070.5" tunes to 14070500 Hz. The other path
        // below takes whole kHz.
        const double khz = boton->text().toDouble(&ok);
        if (!ok)
            return;
        try {
            rig->SetSimplexMode(std::llround(khz * 1000));
        } catch (const std::exception &e) {
            LogKalvi64(QStringLiteral("Sintonía: ") + QString::fromLocal8Bit(e.what()));
            return;
        }
        // Back to the prompt item, since the rig has left the preset. Setting the index from code
        // does not emit activated, so FrecuenciaChange does not run and tune again.
        Frecuencia->setCurrentIndex(0);
        ModoPrincipalDesdeLista();
        return;
    }
    bool ok = false;
    const qint64 khz = boton->text().trimmed().toLongLong(&ok);
    if (!ok) {
        orv::ShowWarning(
            QStringLiteral("La memoria M%1 no tiene una frecuencia válida: %2").arg(n).arg(boton->text()),
            this);
        return;
    }
    // A frequency outside every band leaves the band field alone but is still written: 14070 goes
    // to the panel as "14.070".
    const QString banda = BandaDeMemoria(khz);
    if (!banda.isEmpty())
        AnfitrionModosDigitales().PonerBanda(banda);
    AnfitrionModosDigitales().PonerFrecuencia(MHzDeKHz(double(khz)));
}

// The dialog works on the button and key it is given, so both are set before it opens.
void TForm11_64::AbrirDialogoMemoria(int n)
{
    MemoryButton = BotonMemoria(n);
    MemoryKey = QStringLiteral("M%1").arg(n);
    Form39->MemoryButton = MemoryButton;
    Form39->MemoryKey = MemoryKey;
    MostrarModal(Form39);
}

// The menu's actions carry no argument; MemoryNumber and MemoryButton tell Editar1Click and
// Borrar1Click which memory was meant, so they are set before the menu opens.
void TForm11_64::MemoriaMenu(int n, const QPoint &pos)
{
    MemoryButton = BotonMemoria(n);
    MemoryNumber = QString::number(n);
    if (AbrirMenuMemoria)
        AbrirMenuMemoria(pos);
}

void TForm11_64::Editar1Click()
{
    if (MemoryNumber.isEmpty())
        return;
    MemoryKey = QStringLiteral("M") + MemoryNumber;
    MemoryButton = BotonMemoria(MemoryNumber.toInt());
    // The text comes from the settings, not from the caption, so an empty memory opens with an
    // empty field instead of "M3".
    Form39->Edit1->setText(leekey(QString(), MemoryKey));
    Form39->Edit1->selectAll();
    Form39->MemoryButton = MemoryButton;
    Form39->MemoryKey = MemoryKey;
    MostrarModal(Form39);
}

void TForm11_64::Borrar1Click()
{
    if (MemoryNumber.isEmpty() || !MemoryButton)
        return;
    // The plain "M" caption makes MemoriaClick treat the memory as free again, and the blank
    // setting makes FormCreate keep that caption at the next start.
    MemoryButton->setText(QStringLiteral("M") + MemoryNumber);
    grabakey(QString(), QStringLiteral("M") + MemoryNumber, QString());
}

// ------------------------------------------------------- receive terminal

void TForm11_64::RxAppend(const QString &text)
{
    QTextCursor c(RichEdit1->document());
    c.movePosition(QTextCursor::End);
    RichEdit1->setTextCursor(c);
    QString plano = text;
    // A CR alone is a line break; the terminal's own break stands for CR LF.
    plano.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Must follow the CR LF replacement: done first, it would turn each pair into two line breaks.
    plano.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCharFormat f;
    f.setForeground(FColorRx);
    // Plain text only: what comes off the air is never markup.
    c.insertText(plano, f);
    RichEdit1->setTextCursor(c);
    RichEdit1->verticalScrollBar()->setValue(RichEdit1->verticalScrollBar()->maximum());
}

void TForm11_64::RxDeleteLast()
{
    // The terminal's line break is one character: CR LF goes in one step.
    QTextCursor c(RichEdit1->document());
    c.movePosition(QTextCursor::End);
    // At position 0 there is nothing to remove, so a backspace on an empty terminal is ignored.
    if (c.position() > 0)
        c.deletePreviousChar();
}

void TForm11_64::RichEdit1Click()
{
    Macros->TextClicked();
}

void TForm11_64::ColoresEdit2()
{
    if (StyleName == QLatin1String("Carbon"))
        ColorCampo(Edit2, palette().color(QPalette::Base), Qt::white);
    else
        ColorCampo(Edit2, kCampo, palette().color(QPalette::WindowText));
}

// The add button's caption is the duplicate test, so the callsign must already have been sent with
// PonerIndicativo, whose handler runs at once.
void TForm11_64::ColorearIndicativo()
{
    if (AnfitrionModosDigitales().TextoBotonAnadir() == QLatin1String("DUPE!"))
        ColorCampo(Edit2, QColor(), ColorFromBgr(0x0000FF));
    else
        ColoresEdit2();
}

void TForm11_64::Buscar()
{
    // Looks up three characters or more, and just when a search function has been set.
    if (Edit2->text().size() > 2 && IniciarBusqueda) {
        try {
            IniciarBusqueda(Edit2->text());
        } catch (...) {
            // A lookup that cannot start leaves the fields as they are.
        }
    }
}

// With the callsign field empty, the selected word starts a new contact. With it filled, the word
// is kept in PickedWord and a menu asks which field should take it.
void TForm11_64::RichEdit1DblClick()
{
    Macros->WindowChangeCancels();
    const QString seleccion = RichEdit1->textCursor().selectedText();
    if (!Edit2->text().isEmpty()) {
        PickedWord = seleccion;
        if (AbrirMenuDatos)
            AbrirMenuDatos(QCursor::pos());
        return;
    }
    TAnfitrionModosDigitales &main = AnfitrionModosDigitales();
    for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
    main.PonerIntercambio(QString());
    // Keeps the signal reading of this moment for the macros, which insert SenalQSO rather than
    // the live label.
    SenalQSO = Label9->text();
    const QString indicativo = SinBlancos(seleccion);
    Edit2->setText(indicativo);
    main.PonerIndicativo(indicativo);
    if (main.TextoBotonAnadir() == QLatin1String("DUPE!")) {
        ColorCampo(Edit2, QColor(), ColorFromBgr(0x0000FF));
        return;
    }
    ColoresEdit2();
    Buscar();
}

// Starts a contact from a callsign handed in by code. SenalQSO is not touched here, and a
// duplicate is looked up only if the caller asks for it.
void TForm11_64::TomarIndicativo(const QString &indicativo, bool buscarSiDupe)
{
    TAnfitrionModosDigitales &main = AnfitrionModosDigitales();
    for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
    main.PonerIntercambio(QString());
    Edit2->setText(indicativo);
    main.PonerIndicativo(indicativo);
    const bool dupe = main.TextoBotonAnadir() == QLatin1String("DUPE!");
    ColorearIndicativo();
    if (dupe && !buscarSiDupe)
        return;
    Buscar();
}

void TForm11_64::Indicativo1Click()
{
    TAnfitrionModosDigitales &main = AnfitrionModosDigitales();
    const QString indicativo = SinBlancos(PickedWord);
    Edit2->setText(indicativo);
    main.PonerIndicativo(indicativo);
    // Read straight after PonerIndicativo, while the caption reflects this callsign; the result
    // also decides below whether the signal is stored and a lookup started.
    const bool dupe = main.TextoBotonAnadir() == QLatin1String("DUPE!");
    if (dupe)
        ColorCampo(Edit2, QColor(), ColorFromBgr(0x0000FF));
    else
        ColoresEdit2();
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
    main.PonerIntercambio(QString());
    if (dupe)
        return;
    SenalQSO = Label9->text();
    Buscar();
}

void TForm11_64::Nombre1Click()
{
    Edit3->setText(PickedWord);
}

void TForm11_64::Locator1Click()
{
    Edit4->setText(SinBlancos(PickedWord));
}

void TForm11_64::Ciudad1Click()
{
    Edit5->setText(PickedWord);
}

void TForm11_64::Pas1Click()
{
    Edit6->setText(PickedWord);
}

void TForm11_64::Intercambio1Click()
{
    Edit7->setText(IntercambioDigital(PickedWord));
    ColorCampo(Edit7, kCampo, QColor());
    // The panel's exchange field is written only while the log book uses one; the window's own
    // field keeps the value either way.
    if (AnfitrionModosDigitales().IntercambioHabilitado())
        AnfitrionModosDigitales().PonerIntercambio(Edit7->text());
}

void TForm11_64::MenuItem1Click()
{
    RichEdit1->clear();
    for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
    AnfitrionModosDigitales().PonerIntercambio(QString());
}

// Focus on the callsign field means a new contact, so the six fields are emptied before typing
// begins.
void TForm11_64::Edit2Enter()
{
    for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
}

// Each key release refreshes the duplicate colour; the lookup waits for Edit2Exit so that
// half-typed callsigns are not searched.
void TForm11_64::Edit2KeyUp()
{
    AnfitrionModosDigitales().PonerIndicativo(Edit2->text());
    ColorearIndicativo();
}

void TForm11_64::Edit2Exit()
{
    AnfitrionModosDigitales().PonerIndicativo(Edit2->text());
    ColorearIndicativo();
    SenalQSO = Label9->text();
    Buscar();
}

void TForm11_64::Edit7Exit()
{
    // Zeros are added on leaving, not while typing: padding after the first key would turn a "5"
    // meant as "59" into "005".
    Edit7->setText(IntercambioDigital(Edit7->text()));
    if (AnfitrionModosDigitales().IntercambioHabilitado())
        AnfitrionModosDigitales().PonerIntercambio(Edit7->text());
}

void TForm11_64::Edit7KeyUp()
{
    ColorCampo(Edit7, kCampo, QColor());
}
