/*
 * Loads fifteen text keys and one tick from config.ini, and writes them back after checking them.
 * FormCreate goes through BitBtn2Click, which opens the window when required data are missing;
 * BitBtn1Click validates, works out the position from the locator, stores the keys and hands the
 * comment to the main window. kClaves, kNombres and the two campos arrays share one order, so a
 * change to one must be made in the others. The window refuses to close unless cerrable_ is set,
 * which happens just around accept().
 */
#include "mainwindow/station_info.h"

#include "logcore/callsign_check.h"
#include "logcore/geodesy.h"
#include "logcore/number_parse.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

TForm3 *Form3 = nullptr;

namespace
{

// The keys in the order the window reads and writes them.
const char *const kClaves[] = {"Callsign", "Name",      "Address", "ZIP",      "State",
                               "Country",  "Locator",   "Email",   "Web",      "Transceptor",
                               "Antena",   "Microfono", "Latitud", "Longitud", "Comentario"};
// The same fields as the window names them, for the messages.
const char *const kNombres[] = {"Distintivo", "Nombre",    "Dirección",  "C. Postal",   "Provincia",
                                "País",       "Locator",   "Email",      "Página Web",  "Transceptor",
                                "Antena",     "Micrófono", "Mi Latitud", "Mi longitud", "Comentario QSOs"};

// The parent owns the returned field. A maximo of 0 leaves Qt's own length limit in place.
QLineEdit *Campo(QWidget *padre, const char *nombre, bool mayusculas = false, int maximo = 0)
{
    auto *e = new QLineEdit(padre);
    e->setObjectName(QLatin1String(nombre));
    if (maximo > 0)
        e->setMaxLength(maximo);
    if (mayusculas)
        ForzarMayusculas(e);
    return e;
}

} // namespace

// CustomizeWindowHint with just the title hint gives a title bar without a close button. The
// fields are created in the order Tab visits them, callsign before name.
TForm3::TForm3() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Información de la Estación"));

    Edit2 = Campo(this, "Edit2", true);
    Edit1 = Campo(this, "Edit1");
    Edit3 = Campo(this, "Edit3");
    Edit4 = Campo(this, "Edit4", false, 5);
    Edit5 = Campo(this, "Edit5");
    Edit6 = Campo(this, "Edit6");
    Edit7 = Campo(this, "Edit7", true, 6);
    Edit7->setToolTip(QStringLiteral("Autocompleta latitud y longitud..."));
    Edit8 = Campo(this, "Edit8");
    Edit9 = Campo(this, "Edit9");
    Edit10 = Campo(this, "Edit10");
    Edit11 = Campo(this, "Edit11");
    Edit12 = Campo(this, "Edit12");
    Edit13 = Campo(this, "Edit13");
    Edit14 = Campo(this, "Edit14");
    // Latitude and longitude come from the stored keys or from RellenarPosicion, so the operator
    // changes them through the locator.
    Edit13->setReadOnly(true);
    Edit14->setReadOnly(true);
    Edit15 = Campo(this, "Edit15", true);
    CheckBox1 =
        new QCheckBox(QStringLiteral("Comentario QSOs (mantiene comentario en todos los contactos)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BitBtn1 = new QPushButton(QStringLiteral("&Guardar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter in a field presses this button, so a save can start while the locator still has the
    // focus.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setVisible(false);

    auto *g = new QGridLayout;
    const struct {
        const char *etiqueta;
        QLineEdit *campo;
    } filas[] = {{"Distintivo", Edit2}, {"Nombre", Edit1},      {"Dirección (Calle, número...)", Edit3},
                 {"C. Postal", Edit4},  {"Provincia", Edit5},   {"País", Edit6},
                 {"Locator", Edit7},    {"Mi Latitud", Edit13}, {"Mi longitud", Edit14},
                 {"Email", Edit8},      {"Página Web", Edit9},  {"Transceptor", Edit10},
                 {"Antena", Edit11},    {"Micrófono", Edit12}};
    int i = 0;
    for (const auto &f : filas) {
        // Fills two blocks of seven rows, each a label column and a field column: entry 9 (Email)
        // lands in row 2, with its label in column 2 and its field in column 3.
        const int fila = i % 7, col = (i / 7) * 2;
        g->addWidget(new QLabel(QString::fromUtf8(f.etiqueta), this), fila, col);
        g->addWidget(f.campo, fila, col + 1);
        ++i;
    }
    auto *v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(CheckBox1);
    v->addWidget(Edit15);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BitBtn2);
    botones->addWidget(BitBtn1);
    v->addLayout(botones);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
    connect(Edit7, &QLineEdit::editingFinished, this, &TForm3::Edit7Exit);
}

