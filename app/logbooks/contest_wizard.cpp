/*
 * Runs the two-step export of a contest definition: the bands step collects the ticked bands and
 * opens the modes step, which puts both choices into the definition built by the settings dialog,
 * writes it, reads it back and applies it. The steps find each other and the settings dialog
 * through the global pointers Form48, Form49 and Form4, so those are tested for null first. Form49
 * depends on bandas and estos, left by the first step's "Seguir >>". Showing a step sets
 * Form4->importar to 1 and its "Cancelar" sets it to 0.
 */
#include "logbooks/contest_wizard.h"

#include "logbooks/contest_definition.h"
#include "logbooks/settings_dialog.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm48 *Form48 = nullptr;
TForm49 *Form49 = nullptr;

namespace
{

// A small dialog window without border icons that stays on top.
void PrepararPaso(QDialog *d, const char *nombre, const QString &titulo)
{
    d->setObjectName(QLatin1String(nombre));
    d->setWindowTitle(titulo);
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
}

// The step's boxes in a group, `columnas` to a row; each box's change
// moves `cuantos` by one.
QList<QCheckBox *> Casillas(QDialog *d, QGroupBox *grupo, const QStringList &textos, int columnas,
                            int *cuantos)
{
    auto *rejilla = new QGridLayout(grupo);
    QList<QCheckBox *> casillas;
    for (int i = 0; i < textos.size(); ++i) {
        auto *c = new QCheckBox(textos[i], grupo);
        c->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // Boxes fill the grid row by row: with 3 columns, the box at index 7 lands in row 2,
        // column 1.
        rejilla->addWidget(c, i / columnas, i % columnas);
        // The toggled signal comes with real changes of state, whether by the operator or by
        // setChecked, so the count follows both. cuantos points to a member of the dialog d and
        // must live as long as the boxes.
        QObject::connect(c, &QCheckBox::toggled, d,
                         [cuantos](bool marcada) { *cuantos += marcada ? 1 : -1; });
        casillas << c;
    }
    return casillas;
}

void Botones(QDialog *d, QGroupBox *grupo, QPushButton *b1, QPushButton *b2)
{
    b1->setObjectName(QStringLiteral("Button1"));
    b2->setObjectName(QStringLiteral("Button2"));
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(b1);
    botones->addWidget(b2);
    auto *todo = new QVBoxLayout(d);
    // Both layouts hang from the dialog's own layout, which takes ownership of them; the stretch
    // above keeps the buttons at the right edge.
    todo->addWidget(grupo);
    todo->addLayout(botones);
}

// Unticks every box and starts the count again.
void Desmarcar(const QList<QCheckBox *> &casillas, int &cuantos)
{
    for (QCheckBox *c : casillas)
        c->setChecked(false);
    // Each ticked box has already lowered the count through its toggled handler; the assignment
    // fixes the starting value at 0 whatever it was before.
    cuantos = 0;
}

} // namespace

// --- Bands step -------------------------------------------------------------

