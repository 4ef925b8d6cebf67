// TForm5: building the window, loading a row, the save and the callbook
// lookup. The Diplomas page's handlers are in contact_editor_awards.cpp.
#include "logbooks/contact_editor.h"

#include "logbooks/awards_list.h"
#include "logbooks/contact_editor_host.h"
#include "logcore/book_lock.h"
#include "logcore/callsign_check.h"
#include "logcore/contact.h"
#include "logcore/edit_message.h"
#include "logcore/log_save.h"
#include "logcore/number_parse.h"
#include "logcore/unsaved_changes.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/text_codec.h"
#include "platform/watchdog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <mutex>

// The one shared pointer to the editor. The destructor empties it again, so it does not outlive
// the window it points to.
TForm5 *Form5 = nullptr;
// Grid row of the contact on the form. Cargar sets it, and the save corrects it when the contact
// turns up on another row. It is only a starting point for the search; ClaveOriginal decides which
// contact is meant.
int FilaEditada = 0;

namespace
{

// Guards g_inputHook. Pregunta holds it just long enough to copy the hook.
std::mutex g_inputMutex;
TForm5::InputHook g_inputHook;

const QStringList kBandas = {QStringLiteral("160M"), QStringLiteral("80M"),   QStringLiteral("60M"),
                             QStringLiteral("40M"),  QStringLiteral("30M"),   QStringLiteral("20M"),
                             QStringLiteral("17M"),  QStringLiteral("15M"),   QStringLiteral("12M"),
                             QStringLiteral("11M"),  QStringLiteral("10M"),   QStringLiteral("6M"),
                             QStringLiteral("4M"),   QStringLiteral("2M"),    QStringLiteral("70CM"),
                             QStringLiteral("23CM"), QStringLiteral("13CM"),  QStringLiteral("6CM"),
                             QStringLiteral("3CM"),  QStringLiteral("1.5CM"), QStringLiteral("6MM")};
const QStringList kModos = {QStringLiteral("SSB"), QStringLiteral("CW"),   QStringLiteral("AM"),
                            QStringLiteral("FM"),  QStringLiteral("RTTY"), QStringLiteral("PSK"),
                            QStringLiteral("ROS"), QStringLiteral("SSTV"), QStringLiteral("FT4"),
                            QStringLiteral("FT8"), QStringLiteral("FT2"),  QStringLiteral("DIGITALVOICE"),
                            QStringLiteral("OTRO")};
const QStringList kViasQsl = {QStringLiteral("Directa"), QStringLiteral("Bureau"),
                              QStringLiteral("Eurao"),   QStringLiteral("Email"),
                              QStringLiteral("Digital"), QStringLiteral("En Mano")};

// Kept as a plain UTF-8 literal, so it has to go through QString::fromUtf8 before it is shown.
const char *const kMensajeFrecuencia =
    "La frecuencia debe de tener los MHZ separados del resto por un punto\r\ny debe estar dentro de las "
    "asignadas para el uso por radioaficionados.\r\nEjemplo: 7.000 MHZ";

void Traza(const QString &texto)
{
    TrazaQSO(QStringLiteral("EDIT"), QStringLiteral("-"), texto);
}

// True on the Qt platforms that draw no real windows. Nobody could answer a modal prompt there, so
// Pregunta returns its initial text instead of waiting for ever.
bool Headless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

// What the operator types into a box: in capitals where the box asks for
// them, and no longer than its limit. Text put in by the program is not
// cut (a longer cell loaded into the postcode box is kept whole).
class TValidadorCaja : public QValidator
{
  public:
    // A largo of 0 means no length limit. The parent, here the box itself, owns the validator and
    // deletes it.
    TValidadorCaja(bool mayusculas, int largo, QObject *padre)
        : QValidator(padre), mayusculas_(mayusculas), largo_(largo)
    {
    }
    State validate(QString &texto, int &) const override
    {
        // QValidator may rewrite the text it is given, and the line edit then takes the rewritten
        // text, so letters turn to capitals as they are typed.
        if (mayusculas_)
            texto = orv::MayusculasCp1252(texto);
        // Invalid makes the line edit refuse the keystroke. With a limit of 5, "28001" is accepted
        // and a sixth character never gets in.
        return largo_ > 0 && texto.size() > largo_ ? Invalid : Acceptable;
    }

  private:
    bool mayusculas_;
    int largo_;
};

// A box whose text is always in capitals, whoever writes it.
void CajaMayusculas(QLineEdit *caja, int largo = 0)
{
    caja->setValidator(new TValidadorCaja(true, largo, caja));
    // The validator does not rewrite what setText puts in, so this handler covers text loaded by
    // the program.
    QObject::connect(caja, &QLineEdit::textChanged, caja, [caja](const QString &t) {
        const QString up = orv::MayusculasCp1252(t);
        // Ends the recursion: the setText below fires textChanged again, and that second pass
        // finds the text already in capitals.
        if (up == t)
            return;
        // setText sends the cursor to the end. Without putting it back, a letter typed in the
        // middle of a word would throw the operator to the end of the box.
        const int pos = caja->cursorPosition();
        caja->setText(up);
        caja->setCursorPosition(pos);
    });
}

void ColorCaja(QWidget *caja, const QColor &color)
{
    // Base is the background of the text area. The early return spares a palette change, and the
    // repaint that comes with it, on each keystroke in a box that already has the right colour.
    QPalette p = caja->palette();
    if (p.color(QPalette::Base) == color)
        return;
    p.setColor(QPalette::Base, color);
    caja->setPalette(p);
}

void ColorNormal(QWidget *caja)
{
    // Takes the colour from the application's palette for this kind of widget, not a fixed white,
    // so a cleared mark matches the untouched boxes under any theme.
    ColorCaja(caja, QApplication::palette(caja).color(QPalette::Base));
}

void EnRojo(QWidget *caja)
{
    ColorCaja(caja, Qt::red);
}

QLabel *Etiqueta(const QString &texto, QWidget *caja)
{
    auto *l = new QLabel(texto);
    l->setBuddy(caja);
    return l;
}

QLineEdit *Caja(const char *nombre)
{
    // Created without a parent. The page's layout gives it one when it is added, and the box is
    // then deleted with its page.
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(nombre));
    return e;
}

