/*
 * Runs the window in which the layout of a printed QSL card is edited, with a preview window that
 * follows the changes. Diseno is the shared state: CargarControles copies it into the controls,
 * and the slots joined in Conectar write each readable change back to it and pass it on to the
 * window that Vista returns. Controls are found by numbered object names, so Construir has to run
 * before the other two. The design is read from its default file when the program shows the
 * window, and is written there on saving, choosing a picture, printing and closing.
 */
#include "qslprint/card_editor.h"

#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "qslprint/card_info.h"
#include "qslprint/card_preview.h"
#include "qslprint/mail_message.h"
#include "qslprint/qsl_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

TForm44 *Form44 = nullptr;

// ---------------------------------------------------------------- TCajaNumero

TCajaNumero::TCajaNumero(const QString &defecto, bool soloDigitos, QWidget *parent)
    : QLineEdit(defecto, parent), defecto_(defecto), soloDigitos_(soloDigitos)
{
    // The width is fixed from a sample of a minus sign and four digits plus 14 pixels, so the box
    // keeps its size whatever is typed.
    setAlignment(Qt::AlignRight);
    const int ancho = fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 14;
    setFixedWidth(ancho);
}

// A digits-only box is tested for being empty; the other kind must also read as a number, so a
// lone "-" goes back to the default. The setText sends textChanged, which carries the default into
// the design once Conectar has run.
void TCajaNumero::CompletarSiVacia()
{
    bool ok = false;
    text().trimmed().toInt(&ok);
    if (text().isEmpty() || (!soloDigitos_ && !ok))
        setText(defecto_);
}

void TCajaNumero::keyPressEvent(QKeyEvent *event)
{
    // The arrows step the value by one and are consumed even when the text is no number. setText
    // does not pass through the digit check below, so Down takes 0 to -1 in either kind of box.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        bool ok = false;
        const int valor = text().trimmed().toInt(&ok);
        if (ok)
            setText(QString::number(event->key() == Qt::Key_Up ? valor + 1 : valor - 1));
        event->accept();
        return;
    }
    const QString t = event->text();
    // Keys without printable text (Backspace, Delete) and Control shortcuts must get past this
    // test, or a digits-only box could not be corrected or copied from.
    if (soloDigitos_ && !t.isEmpty() && t.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        for (const QChar ch : t)
            if (!ch.isDigit()) {
                event->ignore();
                return;
            }
    }
    QLineEdit::keyPressEvent(event);
}

void TCajaNumero::focusOutEvent(QFocusEvent *event)
{
    // Completed before the base class sees the loss of focus, because QLineEdit may send
    // editingFinished from there and its listeners should find the finished text.
    CompletarSiVacia();
    QLineEdit::focusOutEvent(event);
}

// -------------------------------------------------------------- TEtiquetaGuia

TEtiquetaGuia::TEtiquetaGuia(const QString &texto, QWidget *parent) : QLabel(texto, parent) {}

// Leaves room for the text and three dashes, while sizeHint asks for six, so a row still shows a
// leader when its column is squeezed.
QSize TEtiquetaGuia::minimumSizeHint() const
{
    const QFontMetrics m = fontMetrics();
    return {m.horizontalAdvance(text() + QStringLiteral("---")), m.height()};
}

QSize TEtiquetaGuia::sizeHint() const
{
    const QFontMetrics m = fontMetrics();
    return {m.horizontalAdvance(text() + QStringLiteral("------")), m.height()};
}

void TEtiquetaGuia::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics m = fontMetrics();
    QString t = text();
    // At least 1, since it divides below and a font may give the dash no width.
    const int guion = std::max(1, m.horizontalAdvance(QLatin1Char('-')));
    const int libre = width() - m.horizontalAdvance(t);
    // Fills the free width with whole dashes: 100 pixels wide with 60 of text and a 6-pixel dash
    // leaves 40, so 40 / 6 = 6 dashes. They go into a local copy, so text() and the size hints
    // computed from it stay the same.
    if (libre > guion)
        t += QString(libre / guion, QLatin1Char('-'));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, t);
}

// -------------------------------------------------------------- TEtiquetaRuta

TEtiquetaRuta::TEtiquetaRuta(QWidget *parent) : QLabel(parent) {}

// The label keeps the whole path and shortens it while painting, so the tooltip is where the
// operator can read all of it.
void TEtiquetaRuta::PonerRuta(const QString &ruta)
{
    setText(ruta);
    setToolTip(ruta);
    update();
}

QSize TEtiquetaRuta::minimumSizeHint() const
{
    // Does not depend on the text. The window is fixed to its layout's size hint, so a QLabel's
    // usual hint would make it grow with a long path.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

QSize TEtiquetaRuta::sizeHint() const
{
    return minimumSizeHint();
}

void TEtiquetaRuta::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Cut in the middle, which keeps both the start of the path and the file name at its end in
    // view.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
}

// -------------------------------------------------------------------- TForm44

