/*
 * Shows large promotional texts in one window, driven from a control panel with seven macro
 * buttons. Pressing a button takes the macro from its edit field, replaces the tags with call
 * signs and operator name read from the main windows at that moment, and puts the result in the
 * label of the display window. The panel's fields are also what is loaded from and saved to a
 * macro file. Both windows reach each other and the main ones through global pointers, which are
 * checked for null before use.
 */
#include "mainwindow/promo_display.h"

#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

TForm7 *Form7 = nullptr;
TForm8 *Form8 = nullptr;

namespace
{

const char *const kIcao[26] = {"ALFA",   "BRAVO",  "CHARLY", "DELTA", "ECHO",   "FOXTROT", "GOLF",
                               "HOTEL",  "INDIA",  "JULIET", "KILO",  "LIMA",   "MIKE",    "NOVEMBER",
                               "OSCAR",  "PAPA",   "QUEBEC", "ROMEO", "SIERRA", "TANGO",   "UNIFORM",
                               "VICTOR", "WHISKY", "XRAY",   "YANKY", "ZULU"};
const char *const kColoquial[26] = {"ALFA",     "BRAVO", "CHARLY",   "DELTA", "ECO",    "FLORIDA", "GOLF",
                                    "HOTEL",    "INDIA", "JAPÓN",    "KILO",  "LIMA",   "MAIK",    "NOVEMBER",
                                    "OSCAR",    "PAPA",  "QUEBEC",   "RADIO", "SIERRA", "TANGO",   "UNIÓN",
                                    "VICTORIA", "WISKI", "XILÓFONO", "YANKY", "ZULU"};
// Plain ASCII, so Deletrear can read these as Latin-1; the letter tables hold accented words and
// must go through UTF-8.
const char *const kDigitos[10] = {"CERO",  "UNO",  "DOS",   "TRES", "CUATRO",
                                  "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};

// Spells a text word by word inside double quotes, with `letras` indexed from 'A' to 'Z'. With the
// ICAO table "ea1" gives "ECHO ALFA UNO", with the colloquial one "ECO ALFA UNO". An empty text
// gives just the two quotes.
QString Deletrear(const QString &texto, const char *const letras[26])
{
    const QString t = texto.toUpper();
    QString r = QStringLiteral("\"");
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            r += QString::fromUtf8(letras[c.unicode() - 'A']);
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += QLatin1String(kDigitos[c.unicode() - '0']);
        else if (c == QChar(0x00D1))
            r += QStringLiteral("ÑOÑO");
        else if (c == QLatin1Char(' '))
            r += QLatin1Char(' ');
        // The separator follows each character but the last, whether or not it produced a word. A
        // space in the text adds its own too, so "A B" leaves three spaces between ALFA and BRAVO.
        if (i + 1 < t.size())
            r += QLatin1Char(' ');
    }
    return r + QLatin1Char('"');
}

// The built-in macros, used when the default file cannot be read.
const char *const kMacrosBase[7] = {
    "CQ CQ DE <MYCALL> DESDE EL COLEGIO PÚBLICO DE LA VILLA, EN SU PUEBLO. ¿QRZ?",
    "<CALL> DE <MYCALL> TE RECIBO 5-9 DESDE EL PUEBLO. ¿QSL?",
    "<CALL> DE <MYCALL> MI NOMBRE ES <OPERADOR>, <NOMBRE> Y TENGO ... AÑOS. ¿QSL?",
    "MUCHAS GRACIAS POR TU CONTACTO, 7-3 <CALL> DE <MYCALL>",
    "<SUINDI> DE <MIINDI> GRACIAS AMIGO POR TU CONTACTO. 7-3",
    "<CALL> DE <MYCALL>",
    "<CALL> DE <MYCALL>"};
const char *const kBotonesBase[7] = {"CQ",         "Responder",  "Nombre",    "Despedida",
                                     "Personal 1", "Personal 2", "Personal 3"};

// A file the panel could not read or write goes to the exception hook, as
// any failure of a handler does.
void Fallo(QObject *origen, const QString &texto)
{
    // The exception is handed over, not thrown, so the caller goes on and returns its own false.
    AppException(origen, std::runtime_error(texto.toStdString()));
}

} // namespace