QComboBox *Combo(const char *nombre, const QStringList &items, bool editable)
{
    auto *c = new QComboBox;
    c->setObjectName(QLatin1String(nombre));
    c->setEditable(editable);
    // NoInsert matters because Enter in an editable combo box would otherwise add the typed text
    // to its list.
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Shows up to 12 rows without scrolling: the 21 bands get 12 and the 6 QSL ways get 6. A list
    // that starts empty, like that of the awards, gets 8 because its length is not known yet.
    c->setMaxVisibleItems(items.size() > 0 ? std::min(int(items.size()), 12) : 8);
    return c;
}

QPushButton *Boton(const char *nombre, const QString &texto)
{
    auto *b = new QPushButton(texto);
    b->setObjectName(QLatin1String(nombre));
    // As speed buttons: no focus and never the dialog's default button,
    // so Enter stays with the field's own handler.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Label above box, as the window's pages lay them out.
void Celda(QGridLayout *g, int fila, int col, const QString &texto, QWidget *caja, int ancho = 1)
{
    // Each logical row takes two grid rows, label then box: fila 3 uses grid rows 6 and 7. Pages
    // that mix Celda with direct addWidget calls must count in grid rows.
    g->addWidget(Etiqueta(texto, caja), fila * 2, col, 1, ancho);
    g->addWidget(caja, fila * 2 + 1, col, 1, ancho);
}

} // namespace

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Editar Contacto"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    // Construir must run first, since Conectar uses the widgets it creates.
    Construir();
    Conectar();
}

TForm5::~TForm5()
{
    // The check keeps a second editor, when destroyed, from clearing a pointer that belongs to
    // another one.
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::Construir()
{
    auto *raiz = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(false);
    PageControl1->setElideMode(Qt::ElideNone);
    // General has to stay the first tab: Cargar and the refusals of the save bring it to the front
    // by index 0.
    PageControl1->addTab(PaginaGeneral(), QStringLiteral("General"));
    PageControl1->addTab(PaginaQsl(), QStringLiteral("QSL"));
    PageControl1->addTab(PaginaDatos(), QStringLiteral("Datos de contacto"));
    PageControl1->addTab(PaginaComentarios(), QStringLiteral("Comentarios"));
    PageControl1->addTab(PaginaDiplomas(), QStringLiteral("Diplomas"));
    raiz->addWidget(PageControl1, 1);

    SpeedButton1 = Boton("SpeedButton1", QStringLiteral("&Cancelar"));
    SpeedButton2 = Boton("SpeedButton2", QStringLiteral("&Guardar"));
    auto *botones = new QHBoxLayout;
    botones->addWidget(SpeedButton1);
    botones->addStretch(1);
    botones->addWidget(SpeedButton2);
    raiz->addLayout(botones);

    // A fixed window: the client area of the original (272 x 343) or what
    // the texts need, whichever is larger.
    setMinimumSize(272, 343);
    raiz->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget *TForm5::PaginaGeneral()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("TabSheet1"));
    auto *g = new QGridLayout(p);
    Edit1 = Caja("Edit1");
    CajaMayusculas(Edit1);
    MaskEdit1 = Caja("MaskEdit1");
    // The original's masks "!90:00;1;_" and "!9999/99/00;1;_": Qt always
    // keeps the separators in the text, so the "save literals" flag goes.
    MaskEdit1->setInputMask(QStringLiteral("!90:00;_"));
    MaskEdit2 = Caja("MaskEdit2");
    MaskEdit2->setInputMask(QStringLiteral("!9999/99/00;_"));
    ComboBox1 = Combo("ComboBox1", kBandas, true);
    // The capitals rule goes on the inner line edit, which holds the text of an editable combo
    // box.
    CajaMayusculas(ComboBox1->lineEdit());
    ComboBox2 = Combo("ComboBox2", kModos, true);
    CajaMayusculas(ComboBox2->lineEdit());
    Edit3 = Caja("Edit3");
    CajaMayusculas(Edit3);
    Edit2 = Caja("Edit2");
    CajaMayusculas(Edit2);
    Edit4 = Caja("Edit4");
    CajaMayusculas(Edit4);
    // Has no validator, so anything can be typed. SpeedButton2Click cleans the frequency and
    // checks it against the bands.
    Edit14 = Caja("Edit14");
    Celda(g, 0, 0, QStringLiteral("Distintivo"), Edit1, 2);
    Celda(g, 1, 0, QStringLiteral("UTC:"), MaskEdit1);
    Celda(g, 1, 1, QStringLiteral("Fecha:"), MaskEdit2);
    Celda(g, 2, 0, QStringLiteral("Banda"), ComboBox1);
    Celda(g, 2, 1, QStringLiteral("Modo"), ComboBox2);
    Celda(g, 3, 0, QStringLiteral("RST Enviado"), Edit3);
    Celda(g, 3, 1, QStringLiteral("RST Recibido"), Edit2);
    Celda(g, 4, 0, QStringLiteral("Operador"), Edit4);
    Celda(g, 4, 1, QStringLiteral("Frecuencia"), Edit14);
    // The five Celda rows above fill grid rows 0 to 9, so row 10 takes the spare height and keeps
    // the boxes together at the top.
    g->setRowStretch(10, 1);
    return p;
}