namespace
{

// One alignment row. The four integers are the numbers in the object names of its controls:
// vertical, horizontal and texto name an "Edit", mostrar a "CheckBox". texto is 0 in a row that
// has a title.
struct DefFila {
    const char *titulo; // null: a custom row with its text box
    ElementoTarjeta elemento;
    int vertical, horizontal, mostrar, texto;
};

// The order here is the order of the rows on screen. The numbers do not follow a regular pattern
// (Checker uses 25 and 34, the second custom row 39 before 38), and each must stay unique within
// its kind, counting the boxes that Construir makes outside this table, or findChild would return
// the wrong control.
const DefFila kFilas[] = {
    {"Mi Indicativo", eMiIndicativo, 1, 2, 1, 0},
    {"Para", ePara, 3, 4, 2, 0},
    {"Fecha", eFecha, 5, 6, 3, 0},
    {"UTC", eUTC, 7, 8, 4, 0},
    {"Banda", eBanda, 9, 10, 5, 0},
    {"Modo", eModo, 11, 12, 6, 0},
    {"RST", eRST, 13, 14, 7, 0},
    {"Operador", eOperador, 15, 16, 8, 0},
    {"TNX", eTNX, 17, 18, 9, 0},
    {"PSE", ePSE, 19, 20, 10, 0},
    {"Nota 1", eNota1, 21, 22, 11, 0},
    {"Nota 2", eNota2, 23, 24, 12, 0},
    {"Checker", eChecker, 25, 34, 14, 0},
    {nullptr, ePersonalizado1, 36, 37, 15, 35},
    {nullptr, ePersonalizado2, 39, 38, 16, 40},
    {nullptr, ePersonalizado3, 42, 43, 17, 41},
};

// Builds the name under which a control is stored and later found: "Edit" and 28 give "Edit28".
QString Nombre(const char *prefijo, int n)
{
    return QLatin1String(prefijo) + QString::number(n);
}

// False for empty text, a lone "-" or a number too large for int. *valor is then 0, so a caller
// must check the result before using it.
bool Entero(const QLineEdit *caja, int *valor)
{
    bool ok = false;
    *valor = caja->text().trimmed().toInt(&ok);
    return ok;
}

// These three exact texts stand for a piece of the contact's data, which ReglaPersonalizada puts
// in their place; other text is printed as typed.
bool EsTextoColumna(const QString &t)
{
    return t == QStringLiteral("Dirección 2") || t == QStringLiteral("País") || t == QStringLiteral("C.P.");
}

QString Filtro()
{
    return QStringLiteral("printer save (*.prt)");
}

} // namespace

