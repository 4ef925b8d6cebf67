#include "platform/omnirig_ritmo.h"

#include <algorithm>
#include <chrono>
#include <utility>

qint64 RitmoAhoraMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ------------------------------------------------------------------ pace

void TRitmoRig::EmpiezaLlamada(int respuestas)
{
    medidas_ = respuestas;
    respuestas_ = std::max(1, respuestas);
    desde_ = RitmoAhoraMs();
}

void TRitmoRig::AcabaLlamada(bool ok)
{
    const qint64 dura = RitmoAhoraMs() - desde_;
    desde_ = 0;
    if (ok && medidas_ > 0)
        Medir(dura / medidas_);
}

qint64 TRitmoRig::LlamadaDuraMs() const
{
    const qint64 desde = desde_;
    return desde == 0 ? 0 : RitmoAhoraMs() - desde;
}

qint64 TRitmoRig::UsualLlamadaMs() const
{
    return kVecesRespuesta * usual_ * respuestas_;
}

bool TRitmoRig::Colgada() const
{
    return EnLlamada() && LlamadaDuraMs() > std::max(kColgadaMs, UsualLlamadaMs());
}

bool TRitmoRig::SinRespuesta() const
{
    return EnLlamada() && LlamadaDuraMs() > std::max(kSinRespuestaMs, UsualLlamadaMs());
}

// The usual answer time: the median of the last few answers, so one slow
// answer does not move it and a radio that became slow moves it within a
// poll or two.
void TRitmoRig::Medir(qint64 ms)
{
    muestras_[size_t(nMuestras_ % kMuestras)] = ms;
    ++nMuestras_;
    const int n = std::min(nMuestras_, kMuestras);
    std::array<qint64, kMuestras> orden = muestras_;
    std::sort(orden.begin(), orden.begin() + n);
    usual_ = orden[size_t(n / 2)];
    lenta_ = orden[size_t(n - 1)];
}

// ------------------------------------------------------------- releases

quint64 TSueltasRig::ParaEscribirDetras() const
{
    const quint64 suelta = ultima_;
    if (suelta <= detras_ || suelta <= enLlamada_)
        return 0;
    return suelta;
}

quint64 TSueltasRig::ParaEscribirDetras(quint64 confirmado) const
{
    const quint64 suelta = ParaEscribirDetras();
    return suelta > confirmado ? suelta : 0;
}

bool TSueltasRig::Sobra(quint64 numero, bool clienteIdo) const
{
    return (clienteIdo && numero <= detras_) || numero <= detrasHecha_;
}

void TSueltasRig::ConfirmadaDetras(quint64 numero)
{
    detrasHecha_ = std::max(detrasHecha_, numero);
}

void TSueltasRig::EnEspera(quint64 numero)
{
    enEspera_ = std::max(enEspera_, numero);
}

quint64 TSueltasRig::TomarEnEspera()
{
    return std::exchange(enEspera_, 0);
}
