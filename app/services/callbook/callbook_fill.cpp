/*
 * Turns QRZ and HamQTH lookup replies into cells of the log grid, for a newly added contact or for
 * a row the operator refreshes. A task object copies the row's data and the service flags when it
 * is built. It asks the service from a worker thread, renews an expired session once if needed,
 * and goes back to the UI thread to find the row again and write. Both tasks end in the same reply
 * rules, which fill only empty cells; a refresh therefore blanks its columns first. Messages for
 * the operator collect in a list that is shown when the task ends.
 */
#include "services/callbook/callbook_fill.h"

#include "logcore/geodesy.h"
#include "logcore/log_grid.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"
#include "platform/text_codec.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_host.h"

#include <QUrl>

#include <memory>

namespace
{

QString SiNo(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The short name, for trace lines only. The flag selects QRZ when true and HamQTH when false, as
// in the helpers below that take it.
QString Nombre(bool qrz)
{
    return qrz ? QStringLiteral("QRZ") : QStringLiteral("HamQTH");
}

// The service's name as the operator reads it.
QString NombreWeb(bool qrz)
{
    return qrz ? QRZWebName() : QStringLiteral("HamQTH");
}

// What the operator is told of a lookup once it ended: on the messages
// panel, each line also in Orv_error.log.
void Avisar(const QStringList &avisos)
{
    if (avisos.isEmpty())
        return;
    // Logged before the panel is touched, so the lines are kept even when there is no host to show
    // them. With three messages the panel shows the first followed by " (y 2 más en
    // Orv_error.log)".
    for (const QString &a : avisos)
        TrazaError(QStringLiteral("AutoDatos: ") + a);
    // One line fits the panel; the others are in the log.
    QString texto = avisos.constFirst();
    if (avisos.size() > 1)
        texto += QStringLiteral(" (y %1 más en Orv_error.log)").arg(avisos.size() - 1);
    // Blocks a worker until the panel is written. The result is ignored: without a host the log is
    // the only place left for the message.
    EnHiloUiYEspera([texto](CallbookHost &host) { host.EstadoPanel(kPanelMensajesCallbook, texto); });
}

// Writes a value into an exactly empty cell, as the contact file can hold
// it faithfully: letters that Windows-1252 lacks in plain letters; a value
// with characters that have none leaves the cell as it was and is told in
// `a.omitidos`.
bool Poner(TStringGrid &g, int col, int fila, const QString &valor, TAplicacionCallbook &a)
{
    // A cell holding just a space counts as filled. An empty value returns here too, so a tag the
    // service left blank is not reported as omitted.
    if (valor.isEmpty() || !g.Cells(col, fila).isEmpty())
        return false;
    // The plain-letter form is the one tested and written, so a value is refused only if something
    // in it still does not fit after that replacement.
    const QString guardable = orv::PlainLettersForCp1252(valor);
    if (!orv::FitsCp1252(guardable)) {
        a.omitidos << orv::CaracteresNoGuardables(TitulosLog().at(col), guardable, QStringLiteral("el log")) +
                          QStringLiteral("; se ha dejado como estaba.");
        return false;
    }
    g.SetCell(col, fila, orv::MayusculasCp1252(guardable));
    return true;
}

TRespuestaCallbook Consulta(bool qrz, const QString &clave, const QString &call)
{
    return qrz ? ConsultaQRZ(clave, call) : ConsultaHamQTH(clave, call);
}

QString ErrorDe(bool qrz, const QString &r)
{
    return qrz ? ErrorQRZ(r) : ErrorHamQTH(r);
}

// Compared for equality with the text from ErrorDe, so only this exact error starts a renewal;
// other errors take the ordinary error path.
QString Caducada(bool qrz)
{
    return qrz ? TextoCaducadaQRZ() : TextoCaducadaHamQTH();
}

QString Sesion(bool qrz)
{
    return qrz ? ClaveQRZ() : ClaveHamQTH();
}

// Logs in again with the stored credentials and stores whatever came back.
QString Renovar(bool qrz)
{
    const QString nueva =
        qrz ? QRZLogin(GetQRZUser(), GetQRZPass()) : HamQTHLogin(GetHamQTHUser(), GetHamQTHPass());
    // Stored without being tested. Callers must check the returned key's length before they use
    // it: 5 characters or fewer count as a failed login.
    if (qrz)
        SetClaveQRZ(nueva);
    else
        SetClaveHamQTH(nueva);
    return nueva;
}

// The row of the contact and the "Contacto Actual" locator and distance
// after a HamQTH reply wrote one.
void MostrarLocator(CallbookHost &host, const QString &locator)
{
    // Empty when the reply gave no locator or the cell already held one; "Contacto Actual" then
    // keeps what it shows.
    if (locator.isEmpty())
        return;
    host.MostrarLocatorContacto(locator);
    // Reads the station's position from the host, so this has to run on the UI thread, as it does
    // inside the tasks' write step.
    host.MostrarDistanciaContacto(DistanceKmFromLocator(locator, host.MiLatitud(), host.MiLongitud()));
}

// Writes a reply of either service into the row; a HamQTH locator also
// goes to "Contacto Actual". The fields left as they were, as told.
QStringList Aplicar(CallbookHost &host, TStringGrid &g, int fila, bool qrz, const QString &texto)
{
    const TAplicacionCallbook a =
        qrz ? AplicarRespuestaQRZ(g, fila, texto) : AplicarRespuestaHamQTH(g, fila, texto);
    if (!qrz)
        MostrarLocator(host, a.locator);
    return a.omitidos;
}

} // namespace

// ---- Reply rules ---------------------------------------------------------------

QString InfoQslHamQTH(const QString &respuesta)
{
    // The table's order fixes the order of the words: with lotw and eqsl at "Y" and qsl at "N" the
    // result is "LoTW+eQSL". A lower-case "y" does not count.
    const struct {
        const char *etiqueta, *palabra;
    } banderas[] = {{"lotw", "LoTW"}, {"qsl", "Bureau"}, {"qsldirect", "Directa"}, {"eqsl", "eQSL"}};
    QStringList palabras;
    for (const auto &b : banderas)
        if (ValorEtiquetaCallbook(respuesta, QLatin1String(b.etiqueta)) == QLatin1String("Y"))
            palabras << QLatin1String(b.palabra);
    return palabras.join(QLatin1Char('+'));
}

bool RespuestaQRZConDatos(const QString &respuesta)
{
    // The tag is matched literally and with its capitals. The refresh relies on this test before
    // it blanks the row, so loosening it could empty a row with nothing to put back.
    return respuesta.contains(QLatin1String("<Callsign>")) && RespuestaDeQRZ(respuesta);
}

bool RespuestaHamQTHConDatos(const QString &respuesta)
{
    return respuesta.contains(QLatin1String("<search>")) && RespuestaDeHamQTH(respuesta);
}

TAplicacionCallbook AplicarRespuestaQRZ(TStringGrid &g, int fila, const QString &r)
{
    TAplicacionCallbook a;
    // Row 0 is never a contact, and the width check keeps the column constants inside the grid.
    // The result is then empty, with celdas at 0.
    if (fila <= 0 || fila >= g.RowCount() || g.ColCount() < kLogColumns || !RespuestaDeQRZ(r))
        return a;
    const auto valor = [&r](const char *e) { return ValorEtiquetaCallbook(r, QLatin1String(e)); };
    // An empty adr_street1 falls back to addr1 just as a missing one does.
    QString calle = valor("adr_street1");
    if (calle.isEmpty())
        calle = valor("addr1");
    // Poner returns true only when it wrote, which adds 1 to the count; it touches only omitidos
    // in `a`, never celdas.
    a.celdas += Poner(g, kColNombre, fila, valor("fname"), a);
    a.celdas += Poner(g, kColDireccion1, fila, calle, a);
    a.celdas += Poner(g, kColDireccion2, fila, valor("addr2"), a);
    a.celdas += Poner(g, kColPais, fila, valor("country"), a);
    return a;
}

TAplicacionCallbook AplicarRespuestaHamQTH(TStringGrid &g, int fila, const QString &r)
{
    TAplicacionCallbook a;
    if (fila <= 0 || fila >= g.RowCount() || g.ColCount() < kLogColumns || !RespuestaDeHamQTH(r))
        return a;
    const auto valor = [&r](const char *e) { return ValorEtiquetaCallbook(r, QLatin1String(e)); };
    a.celdas += Poner(g, kColNombre, fila, valor("nick"), a);
    a.celdas += Poner(g, kColDireccion1, fila, valor("adr_street1"), a);
    a.celdas += Poner(g, kColDireccion2, fila, valor("adr_city"), a);
    a.celdas += Poner(g, kColCp, fila, valor("adr_zip"), a);
    a.celdas += Poner(g, kColPais, fila, valor("adr_country"), a);
    // The locator is read back from the cell rather than taken from the reply, so the caller shows
    // the stored, capitalised form: "im87" is given on as "IM87".
    if (Poner(g, kColLocator, fila, valor("grid"), a)) {
        ++a.celdas;
        a.locator = g.Cells(kColLocator, fila);
    }
    a.celdas += Poner(g, kColEmail, fila, valor("email"), a);
    const QString qsl = InfoQslHamQTH(r);
    // Bypasses Poner on purpose: existing text is replaced and the words keep their mixed case.
    // With no flag at "Y" the old text stays.
    if (!qsl.isEmpty()) {
        g.SetCell(kColQslInfo, fila, qsl);
        ++a.celdas;
    }
    return a;
}

void VaciarColumnasRefresco(TStringGrid &g, int fila, bool qrz)
{
    if (fila <= 0 || fila >= g.RowCount() || g.ColCount() < kLogColumns)
        return;
    // The locator is spared for QRZ because AplicarRespuestaQRZ never writes one, so a blanked
    // locator would be lost.
    for (int col = kColNombre; col <= kColQslInfo; ++col)
        if (!(qrz && col == kColLocator))
            g.SetCell(col, fila, QString());
}

int FilaDeNumeral(const TStringGrid &g, const QString &numeral)
{
    // Without this check an empty number would match the first contact row whose "Numeral" cell is
    // blank.
    if (numeral.isEmpty())
        return -1;
    // Contact rows only: the entry row below them is never a contact.
    for (int r = 1; r < g.RowCount() - 1; ++r)
        if (g.Cells(kColNumeral, r) == numeral)
            return r;
    return -1;
}

int FilaDeClaveQSO(const TStringGrid &g, const QString &clave)
{
    if (clave.isEmpty())
        return -1;
    // Leaves out the heading row and the entry row: with 10 rows it looks at 1 to 8. The key is
    // worked out anew for each row tried, and the first match wins.
    for (int r = 1; r < g.RowCount() - 1; ++r)
        if (ClaveQSO(g, r) == clave)
            return r;
    return -1;
}

// ---- Automatic data ------------------------------------------------------------------

TDameDatosRemotos::TDameDatosRemotos(int ARow, const QString &AId) : FRow(ARow), FId(AId)
{
    FCredQRZ = HasQRZCredentials();
    FCredHam = HasHamQTHCredentials();
    // Without a host the switches stay false and the row count stays 0, so Execute asks no
    // service.
    if (CallbookHost *host = AnfitrionCallbook()) {
        FCheckQRZ = host->CasillaQRZ();
        FCheckHam = host->CasillaHamQTH();
        FQRZOn = host->QRZOn();
        FHamOn = host->HamQTHOn();
        if (TStringGrid *g = host->RejillaLog()) {
            FRowCount = g->RowCount();
            if (FRow > 0 && FRow < FRowCount) {
                FCall = g->Cells(kColDistintivo, FRow);
                FClave = ClaveQSO(*g, FRow);
            }
        }
    }
}

void TDameDatosRemotos::Start()
{
    // The thread works on a copy that it keeps alive itself, so the caller's object may go at
    // once. Results such as FAvisos and FFallo land in that copy; a caller that needs them must
    // run Execute on its own object.
    auto hilo = std::make_shared<TDameDatosRemotos>(*this);
    LanzarHiloCallbook([hilo] { hilo->Execute(); });
}

void TDameDatosRemotos::Execute()
{
    // Cleared first so that a second run on the same object does not mix in earlier results.
    FRespQRZ.clear();
    FRespHam.clear();
    FHaveQRZ = FHaveHam = false;
    FAvisos.clear();
    FFallo = false;
    TrazaRutina(QStringLiteral("AutoDatos: inicio fila=%1 id=%2").arg(FRow).arg(FId));
    if (!IsInternetConnected()) {
        TrazaError(QStringLiteral("AutoDatos: sin internet; se cancela"));
        // Being offline is a failure only if some service was both ticked and had credentials.
        // With QRZ ticked but no credentials, and HamQTH unticked, nothing is said.
        FFallo = (FCheckQRZ && FCredQRZ) || (FCheckHam && FCredHam);
        if (FFallo)
            Avisar({QStringLiteral("Sin conexión a Internet: no se han consultado los datos de %1.")
                        .arg(FCall)});
        return;
    }
    // QRZ first: its values take the empty cells before HamQTH's.
    Parte(true);
    Parte(false);
    // Shown once after both services, so a message from HamQTH does not overwrite one from QRZ on
    // the panel.
    Avisar(FAvisos);
}

void TDameDatosRemotos::Parte(bool qrz)
{
    const QString n = Nombre(qrz);
    const QString p = QStringLiteral("AutoDatos: ") + n + QLatin1Char(' ');
    const bool cred = qrz ? FCredQRZ : FCredHam;
    const bool check = qrz ? FCheckQRZ : FCheckHam;
    const bool on = qrz ? FQRZOn : FHamOn;
    // Read when this service's turn comes, not when the object was built, so a key renewed in
    // between is the one used.
    const QString clave = Sesion(qrz);
    // Needs stored credentials, a key of at least 6 characters, the ticked switch, the session
    // flag and a row that existed at creation. Otherwise the service is skipped with a trace line
    // only, which gives the key's length and not the key; FFallo stays as it was.
    if (!(cred && clave.size() > 5 && check && on && FRow > 0 && FRow < FRowCount)) {
        TrazaRutina(p + QStringLiteral("omitido cred=%1 keylen=%2 check=%3 on=%4 fila=%5 rows=%6")
                            .arg(SiNo(cred))
                            .arg(clave.size())
                            .arg(SiNo(check), SiNo(on))
                            .arg(FRow)
                            .arg(FRowCount));
        return;
    }
    QString &resp = qrz ? FRespQRZ : FRespHam;
    bool &have = qrz ? FHaveQRZ : FHaveHam;
    TrazaRutina(p + QStringLiteral("consulta fila=%1 call=%2").arg(FRow).arg(FCall));
    // Sets the flag and the message together, so a failure is never recorded without being told.
    const auto fallo = [&](const QString &motivo) {
        FFallo = true;
        FAvisos << AvisoConsultaFallida(qrz, FCall, motivo);
    };
    // A reply of the service, or the lookup failed: no reply, an error
    // status, or a body that is not the service's XML (an HTML page
    // answered with 200 among them), which fills nothing.
    const auto delServicio = [&](const TRespuestaCallbook &r) {
        if (!r.ok) {
            TrazaError(p + QStringLiteral("excepcion ") + r.clase + QStringLiteral(": ") + r.mensaje);
            fallo(r.mensaje);
            return false;
        }
        if (!RespuestaDelServicio(qrz, r.texto)) {
            TrazaError(p + QStringLiteral("respuesta que no es del servicio bytes=%1").arg(r.texto.size()));
            fallo(MotivoRespuestaAjena());
            return false;
        }
        return true;
    };
    TRespuestaCallbook r = Consulta(qrz, clave, FCall);
    if (!delServicio(r))
        return;
    resp = r.texto;
    TrazaRutina(p + QStringLiteral("respuesta bytes=%1").arg(resp.size()));
    const QString error = ErrorDe(qrz, resp);
    if (!error.isEmpty()) {
        // Renewal and the repeated lookup happen at most once per service, so a service that keeps
        // refusing cannot hold the thread in a loop.
        if (error == Caducada(qrz)) {
            TrazaError(p + (qrz ? QStringLiteral("sesion invalida; renovando")
                                : QStringLiteral("sesion caducada; renovando")));
            const QString nueva = Renovar(qrz);
            if (nueva.size() > 5) {
                r = Consulta(qrz, nueva, FCall);
                if (!delServicio(r)) {
                    // resp still holds the first reply, the one that reported the expired session;
                    // it is dropped so that it does not remain as this lookup's result.
                    resp.clear();
                    return;
                }
                resp = r.texto;
            } else {
                fallo(QStringLiteral("la sesión ha caducado y no se pudo renovar"));
            }
        } else {
            // Does not set FFallo: the service did answer, so this is told to the operator but is
            // not a failed lookup.
            TrazaError(p + QStringLiteral("error XML=") + error);
            // The service's own answer: it has nothing of this callsign.
            FAvisos << QStringLiteral("%1 no tiene datos de %2.").arg(NombreWeb(qrz), FCall);
        }
    }
    have = !resp.isEmpty();
    if (!have)
        return;
    TrazaRutina(p + QStringLiteral("actualizando fila"));
    const QString id = FId, claveQSO = FClave;
    const QString texto = resp;
    // Filled by reference from the UI thread. That works because the call returns only after the
    // lambda has run or been dropped; it then stays empty if nothing was applied.
    QStringList omitidos;
    EnHiloUiYEspera([qrz, id, claveQSO, texto, p, &omitidos](CallbookHost &host) {
        TStringGrid *g = host.RejillaLog();
        // By the contact's key: a renumbered log gives its number to
        // another contact.
        const int fila = !g ? -1 : claveQSO.isEmpty() ? FilaDeNumeral(*g, id) : FilaDeClaveQSO(*g, claveQSO);
        // The contact was deleted meanwhile, or there is no grid. This goes to the log only, not
        // to the operator.
        if (fila <= 0) {
            TrazaError(p + QStringLiteral("fila no encontrada id=") + id);
            return;
        }
        TrazaRutina(p + QStringLiteral("aplicando id=%1 fila=%2 nombreVacio=%3")
                            .arg(id)
                            .arg(fila)
                            .arg(SiNo(g->Cells(kColNombre, fila).isEmpty())));
        omitidos = Aplicar(host, *g, fila, qrz, texto);
    });
    FAvisos << omitidos;
}

// ---- Refresh from the row menu ----------------------------------------------------------

TRefrescoCallbook::TRefrescoCallbook(int ARow, bool qrz) : FRow(ARow), qrz_(qrz)
{
    FCred = qrz ? HasQRZCredentials() : HasHamQTHCredentials();
    // Unlike the automatic lookup, the contact's number is read from the grid here and not passed
    // in. An invalid row leaves it empty, and Execute stops on the same range check.
    if (CallbookHost *host = AnfitrionCallbook()) {
        FOn = qrz ? host->QRZOn() : host->HamQTHOn();
        if (TStringGrid *g = host->RejillaLog()) {
            FRowCount = g->RowCount();
            if (FRow > 0 && FRow < FRowCount) {
                FCall = g->Cells(kColDistintivo, FRow);
                FId = g->Cells(kColNumeral, FRow);
            }
        }
    }
}

void TRefrescoCallbook::Start()
{
    // Copies only the base part; TDameQRZsolo and TDameHamQTH add no fields, so nothing is lost.
    auto hilo = std::make_shared<TRefrescoCallbook>(*this);
    LanzarHiloCallbook([hilo] { hilo->Execute(); });
}

void TRefrescoCallbook::Execute()
{
    FResponse.clear();
    FAvisos.clear();
    // This exit and the next come before the object that shows the messages, so they end without a
    // word to the operator.
    if (!IsInternetConnected() || !FCred)
        return;
    const QString clave = Sesion(qrz_);
    if (!EsSesion(clave) || !FOn || FRow <= 0 || FRow >= FRowCount)
        return;
    // Whatever ends the refresh without data is told; the row stays.
    struct AlAcabar {
        TRefrescoCallbook &t;
        // Runs on each return below and at the normal end, so messages added at any point, omitted
        // fields included, are shown. It holds a reference and reads the list only then.
        ~AlAcabar() { Avisar(t.FAvisos); }
    } alAcabar{*this};
    TRespuestaCallbook r = Consulta(qrz_, clave, FCall);
    if (!r.ok) {
        FAvisos << AvisoConsultaFallida(qrz_, FCall, r.mensaje);
        return;
    }
    if (!RespuestaDelServicio(qrz_, r.texto)) {
        FAvisos << AvisoConsultaFallida(qrz_, FCall, MotivoRespuestaAjena());
        return;
    }
    // Other errors are not handled here; they fall through to the data test below, which keeps the
    // row and tells the operator.
    if (ErrorDe(qrz_, r.texto) == Caducada(qrz_)) {
        const QString nueva = Renovar(qrz_);
        if (nueva.size() <= 5) {
            FAvisos << AvisoConsultaFallida(qrz_, FCall,
                                            QStringLiteral("la sesión ha caducado y no se pudo renovar"));
            return;
        }
        r = Consulta(qrz_, nueva, FCall);
        if (!r.ok) {
            FAvisos << AvisoConsultaFallida(qrz_, FCall, r.mensaje);
            return;
        }
    }
    FResponse = r.texto;
    // Only a reply with a station's data replaces what the row holds.
    if (!(qrz_ ? RespuestaQRZConDatos(FResponse) : RespuestaHamQTHConDatos(FResponse))) {
        // Two cases: the service's own XML without a station, or a foreign body. The second can
        // only come from the repeated lookup, whose reply was not tested for this above.
        FAvisos << (RespuestaDelServicio(qrz_, FResponse)
                        ? QStringLiteral("%1 no tiene datos de %2.").arg(NombreWeb(qrz_), FCall)
                        : AvisoConsultaFallida(qrz_, FCall, MotivoRespuestaAjena()));
        return;
    }
    const bool qrz = qrz_;
    const QString id = FId, call = FCall, texto = FResponse;
    QStringList omitidos;
    EnHiloUiYEspera([qrz, id, call, texto, &omitidos](CallbookHost &host) {
        TStringGrid *g = host.RejillaLog();
        const int fila = g ? FilaDeNumeral(*g, id) : -1;
        // The number may belong to another contact after a renumbering, so the callsign must match
        // as well. A missing grid gives -1, which ends the test before g is used.
        if (fila <= 0 || g->Cells(kColDistintivo, fila) != call)
            return;
        // Must come before Aplicar: Poner skips filled cells, so without blanking first the old
        // values would stay, and blanking afterwards would erase the new ones.
        VaciarColumnasRefresco(*g, fila, qrz);
        omitidos = Aplicar(host, *g, fila, qrz, texto);
    });
    FAvisos << omitidos;
}

// ---- Commands ----------------------------------------------------------------------------

QString AvisoConsultaFallida(bool qrz, const QString &call, const QString &motivo)
{
    // The three texts go in through one arg call, which replaces in a single pass, so a "%1"
    // inside the reason is not taken for a placeholder.
    return QStringLiteral("No se pudieron consultar los datos de %1 en %2: %3.")
        .arg(call, NombreWeb(qrz), motivo);
}

QString MensajeSinCredenciales(const QString &servicio)
{
    return QStringLiteral("Configura el usuario y la contraseña de ") + servicio +
           QStringLiteral(" en Servicios externos.");
}

QString MensajeSinConexionCallbook(const QString &servicio)
{
    return QStringLiteral("No ha sido posible conectarse a ") + servicio +
           QStringLiteral(", pruebe de nuevo más tarde...");
}

void DescargarInfo1Click(int filaSeleccionada)
{
    CallbookHost *host = AnfitrionCallbook();
    if (!host || !host->HamQTHOn())
        return;
    // The temporary ends with this statement; the thread goes on with the copy made in Start.
    TDameHamQTH(filaSeleccionada).Start();
}

void DescargarInfoQRZcom1Click(int filaSeleccionada)
{
    CallbookHost *host = AnfitrionCallbook();
    // Tested before the host and the session flag, so missing credentials are explained to the
    // operator, while a session that is merely off does nothing.
    if (!HasQRZCredentials()) {
        orv::ShowMessage(MensajeSinCredenciales(QRZWebName()), host ? host->Ventana() : nullptr);
        return;
    }
    if (!host || !host->QRZOn())
        return;
    TDameQRZsolo(filaSeleccionada).Start();
}

QString DireccionBotonQRZ(const QString &indicativo, const QString &banda)
{
    const bool cb = banda == QLatin1String("11M");
    QString web = leekey(RutaConfig(), cb ? QStringLiteral("MyeQSLWeb") : QStringLiteral("QRZWeb")).trimmed();
    // Only QRZ has a default address. On "11M" an unset or blank setting gives an empty result,
    // which the button handler reports.
    if (web.isEmpty() && !cb)
        web = QStringLiteral("https://www.qrz.com");
    if (web.isEmpty())
        return QString();
    // Both paths begin with a slash, so trailing ones are removed, however many the setting has,
    // to avoid a doubled slash.
    while (web.endsWith(QLatin1Char('/')))
        web.chop(1);
    // Encoding keeps a callsign with a slash in one piece: "AB/P" becomes "AB%2FP" and does not
    // split the path.
    return web + (cb ? QStringLiteral("/qrzinfo.php?call=") : QStringLiteral("/db/")) +
           QString::fromLatin1(QUrl::toPercentEncoding(indicativo));
}

void SpeedButton10Click(const QString &indicativo, const QString &banda)
{
    const QString direccion = DireccionBotonQRZ(indicativo, banda);
    // Happens only on "11M", which is why the message names MyeQSL alone.
    if (direccion.isEmpty()) {
        CallbookHost *host = AnfitrionCallbook();
        orv::ShowMessage(QStringLiteral("La web de MyeQSL no está configurada."),
                         host ? host->Ventana() : nullptr);
        return;
    }
    AbrirEnSistema(direccion);
}