TForm44::TForm44(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form44"));
    setWindowTitle(QStringLiteral("Configuración Kartelo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    // Without tracking, mouseMoveEvent would come only while a button is held down.
    setMouseTracking(true);
    // The order matters: loading and connecting look the controls up by name, and connecting last
    // keeps the starting texts given in Construir from being written over the design.
    Construir();
    CargarControles();
    Conectar();
}

// The search goes through all levels of children, so a box is found inside its group too. The
// result is null for a number that Construir never used, and the callers here do not test for it.
QLineEdit *TForm44::Caja(int n) const
{
    return findChild<QLineEdit *>(Nombre("Edit", n));
}

QCheckBox *TForm44::Casilla(int n) const
{
    return findChild<QCheckBox *>(Nombre("CheckBox", n));
}

QComboBox *TForm44::Lista(int n) const
{
    return findChild<QComboBox *>(Nombre("ComboBox", n));
}

QPushButton *TForm44::Boton(int n) const
{
    return findChild<QPushButton *>(Nombre("Button", n));
}

// Sets a preview to use in place of the global Form45; null goes back to the global one.
void TForm44::UsarVista(TForm45 *vista)
{
    vista_ = vista;
}

// Points the preview at this window's Diseno on every call, so whichever preview is in use works
// on the design being edited. The result is null when there is no preview, and callers must allow
// for that.
TForm45 *TForm44::Vista()
{
    TForm45 *v = vista_ ? vista_ : Form45;
    if (v)
        v->UsarDiseno(&Diseno);
    return v;
}

bool TForm44::ValidarEmailSimple(const QString &Email)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ValidarEmailSimple(Email);
}

void TForm44::Construir()
{
    // The text given here is both the first content and the value that the box falls back to when
    // it is left empty.
    auto numero = [this](int n, const char *defecto, bool soloDigitos) {
        auto *c = new TCajaNumero(QLatin1String(defecto), soloDigitos, this);
        c->setObjectName(Nombre("Edit", n));
        return c;
    };
    auto casilla = [this](int n, const QString &texto = QString()) {
        auto *c = new QCheckBox(texto, this);
        c->setObjectName(Nombre("CheckBox", n));
        return c;
    };
    auto boton = [this](int n, const QString &texto) {
        auto *b = new QPushButton(texto, this);
        b->setObjectName(Nombre("Button", n));
        // A QDialog presses an auto-default button on Enter; with this off, Enter in a text box
        // sets off none of them.
        b->setAutoDefault(false);
        return b;
    };
    auto lista = [this](int n, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(Nombre("ComboBox", n));
        c->addItems(items);
        return c;
    };
    auto texto = [this](int n, const QString &valor) {
        auto *e = new QLineEdit(valor, this);
        e->setObjectName(Nombre("Edit", n));
        return e;
    };

    // Alignment rows.
    auto *alineacion = new QGroupBox(QStringLiteral("Alineación"), this);
    auto *rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(6);
    rejilla->setVerticalSpacing(2);
    const char *cabeceras[] = {"Vertical", "Horizontal", "Mostrar"};
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(QLatin1String(cabeceras[i]), alineacion);
        rejilla->addWidget(l, 0, i + 1, Qt::AlignCenter);
    }
    // Row 0 of the grid holds the column headings.
    int fila = 1;
    for (const DefFila &d : kFilas) {
        Fila f{d.elemento, numero(d.vertical, "0", true), numero(d.horizontal, "0", true), casilla(d.mostrar),
               nullptr};
        if (d.titulo) {
            rejilla->addWidget(new TEtiquetaGuia(QLatin1String(d.titulo), alineacion), fila, 0);
        } else {
            // The text box takes the place of the title, and its pointer being set is how the
            // other methods recognise a custom row.
            f.texto = texto(d.texto, QStringLiteral("Personalizado"));
            rejilla->addWidget(f.texto, fila, 0);
        }
        rejilla->addWidget(f.vertical, fila, 1, Qt::AlignCenter);
        rejilla->addWidget(f.horizontal, fila, 2, Qt::AlignCenter);
        rejilla->addWidget(f.mostrar, fila, 3, Qt::AlignCenter);
        filas_.push_back(f);
        ++fila;
    }
    auto *info = boton(7, QStringLiteral("?"));
    info->setFixedWidth(info->fontMetrics().horizontalAdvance(QStringLiteral("?")) + 24);
    // The 16 entries fill rows 1 to 16 and leave fila at 17, so the button starts at row 14 and
    // spans the three custom rows. This holds while those rows stay last in the table.
    rejilla->addWidget(info, fila - 3, 4, 3, 1, Qt::AlignCenter);

    auto *pistaEscanear =
        new QLabel(QStringLiteral("Escanee una QSL y cárguela para realizar ajustes"), alineacion);
    pistaEscanear->setWordWrap(true);
    rejilla->addWidget(pistaEscanear, fila++, 0, 1, 5);
    auto *elegir = new QHBoxLayout;
    elegir->addWidget(new TEtiquetaGuia(QStringLiteral("Selecciona QSL para vista previa"), alineacion), 1);
    elegir->addWidget(boton(4, QStringLiteral("Seleccionar")));
    rejilla->addLayout(elegir, fila++, 0, 1, 5);
    auto *elegida = new QHBoxLayout;
    elegida->addWidget(new QLabel(QStringLiteral("Seleccionada:"), alineacion));
    LabelSeleccionada = new TEtiquetaRuta(alineacion);
    LabelSeleccionada->setObjectName(QStringLiteral("Label34"));
    elegida->addSpacing(4);
    elegida->addWidget(LabelSeleccionada, 1);
    rejilla->addLayout(elegida, fila++, 0, 1, 5);
    rejilla->addWidget(
        new QLabel(QStringLiteral("En las casillas puedes utilizar las flechas del teclado "), alineacion),
        fila++, 0, 1, 5);
    rejilla->addWidget(new QLabel(QStringLiteral("para sumar o restar más rápido."), alineacion), fila++, 0,
                       1, 5);
    // The controls were created as children of the window; setting the layout makes them children
    // of the group box and gives it the grid.
    alineacion->setLayout(rejilla);

    // Font sizes.
    auto *tamanos = new QGroupBox(QStringLiteral("Tamaño letra"), this);
    auto *gt = new QGridLayout(tamanos);
    gt->setVerticalSpacing(2);
    const std::pair<const char *, int> cajasTamano[] = {
        {"Mi Indicativo", 28}, {"Para", 26}, {"Resto de campos", 29}};
    int r = 0;
    for (const auto &[titulo, n] : cajasTamano) {
        gt->addWidget(new TEtiquetaGuia(QLatin1String(titulo), tamanos), r, 0);
        gt->addWidget(numero(n, "8", true), r++, 1);
    }

    // Typeface, colour, bold.
    auto *tipo = new QGroupBox(QStringLiteral("Tipo letra"), this);
    auto *gl = new QGridLayout(tipo);
    gl->setVerticalSpacing(2);
    gl->addWidget(new TEtiquetaGuia(QStringLiteral("Tipo"), tipo), 0, 0);
    // The list position is what the design stores, so the items must stay in the order of
    // kTiposLetra. The same goes for the colour and card size lists.
    gl->addWidget(lista(1, {QLatin1String(kTiposLetra[0]), QLatin1String(kTiposLetra[1]),
                            QLatin1String(kTiposLetra[2])}),
                  0, 1);
    gl->addWidget(new TEtiquetaGuia(QStringLiteral("Color"), tipo), 1, 0);
    gl->addWidget(lista(3, {QLatin1String(kColoresLetra[0]), QLatin1String(kColoresLetra[1]),
                            QLatin1String(kColoresLetra[2])}),
                  1, 1);
    gl->addWidget(casilla(13, QStringLiteral("Negrita")), 2, 0, 1, 2);

    // The two notes.
    auto nota = [&](const QString &titulo, int nTexto, int nAncho, int nTamano) {
        auto *g = new QGroupBox(titulo, this);
        auto *capa = new QGridLayout(g);
        capa->setVerticalSpacing(2);
        capa->addWidget(texto(nTexto, QString()), 0, 0, 1, 4);
        capa->addWidget(new QLabel(QStringLiteral("Ancho"), g), 1, 0);
        capa->addWidget(numero(nAncho, "200", true), 1, 1);
        capa->addWidget(new QLabel(QStringLiteral("Tamaño"), g), 1, 2);
        capa->addWidget(numero(nTamano, "8", true), 1, 3);
        return g;
    };
    // The numbers are those of the text box, the width box and the size box, in that order.
    auto *nota1 = nota(QStringLiteral("Texto nota 1"), 46, 30, 31);
    auto *nota2 = nota(QStringLiteral("Texto nota 2"), 47, 32, 33);

    // The card.
    auto *qsl = new QGroupBox(QStringLiteral("QSL"), this);
    auto *gq = new QGridLayout(qsl);
    gq->setVerticalSpacing(2);
    gq->addWidget(casilla(18, QStringLiteral("eQSL")), 0, 0, 1, 2);
    gq->addWidget(new TEtiquetaGuia(QStringLiteral("Tamaño QSL"), qsl), 1, 0);
    gq->addWidget(lista(2, {QLatin1String(kTamanosQsl[0]), QLatin1String(kTamanosQsl[1])}), 1, 1);
    gq->addWidget(new TEtiquetaGuia(QStringLiteral("Posición Y"), qsl), 2, 0);
    // Not limited to digits, so that a minus sign can be typed and the picture moved either way.
    gq->addWidget(numero(44, "0", false), 2, 1, Qt::AlignLeft);
    gq->addWidget(new TEtiquetaGuia(QStringLiteral("Posición X"), qsl), 3, 0);
    gq->addWidget(numero(45, "0", false), 3, 1, Qt::AlignLeft);
    auto *pistaQsl = new QLabel(QStringLiteral("Tamaño en mm, posición en pixels..."), qsl);
    pistaQsl->setWordWrap(true);
    gq->addWidget(pistaQsl, 4, 0, 1, 2);

    auto *derecha = new QVBoxLayout;
    for (QGroupBox *g : {tamanos, tipo, nota1, nota2, qsl})
        derecha->addWidget(g);
    derecha->addStretch(1);

    auto *columnas = new QHBoxLayout;
    columnas->addWidget(alineacion, 0, Qt::AlignTop);
    columnas->addLayout(derecha);

    auto *botones = new QHBoxLayout;
    botones->addWidget(boton(5, QStringLiteral("Vista Previa")));
    botones->addWidget(boton(6, QStringLiteral("Imprimir")));
    botones->addWidget(boton(2, QStringLiteral("Importar")));
    botones->addWidget(boton(1, QStringLiteral("Guardar")));
    botones->addWidget(boton(3, QStringLiteral("Cerrar")));

    auto *aviso =
        new QLabel(QStringLiteral("Los ajustes se realizan en pixels... Haga los ajustes necesarios y "
                                  "realice alguna impresión de prueba..."),
                   this);
    aviso->setWordWrap(true);

    auto *todo = new QVBoxLayout(this);
    todo->addWidget(aviso);
    todo->addLayout(columnas);
    todo->addLayout(botones);
    // Keeps the window at the size its layout asks for; the operator cannot resize it.
    todo->setSizeConstraint(QLayout::SetFixedSize);

    for (QGroupBox *g : {alineacion, tamanos, tipo, nota1, nota2, qsl}) {
        // Tracking makes the group boxes receive moves with no button held, and the filter lets
        // eventFilter see them, since they arrive at the group and not directly at the window.
        g->setMouseTracking(true);
        g->installEventFilter(this);
    }
}

