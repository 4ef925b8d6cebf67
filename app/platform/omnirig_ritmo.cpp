#include "platform/omnirig_ritmo.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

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

qint64 TRitmoRig::AltaMs() const
{
    return alta_;
}

// The usual answer time is the median of the last five answers, so one slow
// answer does not move it and a radio that became slow moves it within a
// poll or two. The pace is the 90th percentile of the last twenty, which
// one or two slow answers among them do not move, or the slower of the last
// two when longer: a rig that turns slow is waited for at its new pace from
// its first slow answer on, and a single slow answer stretches only the
// waits of the moment, not every wait after it.
void TRitmoRig::Medir(qint64 ms)
{
    muestras_[size_t(nMuestras_ % kMuestras)] = ms;
    ++nMuestras_;
    const int n = std::min(nMuestras_, kMuestras);
    std::vector<qint64> orden(muestras_.begin(), muestras_.begin() + n);
    const auto p90 = orden.begin() + (n - 1) * 9 / 10;
    std::nth_element(orden.begin(), p90, orden.end());
    const qint64 ultimas2 = std::max(ms, n > 1 ? muestras_[size_t((nMuestras_ - 2) % kMuestras)] : ms);
    alta_ = std::min(kTopeRespuestaMs, std::max(*p90, ultimas2));
    const int u = std::min(nMuestras_, kMuestrasUsual);
    std::vector<qint64> ultimas;
    for (int i = 0; i < u; ++i)
        ultimas.push_back(muestras_[size_t((nMuestras_ - 1 - i) % kMuestras)]);
    std::nth_element(ultimas.begin(), ultimas.begin() + u / 2, ultimas.end());
    usual_ = ultimas[size_t(u / 2)];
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

qint64 TRitmoRig::PlazoLecturaMs(qint64 altaMs)
{
    const qint64 ritmo = std::min(std::max<qint64>(altaMs, 0), kTopeRespuestaMs);
    return std::max(kLecturaMinMs, kRespuestasPorLectura * ritmo + 500);
}

qint64 TRitmoRig::PlazoSintoniaMs(qint64 altaMs)
{
    return std::max(kSintoniaMinMs, PlazoLecturaMs(altaMs));
}
