// The six rows of "Secuencia de TX" and what the window asks of its slots:
// which slot goes on which row and in which colours, whether a slot may be
// activated or sent, the active slot's text and each slot's rank in the
// exchange of the set in use.
#include "ft8window/ft8_widgets.h"
#include "ft8window/ft8_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// Labels, buttons and edit boxes take their text colour from different palette roles, so all three
// are set. Palette and font are assigned only when they differ, which spares needless updates on
// each repaint of the rows.
void PonerColorTexto(QWidget *w, const QColor &c, bool negrita)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    if (w->palette() != p)
        w->setPalette(p);
    QFont f = w->font();
    if (f.bold() != negrita) {
        f.setBold(negrita);
        w->setFont(f);
    }
}

} // namespace

// The slot of the first call to a DX. The standard set uses 6, the call with the grid; the quick
// set opens directly with the report in slot 1, so there this equals MensajeInforme.
int TForm59::MensajeLlamada() const
{
    return AmbosIndicativosCB() ? 1 : (SecuenciaEstandarActiva() ? 6 : 1);
}

// CB calls shift the exchange up by one slot, since slot 1 is their first call: report, R report,
// RR73 and 73 are 2 to 5 there and 1 to 4 otherwise.
int TForm59::MensajeInforme() const
{
    return AmbosIndicativosCB() ? 2 : 1;
}

int TForm59::MensajeRInforme() const
{
    return AmbosIndicativosCB() ? 3 : 2;
}

int TForm59::MensajeRR73() const
{
    return AmbosIndicativosCB() ? 4 : 3;
}

int TForm59::Mensaje73() const
{
    return AmbosIndicativosCB() ? 5 : 4;
}

// CQ, the plain first call and the free text rank 0. AvanzarMensaje compares these ranks because
// slot numbers do not follow the exchange: slot 6 comes before slot 1.
int TForm59::OrdenEnSecuencia(int slot) const
{
    if (slot == MensajeInforme())
        return 1;
    if (slot == MensajeRInforme())
        return 2;
    if (slot == MensajeRR73())
        return 3;
    if (slot == Mensaje73())
        return 4;
    return 0;
}

bool TForm59::MensajeHabilitado(int slot) const
{
    switch (slot) {
    case 0:
    case 6:
        return CheckTx1->isChecked();
    case 1:
        return CheckTx2->isChecked();
    case 2:
        return CheckTx3->isChecked();
    case 3:
        return CheckTx4->isChecked();
    case 4:
        return CheckTx5->isChecked();
    case 5:
        // In the CB set slot 5 is the 73, so it stays enabled whatever its box says.
        return CheckTx6->isChecked() || AmbosIndicativosCB();
    default:
        return false;
    }
}

// Only the CQ and slot 5 make sense with no DX entered.
bool TForm59::MensajeUtilizable(int slot) const
{
    if (slot == 0 || slot == 5)
        return true;
    return slot >= 1 && slot <= 6 && !EditDX->text().trimmed().isEmpty();
}

QString TForm59::MensajeActivoTexto() const
{
    // The range test keeps the index inside the seven texts.
    if (FMensajeActivo < 0 || FMensajeActivo > 6)
        return QString();
    return FMensajes[size_t(FMensajeActivo)].trimmed();
}

void TForm59::PintarSecuencia()
{
    TIndicador *formas[] = {ShapeTx1, ShapeTx2, ShapeTx3, ShapeTx4, ShapeTx5, ShapeTx6};
    QWidget *textos[] = {LabelTx1, LabelTx2, LabelTx3, LabelTx4, LabelTx5, EditLibre};
    QPushButton *botones[] = {ButtonTx1, ButtonTx2, ButtonTx3, ButtonTx4, ButtonTx5, ButtonTx6};
    const bool oscuro = TemaOscuro();
    const bool cb = AmbosIndicativosCB();
    const QColor normal = oscuro ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    // Slot 6, the grid call, shows on the first row.
    const int filaActiva = FMensajeActivo == 6 ? 0 : FMensajeActivo;
    for (int fila = 0; fila < 6; ++fila) {
        const int slot = fila == 5 ? 5 : fila;
        const bool activa = fila == filaActiva;
        // Row one stands for two slots, so either of them having gone out marks it as sent.
        const bool enviada = fila == 0 ? (FEnviados[0] || FEnviados[6]) : FEnviados[size_t(slot)];
        QColor relleno(192, 192, 192);
        // Active wins over sent: a message being repeated stays green, or red on the air, and
        // turns navy only once another row is active.
        if (activa)
            relleno = FEstadoTX == txTransmitiendo ? QColor(255, 0, 0) : QColor(0, 255, 0);
        else if (enviada)
            relleno = QColor(0, 0, 128);
        formas[fila]->PonerColores(relleno, QColor(128, 128, 128));
        // The free-text box takes the row's colours only while it shows the
        // CB 73.
        if (fila < 5 || cb) {
            if (activa)
                PonerColorTexto(textos[fila], QColor(0, 128, 0), true);
            else if (enviada)
                PonerColorTexto(textos[fila], oscuro ? QColor(192, 192, 192) : QColor(128, 128, 128), false);
            else
                PonerColorTexto(textos[fila], normal, false);
        } else {
            PonerColorTexto(textos[fila], oscuro ? QColor(Qt::white) : palette().color(QPalette::Text),
                            false);
        }
        PonerColorTexto(botones[fila], normal, activa);
    }
}
