// The wait and the cut around the band guard, the same in every window that
// keys the rig. A keying asked while a tuning of ours is on its way to the
// rig waits for the rig to carry it out and for its dial read back, as long
// as the rig's pace allows, and is refused after that; it waits on a timer,
// never in a loop of its own, so nothing waits inside a callback of the
// engine or the rig. On the air, the guard's verdict says when a
// transmission must be cut.
#pragma once

#include "rig/rig_guarda_banda.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

class TEsperaGuarda : public QObject
{
    Q_OBJECT
  public:
    // The window's own question to the guard: its signal, on its band.
    using TJuicio = std::function<TVeredictoBanda()>;
    using TDecision = std::function<void(const TVeredictoBanda &)>;
    // `acotada`: the wait ends refused once the guard's bound has passed;
    // without it, it lasts while the rig answers and a tuning of ours is on
    // its way (a window whose keying moves on to a later slot meanwhile).
    explicit TEsperaGuarda(TJuicio juzgar, bool acotada = true, QObject *parent = nullptr);

    // One look for a keying asked now, or waiting since an earlier look:
    // `puede`, `sinComprobar` and `noPuede` decide and end any wait;
    // `espera` while the tuning may still come, when bounded at most the
    // longest the guard has allowed since the wait began; past that, `noPuede` with
    // "el equipo no confirmó la frecuencia pedida en … s; …". A window
    // with a timer of its own looks again from it.
    TVeredictoBanda Mirar();
    // A wait is under way; and it began at the last look (to say it once).
    bool Esperando() const { return esperando_; }
    bool EsperaEmpezada() const { return empezada_; }
    // Ends a wait undecided: Pedir's decision does not come.
    void Olvidar();

    // Asks for a keying: `decidido` runs once with the verdict, at once
    // when the guard decides now, else from this object's timer when the
    // wait ends (Esperando() is true meanwhile, and a new Pedir or Olvidar
    // drops it).
    void Pedir(TDecision decidido);

    // On the air: the guard no longer lets the keying stand. A CAT keying
    // the rig has not confirmed yet is the push-to-talk layer's to end
    // within its own bounded wait, which says why; off the band, or in the
    // wrong sideband, it is cut at once all the same.
    static bool HayQueCortar(const TVeredictoBanda &v, bool llaveSinConfirmar);

    // How often Pedir looks while it waits.
    static constexpr int kMiradaMs = 20;

  private:
    void Mirada();

    TJuicio juzgar_;
    QTimer *timer_ = nullptr;
    TDecision decidido_;
    QElapsedTimer desde_;
    // The last look: a wait nobody looked at for kAbandonoMs was given up
    // (the transmission it held was taken back), and a new look starts a
    // new one.
    QElapsedTimer ultima_;
    static constexpr int kAbandonoMs = 1000;
    qint64 plazo_ = 0;
    bool esperando_ = false;
    bool empezada_ = false;
    bool acotada_ = true;
};
