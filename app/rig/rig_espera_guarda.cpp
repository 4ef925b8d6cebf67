/*
 * Turns the band guard's "wait" verdict into a bounded wait with one final answer. Mirar holds the
 * state of the wait and can be called from any window's own timer; Pedir calls it once and then
 * lets this object's timer repeat it until a decision falls.
 */
#include "rig/rig_espera_guarda.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>

TEsperaGuarda::TEsperaGuarda(TJuicio juzgar, bool acotada, QObject *parent)
    : QObject(parent), juzgar_(std::move(juzgar)), acotada_(acotada)
{
    timer_ = new QTimer(this);
    timer_->setInterval(kMiradaMs);
    connect(timer_, &QTimer::timeout, this, &TEsperaGuarda::Mirada);
}

TVeredictoBanda TEsperaGuarda::Mirar()
{
    TVeredictoBanda v = juzgar_();
    empezada_ = false;
    // Looks from Pedir's timer come every 20 ms, so a gap over 1000 ms means that nobody was
    // waiting any more. The old start time must not count against the new request.
    if (esperando_ && ultima_.isValid() && ultima_.elapsed() > kAbandonoMs)
        esperando_ = false;
    ultima_.start();
    if (v.permiso != TPermisoTX::espera) {
        esperando_ = false;
        return v;
    }
    if (!esperando_) {
        esperando_ = true;
        empezada_ = true;
        desde_.start();
        plazo_ = v.esperaMaxMs;
    } else {
        // A rig that has turned slower meanwhile is given its new pace.
        plazo_ = std::max(plazo_, v.esperaMaxMs);
    }
    // With a bound of 2000 ms, a look at 1990 ms still waits and one at 2000 ms is refused. The
    // refusal clears the wait, so a later look starts with a full bound.
    if (!acotada_ || desde_.elapsed() < plazo_)
        return v;
    // Never keyed before the rig confirms where it is.
    esperando_ = false;
    v.permiso = TPermisoTX::noPuede;
    v.esperaMaxMs = 0;
    v.motivo = QStringLiteral("el equipo no confirmó la frecuencia pedida en %1 s; no se sabe en qué "
                              "frecuencia está")
                   .arg(QLocale().toString(desde_.elapsed() / 1000.0, 'f', 1));
    return v;
}

void TEsperaGuarda::Olvidar()
{
    timer_->stop();
    decidido_ = nullptr;
    esperando_ = false;
    empezada_ = false;
}

void TEsperaGuarda::Pedir(TDecision decidido)
{
    // Drops an earlier request first, so its decision cannot run with this one's verdict.
    Olvidar();
    const TVeredictoBanda v = Mirar();
    if (v.permiso != TPermisoTX::espera) {
        decidido(v);
        return;
    }
    decidido_ = std::move(decidido);
    timer_->start();
}

void TEsperaGuarda::Mirada()
{
    const TVeredictoBanda v = Mirar();
    if (v.permiso == TPermisoTX::espera)
        return;
    timer_->stop();
    // The decision may ask again: it runs with this wait already over.
    TDecision d = std::exchange(decidido_, nullptr);
    if (d)
        d(v);
}

bool TEsperaGuarda::HayQueCortar(const TVeredictoBanda &v, bool llaveSinConfirmar)
{
    // With the link lost, an unconfirmed CAT keying is left alone, but a confirmed one is cut.
    return !v.PuedeLlave() && (v.fueraDeBanda || v.modoIncorrecto || !llaveSinConfirmar);
}
