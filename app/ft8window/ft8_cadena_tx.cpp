/*
 * Carries one transmission through the phases libre, esperando and transmitiendo. Armar stores the
 * buffer, Tick calls Iniciar when the time comes, and Iniciar opens the output, keys the PTT and
 * plays. The audio's end, the slot end, the operator and the watchdog all go through Cerrar, which
 * closes the output, releases the PTT and reports. Answers of a CAT radio arrive later through
 * VigilarPTT and Atender, which may themselves end the transmission, so much of the state is
 * guarded against being re-entered.
 */
#include "ft8window/ft8_cadena_tx.h"

#include "ft8window/ft8_tx.h"
#include "platform/clock.h"

#include <cmath>

namespace
{

// How long past its slot end a transmission may run at most.
constexpr qint64 kGraciaVigilanteMs = 1000;

} // namespace

TCadenaTX::TCadenaTX(TEventos eventos) : ev_(std::move(eventos)) {}

TCadenaTX::~TCadenaTX()
{
    vigilante_.Cancelar();
    // Closing the output first means no audio end can call back into an object that is being
    // destroyed.
    if (salida_)
        salida_->Cerrar();
    salida_.reset();
    // The window is going: its keying is released, and nothing more is
    // followed (a CAT release is not waited for).
    if (ptt_.Activo()) {
        const QString como = ptt_.Descripcion();
        ptt_.Desactivar();
        if (!ptt_.SueltaPendiente())
            AvisarPTT(false, como);
    }
}

void TCadenaTX::AvisarPTT(bool on, const QString &como)
{
    // A keying that was never told as on gets no off either, so the listener sees the two in
    // pairs.
    if (!on && !onAvisado_)
        return;
    onAvisado_ = on;
    if (ev_.ptt)
        ev_.ptt(on, como);
}

void TCadenaTX::Soltar()
{
    const QString como = ptt_.Descripcion();
    // A CAT keying the radio confirmed since the last look is reported
    // before its release.
    if (ptt_.EsperaLlave())
        VigilarPTT();
    // Asked again because VigilarPTT can handle a failed keying, and that path may already have
    // released the PTT.
    if (!ptt_.Activo())
        return;
    ptt_.Desactivar();
    // A CAT release is reported when the radio confirms it (VigilarPTT).
    if (!ptt_.SueltaPendiente())
        AvisarPTT(false, como);
}

void TCadenaTX::FijarNivel(int nivel)
{
    nivel_ = std::clamp(nivel, 0, 100);
    if (salida_)
        salida_->FijarNivel(nivel_);
}

bool TCadenaTX::Armar(std::vector<int16_t> buf, const QDateTime &inicio)
{
    // One transmission at a time: an armed or running one is left as it is and the new buffer is
    // refused.
    if (fase_ != TFaseTX::libre)
        return false;
    errorTX_.clear();
    buf_ = std::move(buf);
    inicio_ = inicio;
    fase_ = TFaseTX::esperando;
    if (ev_.cambio)
        ev_.cambio();
    return true;
}

void TCadenaTX::Desarmar()
{
    // A running transmission is not touched here; it has to end through Finalizar, which also
    // releases the PTT.
    if (fase_ != TFaseTX::esperando)
        return;
    fase_ = TFaseTX::libre;
    tune_ = false;
    if (ev_.cambio)
        ev_.cambio();
}

// The way out for a start that failed before the phase became transmitiendo. It sends no fin
// event, so the caller tells the reason through the state label and the log.
void TCadenaTX::Abortar()
{
    fase_ = TFaseTX::libre;
    tune_ = false;
    if (ev_.cambio)
        ev_.cambio();
}