// Returns a reference so that callers can both read and assign. Anything but the first two custom
// elements gives the third text, so call it for custom rows only.
QString &TForm44::TextoPersonalizadoDe(ElementoTarjeta e)
{
    if (e == ePersonalizado1)
        return Diseno.TextoPersonalizado1;
    if (e == ePersonalizado2)
        return Diseno.TextoPersonalizado2;
    return Diseno.TextoPersonalizado3;
}

void TForm44::CargarControles()
{
    cargando_ = true;
    const QList<QWidget *> controles = findChildren<QWidget *>();
    // Signals must stay blocked while loading. With boxes at 0 and 0 and a design of 10 and 20,
    // setting the vertical box would run FilaMovida, which would store 10 and the old 0, and the
    // 20 would be lost before it was read.
    std::vector<std::unique_ptr<QSignalBlocker>> bloqueos;
    for (QWidget *w : controles)
        bloqueos.push_back(std::make_unique<QSignalBlocker>(w));
    for (const Fila &f : filas_) {
        const TCampoTarjeta &c = Diseno.*CampoDeElemento(f.elemento);
        f.vertical->setText(QString::number(c.Vertical));
        f.horizontal->setText(QString::number(c.Horizontal));
        f.mostrar->setChecked(c.Mostrar);
        if (f.texto)
            f.texto->setText(TextoPersonalizadoDe(f.elemento));
    }
    Caja(28)->setText(QString::number(Diseno.TamanoMiIndicativo));
    Caja(26)->setText(QString::number(Diseno.TamanoPara));
    Caja(29)->setText(QString::number(Diseno.TamanoResto));
    Lista(1)->setCurrentIndex(Diseno.TipoLetra);
    Lista(3)->setCurrentIndex(Diseno.ColorLetra);
    Casilla(13)->setChecked(Diseno.Negrita);
    Caja(46)->setText(Diseno.TextoNota1);
    Caja(30)->setText(QString::number(Diseno.AnchoNota1));
    Caja(31)->setText(QString::number(Diseno.TamanoNota1));
    Caja(47)->setText(Diseno.TextoNota2);
    Caja(32)->setText(QString::number(Diseno.AnchoNota2));
    Caja(33)->setText(QString::number(Diseno.TamanoNota2));
    Casilla(18)->setChecked(Diseno.ModoEQSL);
    Lista(2)->setCurrentIndex(Diseno.TamanoQSL);
    Caja(44)->setText(QString::number(Diseno.ImagenY));
    Caja(45)->setText(QString::number(Diseno.ImagenX));
    LabelSeleccionada->PonerRuta(Diseno.ImagenQSL);
    // Long texts show from their start.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setCursorPosition(0);
    bloqueos.clear();
    // The eQSL box was set with its signal blocked, so ModoEqsl did not run and its enabling and
    // disabling is repeated here. Both lists of controls must stay the same.
    for (QWidget *w : {static_cast<QWidget *>(Lista(2)), static_cast<QWidget *>(Caja(44)),
                       static_cast<QWidget *>(Caja(45)), static_cast<QWidget *>(Boton(5)),
                       static_cast<QWidget *>(Boton(4)), static_cast<QWidget *>(Boton(6))})
        w->setEnabled(!Diseno.ModoEQSL);
    cargando_ = false;
}