QWidget *TForm5::PaginaQsl()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("TabSheet2"));
    auto *v = new QVBoxLayout(p);
    const auto casilla = [](const char *nombre, const QString &texto) {
        auto *c = new QCheckBox(texto);
        c->setObjectName(QLatin1String(nombre));
        return c;
    };
    CheckBox1 = casilla("CheckBox1", QStringLiteral("QSL Enviada"));
    CheckBox2 = casilla("CheckBox2", QStringLiteral("QSL Recibida"));
    // Editable, so a way that is not in the list can still be loaded, shown and saved.
    ComboBox3 = Combo("ComboBox3", kViasQsl, true);
    CheckBox3 = casilla("CheckBox3", QStringLiteral("QSL Electrónica Enviada *"));
    CheckBox4 = casilla("CheckBox4", QStringLiteral("QSL Electrónica Recibida *"));
    v->addWidget(CheckBox1);
    v->addWidget(CheckBox2);
    v->addWidget(Etiqueta(QStringLiteral("Modo:"), ComboBox3));
    v->addWidget(ComboBox3);
    v->addSpacing(8);
    v->addWidget(CheckBox3);
    v->addWidget(CheckBox4);
    for (const QString &nota :
         {QStringLiteral("* Radioaficionados: eQSL.cc"), QStringLiteral("* CB: MyeQSL")}) {
        auto *l = new QLabel(nota);
        QFont f = l->font();
        f.setItalic(true);
        f.setPointSizeF(f.pointSizeF() * 0.85);
        l->setFont(f);
        v->addWidget(l);
    }
    v->addStretch(1);
    return p;
}

QWidget *TForm5::PaginaDatos()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("TabSheet3"));
    auto *g = new QGridLayout(p);
    Edit5 = Caja("Edit5");
    Edit6 = Caja("Edit6");
    Edit7 = Caja("Edit7");
    Edit8 = Caja("Edit8");
    // At most 5 typed characters, with letter case left as typed.
    Edit8->setValidator(new TValidadorCaja(false, 5, Edit8));
    Edit9 = Caja("Edit9");
    Edit10 = Caja("Edit10");
    // Capitals, and at most 6 typed characters.
    CajaMayusculas(Edit10, 6);
    Edit11 = Caja("Edit11");
    CajaMayusculas(Edit11);
    Edit12 = Caja("Edit12");
    Celda(g, 0, 0, QStringLiteral("Nombre"), Edit5, 2);
    // Placed by hand because the two address lines share one label, which Celda cannot do. The
    // name above already took grid rows 0 and 1.
    g->addWidget(Etiqueta(QStringLiteral("Dirección"), Edit6), 2, 0, 1, 2);
    g->addWidget(Edit6, 3, 0, 1, 2);
    g->addWidget(Edit7, 4, 0, 1, 2);
    g->addWidget(Etiqueta(QStringLiteral("C.P."), Edit8), 5, 0);
    g->addWidget(Etiqueta(QStringLiteral("País"), Edit9), 5, 1);
    g->addWidget(Edit8, 6, 0);
    g->addWidget(Edit9, 6, 1);
    g->addWidget(Etiqueta(QStringLiteral("Locator"), Edit10), 7, 0);
    g->addWidget(Etiqueta(QStringLiteral("Email"), Edit11), 7, 1);
    g->addWidget(Edit10, 8, 0);
    g->addWidget(Edit11, 8, 1);
    g->addWidget(Etiqueta(QStringLiteral("QSL Vía"), Edit12), 9, 0, 1, 2);
    g->addWidget(Edit12, 10, 0, 1, 2);
    SpeedButton4 = Boton("SpeedButton4", QStringLiteral("Descargar Info"));
    g->addWidget(SpeedButton4, 11, 0);
    auto *aviso = new QLabel(QStringLiteral("Tienes que estar conectado a\nlas bases de datos (DB)."));
    QFont f = aviso->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    aviso->setFont(f);
    g->addWidget(aviso, 11, 1);
    g->setRowStretch(12, 1);
    return p;
}

QWidget *TForm5::PaginaComentarios()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("TabSheet4"));
    auto *v = new QVBoxLayout(p);
    Memo3 = new QPlainTextEdit;
    Memo3->setObjectName(QStringLiteral("Memo3"));
    v->addWidget(Memo3);
    return p;
}

