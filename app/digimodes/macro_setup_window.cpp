/*
 * Lets the user edit the twelve macros and their button colours, and moves them between the
 * window, the live buttons and macro files. The line store cofig sits in between: LeerTextos fills
 * the fields from it and ConstruirFichero rebuilds it from the fields and the buttons. The
 * buttons, reached through Botones(), hold the current colours; the grid shows those of one page,
 * and ponbotones hands its marks and all captions to the buttons. FormCreate starts from the
 * default file, and the window closes with accept() once a save or load has succeeded.
 */
#include "digimodes/macro_setup_window.h"

#include "digimodes/macro_control.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/program_folder.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace orv;

namespace
{

const QString kTitulo = QStringLiteral("Macros");
const QString kFiltro = QStringLiteral("Macros Orv (*.kvt)");

// Each entry becomes one line of Memo1; a lone "-" is drawn there as a rule of 40 dashes.
const char *const kAyuda[] = {
    "<RX>........ Detiene transmisión",
    "<TX>............Inicia transmisión",
    "<LIMPIA>............Limpia datos",
    "<AUTO> ......Activa auto-macro",
    "<MIINDI>...Indicativo empleado",
    "<INDI>..Indicativo corresponsal",
    "<SUNOMBRE>.Nombre correspo.",
    "<LOCATOR>....Nuestra posición",
    "<MINOMBRE> .Nombre operador",
    "<SIGNAL>.................Señal db",
    "<FRECUENCIA>.......Frecuencia",
    "<BANDA>....................Banda",
    "<SOFTWARE>......Orv Desktop",
    "<VERSION>........Versión Orv D",
    "<FECHA>.............Fecha actual",
    "<HORA>...............Hora  actua",
    "<NUMERAL>............Progresivo",
    "<INTER>.....Intercambio recibido",
    "-",
    "<AUTO> solo se activa con ",
    "Macro 1.",
    "-",
    "<LIMPIA> limpia las casillas en",
    "la zona de Datos.",
    "-",
    "Macro 1 no es combinable con ",
    "otros Macros.",
    "-",
    "<RX>, <TX>, <LIMPIA> y",
    "<AUTO> incluyen un salto de",
    "línea.",
    "-",
    "Juega con los espacios y con los",
    "saltos de línea hasta que el",
    "mensaje se envíe como tu ",
    "quieres.",
    "Cuando transmitas puedes ",
    "combinar los macros que desees.",
    "-",
};

} // namespace

TColorGrid::TColorGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorGrid1"));
    setMinimumSize(80, 80);
}

// Any index outside 0..15 clears the mark, so the -1 that ColorIndexOfName gives for other colours
// can be passed straight in. Setting a mark from code does not emit Changed; a mouse click does.
void TColorGrid::SetForegroundIndex(int index)
{
    FForeground = index >= 0 && index < 16 ? index : -1;
    update();
}

void TColorGrid::SetBackgroundIndex(int index)
{
    FBackground = index >= 0 && index < 16 ? index : -1;
    update();
}

// Cells run row by row, four to a row: at 80 by 80 pixels, index 6 is column 2, row 1, with its
// corner at 40, 20. The division drops remainders, so at a width of 83 the last three pixels
// belong to no cell.
QRect TColorGrid::CellRect(int index) const
{
    const int w = width() / 4, h = height() / 4;
    return QRect((index % 4) * w, (index / 4) * h, w, h);
}

// Searching the rectangles that paintEvent draws keeps clicks and picture in step. The result is
// -1 in the strip left over at the right or bottom edge.
int TColorGrid::CellAt(const QPoint &p) const
{
    for (int i = 0; i < 16; ++i)
        if (CellRect(i).contains(p))
            return i;
    return -1;
}

void TColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
        const QRect r = CellRect(i);
        const QColor c = ToQColor(ColorOfIndex(i), palette());
        // A disabled grid is painted lighter, which shows on page 1 that clicks have no effect
        // there.
        p.fillRect(r, isEnabled() ? c : c.lighter(150));
        p.setPen(Qt::darkGray);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame
        // is shrunk to stay inside the cell.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The marks take the colour that stands out on the cell.
        p.setPen(c.lightness() < 128 ? Qt::white : Qt::black);
        if (i == FForeground)
            p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("FG"));
        if (i == FBackground)
            p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("BG"));
    }
}

// A click outside the cells or with another button returns before Changed is emitted. Clicking the
// cell already marked still emits it.
void TColorGrid::mousePressEvent(QMouseEvent *e)
{
    const int i = CellAt(e->position().toPoint());
    if (i < 0)
        return;
    if (e->button() == Qt::LeftButton)
        SetForegroundIndex(i);
    else if (e->button() == Qt::RightButton)
        SetBackgroundIndex(i);
    else
        return;
    emit Changed();
}

