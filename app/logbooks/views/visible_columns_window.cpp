/*
 * Shows one check box per log column and turns the ticks into a ColumnasVisibles value, which is
 * what gets saved and what arranges the grid. The constructor leaves the boxes unticked, so
 * FormCreate has to run afterwards to load the saved choice. While the window lives, it is also
 * the registered source of the ticked columns for code outside it.
 */
#include "logbooks/views/visible_columns_window.h"

#include "logbooks/views/log_views_host.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm37 *Form37 = nullptr;

namespace
{

// In the order of the grid's columns: the index is the log column, so the order here cannot change
// alone.
const char *const kTitulos[kLogColumns] = {
    "Número de QSO", "Indicativo",   "UTC",          "Fecha",        "Banda",         "Modo",
    "RST Enviado",   "RST Recibido", "DXCC",         "Continente",   "Zona CQ",       "Zona ITU",
    "Operador",      "UTC Unix",     "QSL Enviada",  "QSL Recibida", "Modo de QSL",   "eQSL Enviada",
    "eQSL Recibida", "Nombre",       "Dirección 1",  "Dirección 2",  "Código Postal", "País",
    "Locator",       "Email",        "Manager QSL ", "Comentarios",  "Diplomas",      "Frecuencia",
};

} // namespace

TForm37::TForm37(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    Form37 = this;
    setObjectName(QStringLiteral("Form37"));
    setWindowTitle(QStringLiteral("Columnas visibles"));
    setModal(true);

    auto *casillas = new QGridLayout;
    casillas->setHorizontalSpacing(16);
    casillas->setVerticalSpacing(2);
    for (int i = 0; i < kLogColumns; ++i) {
        QCheckBox *box = new QCheckBox(QString::fromUtf8(kTitulos[i]), this);
        box->setObjectName(QStringLiteral("CheckBox") + QString::number(i + 1));
        CheckBox[size_t(i)] = box;
        // Fills downwards, ten to a column: i = 12, which is CheckBox13, lands in row 2 of the
        // second column.
        casillas->addWidget(box, i % 10, i / 10);
    }
    // The contact number always shows.
    CheckBox[0]->setEnabled(false);

    SpeedButton2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton1 = new QPushButton(QStringLiteral("&Guardar"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    auto *botones = new QHBoxLayout;
    botones->addWidget(SpeedButton2);
    botones->addStretch();
    botones->addWidget(SpeedButton1);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(casillas);
    todo->addStretch();
    todo->addLayout(botones);
    resize(361, 276);

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm37::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm37::SpeedButton2Click);
    // The function holds this window's pointer, so the destructor has to take it back.
    SetFuenteColumnasMarcadas([this] { return Marcadas(); });
}

TForm37::~TForm37()
{
    // If another window was built after this one, the pointer and the source are already its own
    // and must stay.
    if (Form37 == this) {
        Form37 = nullptr;
        SetFuenteColumnasMarcadas(nullptr);
    }
}

void TForm37::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window returns; the
    // operator's placement is then kept.
    if (!event->spontaneous())
        CentrarEnPrincipal(this);
}

ColumnasVisibles TForm37::Marcadas() const
{
    ColumnasVisibles v{};
    for (int i = 0; i < kLogColumns; ++i)
        v[size_t(i)] = CheckBox[size_t(i)]->isChecked();
    return v;
}

void TForm37::Marcar(const ColumnasVisibles &visibles)
{
    for (int i = 0; i < kLogColumns; ++i)
        CheckBox[size_t(i)]->setChecked(visibles[size_t(i)]);
}

void TForm37::FormCreate()
{
    Marcar(LeerColumnasVisibles());
    ColocarColumnasLog(Marcadas());
}

void TForm37::SpeedButton1Click()
{
    GuardarColumnasVisibles(Marcadas());
    ColocarColumnasLog(Marcadas());
    accept();
}

void TForm37::SpeedButton2Click()
{
    reject();
}