QWidget *TForm5::PaginaDiplomas()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("TabSheet5"));
    auto *g = new QGridLayout(p);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // With this policy the list emits customContextMenuRequested instead of handling the right
    // click itself; Conectar opens PopupMenu1 from that signal.
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    EditarEntrada1 = PopupMenu1->addAction(QStringLiteral("&Editar Entrada"));
    EditarEntrada1->setObjectName(QStringLiteral("EditarEntrada1"));
    EliminarEntrada1 = PopupMenu1->addAction(QStringLiteral("E&liminar Entrada"));
    EliminarEntrada1->setObjectName(QStringLiteral("EliminarEntrada1"));
    // Left empty and not editable: FormShow fills it from the awards file each time the form is
    // shown, so the operator can choose only a name from that list.
    ComboBox4 = Combo("ComboBox4", {}, false);
    Edit13 = Caja("Edit13");
    CajaMayusculas(Edit13);
    SpeedButton6 = Boton("SpeedButton6", QStringLiteral("&Añadir Referencia"));
    SpeedButton7 = Boton("SpeedButton7", QStringLiteral("+Diploma"));
    g->addWidget(Etiqueta(QStringLiteral("Referencia para los diplomas"), ListBox1), 0, 0, 1, 2);
    g->addWidget(ListBox1, 1, 0, 1, 2);
    g->addWidget(Etiqueta(QStringLiteral("Diploma"), ComboBox4), 2, 0);
    g->addWidget(Etiqueta(QStringLiteral("Referencia"), Edit13), 2, 1);
    g->addWidget(ComboBox4, 3, 0);
    g->addWidget(Edit13, 3, 1);
    g->addWidget(SpeedButton6, 4, 0);
    g->addWidget(SpeedButton7, 4, 1);
    g->setRowStretch(1, 1);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    return p;
}

void TForm5::Conectar()
{
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm5::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm5::SpeedButton2Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TForm5::SpeedButton4Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TForm5::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TForm5::SpeedButton7Click);
    connect(EditarEntrada1, &QAction::triggered, this, &TForm5::EditarEntrada1Click);
    connect(EliminarEntrada1, &QAction::triggered, this, &TForm5::EliminarEntrada1Click);
    // A list reports the click position relative to its viewport, not its outer frame, so the
    // viewport has to do the mapping to the screen.
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos)); });
    // While Cargar fills the form this stays quiet; otherwise the host would be asked about the
    // new call while the other boxes still held the previous contact. Cargar calls Edit1Change
    // itself once everything is in.
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        if (!cargando_)
            Edit1Change();
    });
    // These two need no cargando_ check, since their handlers do no more than remove the red mark.
    connect(Edit2, &QLineEdit::textChanged, this, &TForm5::Edit2Change);
    connect(Edit3, &QLineEdit::textChanged, this, &TForm5::Edit3Change);
    // A time or date marked by a refused save loses its mark once it changes.
    for (QLineEdit *e : {MaskEdit1, MaskEdit2})
        connect(e, &QLineEdit::textChanged, this, [e] { ColorNormal(e); });
    // Only the operator's change of the band empties the frequency: a
    // choice from the list or typing, never the program setting the box.
    connect(ComboBox1, &QComboBox::activated, this, &TForm5::ComboBox1Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm5::ComboBox1Change);

    // Enter in any control saves the contact; in the reference box it adds
    // the reference.
    for (QWidget *w : std::initializer_list<QWidget *>{
             Edit1,     MaskEdit1, MaskEdit2, ComboBox1, ComboBox2, Edit3,    Edit2,     Edit4, Edit14,
             CheckBox1, CheckBox2, ComboBox3, CheckBox3, CheckBox4, Edit5,    Edit6,     Edit7, Edit8,
             Edit9,     Edit10,    Edit11,    Edit12,    Memo3,     ListBox1, ComboBox4, Edit13})
        w->installEventFilter(this);
    // Typing in a free-text list box goes to its line.
    for (QComboBox *c : {ComboBox1, ComboBox2, ComboBox3})
        c->lineEdit()->installEventFilter(this);
}

// Sees key presses before the watched control does. This is how Enter gets one meaning over the
// whole form, even in controls that would use the key themselves.
bool TForm5::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main Enter key and Key_Enter the one on the numeric keypad.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            if (watched == Edit13)
                SpeedButton6Click();
            else
                SpeedButton2Click();
            // Swallows the key. If it went on, Memo3 would also insert a line break. The cost is
            // that Enter cannot start a new line in the comment box.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The form was already open then, so it must not be moved or have its awards list
    // reloaded.
    if (event->spontaneous())
        return;
    // Puts the centre of the form on the centre of the main window. With that centre at (500,
    // 400), a form of 272 x 343 gets its corner at (365, 229). Without a host or a main window,
    // the position is left alone.
    if (TAnfitrionEditor *host = AnfitrionEditor())
        if (QWidget *principal = host->VentanaPrincipal())
            move(principal->geometry().center() - rect().center());
    FormShow();
}

void TForm5::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Saving, cancelling and closing the window all hide the form, so FormHide runs for each of
    // them. Minimising is a spontaneous hide and is skipped.
    if (!event->spontaneous())
        FormHide();
}

// ------------------------------------------------------------- Load and show

