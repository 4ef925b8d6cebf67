/*
 * Lets the user pick the keying mode, the serial port and the control line, and hands that choice
 * to the push-to-talk layer. The controls themselves are the live state: TLectura reads them at
 * each query, so a change counts before it is saved. The constructor builds the controls, loads
 * the stored indices through Recargar and only then offers its reader to the layer's slot.
 * Accepting writes the three indices; cancelling loads the stored ones back.
 */
#include "digimodes/ptt_selector.h"

#include "platform/orv_logs.h"
#include "platform/ptt.h"
#include "platform/settings_store.h"
#include "rig/rig_setup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// A stored item index; a value that is not a whole number reads as 0 and
// is traced, so one bad line never stops the program.
int IndiceGuardado(const char *clave)
{
    const QString v = leekey(QString(), QLatin1String(clave)).trimmed();
    // A missing or blank value gives 0 without a trace; only text that is present and not a whole
    // number is logged.
    if (v.isEmpty())
        return 0;
    bool ok = false;
    const int i = v.toInt(&ok);
    if (!ok) {
        TrazaError(
            QStringLiteral("config.ini: %1=%2 no es un número; se toma 0").arg(QLatin1String(clave), v));
        return 0;
    }
    return i;
}

} // namespace

// Holds a reference to the window, not a copy of its values, so it must not outlive the window,
// which owns it. The mode it returns is -1 when no radio button is checked.
class TForm12::TLectura final : public TSelectorPTT
{
  public:
    explicit TLectura(const TForm12 &w) : w_(w) {}
    TSeleccionPTT Seleccion() const override
    {
        TSeleccionPTT s;
        s.modo = w_.ItemIndex();
        s.puerto = w_.ComboBox1->currentIndex();
        s.senal = w_.ComboBox2->currentIndex();
        return s;
    }

  private:
    const TForm12 &w_;
};

TForm12::TForm12(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Transceptor"));
    setWindowFlags(windowFlags() | Qt::Tool);

    RadioGroup1 = new QGroupBox(QStringLiteral("Selección de Transceptor"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    Grupo = new QButtonGroup(this);
    auto *radios = new QVBoxLayout(RadioGroup1);
    const QString items[3] = {QStringLiteral("Vox"), QStringLiteral("Puerto Serie"), QStringLiteral("CAT ")};
    for (int i = 0; i < 3; i++) {
        auto *r = new QRadioButton(items[i], RadioGroup1);
        Grupo->addButton(r, i);
        radios->addWidget(r);
    }
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The shown names say which device each "COMn" is; the text handed to
    // the port is the plain "COMn".
    const QStringList nombres = NombresPuertosCOM();
    // value() falls back to the plain name when the list of names is too short. Item i is port i +
    // 1, so a stored Comport of 2 means COM3.
    for (int i = 0; i < 15; i++)
        ComboBox1->addItem(nombres.value(i, QStringLiteral("COM%1").arg(i + 1)),
                           QStringLiteral("COM%1").arg(i + 1));
    // The blank entry gets index 15, which makes 15 the highest Comport that Recargar accepts.
    ComboBox1->addItem(QString(), QString());
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("DTR"), QStringLiteral("RTS")});
    Button1 = new QPushButton(QStringLiteral("Configurar CAT"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    SpeedButton1 = new QPushButton(QStringLiteral("Aceptar"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("Cancelar"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));

    auto *puerto = new QHBoxLayout;
    puerto->addWidget(new QLabel(QStringLiteral("Puerto:"), this));
    puerto->addWidget(ComboBox1, 1);
    puerto->addWidget(new QLabel(QStringLiteral("Línea:"), this));
    puerto->addWidget(ComboBox2);
    auto *botones = new QHBoxLayout;
    botones->addWidget(SpeedButton1);
    botones->addWidget(SpeedButton2);
    auto *todo = new QVBoxLayout(this);
    todo->addWidget(RadioGroup1);
    todo->addLayout(puerto);
    todo->addWidget(Button1);
    todo->addLayout(botones);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });

    SetItemIndex(0);
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
    FormCreate();
    // The program's keying reads this window's controls.
    FLectura = std::make_unique<TLectura>(*this);
    // A selector that is already registered keeps the slot; a second window does not displace it.
    if (!SelectorPTTSlot().Get())
        SetSelectorPTTPrograma(FLectura.get());
}

TForm12::~TForm12()
{
    // Clears the slot only if it still holds this window's reader. It has to happen in this body,
    // because FLectura is destroyed right after it and the slot would keep a dangling pointer.
    if (SelectorPTTSlot().Get() == FLectura.get())
        SetSelectorPTTPrograma(nullptr);
}

int TForm12::ItemIndex() const
{
    return Grupo->checkedId();
}

void TForm12::SetItemIndex(int i)
{
    // An index without a button leaves the current selection as it is.
    if (QAbstractButton *b = Grupo->button(i))
        b->setChecked(true);
}

void TForm12::FormCreate()
{
    Recargar();
}

void TForm12::Recargar()
{
    const int modo = IndiceGuardado("Transceiver");
    const int puerto = IndiceGuardado("Comport");
    const int linea = IndiceGuardado("PortBool");
    // Indices out of range fall back to 0: a Transceiver of 7 selects Vox and a Comport of 16
    // selects COM1.
    SetItemIndex(modo >= 0 && modo <= 2 ? modo : 0);
    ComboBox1->setCurrentIndex(puerto >= 0 && puerto < ComboBox1->count() ? puerto : 0);
    ComboBox2->setCurrentIndex(linea >= 0 && linea <= 1 ? linea : 0);
}

void TForm12::SpeedButton2Click()
{
    // Keying reads these controls even when the window is closed, so the edits have to be undone
    // before closing.
    Recargar();
    reject();
}

void TForm12::SpeedButton1Click()
{
    // No checked button gives -1, which is stored as 0 (Vox). The values are list positions, so
    // reordering the items would change what saved settings mean.
    grabakeys({{QStringLiteral("Transceiver"), QString::number(std::max(0, ItemIndex()))},
               {QStringLiteral("Comport"), QString::number(ComboBox1->currentIndex())},
               {QStringLiteral("PortBool"), QString::number(ComboBox2->currentIndex())}});
    accept();
}

void TForm12::Button1Click()
{
    MostrarConfiguracionRig(this);
}