// An emptied number box leaves the last value in the design. The texts set here do send their
// signals, so clearing the size box 28 ends with 8 on screen and in Diseno alike, which is why
// saving calls this first.
void TForm44::CompletarCajasVacias()
{
    for (TCajaNumero *c : findChildren<TCajaNumero *>())
        c->CompletarSiVacia();
    for (const Fila &f : filas_)
        if (f.texto && f.texto->text().isEmpty())
            f.texto->setText(QStringLiteral("Personalizado"));
}

void TForm44::Conectar()
{
    // The lambdas copy the row, which is a handful of pointers and the element, so they do not
    // depend on where filas_ keeps it.
    for (const Fila &f : filas_) {
        connect(f.vertical, &QLineEdit::textChanged, this, [this, f] { FilaMovida(f); });
        connect(f.horizontal, &QLineEdit::textChanged, this, [this, f] { FilaMovida(f); });
        connect(f.mostrar, &QCheckBox::toggled, this, [this, f] { MostrarClic(f); });
        if (f.texto) {
            // Each keystroke goes to the design, but the preview waits for the end of the edit, so
            // a half-typed "País" is not shown as plain text.
            connect(f.texto, &QLineEdit::textChanged, this,
                    [this, f](const QString &t) { TextoPersonalizadoDe(f.elemento) = t; });
            connect(f.texto, &QLineEdit::editingFinished, this, [this, f] { ReglaPersonalizada(f); });
        }
    }

    // Boxes with one number each: the field, and the preview's update.
    auto numero = [this](int n, int TDisenoTarjeta::*campo, std::function<void(TForm45 *, int)> vista) {
        connect(Caja(n), &QLineEdit::textChanged, this, [this, n, campo, vista] {
            int valor = 0;
            // While the text is no number, as in the middle of an edit, the design and the preview
            // keep the last good value.
            if (!Entero(Caja(n), &valor))
                return;
            Diseno.*campo = valor;
            if (TForm45 *v = Vista())
                vista(v, valor);
        });
    };
    numero(28, &TDisenoTarjeta::TamanoMiIndicativo,
           [](TForm45 *v, int x) { v->TamanoLetraElemento(eMiIndicativo, x); });
    numero(26, &TDisenoTarjeta::TamanoPara, [](TForm45 *v, int x) { v->TamanoLetraElemento(ePara, x); });
    numero(29, &TDisenoTarjeta::TamanoResto, [](TForm45 *v, int x) {
        // Walks the enum by value, so an element declared between these two takes this size as
        // well; reordering the enum changes what is resized.
        for (int e = eFecha; e <= ePersonalizado3; ++e)
            v->TamanoLetraElemento(ElementoTarjeta(e), x);
    });
    numero(31, &TDisenoTarjeta::TamanoNota1, [](TForm45 *v, int x) { v->TamanoLetraElemento(eNota1, x); });
    numero(33, &TDisenoTarjeta::TamanoNota2, [](TForm45 *v, int x) { v->TamanoLetraElemento(eNota2, x); });
    numero(30, &TDisenoTarjeta::AnchoNota1, [](TForm45 *v, int x) { v->AnchoNota(eNota1, x); });
    numero(32, &TDisenoTarjeta::AnchoNota2, [](TForm45 *v, int x) { v->AnchoNota(eNota2, x); });
    // The field is already stored when this runs, so both offsets are read from the design.
    // DesplazarImagen takes Y first, whereas MoverElemento takes x first.
    numero(44, &TDisenoTarjeta::ImagenY,
           [this](TForm45 *v, int) { v->DesplazarImagen(Diseno.ImagenY, Diseno.ImagenX); });
    numero(45, &TDisenoTarjeta::ImagenX,
           [this](TForm45 *v, int) { v->DesplazarImagen(Diseno.ImagenY, Diseno.ImagenX); });

    connect(Caja(46), &QLineEdit::textChanged, this, [this](const QString &t) {
        Diseno.TextoNota1 = t;
        if (TForm45 *v = Vista())
            v->TextoElemento(eNota1, t);
    });
    connect(Caja(47), &QLineEdit::textChanged, this, [this](const QString &t) {
        Diseno.TextoNota2 = t;
        if (TForm45 *v = Vista())
            v->TextoElemento(eNota2, t);
    });
    connect(Lista(1), &QComboBox::currentIndexChanged, this, [this](int i) {
        Diseno.TipoLetra = i;
        if (TForm45 *v = Vista())
            v->TipoLetra(i);
    });
    connect(Lista(3), &QComboBox::currentIndexChanged, this, [this](int i) {
        Diseno.ColorLetra = i;
        if (TForm45 *v = Vista())
            v->ColorLetra(i);
    });
    connect(Casilla(13), &QCheckBox::toggled, this, [this](bool b) {
        Diseno.Negrita = b;
        if (TForm45 *v = Vista())
            v->Negrita(b);
    });
    connect(Lista(2), &QComboBox::currentIndexChanged, this, [this](int i) {
        Diseno.TamanoQSL = i;
        ReabrirVista();
    });
    connect(Casilla(18), &QCheckBox::toggled, this, &TForm44::ModoEqsl);

    connect(Boton(1), &QPushButton::clicked, this, &TForm44::Button1Click);
    connect(Boton(2), &QPushButton::clicked, this, &TForm44::Button2Click);
    connect(Boton(3), &QPushButton::clicked, this, &TForm44::Button3Click);
    connect(Boton(4), &QPushButton::clicked, this, &TForm44::Button4Click);
    connect(Boton(5), &QPushButton::clicked, this, &TForm44::Button5Click);
    connect(Boton(6), &QPushButton::clicked, this, &TForm44::Button6Click);
    connect(Boton(7), &QPushButton::clicked, this, &TForm44::Button7Click);
}

