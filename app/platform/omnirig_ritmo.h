// The rig link's pace and its release bookkeeping, apart from the link
// itself (omnirig.cpp), which opens the radio, polls it and carries out the
// writes.
//
// TRitmoRig times the calls to the radio: how long the call under way has
// gone without an answer, the radio's usual time per answer and how slow
// its recent answers ran. From them it tells when a call is hung (a
// release asked for meanwhile is written behind it), when the radio is
// said not to answer, and at what pace a change is awaited.
//
// TSueltasRig keeps the numbers of the releases (SetTx(PM_RX)) on their
// way: the last one asked for, the one the call under way carries, the one
// written behind a hung call, the one held while the connection is opened
// again and the last one the radio confirmed behind a call. From them it
// tells which keying is no longer sent and which release is not sent
// twice.
//
// Both are shared by the client (UI thread) and its worker thread: what one
// side writes and the other reads is atomic.
#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>

// A steady clock in milliseconds, for the link's timings.
qint64 RitmoAhoraMs();

class TRitmoRig
{
  public:
    // A radio may answer slowly (a rigctld far away over a slow link) and
    // still work: a call is hung only when it has had no answer for
    // kVecesRespuesta times the radio's usual time per answer, and never
    // before kColgadaMs.
    static constexpr qint64 kColgadaMs = 1000;
    static constexpr qint64 kVecesRespuesta = 5;
    // A radio that has not answered one call for this long (or for the
    // same multiple of its usual time, when longer) is said not to
    // answer, before the call's own time-out.
    static constexpr qint64 kSinRespuestaMs = 3000;

    // Worker thread: a call that waits for `respuestas` answers (0: an
    // open, whose count the model decides) starts now, and ends; a call
    // that got its answers is measured.
    void EmpiezaLlamada(int respuestas);
    void AcabaLlamada(bool ok);

    // Any thread. How long the call under way has gone, 0 between calls.
    qint64 LlamadaDuraMs() const;
    bool EnLlamada() const { return desde_ != 0; }
    // The call under way is hung: a release asked for meanwhile is written
    // behind it.
    bool Colgada() const;
    // The call under way has gone so long without an answer that the
    // radio is said not to answer.
    bool SinRespuesta() const;
    // The radio's usual time for one answer (ms), 0 before the first.
    qint64 UsualMs() const { return usual_; }
    // The pace a keying or release is awaited at (ms per answer): a high
    // percentile of the radio's recent answers, so one slow answer does
    // not stretch every wait, or its last answers when slower, so a radio
    // that has just turned slow is waited for at its new pace; never above
    // kTopeRespuestaMs.
    qint64 AltaMs() const;
    // A radio slower than this per answer cannot key a transmission in
    // its time anyway: its waits stop growing here.
    static constexpr qint64 kTopeRespuestaMs = 3000;

    // How old the dial last read may be and still count as the radio's
    // dial, at pace `altaMs` (AltaMs): the poll reads it every 100 ms, but
    // a slow radio reads it only between its other answers (the mode, a
    // keying, a release, a tuning), so a few answers at its pace are
    // allowed on top;
    // never less than kLecturaMinMs. An older reading says nothing of where
    // the radio is now.
    static constexpr qint64 kLecturaMinMs = 1500;
    static constexpr qint64 kRespuestasPorLectura = 6;
    static qint64 PlazoLecturaMs(qint64 altaMs);

    // How long a keying waits, at pace `altaMs`, for a tuning of ours on
    // its way to be carried out and the dial read back before it is
    // refused: the tuning's answer behind the call under way and a reading
    // after it, as long as a reading may be old; never less than
    // kSintoniaMinMs, the wait a quick radio needs at most.
    static constexpr qint64 kSintoniaMinMs = 3000;
    static qint64 PlazoSintoniaMs(qint64 altaMs);

    // A radio too slow for a transmission's slot: a keying confirmed once
    // more than a quarter of the message's tones (`tonosMs`) had been
    // played (`sonadoMs`) leaves the message unreadable, and a release
    // confirmed more than kSueltaTardeMs past the slot end ran into the
    // other station's period. Slower than this is slow but in time.
    static constexpr qint64 kSueltaTardeMs = 1500;
    static bool LlaveDemasiadoTarde(qint64 sonadoMs, qint64 tonosMs) { return sonadoMs > tonosMs / 4; }

    // One answer's time as measured (AcabaLlamada measures each call's).
    void Medir(qint64 ms);

  private:
    // The usual time of the call under way: its answers at the radio's
    // usual pace.
    qint64 UsualLlamadaMs() const;

    static constexpr int kMuestras = 20;
    static constexpr int kMuestrasUsual = 5;
    std::atomic<qint64> desde_{0};
    std::atomic<int> respuestas_{1};
    std::atomic<qint64> usual_{0};
    std::atomic<qint64> alta_{0};
    // Worker thread only: the answers the call under way waits for (0 for
    // an open, which is not measured) and the last answers measured.
    int medidas_ = 0;
    std::array<qint64, kMuestras> muestras_{};
    int nMuestras_ = 0;
};

class TSueltasRig
{
  public:
    // ---- client (UI thread)
    // Release `numero` was asked for.
    void Pedida(quint64 numero) { ultima_ = numero; }
    // The release to write behind the call under way, 0 for none: the last
    // one asked for, unless it was written behind a call already or is
    // the call under way itself (one more behind it would only hold its
    // answer back).
    quint64 ParaEscribirDetras() const;
    // The same, only while the radio has not confirmed it (or a later
    // change, `confirmado`) yet.
    quint64 ParaEscribirDetras(quint64 confirmado) const;
    void EscritaDetras(quint64 numero) { detras_ = numero; }

    // ---- worker thread
    // Keying `numero` was overtaken by a later release: it is not sent.
    bool LlaveAdelantada(quint64 numero) const { return numero < ultima_; }
    // Release `numero` needs no call: written behind a call after the
    // client went (`clienteIdo`: it is already on its way), or confirmed
    // behind a call already (its confirmation has gone to the client).
    bool Sobra(quint64 numero, bool clienteIdo) const;
    // The call under way carries release `numero` (0: none any more).
    void EnLlamada(quint64 numero) { enLlamada_ = numero; }
    // The radio confirmed release `numero`, written behind a call.
    void ConfirmadaDetras(quint64 numero);
    // A release the connection being opened again could not take waits
    // for it to open; TomarEnEspera hands the last one over once, 0 for
    // none.
    void EnEspera(quint64 numero);
    quint64 TomarEnEspera();

  private:
    // The last release asked for: a keying numbered below it is not sent.
    std::atomic<quint64> ultima_{0};
    // The last release written behind a call (by the client only).
    std::atomic<quint64> detras_{0};
    // The release the call under way carries, 0 for none.
    std::atomic<quint64> enLlamada_{0};
    // Worker thread only: the last release written behind a call that the
    // radio confirmed, and the one held for a connection being opened
    // again.
    quint64 detrasHecha_ = 0;
    quint64 enEspera_ = 0;
};
