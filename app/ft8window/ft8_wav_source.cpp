/*
 * Plays WAV recordings as an audio capture that follows the window's clock. Cargar reads the files
 * through LeerWavRanura into one sample vector per slot, and NuevaEntrada hands out sources that
 * share them. Starting a source makes it the active one and resets the start time and block count;
 * Bombear then turns elapsed clock time into sample positions, fetches them with Muestra and
 * passes each block to the callback given to Abrir. Nothing is delivered until Bombear is called.
 */
#include "ft8window/ft8_wav_source.h"

#include "platform/clock.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{

// Little-endian. Going through unsigned char keeps a byte such as 0xFF at 255 instead of
// sign-extending it over the higher bytes.
uint32_t U32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

uint16_t U16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint16_t(u[0] | u[1] << 8);
}

bool Fallo(QString *error, const QString &texto)
{
    if (error)
        *error = texto;
    return false;
}

} // namespace

bool LeerWavRanura(const QString &ruta, std::vector<int16_t> &muestras, QString *error)
{
    const QString nombre = QFileInfo(ruta).fileName();
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return Fallo(error, QStringLiteral("No se puede leer el fichero ") + nombre);
    const QByteArray datos = f.readAll();
    const char *p = datos.constData();
    const qsizetype total = datos.size();
    const QString noWav = QStringLiteral("El fichero ") + nombre + QStringLiteral(" no es un WAV PCM válido");
    if (total < 12 || datos.left(4) != "RIFF" || datos.mid(8, 4) != "WAVE")
        return Fallo(error, noWav);
    bool formato = false;
    qsizetype pos = 12;
    // Walks the chunks in file order; running out before a data chunk ends in the refusal after
    // the loop.
    while (pos + 8 <= total) {
        const QByteArray id = datos.mid(pos, 4);
        const qsizetype tamano = qsizetype(U32(p + pos + 4));
        const qsizetype cuerpo = pos + 8;
        if (id == "fmt ") {
            if (tamano < 16 || cuerpo + 16 > total)
                return Fallo(error, noWav);
            uint16_t tipo = U16(p + cuerpo);
            const uint16_t canales = U16(p + cuerpo + 2);
            const uint32_t frecuencia = U32(p + cuerpo + 4);
            const uint16_t bits = U16(p + cuerpo + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format.
            if (tipo == 0xFFFE && tamano >= 26 && cuerpo + 26 <= total)
                tipo = U16(p + cuerpo + 24);
            if (tipo != 1)
                return Fallo(error, noWav);
            if (frecuencia != 12000)
                return Fallo(error, QStringLiteral("El fichero ") + nombre + QStringLiteral(" está a ") +
                                        QString::number(frecuencia) +
                                        QStringLiteral(" Hz; se necesitan 12000 Hz"));
            if (canales != 1)
                return Fallo(error, QStringLiteral("El fichero ") + nombre + QStringLiteral(" tiene ") +
                                        QString::number(canales) +
                                        QStringLiteral(" canales; se necesita un solo canal (mono)"));
            if (bits != 16)
                return Fallo(error, QStringLiteral("El fichero ") + nombre + QStringLiteral(" es de ") +
                                        QString::number(bits) +
                                        QStringLiteral(" bits por muestra; se necesitan 16 bits"));
            formato = true;
        } else if (id == "data") {
            // Samples make sense only once the format is accepted, so a data chunk ahead of fmt is
            // refused.
            if (!formato)
                return Fallo(error, noWav);
            // A length beyond the file (a recording cut short) reads what
            // is there.
            const qsizetype bytes = std::min(tamano, total - cuerpo) / 2 * 2;
            // An odd length loses its last byte: 2401 bytes give 1200 samples. An empty chunk
            // gives an empty vector and still counts as success.
            muestras.resize(size_t(bytes / 2));
            for (qsizetype i = 0; i < bytes / 2; ++i)
                muestras[size_t(i)] = int16_t(U16(p + cuerpo + 2 * i));
            return true;
        }
        // Chunks start on even offsets: a 5-byte chunk with its body at 44 is followed by a pad
        // byte, and the next starts at 50.
        pos = cuerpo + tamano + (tamano & 1);
    }
    return Fallo(error, noWav);
}

// The window's capture on the files.
class TEntradaWav final : public TEntradaAudio
{
  public:
    explicit TEntradaWav(std::shared_ptr<TFuenteWav> fuente) : fuente_(std::move(fuente)) {}
    ~TEntradaWav() override { Cerrar(); }
    bool Abrir(int, TBloque bloque) override
    {
        bloque_ = std::move(bloque);
        return true;
    }
    bool Iniciar() override
    {
        if (fuente_->activa_ && fuente_->activa_ != this)
            return false; // one capture at a time
        fuente_->activa_ = this;
        fuente_->arranqueMs_ = orv::NowUtc().toMSecsSinceEpoch();
        fuente_->entregados_ = 0;
        return true;
    }
    void Cerrar() override
    {
        // The source holds only a raw pointer to the active capture, so it must be cleared before
        // this object goes; another capture's claim is left alone.
        if (fuente_->activa_ == this)
            fuente_->activa_ = nullptr;
        bloque_ = nullptr;
    }
    TBloque bloque_;

  private:
    std::shared_ptr<TFuenteWav> fuente_;
};

TFuenteWav::TFuenteWav(std::vector<std::vector<int16_t>> ranuras, const QDateTime &inicio, int periodoMs)
    : ranuras_(std::move(ranuras)), inicioMs_(inicio.toMSecsSinceEpoch()), periodoMs_(periodoMs),
      bloque_(kMuestrasBloque)
{
}

std::shared_ptr<TFuenteWav> TFuenteWav::Cargar(const QStringList &rutas, const QDateTime &inicio,
                                               int periodoMs, QString *error)
{
    std::vector<std::vector<int16_t>> ranuras;
    for (const QString &ruta : rutas) {
        std::vector<int16_t> m;
        if (!LeerWavRanura(ruta, m, error))
            return nullptr;
        ranuras.push_back(std::move(m));
    }
    return std::make_shared<TFuenteWav>(std::move(ranuras), inicio, periodoMs);
}

// shared_from_this needs the source to be owned by a shared_ptr, as Cargar makes it.
std::unique_ptr<TEntradaAudio> TFuenteWav::NuevaEntrada()
{
    return std::make_unique<TEntradaWav>(shared_from_this());
}

int16_t TFuenteWav::Muestra(qint64 posicion) const
{
    const qint64 porRanura = qint64(periodoMs_) * 12;
    // Division truncates towards zero, so -1 would land in slot 0 with a negative index; time
    // before the first slot is silence instead.
    if (posicion < 0)
        return 0;
    // With 15000 ms slots, 180000 samples each, position 200000 is sample 20000 of slot 1.
    const qint64 ranura = posicion / porRanura;
    const qint64 dentro = posicion - ranura * porRanura;
    if (ranura >= qint64(ranuras_.size()))
        return 0;
    const std::vector<int16_t> &r = ranuras_[size_t(ranura)];
    return dentro < qint64(r.size()) ? r[size_t(dentro)] : int16_t(0);
}

std::optional<qint64> TFuenteWav::ProximoBloqueMs() const
{
    if (!activa_)
        return std::nullopt;
    return arranqueMs_ + (entregados_ + 1) * 100;
}

void TFuenteWav::Bombear()
{
    while (activa_ && orv::NowUtc().toMSecsSinceEpoch() >= arranqueMs_ + (entregados_ + 1) * 100) {
        // A capture started 250 ms before the first slot gets -3000, -1800 and -600 for its first
        // blocks: the third is half silence, half the first 600 samples.
        const qint64 desde = (arranqueMs_ + entregados_ * 100 - inicioMs_) * 12;
        for (int i = 0; i < kMuestrasBloque; ++i)
            bloque_[size_t(i)] = Muestra(desde + i);
        // Counted before the callback runs, so a callback that restarts capture keeps its fresh
        // zero.
        ++entregados_;
        TEntradaWav *e = activa_;
        if (e->bloque_) {
            // A copy is called, since the callback may close the capture and so clear the stored
            // function; the loop condition then sees activa_ null and stops.
            const TEntradaAudio::TBloque bloque = e->bloque_;
            bloque(bloque_.data(), kMuestrasBloque);
        }
    }
}
