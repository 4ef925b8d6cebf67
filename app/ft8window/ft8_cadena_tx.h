// One transmission of the FT8/FT4 window from its start to its end, without
// the window: the output opened at the first rate it takes, the transmitter
// keyed around the audio, the buffer played whole, and the end when the
// audio is done, when the slot ends, when the operator stops it, or at the
// latest one second after the slot end through a watchdog of its own on
// the window's clock that releases the PTT even if no other end comes.
//
// The window arms it with the transmit buffer (12000 Hz) and the start
// time, calls Tick from its 20 ms timer, and hears back through TEventos:
// the state labels, the status log, and the end of each transmission for
// the QSO sequencer's rules.
#pragma once

#include "ft8window/ft8_audio_salida.h"
#include "platform/ptt.h"

#include "platform/omnirig_ritmo.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum class TFaseTX { libre, esperando, transmitiendo };

// How a start went.
enum class TInicioTX {
    enAire,         // playing
    noArmada,       // nothing was waiting
    sinCAT,         // PTT by CAT without a link: automatic TX goes off
    sinSalida,      // no output at any rate: automatic TX goes off
    sinPTT,         // the PTT could not be keyed: automatic TX goes off
    nadaQueEnviar,  // an empty buffer
    errorReproducir // the output refused the buffer
};

class TCadenaTX
{
  public:
    struct TEventos {
        // The status log.
        std::function<void(const QString &)> registro;
        // LabelEstadoTX.
        std::function<void(const QString &)> estado;
        // The state changed (the window rewrites its labels).
        std::function<void()> cambio;
        // A transmission ended: stopped by the operator, audio played to
        // its end, and whether it was the TUNE carrier.
        std::function<void(bool forzado, bool completo, bool tune)> fin;
        // The PTT was keyed (true) or released, and how it was keyed
        // ("VOX", "COM5 RTS", "CAT"); a CAT keying or release only once the
        // radio has confirmed it.
        std::function<void(bool on, const QString &como)> ptt;
        // The running transmission is on the air: its keying is confirmed
        // (at once for VOX and a serial line).
        std::function<void()> enAire;
        // The radio did not confirm a release: it may still be
        // transmitting (the release is being sent again), or, with
        // `abandonada`, no resend is left or the link is gone. The window
        // turns automatic TX off.
        std::function<void(const QString &motivo, bool abandonada)> sueltaSinConfirmar;
        // The radio did not confirm a CAT keying (refused, gone, or silent
        // past the time-out): the transmission is being stopped and the
        // window turns automatic TX off, as for a keying that fails at once.
        std::function<void()> falloPTT;
        // The radio is too slow for the slot (TooSlow below): `texto` says
        // how; the window shows it and turns automatic TX off.
        std::function<void(const QString &texto)> lento;
    };

    // A CAT radio too slow for the slot: a keying confirmed when more than
    // a quarter of the message's tones had been played (the message cannot
    // be read: the transmission is stopped at once, never on the air), or a
    // release confirmed more than kSueltaTardeMs past the slot end (it ran
    // into the other station's period). Either is said in the window and
    // the status log, and automatic transmission stops.
    static constexpr int kSueltaTardeMs = int(TRitmoRig::kSueltaTardeMs);
    // The clock the audio plays on waits for the radio to confirm a CAT
    // keying or release (a simulated run, whose clock stands while the
    // radio answers in real time): no audio is lost to a slow keying and no
    // slot overrun by a slow release then, so one that would have been too
    // late on the air is said slow, not lost.
    bool relojEsperaPTT = false;

    explicit TCadenaTX(TEventos eventos);
    ~TCadenaTX();

    // Settings read at each start: slot period, output device (-1 the
    // default), TX level and the PTT's way.
    int periodoMs = 15000;
    int dispositivo = -1;
    void FijarNivel(int nivel);
    int Nivel() const { return nivel_; }
    TPTT &PTT() { return ptt_; }