QString SpellICAO(const QString &texto)
{
    return Deletrear(texto, kIcao);
}

QString SpellColloquial(const QString &texto)
{
    return Deletrear(texto, kColoquial);
}

// Replaces the tags one after another over the whole text, ignoring case. The angle brackets are
// part of what is searched, so <CALL> does not match inside <MYCALL>. With call sign EA1 and ICAO
// spelling, "DE <MYCALL>" becomes DE "ECHO ALFA UNO", quotes included, while "DE <MIINDI>" becomes
// DE EA1.
QString ExpandPromoMacro(const QString &macro, const DatosPromo &d)
{
    auto deletrear = [&d](const QString &t) { return d.icao ? SpellICAO(t) : SpellColloquial(t); };
    QString r = macro;
    r.replace(QStringLiteral("<MYCALL>"), deletrear(d.miIndicativo), Qt::CaseInsensitive);
    r.replace(QStringLiteral("<CALL>"), deletrear(d.suIndicativo), Qt::CaseInsensitive);
    // <OPERADOR> and <NOMBRE> carry the same name, the first as written and the second spelled
    // out.
    r.replace(QStringLiteral("<OPERADOR>"), d.operador, Qt::CaseInsensitive);
    r.replace(QStringLiteral("<NOMBRE>"), deletrear(d.operador), Qt::CaseInsensitive);
    r.replace(QStringLiteral("<MIINDI>"), d.miIndicativo, Qt::CaseInsensitive);
    r.replace(QStringLiteral("<SUINDI>"), d.suIndicativo, Qt::CaseInsensitive);
    return r;
}

QString ExpandPromoMacro(const QString &macro)
{
    // Values are read afresh on each call. Without Form4 or its Edit3 the own call sign stays
    // empty, and a spelled tag then shows as two quotes.
    DatosPromo d;
    if (Form4)
        if (const auto *e = Form4->findChild<QLineEdit *>(QStringLiteral("Edit3")))
            d.miIndicativo = e->text();
    if (Form1) {
        d.suIndicativo = Form1->Edit1->text();
        d.operador = Form1->ComboBox3->currentText();
        d.icao = Form1->UsarCdigoICAO1->isChecked();
    }
    return ExpandPromoMacro(macro, d);
}

// ------------------------------------------------------------------ TForm7