TInicioTX TCadenaTX::Iniciar(const QDateTime &ahora)
{
    if (fase_ != TFaseTX::esperando)
        return TInicioTX::noArmada;
    auto registro = [this](const QString &l) {
        if (ev_.registro && !l.isEmpty())
            ev_.registro(l);
    };
    auto estado = [this](const QString &t) {
        if (ev_.estado)
            ev_.estado(t);
    };

    // The checks run from the least to the most binding: link, audio output, keying. An output
    // that cannot be opened therefore never leaves the transmitter keyed without audio.
    if (!ptt_.Disponible()) {
        Abortar();
        estado(QStringLiteral("TX bloqueado: CAT no conectado"));
        registro(QStringLiteral("TX abortado: CAT no conectado (PTT=CAT)"));
        return TInicioTX::sinCAT;
    }

    salida_ = CrearSalidaAudio();
    rate_ = AbrirSalidaAudio(*salida_, dispositivo, nivel_, registro);
    if (rate_ == 0) {
        salida_.reset();
        // Back to a usable rate, since 0 is just the sign of failure and FrecuenciaSalida reports
        // this value.
        rate_ = 12000;
        errorTX_ = QStringLiteral("No se pudo abrir la salida de audio (ver Orv_ft8.log)");
        Abortar();
        estado(errorTX_);
        registro(QStringLiteral("TX abortado: no se pudo abrir la salida de audio"));
        return TInicioTX::sinSalida;
    }

    QString error, lineaPTT;
    if (!ptt_.Activar(&error, &lineaPTT)) {
        salida_->Cerrar();
        salida_.reset();
        errorTX_ = error;
        Abortar();
        if (!errorTX_.isEmpty())
            estado(errorTX_);
        registro(lineaPTT);
        return TInicioTX::sinPTT;
    }
    // A CAT keying is reported, and the transmission is on the air, once
    // the radio has confirmed it.
    enAire_ = !ptt_.EsperaLlave();
    if (enAire_)
        AvisarPTT(true, ptt_.Descripcion());

    // The rate is 12000, 24000 or 48000, so the factor is exactly 1, 2 or 4.
    std::vector<int16_t> juego = RemuestrearTX(buf_, rate_ / 12000);
    if (juego.empty()) {
        Soltar();
        salida_->Cerrar();
        salida_.reset();
        Abortar();
        estado(QStringLiteral("Nada que transmitir"));
        return TInicioTX::nadaQueEnviar;
    }

    fase_ = TFaseTX::transmitiendo;
    completo_ = false;
    comoSalio_ = {};
    comoSalio_.retrasoMs = std::max<qint64>(0, inicio_.msecsTo(ahora));
    finRanura_ = FinRanuraTX(ahora, periodoMs);
    // Samples to milliseconds at the output's rate: 576000 samples at 48000 Hz last 12000 ms. A
    // message longer than the rest of the slot is started all the same, and Tick cuts it at
    // finRanura_.
    const qint64 duracionMs = qint64(juego.size()) * 1000 / rate_;
    if (duracionMs > ahora.msecsTo(finRanura_))
        registro(QStringLiteral(
            "TX inmediato: queda menos tiempo que el mensaje; se cortara al final de la ranura"));
    ultimoSlot_ = RanuraTX(ahora, periodoMs);
    // What has to be added to the program's clock to get the window's; Cerrar uses it to date a
    // release, as it is given no time of its own.
    desfaseMs_ = orv::NowUtc().msecsTo(ahora);
    // Counted on the 12000 Hz buffer without its silence: 151680 samples of tones are 12640 ms.
    // The 0 of a TUNE switches off the late keying test in Atender.
    tonosMs_ = tune_ ? 0 : std::max<qint64>(0, qint64(buf_.size()) - kSilencioTX) * 1000 / 12000;
    // The watchdog: whatever else happens, the transmitter is released one
    // second after the slot end.
    vigilante_.Programar(ahora.msecsTo(finRanura_) + kGraciaVigilanteMs, [this] {
        // With 9000 ms left in the slot this runs after 10000 ms. The PTT is asked as well as the
        // phase, so a keying that outlived its transmission is released too.
        if (fase_ == TFaseTX::transmitiendo || ptt_.Activo()) {
            if (ev_.registro)
                ev_.registro(
                    QStringLiteral("TX: fin forzado por el vigilante al pasar el final de la ranura"));
            Finalizar(false);
        }
    });
    if (ev_.cambio)
        ev_.cambio();

    // Phase, slot end and watchdog are set before playing, so a refusal can go through the normal
    // end: the PTT is released and fin is told with completo false. The error label is written
    // after it, so that it is the text that stays.
    if (!salida_->Reproducir(std::move(juego), [this] { AlFinDelAudio(); })) {
        Finalizar(false);
        estado(QStringLiteral("Error al reproducir el audio de TX"));
        registro(QStringLiteral("TX: error en waveOutWrite"));
        return TInicioTX::errorReproducir;
    }
    destino_ = salida_->Destino();
    // With a CAT keying still unconfirmed the line is left to Atender, which writes it when the
    // radio answers.
    if (enAire_)
        AnunciarEnAire();
    return TInicioTX::enAire;
}