TForm48::TForm48(QWidget *parent) : QDialog(parent)
{
    Form48 = this;
    PrepararPaso(this, "Form48", QStringLiteral("Bandas"));
    GroupBox1 = new QGroupBox(QStringLiteral("Selecciona las bandas de utilización:"), this);
    CheckBoxes = Casillas(this, GroupBox1, BandasAsistenteCso(), 3, &cuantos);
    Button1 = new QPushButton(QStringLiteral("Seguir >>"), this);
    Button2 = new QPushButton(QStringLiteral("Cancelar"), this);
    Botones(this, GroupBox1, Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TForm48::~TForm48()
{
    // The pointer is cleared only while it still names this object, so destroying an old dialog
    // does not lose a newer one.
    if (Form48 == this)
        Form48 = nullptr;
}

void TForm48::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; resetting the boxes then would lose the operator's ticks.
    if (!event->spontaneous())
        FormShow();
}

void TForm48::FormShow()
{
    if (Form4)
        Form4->importar = 1;
    Desmarcar(CheckBoxes, cuantos);
}

void TForm48::Button1Click()
{
    bandas.clear();
    // Taken before the loop below, because unticking a box lowers cuantos: with three bands
    // ticked, estos stays 3 while cuantos ends at 0.
    if (Form49)
        Form49->estos = cuantos;
    if (cuantos == 0) {
        orv::ShowMessage(QStringLiteral("Tienes que seleccionar alguna banda..."), this);
        return;
    }
    const QStringList &nombres = BandasAsistenteCso();
    for (int i = 0; i < CheckBoxes.size(); ++i) {
        if (!CheckBoxes[i]->isChecked())
            continue;
        // The list gets the file's spelling of the band, which can differ from the box's text.
        bandas << BandaEnCso(nombres[i]);
        CheckBoxes[i]->setChecked(false);
    }
    if (Form49)
        MostrarModal(Form49);
}

void TForm48::Button2Click()
{
    if (Form4)
        Form4->importar = 0;
    close();
}

// --- Modes step --------------------------------------------------------------

TForm49::TForm49(QWidget *parent) : QDialog(parent)
{
    Form49 = this;
    PrepararPaso(this, "Form49", QStringLiteral("Modo"));
    setModal(true);
    GroupBox1 = new QGroupBox(QStringLiteral("Selecciona los modos:"), this);
    CheckBoxes = Casillas(this, GroupBox1, ModosAsistenteCso(), 2, &cuantos);
    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button2 = new QPushButton(QStringLiteral("Cancelar"), this);
    Botones(this, GroupBox1, Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TForm49::~TForm49()
{
    if (Form49 == this)
        Form49 = nullptr;
}

void TForm49::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm49::FormShow()
{
    // The bands step is closed from here, once the modes step is being shown, so its handler can
    // still be waiting in MostrarModal at this point.
    if (Form48)
        Form48->close();
    if (Form4)
        Form4->importar = 1;
    Desmarcar(CheckBoxes, cuantos);
}

void TForm49::Button2Click()
{
    if (Form4)
        Form4->importar = 0;
    close();
}

void TForm49::incompatible()
{
    if (Form4)
        Form4->incompatible();
}

void TForm49::Button1Click()
{
    if (!Form4)
        return;
    Form4->importar = 1;
    // The export needs a name that is not blank and "Si" in ComboBox1; otherwise the step stays
    // open and nothing is written.
    if (Form4->Edit1->text().trimmed().isEmpty() || Form4->ComboBox1->currentText() != QLatin1String("Si")) {
        orv::ShowMessage(QStringLiteral("Solo concurso con nombre correcto del mismo..."), this);
        return;
    }
    const QString propuesto = Form4->Edit1->text() + QStringLiteral(".cso");
    // Takes the first estos bands; mid stops at the end of the list, so a larger count does no
    // harm. Without a bands step the list is empty.
    const QStringList elegidas = Form48 ? Form48->bandas.mid(0, estos) : QStringList();

    modos.clear();
    if (cuantos == 0) {
        orv::ShowMessage(QStringLiteral("Tienes que seleccionar algún modo..."), this);
        return;
    }
    const QStringList &nombres = ModosAsistenteCso();
    for (int i = 0; i < CheckBoxes.size(); ++i) {
        if (!CheckBoxes[i]->isChecked())
            continue;
        modos << nombres[i];
        CheckBoxes[i]->setChecked(false);
    }

    // The form supplies the rest of the definition; just the bands and modes are replaced by the
    // wizard's choices.
    DefinicionCso d = Form4->DefinicionDelFormulario();
    d.bandas = elegidas;
    d.modos = modos;
    const QStringList lineas = ComponerCso(d);

    const QString ruta =
        ElegirArchivoGuardar(this, QStringLiteral("Exportar Concurso"), QStringLiteral("Concurso (*.cso)"),
                             QStringLiteral("cso"), true, propuesto);
    // An empty path means the operator cancelled the file dialog; the modes step remains open.
    if (ruta.isEmpty())
        return;
    QString error;
    if (!EscribirCso(ruta, lineas, &error)) {
        TrazaError(QStringLiteral("Exportar concurso: ") + error);
        orv::ShowWarning(QStringLiteral("No se ha podido guardar el archivo de configuración: ") + error,
                         this);
        return;
    }
    orv::ShowMessage(QStringLiteral("El archivo de configuración ha sido guardado..."), this);
    close();

    // The file as it now is on disk is what the dialog takes back.
    QStringList escritas;
    // The step is already closed here; if the file cannot be read back, the settings dialog does
    // not take the definition.
    if (!LeerCso(ruta, &escritas, &error)) {
        orv::ShowWarning(error, this);
        return;
    }
    Form4->AplicarDefinicionEscrita(escritas);
}