TForm14::TForm14(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Configuración de Macros"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    const QString nota =
        QStringLiteral("Color Macro: click derecho color de fondo (BG) e izquierdo color de fuente (FG).");
    for (int k = 1; k <= kMacroCount; ++k) {
        // The page needs no parent here because addTab below hands it to the tab widget.
        auto *pagina = new QWidget;
        auto *lay = new QGridLayout(pagina);
        texto[k - 1] = new QLineEdit(pagina);
        texto[k - 1]->setObjectName(QStringLiteral("texto%1").arg(k));
        macro[k - 1] = new QPlainTextEdit(pagina);
        macro[k - 1]->setObjectName(QStringLiteral("macro%1").arg(k));
        macro[k - 1]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QString etiqueta = QStringLiteral("Macro");
        if (k == 1)
            etiqueta = QStringLiteral("Macro --> habilita el modo <AUTO> Macro no combinable con las demás");
        else if (k >= 11)
            etiqueta = QStringLiteral("Macro %1").arg(k);
        lay->addWidget(new QLabel(QStringLiteral("Texto Botón"), pagina), 0, 0);
        lay->addWidget(texto[k - 1], 0, 1);
        lay->addWidget(new QLabel(etiqueta, pagina), 1, 0, 1, 2);
        lay->addWidget(macro[k - 1], 2, 0, 1, 2);
        lay->addWidget(new QLabel(k == 1 ? nota + QStringLiteral(" Salvo en Macro 1.") : nota, pagina), 3, 0,
                       1, 2);
        if (k == 1) {
            Edit1 = new QLineEdit(QStringLiteral("10"), pagina);
            Edit1->setObjectName(QStringLiteral("Edit1"));
            // The validator keeps out anything but digits and allows an empty field, but sets no
            // upper limit; Edit1KeyUp takes care of that.
            Edit1->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit1));
            auto *fila = new QHBoxLayout;
            fila->addWidget(new QLabel(QStringLiteral("AUTO TIME:"), pagina));
            fila->addWidget(Edit1);
            fila->addWidget(new QLabel(QStringLiteral("Máximo 20 segundos"), pagina));
            fila->addStretch();
            lay->addLayout(fila, 4, 0, 1, 2);
            // textEdited reports typing but not setText, so the correction made in Edit1KeyUp does
            // not call it again.
            connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1KeyUp(); });
        }
        TabbedNotebook1->addTab(pagina, QStringLiteral("Botón %1").arg(k));
    }
    // Connected after the pages are added: the first addTab already changes the current page, and
    // TabbedNotebook1Click uses ColorGrid1, which is only created below.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this] { TabbedNotebook1Click(); });

    ColorGrid1 = new TColorGrid(this);
    Button1 = new QPushButton(QStringLiteral("&Guardar Macros"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Abrir Macros"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("&Aceptar"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    QStringList ayuda;
    for (const char *l : kAyuda)
        ayuda << (qstrcmp(l, "-") == 0 ? QString(40, QLatin1Char('-')) : QString::fromUtf8(l));
    Memo1->setPlainText(ayuda.join(QLatin1Char('\n')));
    Label40 = new QLabel(QStringLiteral("Modo Oscuro: solo se puede cambiar el color de la fuente."), this);
    Label40->setObjectName(QStringLiteral("Label40"));
    Label40->setWordWrap(true);

    auto *derecha = new QVBoxLayout;
    derecha->addWidget(ColorGrid1);
    derecha->addWidget(Label40);
    derecha->addWidget(Button1);
    derecha->addWidget(Button2);
    derecha->addWidget(Button3);
    derecha->addStretch();
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(TabbedNotebook1, 3);
    lay->addLayout(derecha, 1);
    lay->addWidget(Memo1, 2);
    resize(696, 250);
}

void TForm14::SetBotones(TMacroButtons *buttons)
{
    FBotones = buttons;
}

// The editor separates lines with a bare LF, while TMacroSet and the transmit side expect CR LF.
// SetMacroText makes the opposite change.
QString TForm14::MacroText(int k) const
{
    if (k < 1 || k > kMacroCount)
        return {};
    QString t = macro[k - 1]->toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

QString TForm14::Caption(int k) const
{
    return k >= 1 && k <= kMacroCount ? texto[k - 1]->text() : QString();
}

void TForm14::SetMacroText(int k, const QString &text)
{
    if (k < 1 || k > kMacroCount)
        return;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    macro[k - 1]->setPlainText(t);
}

// Takes captions and texts only. The colour lines stay in cofig until ConstruirFichero replaces
// them with the colours of the buttons.
void TForm14::LeerTextos()
{
    TMacroSet set;
    cofig.ReadCaptionsAndTexts(set);
    for (int k = 1; k <= kMacroCount; ++k) {
        texto[k - 1]->setText(set.captions[k - 1]);
        SetMacroText(k, set.texts[k - 1]);
    }
}

// Colours are read from the buttons because the grid knows just the current page. A mark in the
// grid therefore gets into the file only if ponbotones has run before this.
void TForm14::ConstruirFichero()
{
    TMacroSet set;
    for (int k = 1; k <= kMacroCount; ++k) {
        set.captions[k - 1] = Caption(k);
        set.texts[k - 1] = MacroText(k);
        set.backColors[k - 1] = ColorToString(Botones().PanelColor(k));
        set.fontColors[k - 1] = ColorToString(Botones().FontColor(k));
    }
    cofig.Build(set);
}

void TForm14::FormCreate()
{
    QString error;
    if (LoadDefaultMacroFile(cofig, &error))
        LeerTextos();
    else
        ShowError(error + QStringLiteral("\nLos macros quedan vacíos hasta que abra o guarde un fichero."),
                  this);
    // Runs after a failed load as well, so the buttons show the same captions as the fields.
    ponbotones();
}

void TForm14::showEvent(QShowEvent *e)
{
    // TabbedNotebook1Click runs only when the page changes, so a window first shown on page 1
    // would otherwise have its grid enabled.
    ColorGrid1->setEnabled(TabbedNotebook1->currentIndex() != 0);
    QDialog::showEvent(e);
}

// Goes from colour to identifier to cell: clRed finds its cell, while clBtnFace or a "$" value
// gives -1 and leaves no mark, which ponbotones reads as no choice made.
void TForm14::PresetGrid(int k)
{
    ColorGrid1->SetBackgroundIndex(ColorIndexOfName(ColorToString(Botones().PanelColor(k))));
    ColorGrid1->SetForegroundIndex(ColorIndexOfName(ColorToString(Botones().FontColor(k))));
}

// Pages count from 0 and macros from 1. Macro 1 takes no colours from the grid, so its page
// disables it and leaves the marks alone.
void TForm14::TabbedNotebook1Click()
{
    const int k = TabbedNotebook1->currentIndex() + 1;
    ColorGrid1->setEnabled(k != 1);
    if (k >= 2)
        PresetGrid(k);
}

// When page k is already the current one no change is signalled, so the direct PresetGrid is what
// brings the marks up to date with the button.
void TForm14::AbrirEnMacro(int k)
{
    if (k < 1 || k > kMacroCount)
        return;
    TabbedNotebook1->setCurrentIndex(k - 1);
    // The page change presets pages 2..12; page 1 gets it afterwards, with
    // the grid disabled there all the same.
    PresetGrid(k);
    ColorGrid1->update();
}

void TForm14::Edit1KeyUp()
{
    const QString t = AutoTimeFieldAfterKey(Edit1->text());
    // setText moves the cursor to the end, so the field is rewritten only when the value really
    // changed. Typing 5 after 2 turns 25 into 20.
    if (t != Edit1->text())
        Edit1->setText(t);
}

// Applies the grid to the current page's button alone, and not at all on page 1, but sends all
// twelve captions, since any page's field may have been edited.
void TForm14::ponbotones()
{
    const int k = TabbedNotebook1->currentIndex() + 1;
    if (k >= 2) {
        // A colour that is none of the sixteen leaves its cell unselected,
        // and the button keeps the colour it has.
        if (ColorGrid1->BackgroundIndex() >= 0)
            Botones().SetPanelColor(k, ColorOfIndex(ColorGrid1->BackgroundIndex()));
        if (ColorGrid1->ForegroundIndex() >= 0)
            Botones().SetFontColor(k, ColorOfIndex(ColorGrid1->ForegroundIndex()));
    }
    for (int i = 1; i <= kMacroCount; ++i)
        Botones().SetCaption(i, Caption(i));
}

void TForm14::Button1Click()
{
    ConstruirFichero();
    const QString ruta = ElegirArchivoGuardar(this, kTitulo, kFiltro, QStringLiteral("kvt"), false);
    if (ruta.isEmpty())
        return;
    if (QFileInfo::exists(ruta)) {
        DialogRequest q;
        q.kind = DialogKind::Warning;
        q.text = QStringLiteral("¿Sobreinscribir archivo?...");
        q.buttons = BtnYes | BtnCancel;
        q.defaultButton = BtnCancel;
        // Closing the question counts as a refusal: anything but Yes leaves the file and the
        // buttons as they were and this window open.
        if (AskDialog(q, this) != BtnYes)
            return;
    }
    QString error;
    // A failed write returns before accept, so the window stays open with the edits and another
    // path can be tried.
    if (!cofig.SaveToFile(ruta, &error)) {
        ShowError(error, this);
        return;
    }
    ponbotones();
    accept();
}

// A file that cannot be read leaves cofig and the fields unchanged. The default file is not
// rewritten here; Button3Click does that.
void TForm14::Button2Click()
{
    const QString ruta = ElegirArchivoAbrir(this, kTitulo, kFiltro);
    if (ruta.isEmpty())
        return;
    QString error;
    if (!cofig.LoadFromFile(ruta, &error)) {
        ShowError(error, this);
        return;
    }
    LeerTextos();
    ponbotones();
    accept();
}

// ponbotones must come first, because ConstruirFichero reads the colours back from the buttons.
// This is also the one place where AUTO TIME is handed over, so an empty field counts as 10 and a
// 0 as 1.
void TForm14::Button3Click()
{
    ponbotones();
    Botones().SetAutoTime(AutoTimeOf(Edit1->text()));
    ConstruirFichero();
    QString error;
    // The default file is written in the encoding cofig read last, which may be that of a file
    // opened through Button2Click.
    if (!cofig.SaveToFile(ProgramFile(DefaultMacroFileName()), &error)) {
        ShowError(error, this);
        return;
    }
    accept();
}
