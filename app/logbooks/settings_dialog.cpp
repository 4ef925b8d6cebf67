/*
 * Runs the dialog that creates a log book and holds the header of the open one. Memo1 is that
 * header's lines and the hidden Label6 its path; AplicarCabecera fills both, and the boxes, after
 * an open. A creation goes from ComprobarAntesDeCrear through DatosDelFormulario to the two files
 * on disk, and last to AplicarCreacion, which changes the main window through LogBookHost.
 * PrepararNuevo keeps a snapshot that reject puts back. Contest definitions fill the same boxes;
 * limpio tells whether a show clears the form, importar whether a new contest keeps the imported
 * lists.
 */
#include "logbooks/settings_dialog.h"

#include "logbooks/contest_wizard.h"
#include "logbooks/log_book_host.h"
#include "logbooks/log_paths.h"
#include "logbooks/open_log_book.h"
#include "logcore/book_lock.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include <mutex>

// Set by the constructor and cleared by the destructor, so code that reaches the dialog through it
// must test for null first.
TForm4 *Form4 = nullptr;

namespace
{

// Guards g_inputHook, which is set by SetInputHookForTests and read by InputBox.
std::mutex g_inputMutex;
TForm4::InputHook g_inputHook;

// True on the Qt platforms that have no screen, where a modal box would wait for an answer nobody
// can give.
bool Headless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

// Asks for one line of text. No value means cancelled, which differs from an empty answer that was
// accepted. Without a screen and without a hook the question counts as cancelled.
std::optional<QString> InputBox(QWidget *parent, const QString &titulo, const QString &texto)
{
    TForm4::InputHook hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook that sets
        // another hook does not deadlock.
        std::lock_guard<std::mutex> lock(g_inputMutex);
        hook = g_inputHook;
    }
    if (hook)
        return hook(titulo, texto);
    if (Headless())
        return std::nullopt;
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, titulo, texto, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

// Boxes whose text is always upper case, as the operator types it.
void UpperCase(QLineEdit *e)
{
    // textEdited fires for typing but not for setText, so the correction below does not call this
    // handler again, and values set from a header keep their letter case.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const QString up = orv::MayusculasCp1252(t);
        if (up != t) {
            // setText moves the cursor to the end; without putting it back, a letter typed in the
            // middle of a word would throw the operator out of place.
            const int pos = e->cursorPosition();
            e->setText(up);
            e->setCursorPosition(pos);
        }
    });
}

