// The fixed tables of the digital modes window: its twelve modes with the
// engine mode, speed list, main-window mode text and rig sideband of each;
// the band presets; the bands the presets and memories map a frequency to.
#pragma once

#include <QString>
#include <QStringList>

// One item of the mode list.
struct TModoDigital {
    const char *texto;
    int kalviMode;         // -1: the engine keeps its mode (CW)
    int lista;             // speed list: 0 PSK, 1 RTTY, 2 MFSK
    const char *velocidad; // the item selected in the speed list
    const char *modo;      // main window's mode text; nullptr writes nothing
    int bandaLateral;      // 0 none, else PM_SSB_L or PM_SSB_U
    bool smartScan;
};

constexpr int kModosDigitales = 12;
const TModoDigital &ModoDigital(int item);
QStringList TextosModos();
// The speed list (0 PSK, 1 RTTY, 2 MFSK).
QStringList ListaVelocidades(int lista);

// The band presets: item 0 "Selecciona una frecuencia...", then fifty
// "kHz.000 MODE" items.
QStringList PresetsFrecuencia();
// The kHz of a preset item (its text without the ".000 BPSK" tail), or -1
// for the first item or a text that is not a number.
double KHzDePreset(const QString &item);
// The band of a preset's kHz by the station's band plan ("40M"), and the
// main-window mode of a preset ("RTTY"); empty where none applies.
QString BandaDePreset(double khz);
// How far the signal of mode item `item` reaches on either side of its
// carrier (Hz), generously: RTTY's shift, MFSK's tones.
int MedioAnchoSenal(int item);
QString ModoDePreset(const QString &item);
// The band of a memory's whole kHz by the station's band plan, as the entry
// panel names it; empty outside every band.
QString BandaDeMemoria(qint64 khz);
// A kHz value as the entry panel's frequency: MHz with three decimals
// ("14.080"), as the main window's band buttons write it.
QString MHzDeKHz(double khz);
// An exchange as the window hands it over: a whole number of one or two
// characters gets zeros in front up to three ("7" "007", "59" "059");
// anything else stays; the result is trimmed.
QString IntercambioDigital(const QString &texto);