void TCadenaTX::AnunciarEnAire()
{
    if (!ev_.registro)
        return;
    if (tune_)
        ev_.registro(QStringLiteral("TUNE en el aire (%1 Hz)").arg(rate_));
    else
        ev_.registro(QStringLiteral("TX en el aire: %1 (%2 Hz)").arg(mensaje).arg(rate_));
}

void TCadenaTX::AlFinDelAudio()
{
    if (!salida_ || cerrando_)
        return;
    // Set before Finalizar, because Cerrar passes it on in the fin event and then clears it.
    completo_ = true;
    Finalizar(false);
}

void TCadenaTX::Finalizar(bool forzado)
{
    Cerrar(forzado, true);
}

bool TCadenaTX::Cambiar(std::vector<int16_t> buf)
{
    if (fase_ != TFaseTX::transmitiendo || tune_ || !salida_ || cerrando_)
        return false;
    // Added up here because the sound card's count starts again from zero with the next
    // Reproducir.
    comoSalio_.huecos += salida_->Huecos();
    salida_->Cerrar();
    std::vector<int16_t> juego = RemuestrearTX(buf, rate_ / 12000);
    QString error;
    int codigo = 0;
    // Reopened at the rate already in use, with no search for another. PTT, slot end and watchdog
    // stay as they were, so the new message is cut at the same moment as the old one would have
    // been.
    bool ok = !juego.empty() && salida_->Abrir(dispositivo, rate_, &error, &codigo);
    if (ok) {
        salida_->FijarNivel(nivel_);
        ok = salida_->Reproducir(std::move(juego), [this] { AlFinDelAudio(); });
    }
    if (!ok) {
        Cerrar(false, false);
        return false;
    }
    buf_ = std::move(buf);
    completo_ = false;
    destino_ = salida_->Destino();
    return true;
}

void TCadenaTX::Cerrar(bool forzado, bool avisar)
{
    // Releasing the PTT can bring in a radio answer whose handling calls Cerrar again; the flag
    // turns that inner call into nothing.
    if (cerrando_)
        return;
    cerrando_ = true;
    // Both are kept because tune_ and fase_ are reset before the events that need them.
    const bool eraTune = tune_;
    const bool eraTX = fase_ == TFaseTX::transmitiendo;
    tune_ = false;
    vigilante_.Cancelar();
    if (salida_) {
        if (eraTX)
            comoSalio_.huecos += salida_->Huecos();
        salida_->Cerrar();
        salida_.reset();
    }
    // A message's CAT release is followed to its confirmation: one that
    // comes too late has run into the other station's period.
    sueltaPedida_ = {};
    if (eraTX && !eraTune && ptt_.Activo() && ptt_.Config().modo == pttCat) {
        // Dated before Soltar asks for the release, since its confirmation is measured from this
        // moment. A TUNE leaves the date invalid and is not judged for lateness.
        sueltaPedida_ = orv::NowUtc().addMSecs(desfaseMs_);
        finSuelta_ = finRanura_;
    }
    // Released while fase_ still says transmitiendo: a keying confirmed at this last look then
    // still sets enAire_, which is counted in comoSalio_ below.
    if (ptt_.Activo())
        Soltar();
    fase_ = TFaseTX::libre;
    comoSalio_.enAire = comoSalio_.enAire || (eraTX && enAire_);
    enAire_ = false;
    if (ev_.cambio)
        ev_.cambio();
    if (avisar && eraTune && ev_.estado)
        ev_.estado(QStringLiteral("TUNE finalizado"));
    // The end comes last, with the phase already libre, so a handler can arm the next
    // transmission. cerrando_ is still set, so a Finalizar called from it does nothing.
    if (avisar && ev_.fin && (eraTX || eraTune))
        ev_.fin(forzado, completo_, eraTune);
    completo_ = false;
    cerrando_ = false;
}

void TCadenaTX::VigilarPTT()
{
    Atender(ptt_.Vigilar());
}