void TForm44::FilaMovida(const Fila &f)
{
    int y = 0, x = 0;
    // Both boxes must hold a number: with 12 in one and the other empty, neither coordinate is
    // stored.
    if (!Entero(f.vertical, &y) || !Entero(f.horizontal, &x))
        return;
    TCampoTarjeta &c = Diseno.*CampoDeElemento(f.elemento);
    c.Vertical = y;
    c.Horizontal = x;
    if (TForm45 *v = Vista())
        v->MoverElemento(f.elemento, x, y);
}

void TForm44::MostrarClic(const Fila &f)
{
    TCampoTarjeta &c = Diseno.*CampoDeElemento(f.elemento);
    // Stored before any early return, so the design follows the box even when there is no preview.
    c.Mostrar = f.mostrar->isChecked();
    if (cargando_)
        return;
    TForm45 *v = Vista();
    if (!v)
        return;
    if (f.texto) {
        // Sets the text of a custom row, as RefrescarDato does below for the fixed ones. The lines
        // after it then settle visibility and position.
        ReglaPersonalizada(f);
        if (c.Mostrar) {
            v->VisibleElemento(f.elemento, true);
            v->MoverElemento(f.elemento, c.Horizontal, c.Vertical);
        } else {
            v->VisibleElemento(f.elemento, false);
        }
        return;
    }
    if (!c.Mostrar) {
        v->VisibleElemento(f.elemento, false);
        return;
    }
    v->VisibleElemento(f.elemento, true);
    v->MoverElemento(f.elemento, c.Horizontal, c.Vertical);
    v->RefrescarDato(f.elemento);
}

// Puts a custom row's text into the preview, when its edit ends and when its box is ticked or
// cleared.
void TForm44::ReglaPersonalizada(const Fila &f)
{
    const QString t = f.texto->text();
    if (t.isEmpty()) {
        // The placeholder reaches the design through textChanged.
        f.texto->setText(QStringLiteral("Personalizado"));
        return;
    }
    TForm45 *v = Vista();
    if (!v)
        return;
    // For "País" the preview gets the value taken from its current contact, and the design keeps
    // the word itself, so the same design serves for other contacts. A text such as "73" goes
    // through unchanged.
    if (EsTextoColumna(t)) {
        if (f.mostrar->isChecked()) {
            v->VisibleElemento(f.elemento, true);
            v->TextoElemento(f.elemento, TextoPersonalizado(t, v->DatosActuales()));
        } else {
            v->VisibleElemento(f.elemento, false);
        }
        return;
    }
    v->TextoElemento(f.elemento, t);
}

