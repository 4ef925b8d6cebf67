// The slot arithmetic of the FT8/FT4 window and the conditioning of one
// captured block, as plain functions: slot periods and decode points in
// milliseconds and samples, slot indexes, the transmit-parity text, the
// receive gain and the level of a block.
//
// Slots are counted on the window's UTC clock from the Unix epoch; since a
// day holds a whole number of slots of both modes, a slot starts at the
// same times of day and has the same parity as when counted from 00:00 UTC
// of each day, but the count does not start again at midnight.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

constexpr int kMuestrasPorSegundo = 12000;

// Slot period P: 15 s FT8, 7.5 s FT4.
constexpr int PeriodoRanuraMs(bool ft8)
{
    return ft8 ? 15000 : 7500;
}
// Early-decode lead L: 1.0 s FT8, 0.7 s FT4.
constexpr int AdelantoDecodeMs(bool ft8)
{
    return ft8 ? 1000 : 700;
}
// Samples fed that the early decode needs: trunc((P - L - 0.5) x 12000).
constexpr int MuestrasDecodeTemprano(bool ft8)
{
    return (PeriodoRanuraMs(ft8) - AdelantoDecodeMs(ft8) - 500) * 12;
}
// Samples fed that the decode at the slot boundary needs: (P - 1.5) x 12000.
constexpr int MuestrasDecodeBorde(bool ft8)
{
    return (PeriodoRanuraMs(ft8) - 1500) * 12;
}
// Slot audio that the deep engine needs: (P - 0.5) x 12000.
constexpr int MuestrasDecodeProfundo(bool ft8)
{
    return (PeriodoRanuraMs(ft8) - 500) * 12;
}

// Index of the slot that holds the time (ms since the epoch).
inline qint64 IndiceRanura(qint64 ms, int periodoMs)
{
    return ms / periodoMs;
}
// Start of slot k as a UTC time.
QDateTime InicioDeRanura(qint64 k, int periodoMs);

// "TX 00/30" (FT8) or "TX 00" (FT4) for an even slot, "TX 15/45" or
// "TX 7,5" for an odd one, then " P" or " I". The slot is that of the time
// plus half a millisecond, so a time a hair before a slot start counts as
// that slot.
QString TextoParidad(const QDateTime &t, bool ft8);

// Receive gain in percent (100 is unity): every sample times the gain,
// divided by 100 as a real number, brought to the nearest integer (ties to
// even) and clamped to 16 bits. Nothing changes at 100.
void AplicarGananciaRX(int16_t *muestras, int n, int ganancia);
// Level meter value of a block: its largest absolute sample x 100 div 32768.
int NivelBloque(const int16_t *muestras, int n);