QComboBox *Selector(QWidget *parent, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

// The numbers 0 to last as text, both ends included: Range(3) gives "0", "1", "2", "3". Header
// values are matched against these texts, not against indexes.
QStringList Range(int last)
{
    QStringList r;
    for (int i = 0; i <= last; ++i)
        r << QString::number(i);
    return r;
}

// Puts a header value into a selector; a value that is not one of its
// entries leaves it showing nothing.
void SetSelector(QComboBox *c, const QString &value)
{
    // findText gives -1 when nothing matches, and index -1 is the selector's empty state. With
    // Range(3), "2" selects index 2 and "7" selects nothing.
    c->setCurrentIndex(c->findText(value, Qt::MatchExactly));
}

QStringList Items(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Puts a definition's value into a selector; a value that is not one of
// its entries is added, so it reaches the new header as it stands.
void PonerTexto(QComboBox *c, const QString &value)
{
    int i = c->findText(value, Qt::MatchExactly);
    if (i < 0) {
        c->addItem(value);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

void SetItems(QListWidget *l, const QStringList &items)
{
    l->clear();
    l->addItems(items);
}

// Blanks around the number are allowed: " 28 " is true. Empty text, "12a" and numbers too large
// for an int are false.
bool IsWholeNumber(const QString &s)
{
    bool ok = false;
    s.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// What the operator can alter in the form, plus the two flags that steer it. Selectors are kept by
// index, so one that shows nothing comes back as -1. Memo1 and the header path are left out,
// because preparing a new log book does not touch them.
struct TForm4::EstadoFormulario {
    QString edit[5];
    QStringList operadores;
    int combo[7] = {};
    bool check[5] = {};
    int limpio = 0;
    int importar = 0;
};

// Builds the controls as children of the dialog, which owns and deletes them. The selectors get
// their first index before the signals are connected, so no handler runs on a half-built form.
TForm4::TForm4(QWidget *parent) : QDialog(parent)
{
    Form4 = this;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Configuración de la Expedición"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);

    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(5);
    // The municipality's DME number: digits only.
    Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), Edit2));
    Edit2->setPlaceholderText(QStringLiteral("nº DME"));
    Edit2->setToolTip(QStringLiteral("Número DME del municipio: hasta 5 cifras"));
    Edit3 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    // Hidden, but still in use: it carries indicativoMulti from an opened header and into a new
    // one.
    Edit4->setVisible(false);
    Edit5 = new QLineEdit(this);
    Edit5->setToolTip(QStringLiteral("Introduce tu intercambio si el concurso lo requiere..."));
    for (QLineEdit *e : {Edit1, Edit3, Edit4, Edit5})
        UpperCase(e);

    ListBox1 = new QListWidget(this);
    // The list sorts itself, so a new operator lands in alphabetical place and not at the end.
    ListBox1->setSortingEnabled(true);
    Button1 = new QPushButton(QStringLiteral("+"), this);
    Button2 = new QPushButton(QStringLiteral("-"), this);

    ComboBox1 = Selector(this, {QStringLiteral("No"), QStringLiteral("Si")});
    ComboBox2 = Selector(this, Range(3));
    ComboBox3 = Selector(this, Range(3));
    ComboBox4 = Selector(this, Range(4));
    ComboBox5 = Selector(this, Range(3));
    ComboBox5->setToolTip(QStringLiteral("Activa los multiplocadores del intercambio..."));
    ComboBox6 = Selector(this, Range(3));
    // Hidden as well; it carries indicativoPuntos between the header and the form.
    ComboBox6->setVisible(false);
    ComboBox7 = Selector(this, Range(3));
    ComboBox7->setToolTip(QStringLiteral("Activa los multiplocadores del intercambio..."));

    CheckBox1 = new QCheckBox(QStringLiteral("Multi-Operador"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Multi-Banda"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Multi-Distritos"), this);
    CheckBox3->setToolTip(
        QStringLiteral("Selecciona para multiplicadores distritos DXCC en combinación con \"Multip. DX\""));
    CheckBox4 = new QCheckBox(QStringLiteral("Multi-Distritos EA"), this);
    CheckBox4->setToolTip(
        QStringLiteral("Selecciona para multiplicadores de distritos EA en combinación con \"Multip. EA\""));
    CheckBox5 = new QCheckBox(QStringLiteral("Numeral"), this);
    CheckBox5->setToolTip(QStringLiteral("Selecciona si el intercambio es el número de orden del QSO"));

    SpeedButton1 = new QPushButton(QStringLiteral("C&rear"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    SpeedButton4 = new QPushButton(QStringLiteral("Importar Concurso"), this);
    SpeedButton5 = new QPushButton(QStringLiteral("Exportar Concurso"), this);
    SpeedButton5->setEnabled(false);

    // Not for display: this label stores the path of the open header, and "---" stands for no open
    // log book. RutaCabecera does the translation.
    Label6 = new QLabel(QStringLiteral("---"), this);
    Label6->setVisible(false);

    const std::pair<QWidget *, const char *> names[] = {{Edit1, "Edit1"},
                                                        {Edit2, "Edit2"},
                                                        {Edit3, "Edit3"},
                                                        {Edit4, "Edit4"},
                                                        {Edit5, "Edit5"},
                                                        {ListBox1, "ListBox1"},
                                                        {Button1, "Button1"},
                                                        {Button2, "Button2"},
                                                        {ComboBox1, "ComboBox1"},
                                                        {ComboBox2, "ComboBox2"},
                                                        {ComboBox3, "ComboBox3"},
                                                        {ComboBox4, "ComboBox4"},
                                                        {ComboBox5, "ComboBox5"},
                                                        {ComboBox6, "ComboBox6"},
                                                        {ComboBox7, "ComboBox7"},
                                                        {CheckBox1, "CheckBox1"},
                                                        {CheckBox2, "CheckBox2"},
                                                        {CheckBox3, "CheckBox3"},
                                                        {CheckBox4, "CheckBox4"},
                                                        {CheckBox5, "CheckBox5"},
                                                        {SpeedButton1, "SpeedButton1"},
                                                        {SpeedButton2, "SpeedButton2"},
                                                        {SpeedButton4, "SpeedButton4"},
                                                        {SpeedButton5, "SpeedButton5"},
                                                        {Label6, "Label6"}};
    // The object names let findChild and style sheets reach a control by its name.
    for (const auto &[w, name] : names)
        w->setObjectName(QLatin1String(name));

    // Layout: identity on the left, operators on the right, contest below.
    auto *ident = new QGridLayout;
    ident->addWidget(new QLabel(QStringLiteral("Nombre del Log o del concurso"), this), 0, 0);
    ident->addWidget(Edit1, 0, 1);
    ident->addWidget(new QLabel(QStringLiteral("Municipio (número DME)"), this), 1, 0);
    ident->addWidget(Edit2, 1, 1);
    ident->addWidget(new QLabel(QStringLiteral("Indicativo Empleado"), this), 2, 0);
    ident->addWidget(Edit3, 2, 1);

    auto *ops = new QVBoxLayout;
    ops->addWidget(new QLabel(QStringLiteral("Operadores"), this));
    ops->addWidget(ListBox1);
    auto *opButtons = new QHBoxLayout;
    opButtons->addWidget(Button1);
    opButtons->addWidget(Button2);
    ops->addLayout(opButtons);

    auto *top = new QHBoxLayout;
    top->addLayout(ident, 2);
    top->addLayout(ops, 1);

    auto *contestBox = new QGroupBox(this);
    auto *contest = new QGridLayout(contestBox);
    contest->addWidget(new QLabel(QStringLiteral("Concurso"), this), 0, 0);
    contest->addWidget(ComboBox1, 0, 1);
    contest->addWidget(new QLabel(QStringLiteral("Puntos EA"), this), 1, 0);
    contest->addWidget(ComboBox2, 1, 1);
    contest->addWidget(new QLabel(QStringLiteral("Puntos DX"), this), 1, 2);
    contest->addWidget(ComboBox3, 1, 3);
    contest->addWidget(new QLabel(QStringLiteral("Multip. DX"), this), 2, 0);
    contest->addWidget(ComboBox4, 2, 1);
    contest->addWidget(new QLabel(QStringLiteral("Mu.Matrícula"), this), 2, 2);
    contest->addWidget(ComboBox5, 2, 3);
    contest->addWidget(new QLabel(QStringLiteral("Multip. EA"), this), 3, 0);
    contest->addWidget(ComboBox7, 3, 1);
    contest->addWidget(new QLabel(QStringLiteral("Intercam."), this), 3, 2);
    contest->addWidget(Edit5, 3, 3);
    contest->addWidget(CheckBox5, 4, 3);
    contest->addWidget(CheckBox1, 5, 0, 1, 2);
    contest->addWidget(CheckBox2, 5, 2, 1, 2);
    contest->addWidget(CheckBox3, 6, 0, 1, 2);
    contest->addWidget(CheckBox4, 6, 2, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton4);
    buttons->addWidget(SpeedButton5);
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);

    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(contestBox);
    all->addLayout(buttons);

    // currentIndexChanged fires for changes made by code too, so setting ComboBox1 anywhere runs
    // ComboBox1Change. The tick boxes use clicked, which setChecked does not emit; code that ticks
    // one must set the dependent controls itself.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });
    connect(CheckBox5, &QCheckBox::clicked, this, [this] { CheckBox5Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });

    // Every tick box starts disabled, as do the contest controls.
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6,
                                                       ComboBox7, Edit4, Edit5, CheckBox1, CheckBox2,
                                                       CheckBox3, CheckBox4, CheckBox5})
        w->setEnabled(false);

    FormCreate();
}

TForm4::~TForm4()
{
    // Another dialog may have taken the pointer since; then it must stay as it is.
    if (Form4 == this)
        Form4 = nullptr;
}

void TForm4::SetInputHookForTests(InputHook hook)
{
    std::lock_guard<std::mutex> lock(g_inputMutex);
    g_inputHook = std::move(hook);
}

// Starts with no header held and no contest imported, so the first show presents an empty form.
void TForm4::FormCreate()
{
    importar = 0;
    limpio = 0;
}

void TForm4::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Running FormShow then would wipe what the operator was typing.
    if (!event->spontaneous())
        FormShow();
}