void TForm44::ModoEqsl(bool activo)
{
    Diseno.ModoEQSL = activo;
    // In eQSL mode the card size, the picture's position and the buttons to preview, choose a
    // picture and print are all disabled.
    for (QWidget *w : {static_cast<QWidget *>(Lista(2)), static_cast<QWidget *>(Caja(44)),
                       static_cast<QWidget *>(Caja(45)), static_cast<QWidget *>(Boton(5)),
                       static_cast<QWidget *>(Boton(4)), static_cast<QWidget *>(Boton(6))})
        w->setEnabled(!activo);
    if (!cargando_)
        ReabrirVista();
}

// Hiding first makes the preview go through a fresh show event, which a plain show() on a visible
// window would not cause. It also opens a preview that was closed.
void TForm44::ReabrirVista()
{
    if (cargando_)
        return;
    TForm45 *v = Vista();
    if (!v)
        return;
    v->hide();
    v->show();
    v->raise();
}

// A failed write is logged and shown but not returned, so callers carry on: Button6Click still
// offers to print after one.
void TForm44::GuardarPorDefecto(RellenoDiseno relleno, FormaDiseno forma)
{
    CompletarCajasVacias();
    QString error;
    if (!GuardarDisenoTarjeta(Diseno, RutaDisenoPorDefecto(), forma, relleno, &error)) {
        TrazaError(QStringLiteral("Kartelo: ") + error);
        orv::ShowWarning(error, this);
    }
}

void TForm44::ColocarVentanas()
{
    // A position that lies on no screen (a monitor since removed) is left
    // to the window system.
    auto enPantalla = [](const QPoint &p) {
        // Tests a point 20 pixels in from the corner, so a window saved at (-5, -5) still counts
        // as on a screen that starts at (0, 0), while one at x = 1910 on a lone 1920-pixel screen
        // does not.
        return QGuiApplication::screenAt(p + QPoint(20, 20)) != nullptr;
    };
    if (Diseno.VentanaEditor && enPantalla(*Diseno.VentanaEditor))
        move(*Diseno.VentanaEditor);
    if (TForm45 *v = Vista(); v && Diseno.VentanaVista && enPantalla(*Diseno.VentanaVista))
        v->move(*Diseno.VentanaVista);
}

void TForm44::FormShow()
{
    ErrorLecturaDiseno error;
    // When reading fails, the controls are not reloaded, no window is moved and the preview is not
    // opened from here.
    if (!LeerDisenoTarjeta(Diseno, &error)) {
        TrazaError(QStringLiteral("Kartelo: ") + error.texto);
        // A default file not written yet is no news to the operator.
        if (!error.falta)
            orv::ShowWarning(error.texto, this);
        return;
    }
    CargarControles();
    // Placed before the preview is shown, so that it opens where it was last left.
    ColocarVentanas();
    if (TForm45 *v = Vista()) {
        if (v->isVisible())
            v->PasarDiseno(true);
        else
            v->show();
    }
}

void TForm44::Button1Click()
{
    // The default file is written before the dialog appears, so cancelling the choice of a file
    // still leaves the design saved there.
    GuardarPorDefecto(kRellenoGuardar);
    const QString ruta =
        QslElegirArchivo(this, QStringLiteral("Guardar diseño"), Filtro(), QStringLiteral("prt"), true);
    if (ruta.isEmpty())
        return;
    if (QFileInfo::exists(ruta)) {
        orv::DialogRequest pregunta;
        pregunta.kind = orv::DialogKind::Warning;
        pregunta.text = QStringLiteral("¿Quieres sobreinscribir archivo?...");
        pregunta.buttons = orv::BtnYes | orv::BtnCancel;
        // Cancel is the default, so pressing Enter does not overwrite the file; any answer but Yes
        // leaves it as it was.
        pregunta.defaultButton = orv::BtnCancel;
        if (orv::AskDialog(pregunta, this) != orv::BtnYes)
            return;
    }
    QString error;
    if (!GuardarDisenoTarjeta(Diseno, ruta, FormaDiseno::Corta, kRellenoGuardar, &error)) {
        TrazaError(QStringLiteral("Kartelo: ") + error);
        orv::ShowWarning(error, this);
    }
}

void TForm44::Button2Click()
{
    TForm45 *v = Vista();
    if (v)
        v->hide();
    const QString ruta =
        QslElegirArchivo(this, QStringLiteral("Importar diseño"), Filtro(), QStringLiteral("prt"), false);
    if (!ruta.isEmpty()) {
        ErrorLecturaDiseno error;
        // The import changes the design in memory; the default file keeps the earlier one until a
        // later save or the closing of the window.
        if (ImportarDisenoTarjeta(Diseno, ruta, &error)) {
            CargarControles();
        } else {
            TrazaError(QStringLiteral("Kartelo: ") + error.texto);
            orv::ShowWarning(error.texto, this);
        }
    }
    // Shown again whether the import worked, failed or was cancelled. CargarControles sends no
    // signals, so loading the controls does not itself update the preview.
    if (v)
        v->show();
}

