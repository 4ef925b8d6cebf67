/*
 * Hands out the object that names the audio devices, and turns a stored or chosen device into a
 * checked device number. The object comes from the installed factory, or is an empty one when the
 * factory yields null, so callers need no null check. The check prefers the stored name over the
 * chosen list item, and writes the device number only on success and the message only on failure.
 */
#include "ft8window/ft8_audio_devices.h"

#include "ft8window/ft8_fabrica.h"

namespace
{

class TSinDispositivos : public TDispositivosAudio
{
  public:
    QStringList Entradas() override { return {}; }
    QStringList Salidas() override { return {}; }
    bool EntradaUtilizable(int) override { return false; }
    bool SalidaUtilizable(int) override { return false; }
};

TFabricaReemplazable<TDispositivosAudio> &Fabrica()
{
    static TFabricaReemplazable<TDispositivosAudio> f;
    return f;
}

} // namespace

void FijarFabricaDispositivosAudio(TFabricaDispositivosAudio fabrica)
{
    Fabrica().Fijar(std::move(fabrica));
}

std::unique_ptr<TDispositivosAudio> CrearDispositivosAudio()
{
    std::unique_ptr<TDispositivosAudio> d = Fabrica().Crear();
    if (!d)
        d = std::make_unique<TSinDispositivos>();
    return d;
}

QString TextoPredeterminado()
{
    return QStringLiteral("(Predeterminado)");
}

int BuscarDispositivoAudio(const QStringList &lista, const QString &nombre)
{
    if (nombre.isEmpty())
        return -1;
    for (int i = 1; i < lista.size(); ++i)
        if (lista.at(i).compare(nombre, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ValidarLadoAudio(const TLadoAudio &lado, int *dispositivo, QString *mensaje)
{
    const QString que = lado.entrada ? QStringLiteral("entrada") : QStringLiteral("salida");
    const QString nombre = lado.guardado.trimmed();
    int n;
    if (!nombre.isEmpty()) {
        const int i = BuscarDispositivoAudio(lado.lista, nombre);
        if (i < 0) {
            *mensaje = QStringLiteral("El dispositivo de ") + que +
                       QStringLiteral(" de audio seleccionado no está disponible:\r\n") + nombre;
            return false;
        }
        // A name found at item 3 is device 2; the search starts at item 1, so this is never
        // negative.
        n = i - 1;
    } else {
        n = lado.elegido - 1;
    }
    // Item 0 gives -1 and a list with no selection (-1) gives -2; both mean the default, which
    // only needs one device to exist and is not probed.
    if (n < 0) {
        if (lado.numSistema <= 0) {
            *mensaje = QStringLiteral("No hay ningun dispositivo de ") + que +
                       QStringLiteral(" de audio disponible.");
            return false;
        }
        n = -1;
    } else if (n >= lado.numSistema || !lado.utilizable || !lado.utilizable(n)) {
        *mensaje = QStringLiteral("El dispositivo de ") + que +
                   QStringLiteral(" de audio seleccionado no está disponible.");
        return false;
    }
    *dispositivo = n;
    return true;
}