// Forgets an earlier import on each show, then empties the form unless limpio says that it holds
// an opened header. AplicarCabecera sets limpio to 1, PrepararNuevo sets it back to 0.
void TForm4::FormShow()
{
    importar = 0;
    if (limpio != 0)
        return;
    ComboBox1->setCurrentIndex(0);
    SpeedButton5->setEnabled(false);
    for (QComboBox *c : {ComboBox2, ComboBox3, ComboBox4, ComboBox5})
        c->setCurrentIndex(0);
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        c->setChecked(false);
    // Needed even though ComboBox1 was set to "No" above: if it already stood there, its index did
    // not change and ComboBox1Change did not run.
    for (QWidget *w :
         std::initializer_list<QWidget *>{ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6, Edit4, Edit5,
                                          CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        w->setEnabled(false);
    for (QLineEdit *e : {Edit5, Edit1, Edit2, Edit3})
        e->clear();
    ListBox1->clear();
}

// Turns the contest controls on or off with the "Si"/"No" selector. It compares the shown text, so
// a selector showing nothing counts as no contest.
void TForm4::ComboBox1Change()
{
    const bool on = ComboBox1->currentText() == QLatin1String("Si");
    SpeedButton5->setEnabled(on);
    for (QWidget *w :
         std::initializer_list<QWidget *>{ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6, Edit4,
                                          CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        w->setEnabled(on);
    // These two need a second condition besides the contest: the EA multiplier needs its district
    // tick, and the exchange box must stay closed while the serial number is the exchange.
    ComboBox7->setEnabled(on && CheckBox4->isChecked());
    Edit5->setEnabled(on && !CheckBox5->isChecked());
}

void TForm4::CheckBox4Click()
{
    ComboBox7->setEnabled(CheckBox4->isChecked());
}

// The serial number and a typed exchange exclude each other, so ticking the box also drops the
// text. ComprobarAntesDeCrear accepts a contest with an empty exchange when this box is ticked.
void TForm4::CheckBox5Click()
{
    if (CheckBox5->isChecked()) {
        Edit5->clear();
        Edit5->setEnabled(false);
    } else {
        Edit5->setEnabled(true);
    }
}

// Adds one operator in upper case. At the limit of the header's operator lines the button does
// nothing, since a longer list would not fit there.
void TForm4::Button1Click()
{
    if (ListBox1->count() >= LineaCab::MaxOperadores)
        return;
    const auto answer =
        InputBox(this, QStringLiteral("Añadir Operador"), QStringLiteral("Escribe su indicativo o nombre"));
    // Answers under four characters are dropped without a message: "ea1" is ignored, "ea1a" is
    // added as "EA1A".
    if (!answer || answer->size() < 4)
        return;
    ListBox1->addItem(answer->toUpper());
}

void TForm4::Button2Click()
{
    QListWidgetItem *item = ListBox1->currentItem();
    // A list can have a current item that is not selected; without this test the operator would be
    // asked about a name that is not highlighted.
    if (!item || !item->isSelected())
        return;
    if (orv::AskYesNo(QStringLiteral("¿De verdad quieres borrar a ") + item->text() +
                          QStringLiteral(" de la lista?"),
                      this))
        delete ListBox1->takeItem(ListBox1->row(item));
}

bool TForm4::ConcursoCompleto() const
{
    // The leading :: picks the free function; the bare name would find this member, which takes no
    // lines.
    return ::ConcursoCompleto(Memo1);
}

QString TForm4::RutaCabecera() const
{
    const QString r = Label6->text();
    return r == QLatin1String("---") ? QString() : r;
}

// Writes Memo1 as it stands. Text typed in the boxes is not part of it, so a change to the header
// has to reach Memo1 before this call.
bool TForm4::GuardarCabecera(QString *error)
{
    const QString ruta = RutaCabecera();
    if (ruta.isEmpty()) {
        if (error)
            *error = QStringLiteral("No hay ningún log abierto.");
        return false;
    }
    return EscribirCabecera(ruta, Memo1, error);
}

// The live score table belongs to the main window, so it is copied into the header lines first and
// the whole header is written after that. If the write fails, Memo1 already holds the new table
// and a later save can write it.
bool GuardarTablaConcursoLibro(QString *error)
{
    LogBookHost *host = Anfitrion();
    if (!Form4 || !host) {
        if (error)
            *error = QStringLiteral("No hay ningún log abierto.");
        return false;
    }
    GuardarTablaPuntos(host->TablaConcurso(), Form4->Memo1);
    return Form4->GuardarCabecera(error);
}

// Takes the snapshot that Restaurar reads back. The arrays in both methods must list the controls
// in the same order, or values would return to the wrong box.
TForm4::EstadoFormulario TForm4::Capturar() const
{
    EstadoFormulario e;
    const QLineEdit *edits[5] = {Edit1, Edit2, Edit3, Edit4, Edit5};
    for (int i = 0; i < 5; ++i)
        e.edit[i] = edits[i]->text();
    e.operadores = Items(ListBox1);
    const QComboBox *combos[7] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4,
                                  ComboBox5, ComboBox6, ComboBox7};
    for (int i = 0; i < 7; ++i)
        e.combo[i] = combos[i]->currentIndex();
    const QCheckBox *checks[5] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5};
    for (int i = 0; i < 5; ++i)
        e.check[i] = checks[i]->isChecked();
    e.limpio = limpio;
    e.importar = importar;
    return e;
}

// Puts a snapshot back. ComboBox1 comes first among the selectors because its change runs
// ComboBox1Change, which sets the enabled state of the others. The edits get their text through
// setText, so the upper-case handler stays out of it.
void TForm4::Restaurar(const EstadoFormulario &e)
{
    QLineEdit *edits[5] = {Edit1, Edit2, Edit3, Edit4, Edit5};
    for (int i = 0; i < 5; ++i)
        edits[i]->setText(e.edit[i]);
    SetItems(ListBox1, e.operadores);
    QComboBox *combos[7] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6, ComboBox7};
    for (int i = 0; i < 7; ++i)
        combos[i]->setCurrentIndex(e.combo[i]);
    QCheckBox *checks[5] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5};
    for (int i = 0; i < 5; ++i)
        checks[i]->setChecked(e.check[i]);
    limpio = e.limpio;
    importar = e.importar;
}