bool TCadenaTX::CerrarPTT()
{
    Soltar();
    // Answers that arrive during the wait go through Atender like those of the timer, so the state
    // label and log tell them the same way.
    return ptt_.Cerrar(ptt_.PlazoCierreMs(), [this](const TPTT::TEventoPTT &e) { Atender(e); });
}

void TCadenaTX::Atender(const TPTT::TEventoPTT &e)
{
    auto registro = [this](const QString &l) {
        if (ev_.registro)
            ev_.registro(l);
    };
    auto estado = [this](const QString &t) {
        if (ev_.estado)
            ev_.estado(t);
    };
    switch (e.aviso) {
    case TPTT::TAvisoPTT::nada:
        return;
    case TPTT::TAvisoPTT::llaveConfirmada:
        // A confirmation for a keying that has since been released is of no interest.
        if (!ptt_.Activo())
            return;
        AvisarPTT(true, ptt_.Descripcion());
        // The delay less the leading silence is the part of the tones that was lost; a delay
        // within the silence loses none. When the clock waits for the radio nothing was lost, so
        // this is just logged and the transmission goes on.
        if (fase_ == TFaseTX::transmitiendo && !enAire_ && tonosMs_ > 0 && relojEsperaPTT &&
            TRitmoRig::LlaveDemasiadoTarde(ptt_.RetrasoLlaveMs() - kSilencioTX * 1000 / 12000, tonosMs_))
            registro(QStringLiteral("Equipo lento: confirmó la transmisión %1 s después de pedirla (%2)")
                         .arg(QString::number(ptt_.RetrasoLlaveMs() / 1000.0, 'f', 1), mensaje));
        if (fase_ == TFaseTX::transmitiendo && !enAire_ && tonosMs_ > 0 && !relojEsperaPTT &&
            TRitmoRig::LlaveDemasiadoTarde(ptt_.RetrasoLlaveMs() - kSilencioTX * 1000 / 12000, tonosMs_)) {
            const QString s = QString::number(ptt_.RetrasoLlaveMs() / 1000.0, 'f', 1);
            Lento(QStringLiteral("Equipo demasiado lento para la ranura: confirmó la transmisión %1 s "
                                 "después de empezar el audio y el mensaje no se puede leer; TX "
                                 "automático detenido")
                      .arg(s),
                  QStringLiteral("TX perdido: el equipo confirmó la transmisión %1 s tarde (%2); TX "
                                 "automático detenido")
                      .arg(s, mensaje));
            // Never on the air as a message: what the output kept goes.
            if (salida_)
                salida_->Descartar();
            // Comes after Descartar, because Cerrar destroys the output, and after Lento, so the
            // window hears of the slow radio before the end. enAire_ is still false, so comoSalio_
            // says it never got on the air.
            Cerrar(false, true);
            estado(errorTX_);
            return;
        }
        if (fase_ == TFaseTX::transmitiendo && !enAire_) {
            enAire_ = true;
            AnunciarEnAire();
            if (ev_.enAire)
                ev_.enAire();
        }
        return;
    case TPTT::TAvisoPTT::llaveFallida:
        errorTX_ = QStringLiteral("PTT CAT: ") + e.motivo;
        registro(QStringLiteral("PTT CAT error: ") + e.motivo);
        // With nothing keyed or running the failure is just shown. Otherwise falloPTT goes out
        // before Cerrar, so automatic TX can be off when fin arrives.
        if (ptt_.Activo() || fase_ == TFaseTX::transmitiendo) {
            // Never on the air: what the output kept of it goes too.
            if (salida_ && !enAire_)
                salida_->Descartar();
            if (ev_.falloPTT)
                ev_.falloPTT();
            Cerrar(false, true);
        }
        estado(errorTX_);
        return;
    case TPTT::TAvisoPTT::sueltaConfirmada:
        AvisarPTT(false, QStringLiteral("CAT"));
        if (sueltaAvisada_) {
            // Told unconfirmed already, automatic TX off: not told again
            // as late.
            sueltaAvisada_ = false;
            sueltaPedida_ = {};
            registro(QStringLiteral("PTT CAT: el transceptor confirmó la recepción"));
            estado(QStringLiteral("PTT liberado: el transceptor confirmó la recepción"));
        }
        if (sueltaPedida_.isValid()) {
            // How far the release ran past the slot end: asked for 20 ms after it and confirmed
            // 900 ms later gives 920 ms. When the clock waits for the radio the 900 ms do not
            // count against the slot, and dentro is 20.
            const qint64 enElAire = finSuelta_.msecsTo(sueltaPedida_.addMSecs(ptt_.RetrasoSueltaMs()));
            const qint64 dentro = relojEsperaPTT ? finSuelta_.msecsTo(sueltaPedida_) : enElAire;
            sueltaPedida_ = {};
            if (relojEsperaPTT && enElAire > kSueltaTardeMs)
                registro(QStringLiteral("Equipo lento: confirmó la recepción %1 s después de pedirla")
                             .arg(QString::number(ptt_.RetrasoSueltaMs() / 1000.0, 'f', 1)));
            if (dentro > kSueltaTardeMs) {
                const QString s = QString::number(dentro / 1000.0, 'f', 1);
                Lento(QStringLiteral("Equipo demasiado lento para la ranura: dejó de transmitir %1 s dentro "
                                     "del periodo de la otra estación; TX automático detenido")
                          .arg(s),
                      QStringLiteral("PTT CAT: liberación confirmada %1 s dentro del periodo de la otra "
                                     "estación; TX automático detenido")
                          .arg(s));
                estado(errorTX_);
            }
        }
        return;
    case TPTT::TAvisoPTT::sueltaSinConfirmar:
    case TPTT::TAvisoPTT::sueltaAbandonada: {
        const bool abandonada = e.aviso == TPTT::TAvisoPTT::sueltaAbandonada;
        // While the release is being resent a confirmation may still come, and this makes it told
        // as good news instead of late. After an abandoned one none is expected.
        sueltaAvisada_ = !abandonada;
        errorTX_ = TextoSueltaSinConfirmar(e.motivo, abandonada);
        registro(TrazaSueltaSinConfirmar(e.motivo, abandonada));
        if (ev_.sueltaSinConfirmar)
            ev_.sueltaSinConfirmar(e.motivo, abandonada);
        estado(errorTX_);
        return;
    }
    }
}

