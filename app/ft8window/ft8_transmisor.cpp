/*
 * Times a message on a given clock in place of real audio, and creates transmitters: the one from
 * the factory that was set or, when that yields null, the simulated one.
 */
#include "ft8window/ft8_transmisor.h"

#include "ft8window/ft8_fabrica.h"

namespace
{
TFabricaReemplazable<TTransmisorFT8, std::function<QDateTime()>> g_fabrica;
}

bool TTransmisorSimulado::Preparar(const QString &texto, bool ft8, QString *error)
{
    if (texto.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("No hay mensaje para transmitir");
        return false;
    }
    texto_ = texto;
    duracionMs_ = ft8 ? 79 * 160 : 105 * 48;
    return true;
}

bool TTransmisorSimulado::Empezar()
{
    inicio_ = reloj_();
    sonando_ = true;
    return true;
}

bool TTransmisorSimulado::Cambiar()
{
    return Empezar();
}

bool TTransmisorSimulado::Terminado() const
{
    // Running out of time does not clear sonando_: an FT8 message is finished 12640 ms after its
    // start, yet SalidaAbierta stays true until Parar.
    return !sonando_ || reloj_().msecsTo(inicio_.addMSecs(duracionMs_)) <= 0;
}

void FijarFabricaTransmisor(TFabricaTransmisor fabrica)
{
    g_fabrica.Fijar(std::move(fabrica));
}

std::unique_ptr<TTransmisorFT8> CrearTransmisor(std::function<QDateTime()> reloj)
{
    std::unique_ptr<TTransmisorFT8> t = g_fabrica.Crear(reloj);
    return t ? std::move(t) : std::make_unique<TTransmisorSimulado>(std::move(reloj));
}
