// The transmit frequency as the waterfall uses it: read from "EditFreq" and
// picked with the mouse. The transmit chain owns these; they live here in a
// plain form until it is in.
#include "ft8window/ft8_window.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace
{

int LimitarFrecuenciaTX(double f)
{
    return std::clamp(int(std::nearbyint(f)), int(TMuroAgua::kMin), int(TMuroAgua::kMax));
}

} // namespace

int TForm59::FrecuenciaTX() const
{
    bool ok = false;
    const int f = EditFreq ? EditFreq->text().trimmed().toInt(&ok) : 0;
    return LimitarFrecuenciaTX(ok ? f : 1000);
}

void TForm59::FijarFrecuenciaDXDesdeMuro(int x)
{
    FDXFreq = LimitarFrecuenciaTX(std::nearbyint(FMuro.FrecuenciaDeColumna(x) / 10) * 10);
    if (!CheckBoxFijarTX->isChecked())
        EditFreq->setText(QString::number(FDXFreq));
    ActualizarFrecuenciaTX();
    PaintWaterfall->update();
}

void TForm59::FijarFrecuenciaTXDesdeMuro(int x, bool rearmar)
{
    if (FEstadoTX == txTransmitiendo && !CheckBoxFijarTX->isChecked()) {
        if (FDXFreq >= 200)
            EditFreq->setText(QString::number(FDXFreq));
    } else {
        EditFreq->setText(
            QString::number(LimitarFrecuenciaTX(std::nearbyint(FMuro.FrecuenciaDeColumna(x) / 10) * 10)));
    }
    ActualizarFrecuenciaTX();
    PaintWaterfall->update();
    AvisarFrecuenciaTX();
    if (rearmar && FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ProgramarTX();
    }
}
