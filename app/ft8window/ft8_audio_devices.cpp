#include "ft8window/ft8_audio_devices.h"

#include <mutex>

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

std::mutex g_fabricaMutex;
TFabricaDispositivosAudio g_fabrica;

} // namespace

void FijarFabricaDispositivosAudio(TFabricaDispositivosAudio fabrica)
{
    std::lock_guard<std::mutex> lock(g_fabricaMutex);
    g_fabrica = std::move(fabrica);
}

std::unique_ptr<TDispositivosAudio> CrearDispositivosAudio()
{
    TFabricaDispositivosAudio fabrica;
    {
        std::lock_guard<std::mutex> lock(g_fabricaMutex);
        fabrica = g_fabrica;
    }
    std::unique_ptr<TDispositivosAudio> d;
    if (fabrica)
        d = fabrica();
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
        n = i - 1;
    } else {
        n = lado.elegido - 1;
    }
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
