/*
 * Turns transmit buffers into numbered WAV files, for use where no sound card plays them. An
 * output must be opened with an accepted rate first; playing then scales the samples, writes the
 * file and arms a timer that reports the end after the buffer's duration. Folder, counter and list
 * of written files live in one shared object, so several outputs of a run continue the same
 * numbering.
 */
#include "ft8window/ft8_salida_wav.h"

#include "ft8window/ft8_tx.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace
{

class TSalidaWav final : public TSalidaAudio
{
  public:
    explicit TSalidaWav(std::shared_ptr<TDestinoWav> d) : destino_(std::move(d)) {}

    bool Abrir(int, int frecuencia, QString *error, int *codigo) override
    {
        if (!destino_->frecuencias.contains(frecuencia)) {
            *error = QStringLiteral("frecuencia no admitida");
            *codigo = 32; // the "bad format" number of a waveform output
            return false;
        }
        frecuencia_ = frecuencia;
        return true;
    }
    void FijarNivel(int nivel) override { nivel_ = nivel; }
    bool Reproducir(std::vector<int16_t> muestras, TFin fin) override
    {
        // The rate is 0 before Abrir and after Cerrar; this test also protects the division by it
        // below.
        if (frecuencia_ <= 0)
            return false;
        AplicarNivelTX(muestras, nivel_);
        const QString ruta =
            QDir(destino_->carpeta)
                .filePath(QStringLiteral("tx-%1.wav").arg(destino_->siguiente, 3, 10, QLatin1Char('0')));
        QString error;
        if (!EscribirWav(ruta, muestras, frecuencia_, &error))
            return false;
        // The counter moves only after a successful write, so a failed number is used again.
        ++destino_->siguiente;
        destino_->escritos << ruta;
        destino = ruta;
        // 24000 samples at 12000 Hz give 2000 ms.
        aviso_.Programar(qint64(muestras.size()) * 1000 / frecuencia_, std::move(fin));
        return true;
    }
    void Cerrar() override
    {
        aviso_.Cancelar();
        frecuencia_ = 0;
    }
    QString Destino() const override { return destino; }
    void Descartar() override
    {
        // Only the newest file of the whole run can be dropped, which keeps the numbering free of
        // gaps.
        if (destino.isEmpty() || destino_->escritos.isEmpty() || destino_->escritos.last() != destino)
            return;
        QFile::remove(destino);
        destino_->escritos.removeLast();
        --destino_->siguiente;
        destino.clear();
    }
    void Comprobar() override { aviso_.Comprobar(); }

  private:
    std::shared_ptr<TDestinoWav> destino_;
    int frecuencia_ = 0;
    int nivel_ = 100;
    QString destino;
    TAvisoFinReloj aviso_;
};

void Poner16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void Poner32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

} // namespace

std::unique_ptr<TSalidaAudio> CrearSalidaWav(std::shared_ptr<TDestinoWav> destino)
{
    return std::make_unique<TSalidaWav>(std::move(destino));
}

bool EscribirWav(const QString &ruta, const std::vector<int16_t> &muestras, int frecuencia, QString *error)
{
    const quint32 datos = quint32(muestras.size() * 2);
    QByteArray b;
    b.reserve(int(44 + datos));
    b.append("RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 44 - 8 = 36, plus the samples.
    Poner32(b, 36 + datos);
    b.append("WAVEfmt ", 8);
    Poner32(b, 16);
    Poner16(b, 1); // PCM
    Poner16(b, 1); // mono
    Poner32(b, quint32(frecuencia));
    Poner32(b, quint32(frecuencia) * 2);
    Poner16(b, 2);
    Poner16(b, 16);
    b.append("data", 4);
    Poner32(b, datos);
    for (int16_t m : muestras)
        Poner16(b, quint16(m));
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size()) {
        *error = QStringLiteral("No se pudo escribir %1: %2").arg(ruta, f.errorString());
        return false;
    }
    return true;
}