// Readies the form for a new log book. The snapshot must be taken before limpio and the boxes
// change, because it has to hold the state that a cancel brings back. With limpio at 0 the next
// show empties the rest of the form.
void TForm4::PrepararNuevo()
{
    guardado_ = std::make_unique<EstadoFormulario>(Capturar());
    limpio = 0;
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

// QDialog sends Escape and the closing of the window here too, so leaving by those ways restores
// the form just as the cancel button does. The snapshot is dropped once used; without one the
// dialog simply closes.
void TForm4::reject()
{
    if (guardado_) {
        Restaurar(*guardado_);
        guardado_.reset();
    }
    QDialog::reject();
}

void TForm4::SpeedButton2Click()
{
    reject();
}

// Makes an opened header the one this dialog holds. AbrirLibro calls it after the header and the
// contact file have been read and checked, so nothing is validated again here.
void TForm4::AplicarCabecera(const QStringList &lines, const AjustesCabecera &a, const QString &ruta)
{
    // A snapshot from an abandoned creation describes the former log book; a later cancel would
    // otherwise put those values over the new ones.
    guardado_.reset();
    limpio = 1;
    Memo1 = lines;
    Edit1->setText(a.nombre);
    Edit2->setText(a.dme);
    Edit3->setText(a.indicativo);
    // Setting the contest selector first runs ComboBox1Change, which opens or closes the contest
    // controls before their values go in.
    SetSelector(ComboBox1, a.concurso);
    const ValoresConcurso &v = a.valores;
    SetSelector(ComboBox2, v.puntosEa);
    SetSelector(ComboBox3, v.puntosDx);
    SetSelector(ComboBox4, v.multiDx);
    SetSelector(ComboBox5, v.multiMatricula);
    Edit4->setText(v.indicativoMulti);
    Edit5->setText(a.intercambio);
    SetSelector(ComboBox6, v.indicativoPuntos);
    operador = v.multiOperador;
    banda = v.multiBanda;
    distritos = v.distritos;
    habi = a.esConcurso ? 1 : 0;
    SetItems(ListBox1, a.operadores);
    Label6->setText(ruta);
}

// Operator names are joined without a separator because the check looks at characters, not at
// words. The list has no single box to point to, so it passes no control.
bool TForm4::CamposGuardables()
{
    // The header, the contact file and its name are Windows-1252: a
    // character they cannot hold would become "?" while the screen shows
    // the text as typed.
    return orv::CamposGuardables({{QStringLiteral("Nombre"), Edit1->text(), Edit1},
                                  {QStringLiteral("Municipio"), Edit2->text(), Edit2},
                                  {QStringLiteral("Indicativo"), Edit3->text(), Edit3},
                                  {QStringLiteral("Intercambio"), Edit5->text(), Edit5},
                                  {QStringLiteral("Operadores"), Items(ListBox1).join(QString()), nullptr}},
                                 QStringLiteral("el log"),
                                 QStringLiteral(". Cámbialos y vuelve a crear el log; no se ha creado."),
                                 this);
}

// Runs the checks in order and stops at the first that is refused. A bad name, a log book held by
// another program and a contest without an exchange cannot be overridden; a doubtful callsign,
// municipality or operator list is put to the operator as a question. It writes nothing.
bool TForm4::ComprobarAntesDeCrear()
{
    if (!CamposGuardables())
        return false;
    const QString nombre = Edit1->text();
    const QString fichero = nombre + QStringLiteral(".lbh");
    // A book of that name that another program holds is not replaced: it
    // would go on with its own header in memory under ours.
    if (QString retenido;
        NombreLogValido(nombre) && LibroRetenidoPorOtro(RutaContactosDe(RutaCabeceraDe(nombre)), &retenido)) {
        orv::ShowWarning(QStringLiteral("No se ha podido crear el log: ") + retenido, this);
        return false;
    }
    // Agreeing here deletes nothing yet: the old files are replaced when SpeedButton1Click writes
    // the new ones, and a later refusal leaves them alone.
    for (const QString &entry : ListarCabeceras())
        if (entry == fichero &&
            !orv::AskYesNo(
                QStringLiteral("Ya existe un Log con este nombre y se eliminará.\n¿Quiéres continuar?..."),
                this))
            return false;
    if (nombre.size() <= 2) {
        orv::ShowMessage(QStringLiteral("Tienes que darle un nombre al Log o al concurso..."), this);
        return false;
    }
    QString invalido;
    if (!NombreLogValido(nombre, &invalido)) {
        orv::ShowWarning(invalido, this);
        return false;
    }
    // "EA1" has three characters and brings the question; "EA1A" passes.
    if (Edit3->text().size() <= 3 &&
        !orv::AskYesNo(
            QStringLiteral("No has escrito un indicativo correcto.\n¿Quieres continuar guardando sin ello?"),
            this))
        return false;
    // Either a typed exchange or the serial number must be there. AplicarCreacion opens the
    // exchange field of a contest when its exchange is not empty.
    if (ComboBox1->currentText() == QLatin1String("Si") && Edit5->text().isEmpty() &&
        !CheckBox5->isChecked()) {
        orv::AskDialog(
            {orv::DialogKind::Question, QString(),
             QStringLiteral("No has introducido ningún Intercambio...\nEs necesario un intercambio, "
                            "normalmente la matrícula de tu provincia."),
             orv::BtnOk, orv::BtnOk},
            this);
        return false;
    }
    // An empty municipality is not a whole number either, so leaving the box blank also brings
    // this question.
    if (!IsWholeNumber(Edit2->text()) &&
        !orv::AskYesNo(
            QStringLiteral(
                "No has escrito un Municipio (DME) correcto. \n¿Quieres continuar guardando sin ello?"),
            this))
        return false;
    if (ListBox1->count() == 0 &&
        !orv::AskYesNo(QStringLiteral("No has añadido operadores.\n ¿Quieres continuar guardando sin ellos?"),
                       this))
        return false;
    return true;
}

// Gathers the form into the record that ComponerCabecera turns into header lines and
// AplicarCreacion shows. Selector values travel as text and tick boxes as 1 or 0.
DatosLibroNuevo TForm4::DatosDelFormulario() const
{
    const LogBookHost *host = Anfitrion();
    DatosLibroNuevo d;
    d.nombre = Edit1->text();
    d.dme = Edit2->text();
    d.indicativo = Edit3->text();
    d.operadores = Items(ListBox1);
    d.concurso = ComboBox1->currentText();
    ValoresConcurso &v = d.valores;
    v.puntosEa = ComboBox2->currentText();
    v.puntosDx = ComboBox3->currentText();
    v.multiDx = ComboBox4->currentText();
    v.multiMatricula = ComboBox5->currentText();
    v.indicativoMulti = Edit4->text();
    v.indicativoPuntos = ComboBox6->currentText();
    d.numeral = CheckBox5->isChecked();
    d.intercambio = Edit5->text();
    v.multiOperador = CheckBox1->isChecked() ? 1 : 0;
    v.multiBanda = CheckBox2->isChecked() ? 1 : 0;
    v.distritos = CheckBox3->isChecked() ? 1 : 0;
    v.distritosEa = CheckBox4->isChecked() ? 1 : 0;
    v.multiEa = ComboBox7->currentText();
    // A contest whose definition was imported keeps the bands and modes the
    // import put into the main window; every other log book starts with the
    // standard lists.
    const bool keepLists = d.concurso == QLatin1String("Si") && importar == 1 && host;
    d.bandas = keepLists ? host->ListaBandas() : BandasEstandar();
    d.modos = keepLists ? host->ListaModos() : ModosEstandar();
    // The form has no box for the factor; AplicarImportacion leaves it in the main window's
    // fields, and it is read from there.
    d.fc = host ? host->Campos().fc : 0.0;
    return d;
}

// Creates the log book in a fixed order: check, compose, folder, hold, header file, empty contact
// file, and then the window. An early return leaves the dialog open with what was typed, so the
// operator can correct it and try again.
void TForm4::SpeedButton1Click()
{
    if (!ComprobarAntesDeCrear())
        return;
    const auto fail = [this](const QString &why) {
        TrazaError(QStringLiteral("Crear log: ") + why);
        orv::ShowWarning(QStringLiteral("No se ha podido crear el log: ") + why, this);
    };
    LogBookHost *host = Anfitrion();
    if (!host) {
        fail(QStringLiteral("la ventana principal no está preparada."));
        return;
    }
    const DatosLibroNuevo d = DatosDelFormulario();
    const QStringList lines = ComponerCabecera(d);
    QString err;
    if (!AsegurarCarpetaLogs(&err)) {
        fail(err);
        return;
    }
    // Both files are written before anything shown changes: a failure leaves
    // the open log book, its grid and its paths exactly as they were.
    const QString ruta = RutaCabeceraDe(d.nombre);
    const QString rutaLbk = RutaContactosDe(ruta);
    // The new book is held before either file is written, and stays held
    // as the open book.
    RetencionProvisional retencion(rutaLbk);
    if (!retencion.Tomar(&err)) {
        fail(err);
        return;
    }
    // Asked before the write, since afterwards the file exists either way. If the contact file
    // then fails, a header that this creation added is removed, so no log book without contacts
    // appears in the list.
    const bool existia = QFile::exists(ruta);
    if (!EscribirCabecera(ruta, lines, &err)) {
        fail(err);
        return;
    }
    if (!host->GuardarLogVacio(rutaLbk, &err)) {
        if (!existia)
            QFile::remove(ruta);
        fail(err);
        return;
    }
    // From here on the creation cannot fail. The hold must be kept before the path changes,
    // because the host moves it along with the open book.
    retencion.Conservar();
    AplicarCreacion(d, lines, ruta);
}

// Shows the new log book once both files are on disk. SpeedButton1Click has already tested the
// host for null, so it is used here without another test.
void TForm4::AplicarCreacion(const DatosLibroNuevo &d, const QStringList &lines, const QString &ruta)
{
    LogBookHost &host = *Anfitrion();
    const bool concurso = d.concurso == QLatin1String("Si");
    const QString intercambio = IntercambioDe(d);

    host.SetPanelConcurso(concurso);
    if (concurso)
        host.SetTextoPuntos(QStringLiteral("PUNTOS: 000"));

    CamposLibro c = host.Campos();
    TomarValoresConcurso(c, d.valores);
    c.intercambio = intercambio;
    // With no contacts the count is 0, so the first serial number is 0 + 1 = 1.
    c.progresivo = CalcularProgresivo({});
    host.SetCampos(c);

    // The table still holds the scores of the log book that was open; it is emptied so they do not
    // count for the new one.
    TablaPuntos tabla = host.TablaConcurso();
    VaciarTablaPuntos(tabla);
    host.SetTablaConcurso(tabla);

    host.SetMenuActivo(MenuLibro::RecalcularPuntos, concurso);
    // The same choice as keepLists in DatosDelFormulario, seen from the other side: an imported
    // contest leaves the lists in place, anything else gets the standard ones. Both must agree, or
    // the window would offer other bands and modes than the header names.
    if (!concurso || importar == 0) {
        host.SetListaBandas(BandasEstandar(), kBandaEstandarInicial);
        host.SetListaModos(ModosEstandar(), kModoEstandarInicial);
    }

    // The creation is final, so the snapshot goes; otherwise a later cancel would bring back the
    // form of the previous log book.
    guardado_.reset();
    Memo1 = lines;
    Label6->setText(ruta);
    host.SetArchivoLogActual(RutaContactosDe(ruta));

    host.SetPanelEntradaActivo(true);
    host.SetEtiquetasLibro(d.nombre, d.indicativo, QStringLiteral("DME: ") + d.dme);
    host.SetOperadores(d.operadores);

    host.BorraLog();
    host.MarcarLogCargado();
    for (MenuLibro m : {MenuLibro::ProcesarLog, MenuLibro::ModosDigitales, MenuLibro::PromocionRadio})
        host.SetMenuActivo(m, true);
    host.SetTitulo(TituloConLibro(RutaContactosDe(ruta)));

    // A contest ends with the exchange field open (its exchange or serial
    // number is always set by then), any other log book with it closed.
    host.SetIntercambioActivo(concurso && !intercambio.isEmpty());
    host.EnfocarIndicativo();
    host.SetTextoPuntos(QStringLiteral("PUNTOS: 000"));

    host.SetMenuActivo(MenuLibro::PermitirApi, true);
    host.SetMenuActivo(MenuLibro::Sincronizar, true);
    IniciarApiSiProcede(host, leekey(QString(), QStringLiteral("QSOExterno")));

    host.SetMenuActivo(MenuLibro::Master, true);
    host.SetFrecuencia(QString());
    // Closes the dialog by the accepting way, which does not pass through reject and so restores
    // nothing.
    accept();
}

// --- Contest definitions -----------------------------------------------------

void TForm4::SpeedButton4Click()
{
    importar = 1;
    const QString ruta =
        ElegirArchivoAbrir(this, QStringLiteral("Importar Concurso"), QStringLiteral("Concurso (*.cso)"));
    if (ruta.isEmpty())
        return;
    QStringList lineas;
    QString error;
    if (!LeerCso(ruta, &lineas, &error)) {
        TrazaError(QStringLiteral("Importar concurso: ") + error);
        orv::ShowWarning(error, this);
        return;
    }
    ConcursoImportado c;
    if (!InterpretarCso(lineas, &c)) {
        incompatible();
        return;
    }
    AplicarImportacion(c);
}

// Puts an interpreted definition into the form and its bands, modes and factor into the main
// window, where DatosDelFormulario picks them up at creation. Without a main window the form alone
// is filled.
void TForm4::AplicarImportacion(const ConcursoImportado &c)
{
    ComboBox1->setCurrentIndex(ComboBox1->findText(QStringLiteral("Si")));
    habi = 1;
    if (LogBookHost *host = Anfitrion()) {
        // An empty list has no first entry to select, so it gets index -1 instead of 0.
        host->SetListaBandas(c.bandas, c.bandas.isEmpty() ? -1 : 0);
        host->SetListaModos(c.modos, c.modos.isEmpty() ? -1 : 0);
        CamposLibro campos = host->Campos();
        campos.fc = c.fc;
        host->SetCampos(campos);
    }
    PonerTexto(ComboBox2, c.puntosEa);
    PonerTexto(ComboBox3, c.puntosDx);
    PonerTexto(ComboBox4, c.multiDx);
    PonerTexto(ComboBox5, c.multiMatricula);
    PonerTexto(ComboBox6, QStringLiteral("0"));
    CheckBox3->setChecked(c.distritos);
    CheckBox5->setChecked(c.numeral);
    CheckBox4->setChecked(c.distritosEa);
    PonerTexto(ComboBox7, c.multiEa);
    // setChecked above did not run CheckBox5Click, so the exchange box is opened or closed here to
    // match the serial-number tick.
    Edit5->setEnabled(!CheckBox5->isChecked());
    // ComboBox1Change enables controls just when the selector changes; a form already on "Si"
    // would otherwise keep some of them closed.
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6,
                                                       ComboBox7, CheckBox1, CheckBox2, CheckBox3, CheckBox4,
                                                       CheckBox5, SpeedButton5})
        w->setEnabled(true);
    if (!c.mensaje.isEmpty())
        orv::ShowMessage(c.mensaje, this);
}

