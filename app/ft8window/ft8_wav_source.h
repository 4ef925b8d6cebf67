// FuenteWav: recorded slots played as capture on the window's clock. A
// list of 12000 Hz, 16-bit mono WAV files, each one slot: file i fills the
// slot that starts i slot periods after the first slot's start (a shorter
// file is padded with silence, a longer one cut), and everything outside
// the files is silence. Capture opened on it delivers one block of 1200
// samples (100 ms) for every 100 ms of the clock since capture started,
// when its driver pumps it.
#pragma once

#include "ft8window/ft8_audio_input.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A 16-bit mono WAV file at 12000 Hz. False with the Spanish message, which
// names the file, when it cannot be read or has another format.
bool LeerWavRanura(const QString &ruta, std::vector<int16_t> &muestras, QString *error);

class TFuenteWav : public std::enable_shared_from_this<TFuenteWav>
{
  public:
    static constexpr int kMuestrasBloque = 1200;

    // The files of consecutive slots of `periodoMs` (15000 FT8, 7500 FT4);
    // the first slot starts at `inicio`.
    TFuenteWav(std::vector<std::vector<int16_t>> ranuras, const QDateTime &inicio, int periodoMs);
    // Reads every file first: null with the message of the first file that
    // is refused.
    static std::shared_ptr<TFuenteWav> Cargar(const QStringList &rutas, const QDateTime &inicio,
                                              int periodoMs, QString *error);

    // A capture source on these files for the window (it may be opened and
    // closed many times; each start plays on from the clock's time).
    std::unique_ptr<TEntradaAudio> NuevaEntrada();
    // Delivers every block whose 100 ms have passed on the window's clock.
    void Bombear();
    // Clock time (ms since the epoch) at which the next block is due, while
    // capture runs.
    std::optional<qint64> ProximoBloqueMs() const;
    // The sample at that absolute time position (12 samples per ms).
    int16_t Muestra(qint64 posicion) const;

  private:
    friend class TEntradaWav;
    std::vector<std::vector<int16_t>> ranuras_;
    qint64 inicioMs_;
    int periodoMs_;
    // The running capture: the source opened by the window and started.
    class TEntradaWav *activa_ = nullptr;
    qint64 arranqueMs_ = 0; // clock time of the capture start
    qint64 entregados_ = 0; // blocks delivered since then
    std::vector<int16_t> bloque_;
};