void TForm3::FormCreate()
{
    BitBtn2Click();
}

void TForm3::BitBtn2Click()
{
    const QString ini = RutaConfig();
    // Same order as kClaves, callsign (Edit2) before name (Edit1): index 12 pairs "Latitud" with
    // Edit13.
    QLineEdit *campos[] = {Edit2, Edit1,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7, Edit8,
                           Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15};
    for (int i = 0; i < 15; ++i)
        campos[i]->setText(leekey(ini, QLatin1String(kClaves[i])));
    // The stored callsign is taken only as the callsign check takes it: a
    // damaged file's control character is dropped, and a callsign that
    // still cannot be one (a stray byte read as "…") is not shown, so the
    // window asks for it again and it never reaches a header or contact.
    Edit2->setText(IndicativoEstacion());
    // A stored value other than "1" leaves the box unticked.
    CheckBox1->setChecked(leekey(ini, QStringLiteral("Mantener")) == QLatin1String("1"));

    bool abrir = false;
    // Length alone is tested here, so an empty locator or one of five characters brings the
    // message and opens the window.
    if (Edit7->text().size() != 4 && Edit7->text().size() != 6) {
        orv::ShowMessage(
            QStringLiteral("Tu Locator no es correcto, introduce tu Locator con cuatro o seis caracteres..."),
            this);
        abrir = true;
    }
    // These open the window without a message. The callsign counts as missing too when
    // IndicativoEstacion() gave back nothing for the stored one.
    if (Edit2->text().isEmpty() || Edit1->text().isEmpty() || Edit13->text().isEmpty() ||
        Edit14->text().isEmpty())
        abrir = true;
    if (abrir)
        MostrarObligatoria();
}

void TForm3::MostrarObligatoria()
{
    // The program goes on starting behind it; nothing else can be used
    // until the station's data are saved.
    primeraVez_ = true;
    // Has to come before show(): Qt does not apply a change of modality to a window that is
    // already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
}

// Both fields are cleared first, so a locator that cannot be converted leaves them empty instead
// of showing the position of the previous one. The failure is reported here and returned as false,
// not thrown to the caller.
bool TForm3::RellenarPosicion()
{
    double lat = 0, lon = 0;
    Edit13->clear();
    Edit14->clear();
    if (!maidenhead_to_latlong(Edit7->text(), lat, lon)) {
        AppException(this, std::invalid_argument((QStringLiteral("'") + Edit7->text() +
                                                  QStringLiteral("' no es un locator válido"))
                                                     .toStdString()));
        return false;
    }
    Edit13->setText(CoordText(lat));
    Edit14->setText(CoordText(lon));
    return true;
}

// Runs on leaving the field and on Enter. Other lengths are passed over, so a half-typed "IN8"
// raises no error, while "IN80" is converted.
void TForm3::Edit7Exit()
{
    const int n = Edit7->text().size();
    if (n == 4 || n == 6)
        RellenarPosicion();
}

// Turns the field red for 300 ms, then removes its whole style sheet; a style of its own set on
// the field would be lost as well.
void TForm3::Resaltar(QLineEdit *campo)
{
    campo->setStyleSheet(QStringLiteral("background-color: red;"));
    QPointer<QLineEdit> p(campo);
    // With the field as context the timer is dropped if the field is destroyed first.
    QTimer::singleShot(300, campo, [p] {
        if (p)
            p->setStyleSheet(QString());
    });
}