void TForm44::Button3Click()
{
    // Closing writes the layout (closeEvent).
    close();
}

void TForm44::Button4Click()
{
    QStringList patrones;
    // Makes one pattern for each format Qt can read here: "jpg" and "png" become "*.jpg *.png".
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        patrones << QStringLiteral("*.") + QString::fromLatin1(f);
    const QString ruta = QslElegirArchivo(this, QStringLiteral("Seleccionar QSL"),
                                          QStringLiteral("Imágenes (") + patrones.join(QLatin1Char(' ')) +
                                              QStringLiteral(");;Todos los archivos (*)"),
                                          QString(), false);
    if (ruta.isEmpty())
        return;
    Diseno.ImagenQSL = ruta;
    // Saved at once, so the chosen picture is kept without pressing Guardar.
    GuardarPorDefecto(kRellenoSeleccionar);
    LabelSeleccionada->PonerRuta(ruta);
    if (TForm45 *v = Vista()) {
        v->hide();
        // Lets the pending events of the hide be handled before the window is shown again. Other
        // waiting events run here too, so the state must be consistent by this point.
        QCoreApplication::processEvents();
        v->show();
    }
}

void TForm44::Button5Click()
{
    TForm45 *v = Vista();
    if (!v)
        return;
    if (v->isVisible())
        v->PasarDiseno(true);
    else
        v->show();
    v->raise();
}

void TForm44::Button6Click()
{
    orv::ShowMessage(QStringLiteral("Recuerda seleccionar el tamaño del papel 10x15 (para ambos tamaños) y "
                                    "orientación horizontal en tu impresora..."),
                     this);
    TForm45 *v = Vista();
    if (!v)
        return;
    // The picture is turned off because the texts go onto a card that already carries it.
    v->MostrarImagen(false);
    GuardarPorDefecto(kRellenoImprimir);
    QPrinter impresora(QPrinter::HighResolution);
    // The size is given upright, 100 by 150 mm; the landscape orientation below makes the page 150
    // wide and 100 high.
    impresora.setPageSize(QPageSize(QSizeF(100, 150), QPageSize::Millimeter, QStringLiteral("10x15")));
    impresora.setPageOrientation(QPageLayout::Landscape);
    impresora.setDocName(QStringLiteral("QSL"));
    if (!QslDialogoImpresora(this, impresora))
        return;
    // Repeated because moving the mouse over this window turns the picture back on, and that can
    // happen between the first call and the end of the printer dialog.
    v->MostrarImagen(false);
    QString error;
    if (!v->ImprimirEn(impresora, &error)) {
        TrazaError(QStringLiteral("Kartelo: ") + error);
        orv::ShowWarning(error, this);
    }
}

void TForm44::Button7Click()
{
    if (Form52) {
        Form52->adjustSize();
        // Centres the sheet on this window, after adjustSize has fixed its size. For a frame
        // centred at (500, 400) and a sheet of 200 by 100, whose centre is (99, 49), the corner
        // goes to (401, 351).
        Form52->move(frameGeometry().center() - Form52->rect().center());
        QslMostrarModal(Form52);
        return;
    }
    TForm52 info(this);
    QslMostrarModal(&info);
}

void TForm44::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored.
    // Reading the file then would discard changes not yet saved.
    if (!event->spontaneous())
        FormShow();
}

void TForm44::closeEvent(QCloseEvent *event)
{
    CompletarCajasVacias();
    Diseno.VentanaEditor = pos();
    TForm45 *v = Vista();
    // A preview that is neither visible nor ever placed has no meaningful position, so the stored
    // one is kept. The position is read before the window is hidden below.
    if (v && (v->isVisible() || v->testAttribute(Qt::WA_Moved)))
        Diseno.VentanaVista = v->pos();
    GuardarPorDefecto(kRellenoCerrar, FormaDiseno::Completa);
    if (v)
        v->hide();
    event->accept();
}

// Escape reaches a dialog as reject(); passing it to close() makes it save the design like any
// other closing. closeEvent must not call QDialog::closeEvent, which would call reject() again.
void TForm44::reject()
{
    close();
}

// Brings back the picture that Button6Click turned off: the first movement of the mouse over the
// window after printing, or after cancelling it, is enough.
void TForm44::mouseMoveEvent(QMouseEvent *event)
{
    if (TForm45 *v = Vista())
        v->MostrarImagen(true);
    QDialog::mouseMoveEvent(event);
}

void TForm44::mousePressEvent(QMouseEvent *event)
{
    if (TForm45 *v = Vista())
        v->MostrarImagen(true);
    QDialog::mousePressEvent(event);
}

// Does for the group boxes what the two mouse handlers do for the window itself. The event is not
// consumed here but goes on to the base class.
bool TForm44::eventFilter(QObject *objeto, QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
        if (TForm45 *v = Vista())
            v->MostrarImagen(true);
    return QDialog::eventFilter(objeto, event);
}
