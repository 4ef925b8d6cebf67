/*
 * Runs callsign lookups on a background thread and brings their answers back to the window's
 * fields. Buscar normalizes the callsign and starts a thread, which asks the callbooks in turn and
 * queues ShowLookupResult on the UI thread. The lookup object is shared between the thread and the
 * window, and its result is read only after Execute has finished. The add counter altas_ and the
 * callsign decide whether a late answer still belongs to the contact on screen.
 */
#include "digimodes/digi_lookup.h"

#include "platform/orv_logs.h"
#include "platform/text_codec.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_host.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <exception>

namespace
{

// The callbook's answer is read with the same time limit as any callbook
// XML fetch.
constexpr int kTiempoConsulta = 8000;

bool HayValor(const QString &s)
{
    return !s.trimmed().isEmpty();
}

// The reply when it came back as the service's own XML document, else
// empty (an HTML page answered with a success status is none).
QString Documento(bool qrz, const TRespuestaCallbook &r)
{
    return r.ok && RespuestaDelServicio(qrz, r.texto) ? r.texto : QString();
}

bool HamQTH(const QString &indicativo, TDatosBusqueda &d)
{
    const QString sesion = HamQTHLogin(GetHamQTHUser(), GetHamQTHPass());
    // A session text this short counts as a failed login, so no query is made with it.
    if (sesion.size() <= 5)
        return false;
    const QString doc = Documento(false, ConsultaHamQTH(sesion, indicativo, kTiempoConsulta));
    const QString nick = ValorEtiquetaCallbook(doc, QStringLiteral("nick"));
    // Leaves before anything is written to d, so a record without "nick" counts as no answer and
    // lets QRZ have its turn.
    if (!HayValor(nick))
        return false;
    d.FNombre = orv::MayusculasCp1252(nick);
    d.FCiudad = orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("adr_city")));
    d.FPais = orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("adr_country")));
    d.FGrid = orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("grid")));
    return true;
}

bool QRZ(const QString &indicativo, TDatosBusqueda &d)
{
    const QString clave = QRZLogin(GetQRZUser(), GetQRZPass());
    if (clave.size() <= 5)
        return false;
    const QString doc = Documento(true, ConsultaQRZ(clave, indicativo, kTiempoConsulta));
    // The trim removes the joining blank when one half is missing: an empty "fname" with the
    // "name" Smith gives "SMITH", and two empty halves give empty text.
    d.FNombre = (orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("fname"))) +
                 QLatin1Char(' ') + orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("name"))))
                    .trimmed();
    d.FCiudad = orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("addr2")));
    d.FPais = orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("country")));
    d.FGrid = orv::MayusculasCp1252(ValorEtiquetaCallbook(doc, QStringLiteral("grid")));
    // An unknown callsign answers with an error and no record: nothing to
    // show, rather than blanks over the operator's fields.
    return HayValor(d.FNombre) || HayValor(d.FCiudad) || HayValor(d.FPais) || HayValor(d.FGrid);
}

void Escribir(QLineEdit *campo, const QString &valor)
{
    if (campo && HayValor(valor))
        campo->setText(valor);
}

} // namespace

QString IndicativoNormalizado(const QString &indicativo)
{
    return QString(indicativo).remove(QLatin1Char(' ')).trimmed().toUpper();
}

TOpcionesBusqueda OpcionesBusquedaActuales()
{
    TOpcionesBusqueda o;
    if (CallbookHost *host = AnfitrionCallbook()) {
        o.hamqth = host->CasillaHamQTH();
        o.qrz = host->CasillaQRZ();
    }
    return o;
}

TDatosBusqueda BuscarIndicativoCallbook(const QString &indicativo, const TOpcionesBusqueda &opciones)
{
    TDatosBusqueda d;
    if (!IsInternetConnected())
        return d;
    // One try covers both callbooks, so an exception from HamQTH ends the lookup without asking
    // QRZ.
    try {
        if (opciones.hamqth && HasHamQTHCredentials())
            d.FHayDatos = HamQTH(indicativo, d);
        if (!d.FHayDatos && opciones.qrz && HasQRZCredentials()) {
            // Starts again from an empty record, so the data of the two callbooks cannot mix.
            d = TDatosBusqueda();
            d.FHayDatos = QRZ(indicativo, d);
        }
    } catch (const std::exception &e) {
        // Values read before the exception are dropped; only the message is kept, and
        // ShowLookupResult traces it.
        d = TDatosBusqueda();
        d.FErrorMsg = QString::fromLocal8Bit(e.what());
    }
    return d;
}

void TBusquedasModosDigitales::Buscar(const QString &indicativo)
{
    Buscar(indicativo, OpcionesBusquedaActuales());
}

void TBusquedasModosDigitales::Buscar(const QString &indicativo, const TOpcionesBusqueda &opciones)
{
    const QString call = IndicativoNormalizado(indicativo);
    if (call.isEmpty())
        return;
    // The current add count travels with the lookup and is compared when the result arrives.
    // Callsign and switches are copied in, so the thread needs no access to the window's controls.
    auto hilo = std::make_shared<TDameHamQTHMGM>(call, opciones, altas_);
    // An earlier lookup still running is not stopped, only no longer remembered. The lambda keeps
    // its own reference, so the object lives on until its result has been handled.
    LookupThread = hilo;
    QPointer<TBusquedasModosDigitales> ventana(this);
    LanzarHiloCallbook([hilo, ventana] {
        hilo->Execute();
        if (hilo->Terminated())
            return;
        // The result is offered on the UI thread without waiting for it: a
        // window that went meanwhile simply gets nothing.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown())
            return;
        // Posted to the application object, which does not depend on the window's lifetime. The
        // QPointer is tested only inside the queued call, on the UI thread, where the window
        // cannot vanish between the test and the use.
        QMetaObject::invokeMethod(
            app,
            [hilo, ventana] {
                if (ventana)
                    ventana->ShowLookupResult(*hilo);
            },
            Qt::QueuedConnection);
    });
}

void TBusquedasModosDigitales::AltaHecha()
{
    // This reaches only the last lookup started. Older ones still running are ruled out by the
    // counter: one started at count 2 no longer matches once an add makes it 3.
    if (LookupThread)
        LookupThread->Terminate();
    LookupThread.reset();
    ++altas_;
}

bool TBusquedasModosDigitales::ShowLookupResult(const TDameHamQTHMGM &hilo)
{
    // An older lookup that ends late must not clear the pointer to a newer one.
    if (LookupThread.get() == &hilo)
        LookupThread.reset();
    const TDatosBusqueda &d = hilo.Datos();
    // Failures are traced before the checks below, so they are recorded even when the answer came
    // too late to show.
    if (!d.FErrorMsg.isEmpty())
        TrazaError(
            QStringLiteral("Modos digitales: búsqueda de %1 fallida: %2").arg(hilo.FCallsign, d.FErrorMsg));
    // FCallsign is already normalized, so the field must be normalized too: "x1 y" in the field
    // matches "X1Y".
    if (!d.FHayDatos || hilo.Terminated() || hilo.Altas() != altas_ || !campos_.Edit2 ||
        IndicativoNormalizado(campos_.Edit2->text()) != hilo.FCallsign)
        return false;
    Escribir(campos_.Edit3, d.FNombre);
    Escribir(campos_.Edit5, d.FCiudad);
    Escribir(campos_.Edit6, d.FPais);
    Escribir(campos_.Edit4, d.FGrid);
    return true;
}