// Stores and tells the text but stops nothing: ending the transmission and writing the state label
// are left to the caller.
void TCadenaTX::Lento(const QString &texto, const QString &linea)
{
    errorTX_ = texto;
    if (ev_.registro)
        ev_.registro(linea);
    if (ev_.lento)
        ev_.lento(texto);
}

int TCadenaTX::Tick(const QDateTime &ahora)
{
    if (salida_)
        salida_->Comprobar();
    // The watchdog and the radio's answers come before the slot test, as either may end the
    // transmission; the phase is then libre and the test below does not end it twice.
    vigilante_.Comprobar();
    VigilarPTT();
    if (fase_ == TFaseTX::transmitiendo && finRanura_.isValid() && ahora >= finRanura_) {
        Finalizar(false);
        return -1;
    }
    if (fase_ == TFaseTX::esperando) {
        if (ahora >= inicio_) {
            Iniciar(ahora);
            return -1;
        }
        // Rounded to the nearest second: 2600 ms shows 3, 2400 ms shows 2, and the last moments
        // show 0.
        return int(std::lrint(ahora.msecsTo(inicio_) / 1000.0));
    }
    return -1;
}

void TCadenaTX::Tune(const QDateTime &ahora)
{
    if (tune_ && fase_ == TFaseTX::transmitiendo) {
        Finalizar(false);
        return;
    }
    if (!ptt_.Disponible()) {
        if (ev_.estado)
            ev_.estado(QStringLiteral("TUNE necesita CAT conectado (PTT=CAT)"));
        return;
    }
    if (fase_ != TFaseTX::libre)
        return;
    if (ev_.registro)
        ev_.registro(QStringLiteral("TUNE: tono de %1 s a %2 Hz").arg(kSegundosTune).arg(kFrecuenciaTune));
    // Set before Armar, whose cambio event makes the window read TuneActivo. The start time is
    // now, so Iniciar goes ahead at once, and a start that fails clears the flag again.
    tune_ = true;
    Armar(GenerarTonoTune(), ahora);
    Iniciar(ahora);
}
