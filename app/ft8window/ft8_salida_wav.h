// SalidaWav: the transmit output that writes each transmission as one WAV
// file (16-bit mono at the rate the output was opened with, the TX level
// applied), named tx-001.wav, tx-002.wav ... in the order played, and
// reports the end of the buffer on the window's clock after the buffer's
// duration. Tools and tests transmit through it where there is no sound
// card.
#pragma once

#include "ft8window/ft8_audio_salida.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The folder and the numbering shared by every output of one run.
struct TDestinoWav {
    explicit TDestinoWav(QString carpeta_) : carpeta(std::move(carpeta_)) {}
    QString carpeta;
    // The rates an output accepts (a test narrows them to see the next
    // rate tried).
    QList<int> frecuencias = {12000, 24000, 48000};
    int siguiente = 1;
    QStringList escritos;
};

std::unique_ptr<TSalidaAudio> CrearSalidaWav(std::shared_ptr<TDestinoWav> destino);

// Writes 16-bit mono PCM as a WAV file; false with the Spanish message.
bool EscribirWav(const QString &ruta, const std::vector<int16_t> &muestras, int frecuencia, QString *error);