TForm7::TForm7() : QDialog(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Pantalla de Promoción de la Radio"));
    resize(900, 500);
    // Centring uses rect(), so it has to come after the resize above.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("Aa"));
    SpeedButton2->setToolTip(QStringLiteral("Fuente"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("■"));
    SpeedButton1->setToolTip(QStringLiteral("Color"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    // The label paints its own background: SpeedButton1Click changes only the label's palette, and
    // the strip with the two buttons stays white.
    Label1->setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(40);
    Label1->setFont(f);

    auto *tira = new QHBoxLayout;
    tira->setContentsMargins(2, 2, 2, 2);
    tira->addWidget(SpeedButton2);
    tira->addWidget(SpeedButton1);
    tira->addStretch();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(tira);
    v->addWidget(Label1, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm7::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm7::SpeedButton2Click);
}

void TForm7::SpeedButton1Click()
{
    const QColor c = QColorDialog::getColor(Label1->palette().color(QPalette::Window), this);
    // A cancelled dialog returns an invalid colour, and the present one is kept.
    if (!c.isValid())
        return;
    QPalette p = Label1->palette();
    p.setColor(QPalette::Window, c);
    Label1->setPalette(p);
}

void TForm7::SpeedButton2Click()
{
    bool ok = false;
    // `ok` is false when the dialog is cancelled.
    const QFont f = QFontDialog::getFont(&ok, Label1->font(), this);
    if (ok)
        Label1->setFont(f);
}

// ------------------------------------------------------------------ TForm8

TForm8::TForm8() : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Panel de Control de Promoción de la Radio"));

    auto *botones = new QVBoxLayout;
    botones->addWidget(new QLabel(QStringLiteral("Macros Demostraciones"), this));
    // Holds whatever Plegar hides: the fields and the open, save and help buttons. The macro
    // buttons and Button11 are children of the dialog itself, so they stay visible when the panel
    // is folded.
    campos_ = new QWidget(this);
    auto *g = new QGridLayout(campos_);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Macro"), campos_), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Texto Botón"), campos_), 0, 1);
    // Indexes start at 1: Edit[1] to Edit[7] hold the macros, and Edit[i + 7] holds the caption
    // for Button[i]. All 14 must exist before the next loop, which already uses Edit[8] on its
    // first turn.
    for (int i = 1; i <= 14; ++i) {
        Edit[i] = new QLineEdit(campos_);
        Edit[i]->setObjectName(QStringLiteral("Edit%1").arg(i));
    }
    for (int i = 1; i <= 7; ++i) {
        Button[i] = new QPushButton(QString::fromUtf8(kBotonesBase[i - 1]), this);
        Button[i]->setObjectName(QStringLiteral("Button%1").arg(i));
        Button[i]->setFixedWidth(115);
        botones->addWidget(Button[i]);
        // `i` is captured by value, so each button keeps its own number after the loop ends.
        connect(Button[i], &QPushButton::clicked, this, [this, i] { BotonMacro(i); });
        Edit[i]->setText(QString::fromUtf8(kMacrosBase[i - 1]));
        Edit[i + 7]->setText(QStringLiteral("Edit%1").arg(i + 7));
        // Macro texts are shown and stored in capitals.
        ForzarMayusculas(Edit[i]);
        g->addWidget(Edit[i], i, 0);
        g->addWidget(Edit[i + 7], i, 1);
    }
    g->setColumnStretch(0, 4);
    g->setColumnStretch(1, 1);
    botones->addStretch();

    Button8 = new QPushButton(QStringLiteral("Guardar"), campos_);
    Button9 = new QPushButton(QStringLiteral("Abrir"), campos_);
    Button10 = new QPushButton(QStringLiteral("Ayuda"), campos_);
    Button11 = new QPushButton(QStringLiteral("Config."), this);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button9->setObjectName(QStringLiteral("Button9"));
    Button10->setObjectName(QStringLiteral("Button10"));
    Button11->setObjectName(QStringLiteral("Button11"));
    Button11->setFixedWidth(115);
    botones->addWidget(Button11);
    auto *acciones = new QHBoxLayout;
    acciones->addStretch();
    acciones->addWidget(Button9);
    acciones->addWidget(Button8);
    acciones->addWidget(Button10);
    // Row 0 has the headings and rows 1 to 7 the macros, so the actions take row 8 across both
    // columns.
    g->addLayout(acciones, 8, 0, 1, 2);

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(8, 8, 8, 8);
    h->addLayout(botones);
    h->addWidget(campos_, 1);

    connect(Button8, &QPushButton::clicked, this, &TForm8::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm8::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TForm8::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &TForm8::Button11Click);
}

// Runs after the constructor, which leaves the panel unfolded and holding the built-in macros. A
// default file that exists then replaces them.
void TForm8::FormCreate()
{
    Plegar(true); // only the macro buttons show
    const QString ruta = orv::ProgramFile(QStringLiteral("escuela.pmz"));
    // A fresh program folder has no default file: the built-in macros stay.
    if (QFile::exists(ruta))
        CargarArchivo(ruta);
}

// Copies the caption fields to the buttons. Typing in a field does not change its button until
// this runs, on loading a file or on folding with "Aplicar".
void TForm8::TomarEtiquetas()
{
    for (int i = 1; i <= 7; ++i)
        Button[i]->setText(Edit[i + 7]->text());
}

