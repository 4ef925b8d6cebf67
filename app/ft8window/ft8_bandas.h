// The FT8/FT4 window's bands: the table of 15 bands with their FT8 and FT4
// dial frequencies, the band list's item texts, tuning the radio to a
// band, and the watch of the radio's dial that tells when the decode list
// has to be emptied.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

class TRigX;

struct TBandaFT8 {
    const char *nombre;
    qint64 ft8;
    qint64 ft4;
};
constexpr int kNumBandasFT8 = 15;
// Band 5, "20M", where nothing valid was chosen.
constexpr int kBandaFT8Defecto = 5;
const std::array<TBandaFT8, kNumBandasFT8> &BandasFT8();

// The dial frequency of band i in the mode (0 outside 0..14).
qint64 FrecuenciaDialBanda(int i, bool ft8);
// An index outside 0..14 becomes 5.
int IndiceBandaValido(int i);
// The band list's items: "20M   14.0740 MHz" (a point as separator).
QStringList ElementosBandas(bool ft8);
// Hz as MHz with `decimales` decimals, a point as separator.
QString MHz(qint64 hz, int decimales);
// The name of a rig mode value ("USB", "DIG/U", ... or "FSK").
QString NombreModoRig(int modo);

// Tunes the radio to one frequency and sets upper sideband; a radio that is
// already in a DATA mode stays in it (upper side), so a station that runs
// the digital modes on its data input keeps it. False with the reason;
// `numero` is the tuning's write on the link, which the radio carries out
// (or refuses) later.
bool SintonizarBandaCAT(TRigX &rig, qint64 hz, QString *error, quint64 *numero = nullptr);

// Width in Hz of what goes out above the TX audio frequency: FT8's eight
// tones 6.25 Hz apart, FT4's four 20.8 Hz apart, TUNE's single carrier.
int AnchoSenalTX(bool ft8, bool tune);
// Why a transmission at dial `dialHz` with its lowest tone at `audioHz`
// and `anchoHz` wide would not lie whole inside band `indice` (upper
// sideband: the signal is dial plus audio); empty when it does.
QString SenalFueraDeBanda(int indice, qint64 dialHz, int audioHz, int anchoHz);

// The last dial frequency known (from a band change or a radio reading);
// 0 until one is known, so the first one never empties the list.
class TVigiaDial
{
  public:
    // A reading of the radio's dial: true when it moved 500 Hz or more
    // from the last one, the list then to be emptied.
    bool Lectura(qint64 hz);
    // A band applied: true when a known dial frequency differs from it.
    bool CambioBanda(qint64 hz);
    qint64 Ultima() const { return ultima_; }

  private:
    qint64 ultima_ = 0;
};