void TForm5::Cargar(const TDatosEditor &d, int fila)
{
    // Holds back Edit1Change until every box carries the new contact.
    cargando_ = true;
    PageControl1->setCurrentIndex(0);
    // In an editable box this sets the text even when it is not in the list, so an unusual band or
    // mode is not lost. It fires neither of the signals tied to ComboBox1Change, so the frequency
    // loaded below survives.
    ComboBox1->setCurrentText(d.Banda);
    ComboBox2->setCurrentText(d.Modo);
    Edit1->setText(d.Indicativo);
    MaskEdit1->setText(d.Hora);
    MaskEdit2->setText(d.Fecha);
    Edit3->setText(d.RstEnviado);
    Edit2->setText(d.RstRecibido);
    Edit4->setText(d.Operador);
    Edit14->setText(d.Frecuencia);
    CheckBox1->setChecked(d.QslEnviada);
    CheckBox2->setChecked(d.QslRecibida);
    ComboBox3->setCurrentText(d.ViaQsl);
    CheckBox3->setChecked(d.EqslEnviada);
    CheckBox4->setChecked(d.EqslRecibida);
    Edit5->setText(d.Nombre);
    Edit6->setText(d.Direccion1);
    Edit7->setText(d.Direccion2);
    Edit8->setText(d.CodigoPostal);
    Edit9->setText(d.Pais);
    Edit10->setText(d.Locator);
    Edit11->setText(d.Email);
    Edit12->setText(d.InfoQsl);
    Memo3->setPlainText(d.Comentario);
    ListBox1->clear();
    ListBox1->addItems(d.Diplomas);
    Edit13->clear();
    // Needed even though a change of text clears a mark: a box that already held the same text
    // emits no signal, and red from an earlier refused save would stay.
    for (QLineEdit *w : {Edit1, Edit2, Edit3, MaskEdit1, MaskEdit2})
        ColorNormal(w);
    // The contact's key as it was on loading. It must not follow the edits: if the operator
    // corrects the call, the save still has to find the row, and tell the other stations about it,
    // under the old key.
    ClaveOriginal = d.ClaveOriginal;
    FilaEditada = fila;
    // Released before the call to Edit1Change, so later typing is followed again.
    cargando_ = false;
    // The call was loaded: the main window's panel and call list follow it.
    Edit1Change();
    motivoRechazo_.clear();
    // When the form is loaded before being shown, the box is not visible yet and FormShow gives it
    // the focus instead.
    if (Edit1->isVisible())
        Edit1->setFocus(Qt::OtherFocusReason);
}

// Copies the boxes as they stand and checks nothing. The save calls it after writing back the
// cleaned frequency and its band, so the result carries those corrections.
TDatosEditor TForm5::Valores() const
{
    TDatosEditor d;
    d.Indicativo = Edit1->text();
    d.ClaveOriginal = ClaveOriginal;
    d.Frecuencia = Edit14->text();
    d.RstRecibido = Edit2->text();
    d.RstEnviado = Edit3->text();
    d.Operador = Edit4->text();
    // Unfilled places of the masks read as blanks.
    d.Hora = MaskEdit1->displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
    // displayText keeps unfilled places where they are: "2024/0_/15" becomes "2024/0 /15". Plain
    // text() would drop the blank and close the gap.
    d.Fecha = MaskEdit2->displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
    d.Banda = ComboBox1->currentText();
    d.Modo = ComboBox2->currentText();
    d.QslEnviada = CheckBox1->isChecked();
    d.QslRecibida = CheckBox2->isChecked();
    d.ViaQsl = ComboBox3->currentText();
    d.EqslEnviada = CheckBox3->isChecked();
    d.EqslRecibida = CheckBox4->isChecked();
    d.Nombre = Edit5->text();
    d.Direccion1 = Edit6->text();
    d.Direccion2 = Edit7->text();
    d.CodigoPostal = Edit8->text();
    d.Pais = Edit9->text();
    d.Locator = Edit10->text();
    d.Email = Edit11->text();
    d.InfoQsl = Edit12->text();
    d.Comentario = Memo3->toPlainText();
    for (int i = 0; i < ListBox1->count(); ++i)
        d.Diplomas << ListBox1->item(i)->text();
    return d;
}

