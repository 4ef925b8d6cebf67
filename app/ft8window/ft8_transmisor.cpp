#include "ft8window/ft8_transmisor.h"

namespace
{
TFabricaTransmisor g_fabrica;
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
    return !sonando_ || reloj_().msecsTo(inicio_.addMSecs(duracionMs_)) <= 0;
}

void FijarFabricaTransmisor(TFabricaTransmisor fabrica)
{
    g_fabrica = std::move(fabrica);
}

std::unique_ptr<TTransmisorFT8> CrearTransmisor(std::function<QDateTime()> reloj)
{
    if (g_fabrica)
        return g_fabrica(std::move(reloj));
    return std::make_unique<TTransmisorSimulado>(std::move(reloj));
}