// Opens the bands step of an export; this method writes no file. It needs a contest name that is
// not blank and the selector on "Si".
void TForm4::SpeedButton5Click()
{
    if (Edit1->text().trimmed().isEmpty() || ComboBox1->currentText() != QLatin1String("Si")) {
        orv::ShowMessage(QStringLiteral("Falta el nombre del concurso..."), this);
        return;
    }
    if (!Form48)
        return;
    // The bands step belongs to this dialog, so it takes input while the
    // dialog is modal.
    if (Form48->parentWidget() != this)
        Form48->setParent(this, Form48->windowFlags());
    Form48->show();
    Form48->raise();
}

// Tells the operator that the definition cannot be used and takes the form back to "No". The
// controls are also closed one by one, because a selector already on "No" sends no change signal.
void TForm4::incompatible()
{
    orv::ShowMessage(QStringLiteral("El archivo no es compatible o esta corrupto..."), this);
    Edit1->clear();
    Edit5->clear();
    Edit5->setEnabled(false);
    ComboBox1->setCurrentIndex(ComboBox1->findText(QStringLiteral("No")));
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox7})
        w->setEnabled(false);
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5}) {
        c->setChecked(false);
        c->setEnabled(false);
    }
}

// Collects the contest rules as the form shows them, with selector values as text. The
// multi-operator and multi-band ticks, the exchange and the band and mode lists are not part of
// what is filled in here.
DefinicionCso TForm4::DefinicionDelFormulario() const
{
    DefinicionCso d;
    d.nombre = Edit1->text();
    d.puntosEa = ComboBox2->currentText();
    d.puntosDx = ComboBox3->currentText();
    d.multiDx = ComboBox4->currentText();
    d.multiMatricula = ComboBox5->currentText();
    d.distritos = CheckBox3->isChecked();
    d.numeral = CheckBox5->isChecked();
    d.distritosEa = CheckBox4->isChecked();
    d.multiEa = ComboBox7->currentText();
    return d;
}