// Runs each time the form is shown by the program, so names added to the awards file since the
// last time appear.
void TForm5::FormShow()
{
    QStringList diplomas;
    QString error;
    // A file that cannot be read does not stop the editor. LeerDiplomas leaves the list empty, the
    // reason goes to the error log, and the failure is kept in diplomasIlegibles_.
    diplomasIlegibles_ = !LeerDiplomas(&diplomas, &error);
    if (diplomasIlegibles_)
        TrazaError(QStringLiteral("Editor: no se puede leer diplomas.orv: ") + error);
    // The file's own order is not relied on, as it may hold names in any order.
    OrdenarDiplomas(diplomas);
    ComboBox4->clear();
    ComboBox4->addItems(diplomas);
    // Filling an empty combo box selects its first item. Clearing that makes the operator choose
    // an award, so the first one is not taken by accident.
    ComboBox4->setCurrentIndex(-1);

    // A slave keeps the QSL marks and the station's data as the master
    // has them; locator, e-mail, comment and awards stay editable.
    TAnfitrionEditor *host = AnfitrionEditor();
    // Without a host the form behaves as on a master, with everything enabled.
    const bool esclavo = host && host->EsEsclavo();
    for (QWidget *w :
         std::initializer_list<QWidget *>{CheckBox1, CheckBox2, CheckBox3, CheckBox4, ComboBox3, Edit5, Edit6,
                                          Edit7, Edit8, Edit9, Edit12, SpeedButton4})
        w->setEnabled(!esclavo);
    if (!esclavo)
        for (QWidget *w : std::initializer_list<QWidget *>{Edit10, Edit11, Memo3, ListBox1, ComboBox4, Edit13,
                                                           SpeedButton6, SpeedButton7})
            w->setEnabled(true);

    // A stored "0" is shown as a blank box. That also lets the contact be saved: a blank frequency
    // skips the band check.
    if (Edit14->text() == QLatin1String("0"))
        Edit14->clear();
    if (Edit1->isVisible() && Edit1->isEnabled())
        Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm5::FormHide()
{
    // Runs after a cancel as well as after a save. The contest is recalculated from the log only
    // while its panel is visible.
    TAnfitrionEditor *host = AnfitrionEditor();
    if (host && host->ConcursoVisible())
        host->RecalcularConcursoDesdeLog();
}

// ------------------------------------------------------------ Box changes

void TForm5::Edit1Change()
{
    if (TAnfitrionEditor *host = AnfitrionEditor()) {
        const QString indi = Edit1->text();
        // An empty call has nothing to look up, so the list of calls is emptied rather than left
        // showing matches for the previous text.
        if (indi.isEmpty()) {
            host->VaciarListaIndicativos();
        } else {
            host->damedatos(indi, ComboBox1->currentText());
            host->compruebapartereves(indi);
        }
    }
    // Any change to the call removes the red mark of a refused save; the next save checks it
    // afresh.
    ColorNormal(Edit1);
}

void TForm5::Edit2Change()
{
    ColorNormal(Edit2);
}

void TForm5::Edit3Change()
{
    ColorNormal(Edit3);
}

void TForm5::ComboBox1Change()
{
    // The save takes the band from the frequency when there is one. If 7.100 stayed in the box
    // after a change from 40M to 20M, the save would put 40M back.
    Edit14->clear();
}

// ------------------------------------------------------------------ Save

void TForm5::SpeedButton1Click()
{
    // Closes without touching grid or file. The edits stay only in the boxes, and the next Cargar
    // overwrites them.
    reject();
}

// Common end of every refused save. It only records and reports: the caller still has to return,
// and the form stays open with what was typed.
void TForm5::Rechazar(const QString &motivo, bool mostrar)
{
    motivoRechazo_ = motivo;
    // Done before the message box, which blocks until it is answered, so the saving state 2 is not
    // left standing while the operator reads.
    MarcarEstadoEditor(0, 0);
    if (mostrar)
        orv::ShowMessage(motivo, this);
}

// Runs in a fixed order: check the boxes, find the row again, write the grid, write the file, tell
// the other stations, refresh the windows, close. Each refusal comes before the grid is written,
// and a failed first file write puts the old row back, so up to that point the log is either fully
// changed or unchanged.
void TForm5::SpeedButton2Click()
{
    // The answers of a running callbook lookup have yet to reach the boxes, so a save now would
    // store the contact without them.
    if (consultando_)
        return;
    motivoRechazo_.clear();
    TAnfitrionEditor *host = AnfitrionEditor();
    TStringGrid *grid = host ? host->RejillaLog() : nullptr;
    if (!grid) {
        Rechazar(QStringLiteral("No hay ningún log abierto; no se ha guardado."), true);
        return;
    }
    int N = FilaEditada;
    const QString fila = QString::number(N);
    MarcarEstadoEditor(2, N);
    // Written before any check, so the log also shows what the boxes held when a save is refused.
    Traza(QStringLiteral("inicio fila=") + fila + QStringLiteral(" call=") + Edit1->text() +
          QStringLiteral(" banda=") + ComboBox1->currentText() + QStringLiteral(" modo=") +
          ComboBox2->currentText() + QStringLiteral(" freq=") + Edit14->text() + QStringLiteral(" rstE=") +
          Edit3->text() + QStringLiteral(" rstR=") + Edit2->text() + QStringLiteral(" matricula=") +
          Edit5->text());

    // The band of the frequency; a blank frequency keeps the band box.
    if (!Edit14->text().trimmed().isEmpty()) {
        const QString banda = BandaDeFrecuenciaEditor(Edit14->text());
        // The cleaned text replaces the typed one only if something is left of it; otherwise the
        // operator still sees what was typed.
        const QString limpio = CleanDecimalText(Edit14->text());
        if (!limpio.isEmpty())
            Edit14->setText(limpio);
        if (banda.isEmpty()) {
            Traza(QStringLiteral("RECHAZO frecuencia \"") + Edit14->text() +
                  QStringLiteral("\" fuera de las bandas; el formulario sigue abierto"));
            PageControl1->setCurrentIndex(0);
            if (Edit14->isVisible() && Edit14->isEnabled())
                Edit14->setFocus(Qt::OtherFocusReason);
            // Selects the text so that the first key typed replaces it.
            Edit14->selectAll();
            Rechazar(QString::fromUtf8(kMensajeFrecuencia), true);
            return;
        }
        // The frequency wins over the band box. This has to happen before Valores reads the band,
        // and setting the box from here does not empty the frequency.
        ComboBox1->setCurrentText(banda);
    }

    // Call longer than 2, reports longer than 1: each failing box turns red
    // and takes the focus in turn, so the last one keeps it.
    QStringList fallos;
    // Marks one box and adds its reason to fallos. It opens General because each box passed to it
    // is on that page, and a box on a hidden tab could not take the focus.
    const auto falla = [&](QLineEdit *caja, const QString &texto) {
        EnRojo(caja);
        PageControl1->setCurrentIndex(0);
        if (caja->isVisible() && caja->isEnabled())
            caja->setFocus(Qt::OtherFocusReason);
        fallos << texto;
    };
    // "EA" is refused here and "EA1" goes on to the full check below. For the reports, "5" is
    // refused and "59" passes.
    if (Edit1->text().size() <= 2)
        falla(Edit1, QStringLiteral("El distintivo debe tener más de 2 caracteres."));
    if (Edit2->text().size() <= 1)
        falla(Edit2, QStringLiteral("El RST recibido debe tener más de 1 carácter."));
    if (Edit3->text().size() <= 1)
        falla(Edit3, QStringLiteral("El RST enviado debe tener más de 1 carácter."));
    if (!fallos.isEmpty()) {
        // No message box here: the red boxes show what is wrong, and the joined reasons remain in
        // motivoRechazo_.
        Rechazar(fallos.join(QLatin1Char('\n')), false);
        return;
    }
    // An empty reason means the call is valid.
    if (const QString motivo = MotivoIndicativoNoValido(Edit1->text()); !motivo.isEmpty()) {
        falla(Edit1, motivo);
        Traza(QStringLiteral("RECHAZO fila=") + fila + QStringLiteral(": ") + motivo);
        Rechazar(QStringLiteral("No se ha guardado: ") + motivo + QLatin1Char('.'), true);
        return;
    }

    TDatosEditor d = Valores();
    const std::optional<QDateTime> momento = FechaHoraEditor(d.Fecha, d.Hora);
    if (!momento) {
        // The field at fault is named with what it holds, and marked.
        const TFalloFechaHora f = FalloFechaHora(d.Fecha, d.Hora, FechaHoraEditor);
        // Date and time are tested separately, so both boxes can turn red in one attempt.
        if (f.fecha)
            falla(MaskEdit2, f.motivo);
        if (f.hora)
            falla(MaskEdit1, f.motivo);
        Traza(QStringLiteral("RECHAZO fila=") + fila + QStringLiteral(": ") + f.motivo);
        Rechazar(QStringLiteral("No se ha guardado: ") + f.motivo + QLatin1Char('.'), true);
        return;
    }
    // Both texts are rewritten from the parsed moment, which gives them one fixed form with
    // leading zeros: five past nine is stored as "09:05".
    d.Fecha = momento->toString(QStringLiteral("yyyy/MM/dd"));
    d.Hora = momento->toString(QStringLiteral("hh:mm"));

    // Another station's deletion or a merge may have moved the contact
    // while the editor was open: the row is found again by its key.
    const int encontrada = FilaDelContacto(*grid, N, ClaveOriginal);
    // No row carries the key any more. Writing to the old row number would overwrite some other
    // contact.
    if (encontrada < 0) {
        Traza(QStringLiteral("contacto desaparecido fila=") + fila + QStringLiteral(" clave=") +
              ClaveOriginal);
        Rechazar(QStringLiteral("El contacto ya no está en el log; no se ha guardado."), true);
        return;
    }
    if (encontrada != N) {
        Traza(QStringLiteral("contacto movido fila=") + fila + QStringLiteral(" -> ") +
              QString::number(encontrada));
        N = encontrada;
        // The global follows the move, so if the save is refused further down, the next attempt
        // starts from the right row. From here on use N and n; fila still holds the old number.
        FilaEditada = N;
        MarcarEstadoEditor(2, N);
    }
    const QString n = QString::number(N);

    // A copy taken before the write, used three times: as the base of the new row, to undo a
    // failed save, and to work out which columns changed.
    const GridRow antes = grid->RowCells(N);
    const GridRow nueva = FilaGuardadaEditor(antes, d, *momento);
    // The contact file is Windows-1252: a character it cannot hold would
    // be stored as "?" without a word, so the save is refused as the entry
    // panel refuses the add.
    const QString noGuardables = CaracteresNoGuardablesDeFila(nueva);
    if (!noGuardables.isEmpty()) {
        Traza(QStringLiteral("RECHAZO fila=") + n + QStringLiteral(": ") + noGuardables);
        Rechazar(noGuardables + QStringLiteral(". Cámbialos y vuelve a guardar; no se ha guardado."), true);
        return;
    }
    const QString archivo = host->ArchivoLogActual();
    // Another program took the book: the edit would stay in this grid only.
    // The form stays open with the edit, and the box says how to get the
    // book back.
    if (!archivo.trimmed().isEmpty() && LibroPerdidoAqui(archivo)) {
        Traza(QStringLiteral("RECHAZO fila=") + n + QStringLiteral(": otro programa tiene el log"));
        const QString texto = TextoLibroPerdido(*grid, archivo);
        // Recorded without a box of its own, because the warning just below shows the same text.
        Rechazar(texto, false);
        orv::ShowWarning(texto, this);
        return;
    }
    // SaveStringGrid writes out the grid, so the new row has to be in it before the file is saved.
    grid->SetRowCells(N, nueva);
    try {
        SaveStringGrid(*grid, archivo);
        Traza(QStringLiteral("log guardado fila=") + n);
    } catch (const LogFileError &e) {
        // Grid, file and the other stations stay as they were; "&Guardar"
        // can be pressed again.
        grid->SetRowCells(N, antes);
        Traza(QStringLiteral("ERROR al guardar fila=") + n + QStringLiteral(": ") + ExceptionClassName(e) +
              QStringLiteral(": ") + e.message());
        TrazaError(QStringLiteral("Editor: error al guardar el log: ") + e.message());
        Rechazar(e.message() + QStringLiteral("\r\nEl formulario sigue abierto; revisa el fichero del log."),
                 true);
        return;
    }
    // Compares the two row copies rather than the grid, so it lists the operator's changes and
    // nothing the later steps may fill in.
    const QList<int> cambiadas = ColumnasCambiadas(antes, nueva);
    // Uses the key from before the edit, under which the contact was known until now.
    host->SincroAnotarEdicion(ClaveOriginal, N, cambiadas);

    host->ListaIndicativosEnVerde();
    host->ReiniciarBotonAnadir();

    // An edit is queued for the other stations only with synchronisation on, and not while a
    // message from one of them is being processed.
    if (host->SincronizarMarcado() && !host->ProcesandoRemoto()) {
        Traza(QStringLiteral("EDITAR fila=") + n + QStringLiteral(" band=") + grid->Cells(kColBanda, N) +
              QStringLiteral(" mode=") + grid->Cells(kColModo, N) + QStringLiteral(" freq=") +
              grid->Cells(kColFrecuencia, N) + QStringLiteral(" call=") + grid->Cells(kColDistintivo, N));
        // Carries the row as it now stands, the old key to find it by, and the list of changed
        // columns.
        host->SincroEncolar(MensajeEditarDeFila(grid->RowCells(N), N, ClaveOriginal, cambiadas));
    }

    // The edit is already in the file here, so a failure in these follow-up steps is logged and
    // the form still closes. Refusing now would suggest that nothing had been saved.
    try {
        host->dameconfirmados();
        // Contacts on 11M are left out of the automatic data request, whatever the host's setting.
        if (ComboBox1->currentText() != QLatin1String("11M") && host->DatosAutomaticosMarcados())
            host->DameDatosRemotos(N, grid->Cells(kColNumeral, N));
        host->ActualizarEstadisticas();
        host->RefrescarContactoActual(N, grid->Cells(kColDistintivo, N), grid->Cells(kColBanda, N));
    } catch (const std::exception &e) {
        Traza(QStringLiteral("aviso tras guardar fila=") + n + QStringLiteral(": ") + ExceptionClassName(e) +
              QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }

    // Stores whatever the steps above may have changed in the grid. The edit itself went into the
    // file with the first save, so a failure here is logged and the form closes all the same.
    try {
        SaveStringGrid(*grid, archivo);
    } catch (const LogFileError &e) {
        Traza(QStringLiteral("error en el guardado final fila=") + n + QStringLiteral(": ") +
              ExceptionClassName(e) + QStringLiteral(": ") + e.message());
        TrazaError(QStringLiteral("Editor: error en el guardado final: ") + e.message());
    }

    Traza(QStringLiteral("cerrado fila=") + n);
    // accept hides the form, and with it FormHide may recalculate the contest. State 3 covers that
    // work, and the reset to 0 comes only once it is over.
    MarcarEstadoEditor(3, N);
    accept();
    MarcarEstadoEditor(0, 0);
}

// --------------------------------------------------------- Callbook lookup

void TForm5::SpeedButton4Click()
{
    TAnfitrionEditor *host = AnfitrionEditor();
    // A second press during a lookup is ignored.
    if (!host || consultando_)
        return;
    // Starts from what the boxes hold, so any field the lookup leaves alone comes back with the
    // operator's own text.
    TCamposCallbook c{Edit5->text(), Edit6->text(),  Edit7->text(),  Edit8->text(),
                      Edit9->text(), Edit10->text(), Edit11->text(), Edit12->text()};
    // Blocks both a second lookup and a save until the answer is back.
    consultando_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    host->ConsultarCallbook(Edit1->text(), ComboBox1->currentText(), c);
    QApplication::restoreOverrideCursor();
    consultando_ = false;
    // Pairs each box with its field; the order must match the members named here, not the layout
    // of the page.
    const std::pair<QLineEdit *, const QString *> cajas[] = {
        {Edit5, &c.Nombre}, {Edit6, &c.Direccion1}, {Edit7, &c.Direccion2}, {Edit8, &c.CodigoPostal},
        {Edit9, &c.Pais},   {Edit10, &c.Locator},   {Edit11, &c.Email},     {Edit12, &c.InfoQsl}};
    // Boxes whose text is unchanged are skipped, which keeps their cursor and sends no change
    // signal. Locator and e-mail are turned to capitals by their own handlers.
    for (const auto &[caja, valor] : cajas)
        if (caja->text() != *valor)
            caja->setText(*valor);
}

// ---------------------------------------------------------------- Prompts

void TForm5::SetInputHookForTests(InputHook hook)
{
    // Replaces the hook for every editor in the program; an empty one brings the real dialog back.
    std::lock_guard<std::mutex> lock(g_inputMutex);
    g_inputHook = std::move(hook);
}

// Asks for one line of text. The hook comes first, then the check for a platform without windows,
// and only then the dialog. Cancelling returns the initial text, so the caller cannot tell it from
// an accepted answer that was left unchanged.
QString TForm5::Pregunta(const QString &titulo, const QString &texto, const QString &inicial)
{
    InputHook hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook that
        // installs another one does not deadlock.
        std::lock_guard<std::mutex> lock(g_inputMutex);
        hook = g_inputHook;
    }
    // A hook that returns no value stands for a cancelled prompt and gives the initial text.
    if (hook)
        return hook(titulo, texto, inicial).value_or(inicial);
    if (Headless())
        return inicial;
    bool ok = false;
    const QString r = QInputDialog::getText(this, titulo, texto, QLineEdit::Normal, inicial, &ok);
    return ok ? r : inicial;
}
