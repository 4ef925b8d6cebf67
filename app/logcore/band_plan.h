// The station's one band plan: every window that asks which band a
// frequency lies in, which frequency a band starts on, or how a band is
// written in a Cabrillo log asks here, so a contact's band never depends on
// the window that logged it.
#pragma once

#include <QString>

#include <vector>

struct TBanda {
    const char *nombre;     // the log's band name ("40M", "70CM", "1.5CM")
    double desdeKhz;        // lower edge, included
    double hastaKhz;        // upper edge, included unless the next band starts there
    const char *defectoMhz; // the entry panel's default frequency, "" for none
    const char *cabrillo;   // Cabrillo 3.0 band code, "" where the format has none
    const char *categoria;  // CATEGORY-BAND name
    const char *adif;       // ADIF's BAND where it is not the log's name in any case, else ""
};

// Every band, from the highest to the lowest frequency.
const std::vector<TBanda> &PlanDeBandas();

// The band that holds the frequency, or null outside every band.
const TBanda *BandaDeKhz(double khz);
const TBanda *BandaDeNombre(const QString &nombre);
// The band that holds the whole of a transmitted signal, from its lowest
// to its highest frequency in Hz; null when any of it lies outside every
// band, or its two ends in different bands (a signal across 11M and 10M).
const TBanda *BandaDeSenal(qint64 desdeHz, qint64 hastaHz);
// Why a transmission from `desdeHz` to `hastaHz` with the rig's dial at
// `dialHz` would not lie whole inside band `banda` (the band holding the
// dial when empty), in Spanish for the operator; empty when it would.
QString SenalFueraDeBanda(const QString &banda, qint64 dialHz, qint64 desdeHz, qint64 hastaHz);

// The band's name, or the empty text outside every band.
QString NombreBandaDeKhz(double khz);
QString NombreBandaDeMhz(double mhz);
// Same for a frequency written in MHz ("7.042", "7,042"); empty for a text
// that is no positive number.
QString NombreBandaDeTextoMhz(const QString &mhz);
// Same for a frequency written in kHz ("14025.5"); the whole text must be
// the number.
QString NombreBandaDeTextoKhz(const QString &khz);

// BAND of an ADIF record for a band of the log ("1.25cm" for "1.5CM"); any
// other name as it stands, since ADIF reads its band names in any case.
QString BandaAdif(const QString &banda);
// The log's band for an ADIF BAND value read in any case ("1.5CM" for
// "1.25cm"); any other value as it stands.
QString BandaDeAdif(const QString &banda);

// The entry panel's default frequency of a band in MHz ("7.042"), inside
// the band; empty for a band without one.
QString FrecuenciaPorDefectoDeBanda(const QString &banda);