    TFaseTX Fase() const { return fase_; }
    bool TuneActivo() const { return tune_; }
    QDateTime InicioRanura() const { return inicio_; }
    QDateTime FinRanura() const { return finRanura_; }
    qint64 UltimoSlotTX() const { return ultimoSlot_; }
    void OlvidarUltimoSlot() { ultimoSlot_ = -1; }
    int FrecuenciaSalida() const { return rate_; }
    QString ErrorTX() const { return errorTX_; }
    // Where the running or last transmission was played to (a file of
    // SalidaWav; empty for a sound card).
    QString Destino() const { return destino_; }
    // The message of the armed or running transmission (for the log).
    QString mensaje;

    // Arms a transmission of `buf` (12000 Hz) at `inicio`; only when idle.
    bool Armar(std::vector<int16_t> buf, const QDateTime &inicio);
    // Drops an armed transmission that has not started.
    void Desarmar();
    // Starts the armed transmission now.
    TInicioTX Iniciar(const QDateTime &ahora);
    // Ends the transmission (output closed, PTT released); forzado: by the
    // operator.
    void Finalizar(bool forzado);
    // The 20 ms timer: ends a transmission at its slot end, starts one
    // whose time has come. The seconds until an armed start, for the
    // countdown, or -1.
    int Tick(const QDateTime &ahora);
    // Plays `buf` (12000 Hz) from its beginning in place of the running
    // message, the transmitter kept keyed; the old buffer's end is never
    // reported. False when nothing runs or the new audio cannot play; the
    // transmission is then stopped without an end notice.
    bool Cambiar(std::vector<int16_t> buf);
    // TUNE pressed: ends a running TUNE; else, with the PTT available and
    // nothing armed or running, starts the carrier now.
    void Tune(const QDateTime &ahora);
    // Follows the radio's confirmation of a CAT keying or release (the
    // window's 20 ms timer, also between transmissions): a keying it
    // confirms is reported then, and only then is the transmission on the
    // air; one it does not confirm stops the transmission with "PTT CAT: "
    // and the reason; a release is reported once confirmed, and one it
    // does not confirm is told as a transmitter that may still be keyed
    // while the release is sent again.
    void VigilarPTT();
    // At a close: releases what is keyed and waits a bounded time for a
    // CAT release to be confirmed, reporting it as every other one; false
    // when it was not (ErrorTX says so: the radio may still be keyed).
    bool CerrarPTT();
    // The running transmission's keying is confirmed.
    bool EnAire() const { return enAire_; }
    // How the running or last transmission went out, for the window to
    // tell one that came out cut: whether it got on the air, how late it
    // started against its armed time, and the gaps in its audio.
    struct TComoSalio {
        bool enAire = false;
        qint64 retrasoMs = 0;
        int huecos = 0;
    };
    TComoSalio ComoSalio() const { return comoSalio_; }

  private:
    void Atender(const TPTT::TEventoPTT &e);
    // Says that the radio is too slow for the slot.
    void Lento(const QString &texto, const QString &linea);
    void Cerrar(bool forzado, bool avisar);
    // Releases the PTT and tells how it had been keyed.
    void Soltar();
    void Abortar();
    void AlFinDelAudio();
    // "TX en el aire" / "TUNE en el aire" in the status log.
    void AnunciarEnAire();
    // Tells a keying (on) or a release; a release only when its keying was
    // told (a keying that never went on the air has no "OFF").
    void AvisarPTT(bool on, const QString &como);

    TEventos ev_;
    TPTT ptt_;
    std::unique_ptr<TSalidaAudio> salida_;
    TAvisoFinReloj vigilante_;
    std::vector<int16_t> buf_;
    TFaseTX fase_ = TFaseTX::libre;
    QDateTime inicio_, finRanura_;
    qint64 ultimoSlot_ = -1;
    int nivel_ = 60;
    int rate_ = 12000;
    bool tune_ = false;
    bool cerrando_ = false;
    bool completo_ = false;
    bool enAire_ = false;
    bool sueltaAvisada_ = false;
    TComoSalio comoSalio_;
    // "ON" was told for the running keying: its release is told as "OFF".
    bool onAvisado_ = false;
    QString errorTX_;
    QString destino_;
    // The window's clock against the program's (ms), the running message's
    // tones (ms, 0 for TUNE), and for the last CAT release of a message
    // when it was asked for on the window's clock and the end of the slot
    // it closed (invalid when none is followed).
    qint64 desfaseMs_ = 0;
    qint64 tonosMs_ = 0;
    QDateTime sueltaPedida_, finSuelta_;
};