// Reads 14 lines: the seven macros, then the seven captions. Further lines are ignored. Failures
// are reported here, so callers may drop the result.
bool TForm8::CargarArchivo(const QString &ruta)
{
    QString texto;
    orv::TextEncoding cod = orv::TextEncoding::Ansi;
    if (!orv::ReadTextFile(ruta, &texto, &cod)) {
        Fallo(this, QStringLiteral("No se puede abrir el fichero ") + ruta);
        return false;
    }
    // Remembered so that GuardarArchivo writes in the same encoding. It is set only after a
    // successful read, so a file that cannot be opened leaves the earlier one in force.
    codificacion_ = cod;
    const QStringList lineas = orv::SplitLines(texto);
    for (int i = 1; i <= 14; ++i) {
        if (i > lineas.size()) {
            // With 10 lines, for example, fields 1 to 10 already hold the new texts when this
            // stops at 11, and the buttons keep their captions.
            Fallo(this, QStringLiteral("Faltan líneas en el fichero ") + ruta);
            return false;
        }
        Edit[i]->setText(lineas[i - 1]);
    }
    TomarEtiquetas();
    return true;
}

// Writes the fields in the order CargarArchivo expects, so both loops must change together. The
// texts come from the fields, even captions not yet applied to the buttons.
bool TForm8::GuardarArchivo(const QString &ruta)
{
    QStringList lineas;
    for (int i = 1; i <= 14; ++i)
        lineas << Edit[i]->text();
    QString error;
    if (!orv::WriteFileAtomic(ruta, orv::EncodeText(orv::JoinLinesCrLf(lineas), codificacion_), &error)) {
        Fallo(this, QStringLiteral("No se puede escribir el fichero ") + ruta + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}

// The text is expanded once, on the press: a later change of call sign or operator shows only
// after pressing again.
void TForm8::BotonMacro(int i)
{
    if (i < 1 || i > 7 || !Form7)
        return;
    Form7->Label1->setText(ExpandPromoMacro(Edit[i]->text()));
}

void TForm8::Button8Click()
{
    const QString ruta = ElegirArchivoGuardar(this, QStringLiteral("Guardar Promoción Radio"),
                                              QStringLiteral("Ficheros de Promoción de la Radio (*.pmz)"),
                                              QStringLiteral("pmz"));
    // An empty path means there is nothing to write.
    if (!ruta.isEmpty())
        GuardarArchivo(ruta);
}

void TForm8::Button9Click()
{
    const QString ruta = ElegirArchivoAbrir(this, QStringLiteral("Abrir Promoción Radio"),
                                            QStringLiteral("Ficheros de Promoción de la Radio (*.pmz)"));
    if (!ruta.isEmpty())
        CargarArchivo(ruta);
}

void TForm8::Button10Click()
{
    orv::ShowMessage(QStringLiteral("INFORMACIÓN DE MACROS DE PROMOCIÓN:\n"
                                    "Cuando se pone una palabra en el macro entre < y >\n"
                                    "se cambia por cierta información:\n"
                                    "<MYCALL> Indicativo usado en la actividad (Deletreado)\n"
                                    "<CALL> Indicativo del corresponsal (Deletreado)\n"
                                    "<NOMBRE> Nombre del operador actual (Deletreado)\n"
                                    "<OPERADOR> Nombre del operador actual\n"
                                    "<MIINDI> Indicativo usado en la actividad\n"
                                    "<SUINDI> Indicativo del corresponsal"),
                     this);
}

// Keeps the flag, the visible fields, the width and the caption of Button11 in step, so folding
// should go through here. The caption names what the next press does.
void TForm8::Plegar(bool plegar)
{
    plegado_ = plegar;
    campos_->setVisible(!plegar);
    setFixedWidth(plegar ? kAnchoPlegado : kAnchoDesplegado);
    Button11->setText(plegar ? QStringLiteral("Config.") : QStringLiteral("Aplicar"));
}

// One button serves both ways: unfolding only shows the fields, while folding also applies the
// captions. The test comes after Plegar and so sees the new state.
void TForm8::Button11Click()
{
    Plegar(!plegado_);
    if (plegado_)
        TomarEtiquetas();
}