// Sets the form from the lines of a written definition. The selectors take their numbers as text
// through PonerTexto, so a value outside the usual range is added and not lost.
void TForm4::AplicarDefinicionEscrita(const QStringList &lineas)
{
    const LecturaCso r = LeerDefinicionEscrita(lineas);
    ComboBox1->setCurrentIndex(ComboBox1->findText(QStringLiteral("Si")));
    // A definition without a name leaves the one the operator has typed.
    if (!r.nombre.isEmpty())
        Edit1->setText(r.nombre);
    LogBookHost *host = Anfitrion();
    // hayBandas separates a definition that says nothing about bands, which leaves the window's
    // list alone, from one with an empty list, which replaces it and selects nothing. Modes work
    // the same way.
    if (host && r.hayBandas)
        host->SetListaBandas(r.bandas, r.bandas.isEmpty() ? -1 : 0);
    if (host && r.hayModos)
        host->SetListaModos(r.modos, r.modos.isEmpty() ? -1 : 0);
    // A required value that is missing or no whole number: the file cannot
    // set the dialog up.
    if (!r.completa) {
        incompatible();
        return;
    }
    const std::pair<QComboBox *, int> valores[] = {{ComboBox2, r.puntosEa},
                                                   {ComboBox3, r.puntosDx},
                                                   {ComboBox4, r.multiDx},
                                                   {ComboBox5, r.multiMatricula}};
    for (const auto &[combo, valor] : valores) {
        PonerTexto(combo, QString::number(valor));
        combo->setEnabled(true);
    }

    CheckBox3->setChecked(r.distritos == 1);
    for (QWidget *w :
         std::initializer_list<QWidget *>{CheckBox1, CheckBox2, CheckBox3, CheckBox5, Edit5, SpeedButton5})
        w->setEnabled(true);
    if (host) {
        CamposLibro campos = host->Campos();
        // The factor in the main window may belong to an earlier log book or import, and
        // DatosDelFormulario would carry it into the new header; it starts again from 0.
        campos.fc = 0;
        host->SetCampos(campos);
    }

    // linea26 decides the EA district tick and whether its box is open. Any text other than empty,
    // "1" or "0" clears the tick and leaves the box enabled or disabled as it was.
    if (r.linea26.isEmpty()) {
        CheckBox4->setChecked(false);
        CheckBox4->setEnabled(false);
    } else if (r.linea26 == QLatin1String("1")) {
        CheckBox4->setChecked(true);
        CheckBox4->setEnabled(true);
        ComboBox7->setEnabled(true);
    } else if (r.linea26 == QLatin1String("0")) {
        CheckBox4->setChecked(false);
        CheckBox4->setEnabled(false);
        ComboBox7->setEnabled(false);
        PonerTexto(ComboBox7, QStringLiteral("0"));
    } else {
        CheckBox4->setChecked(false);
    }
    // This is a text comparison: "2" and "10" sort after "0", while "-1" sorts before it. The box
    // must also be enabled, so with linea28 at "2" a linea26 of "1" shows "2" in ComboBox7, and a
    // linea26 of "0" shows "0".
    if (!r.linea28.isEmpty() && QString::compare(r.linea28, QStringLiteral("0")) > 0 &&
        CheckBox4->isEnabled())
        PonerTexto(ComboBox7, r.linea28);
    else
        PonerTexto(ComboBox7, QStringLiteral("0"));

    CheckBox5->setChecked(r.numeral == 1);
    // Set by hand because setChecked does not emit clicked. It comes after the earlier loop, which
    // enabled Edit5 whatever the tick, so the serial-number rule has the last word.
    Edit5->setEnabled(r.numeral != 1);
    for (QWidget *w :
         std::initializer_list<QWidget *>{CheckBox1, CheckBox2, CheckBox3, CheckBox5, SpeedButton5})
        w->setEnabled(true);
    // Shown last, when the form behind the message already has its final values.
    if (!r.linea20.isEmpty())
        orv::ShowMessage(r.linea20, this);
}
