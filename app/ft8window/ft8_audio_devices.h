// The audio devices as the FT8/FT4 window sees them: the system's capture
// and output devices behind one small interface (the audio layer fills it,
// tests fake it), and the rules that pick a stored device again and check
// the choice before receive starts.
//
// Both device lists of the window hold "(Predeterminado)" (the system's
// default device) as item 0 and the system's devices from item 1 on; item i
// stands for device number i - 1, the default for -1.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDispositivosAudio
{
  public:
    virtual ~TDispositivosAudio() = default;
    // Device names in the system's order.
    virtual QStringList Entradas() = 0;
    virtual QStringList Salidas() = 0;
    // True when the device's capabilities can be read (it can be opened).
    virtual bool EntradaUtilizable(int dispositivo) = 0;
    virtual bool SalidaUtilizable(int dispositivo) = 0;
};

// The device lists the window asks; the factory in force makes them. Until
// an audio layer installs one (and in tests that install none) the machine
// has no devices.
using TFabricaDispositivosAudio = std::function<std::unique_ptr<TDispositivosAudio>()>;
void FijarFabricaDispositivosAudio(TFabricaDispositivosAudio fabrica);
std::unique_ptr<TDispositivosAudio> CrearDispositivosAudio();

// The caption of item 0.
QString TextoPredeterminado();

// The first item from index 1 on whose text equals `nombre` ignoring
// letter case; -1 when none does (or the name is empty).
int BuscarDispositivoAudio(const QStringList &lista, const QString &nombre);

// One side of the check before receive starts.
struct TLadoAudio {
    bool entrada = true;                 // capture, else output
    QString guardado;                    // the stored name (FT8InDev / FT8OutDev)
    QStringList lista;                   // the window's list, item 0 the default
    int elegido = 0;                     // the list's chosen index
    int numSistema = 0;                  // devices the system has now
    std::function<bool(int)> utilizable; // capabilities of a device can be read
};
// True with *dispositivo set (-1 the default) when the side can be used;
// else false with the Spanish message in *mensaje.
bool ValidarLadoAudio(const TLadoAudio &lado, int *dispositivo, QString *mensaje);