void TForm3::BitBtn1Click()
{
    // The three checks run before returning, so the missing fields flash together.
    bool falta = false;
    if (Edit2->text().isEmpty()) {
        Resaltar(Edit2);
        falta = true;
    }
    if (Edit1->text().isEmpty()) {
        Resaltar(Edit1);
        falta = true;
    }
    // Lets four to six characters through; the field itself accepts no more than six.
    if (Edit7->text().size() <= 3) {
        Resaltar(Edit7);
        falta = true;
    }
    if (falta)
        return;
    // The station's callsign goes into every header and contact of its
    // books: it gets the check of every callsign.
    if (const QString motivo = MotivoIndicativoNoValido(Edit2->text()); !motivo.isEmpty()) {
        Resaltar(Edit2);
        orv::ShowWarning(
            QStringLiteral("No se guarda la información de la estación: ") + motivo + QLatin1Char('.'), this);
        return;
    }

    // The position is taken from the locator before the keys are written,
    // so the stored latitude and longitude always belong to the stored
    // locator, also when the save comes from the Enter key in that field.
    const int n = Edit7->text().size();
    // The length test stands first because RellenarPosicion clears the position fields. A false
    // result does not stop the save: a locator that fails conversion is stored with an empty
    // position, which makes BitBtn2Click open the window at the next start.
    const bool valido = (n == 4 || n == 6) && RellenarPosicion();

    const QString ini = RutaConfig();
    QLineEdit *campos[] = {Edit2, Edit1,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7, Edit8,
                           Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15};
    // config.ini is Windows-1252: a character it cannot hold would be
    // stored as "?" and go on into the Cabrillo header and the QSL cards.
    QList<orv::CampoConfig> aGuardar;
    // Reads the fields after the position was worked out, so the new latitude and longitude are
    // among the texts checked. Each field goes with its visible name for the message.
    for (int i = 0; i < 15; ++i)
        aGuardar.append({QString::fromUtf8(kNombres[i]), campos[i]->text(), campos[i]});
    // The fifteen texts are checked before the first write, so a refused character leaves
    // config.ini untouched.
    if (!orv::CamposGuardablesEnConfig(aGuardar, this))
        return;
    for (int i = 0; i < 15; ++i)
        grabakey(ini, QLatin1String(kClaves[i]), campos[i]->text());

    const bool mantener = CheckBox1->isChecked();
    // With no main window the settings still reach config.ini. Otherwise it takes the comment at
    // once, even unticked; Permanente carries the tick as "1" or "0", the same form as the key
    // written below.
    if (Form1) {
        Form1->ComentarioPermanente = Edit15->text();
        Form1->Permanente = mantener ? QStringLiteral("1") : QStringLiteral("0");
        Form1->StatusBar1->SetPanelText(7, mantener ? QStringLiteral("Comentario: ON")
                                                    : QStringLiteral("Comentario: OFF"));
        Form1->ActivarComentario1->setChecked(mantener);
    }
    grabakey(ini, QStringLiteral("Mantener"), mantener ? QStringLiteral("1") : QStringLiteral("0"));

    if (valido) {
        primeraVez_ = false;
        // Lets through a close event that accept() may cause. It is reset afterwards because this
        // same window can be shown again and must then refuse to close.
        cerrable_ = true;
        accept();
        cerrable_ = false;
        return;
    }
    // RellenarPosicion has already reported a locator of four or six characters that failed, so
    // five is the length left to explain. The window stays open in both cases.
    if (n == 5) {
        orv::ShowMessage(
            QStringLiteral("Necesitas introducir tu Locator correcto de cuatro o seis caracteres..."), this);
        Resaltar(Edit7);
    }
}

// QDialog calls this for Escape; the empty body keeps the window open.
void TForm3::reject() {}

// Replaces QDialog's handling, so a close asked for by the window system is ignored until a save
// sets cerrable_.
void TForm3::closeEvent(QCloseEvent *event)
{
    if (cerrable_)
        event->accept();
    else
        event->ignore();
}
