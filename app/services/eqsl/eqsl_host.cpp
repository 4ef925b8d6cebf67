/*
 * Holds the host in force for the eQSL windows and lets a closing panel drop its request.
 */
#include "services/eqsl/eqsl_host.h"

#include "platform/host_slot.h"
#include "services/eqsl/eqsl_upload.h"
#include "services/service_worker.h"

#include <QWidget>

namespace
{

orv::THostSlot<EqslHost> g_host;

} // namespace

void EqslHost::PonerRespuestaMyeQSL(const QString &texto)
{
    Memo2Change(texto);
}

EqslHost *AnfitrionEqsl()
{
    return g_host.Get();
}

void SetEqslHostPrograma(EqslHost *host)
{
    g_host.SetPrograma(host);
}

void SetEqslHost(EqslHost *host)
{
    g_host.Set(host);
}

void CancelarPeticionAlCerrar(TPeticionUnica &peticion, QWidget *etiquetaEspera)
{
    // With no request out nothing is touched, so a wait box opened by someone else stays up.
    if (!peticion.Ocupada())
        return;
    peticion.Cancelar();
    etiquetaEspera->hide();
    if (EqslHost *host = AnfitrionEqsl())
        host->CerrarEspera();
}
