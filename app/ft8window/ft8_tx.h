// The transmit chain's pieces that need no window: when the next
// transmission starts, how a message becomes transmit audio (encoder
// choice, 0.2 s of silence ahead of the tones), the TUNE carrier, the
// resampling to the output rate, the TX level and the TX audio frequency.
// Audio is signed 16-bit mono; the codec's samples are at 12000 Hz.
#pragma once

#include "ft8window/ft8_codec_binding.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// Leading silence of every transmission: 0.2 s at 12000 Hz.
constexpr int kSilencioTX = 2400;
// Room the encoder is given.
constexpr int kMaxMuestrasTX = 250000;
// The TUNE carrier: 12 s of 1000 Hz.
constexpr int kSegundosTune = 12;
constexpr int kFrecuenciaTune = 1000;

// What the start rule reads and fixes of the window's transmit state.
struct TEstadoInicioTX {
    int paridad = 0;          // 0 "Auto", 1 "Par", 2 "Impar"
    int paridadTX = -1;       // parity fixed for the exchange; -1 none
    qint64 ultimoSlotTX = -1; // slot of the last transmission start
    bool respuestaCQ = false; // an answer to a CQ is pending
    bool txManual = false;    // the operator pressed a Tx button
    bool txInmediato = false; // "TX inmediato"
};

// Slot index of a time on the window's clock (slots counted from the
// epoch, which gives every slot the parity it has counted from midnight).
qint64 RanuraTX(const QDateTime &t, int periodoMs);
// End of the slot that holds t.
QDateTime FinRanuraTX(const QDateTime &t, int periodoMs);

// Start time of the next transmission armed at `ahora` (a slot start, or
// earlier than `ahora` when the transmission may still start late in the
// running slot); fixes e.paridadTX.
QDateTime CalcularInicioTX(const QDateTime &ahora, int periodoMs, TEstadoInicioTX &e);

// The codec's encoders (a null entry is one the library lacks).
struct TCodificadoresTX {
    Tft8dEncode encode = nullptr;
    Tft8dEncodeFree encodeFree = nullptr;
    Tft8dEncodeNonStd encodeNonStd = nullptr;
};

// One message to encode, as the window hands it over.
struct TPeticionTX {
    QString mensaje;            // the active slot's text
    int slot = 0;               // active message slot 0..6
    bool utilizable = true;     // the slot has the DX callsign it needs
    bool intercambioCB = false; // both callsigns are CB callsigns
    bool miCallCB = false;      // the own callsign is a CB callsign
    QString miCall, dx;
    bool ft8 = true;
    int frecuencia = 1000; // TX audio frequency, Hz
};

// The outcome: the transmit buffer (silence then tones) or the refusal.
struct TResultadoTX {
    bool ok = false;
    std::vector<int16_t> buf;
    QString estado;   // for LabelEstadoTX on a refusal
    QString registro; // the status log line, empty when none
    // Which encoder ran: "encode", "free", "nonstd" (empty when none).
    QString codificador;
};

TResultadoTX CodificarMensajeTX(const TCodificadoresTX &c, const TPeticionTX &p);

// 2400 zero samples followed by the first n encoded samples.
std::vector<int16_t> ConstruirFTXBuf(const int16_t *codificado, int n);

// The TUNE carrier: 144000 samples of 1000 Hz at 0.95 of full scale with
// 20 ms linear fades at both ends; no leading silence.
std::vector<int16_t> GenerarTonoTune();

// The buffer at `factor` times its rate (1, 2 or 4): linear interpolation
// between neighbours, the last sample repeated.
std::vector<int16_t> RemuestrearTX(const std::vector<int16_t> &x, int factor);

// Samples times nivel/100 (0..100), to the nearest integer.
void AplicarNivelTX(std::vector<int16_t> &x, int nivel);

// The TX audio frequency limited to the waterfall's range, 200..3000 Hz.
int LimitarFrecuenciaTX(int hz, int minimo = 200, int maximo = 3000);
// The trimmed text of the TX frequency box as Hz (1000 when it is not a
// number), limited.
int FrecuenciaTXDeTexto(const QString &texto);
// Outside the recommended 300..2400 Hz.
bool FrecuenciaTXFuera(int hz);
// "TX a 2600 Hz: fuera de la zona recomendada (300-2400 Hz)".
QString AvisoFrecuenciaTX(int hz);
