/*
 * Turns the window's fields into one add to the open log. SpeedButton8Click checks the input,
 * stops pending lookups, pads the exchange, feeds the entry panel through one host and then asks a
 * second host for the add itself. The remaining methods read or empty the same fields and are
 * meant to be called from within that add. Field pointers are QPointers, so a destroyed control
 * reads as empty text.
 */
#include "digimodes/digi_entrega.h"

#include "digimodes/digimodes_host.h"
#include "logcore/callsign_check.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/storable_text.h"

#include <QCheckBox>
#include <QLineEdit>

#include <exception>

const char *const kTextoIndicativoCorto = "El Indicativo no es correcto < de 3 caracteres...";
const char *const kTextoFaltaIntercambio = "Falta Intercambio...";
const char *const kTextoSinLog = "No hay ningún log abierto.";

namespace
{

orv::THostSlot<TAnfitrionEntregaDigital> g_anfitrion;

QString Texto(const QPointer<QLineEdit> &campo)
{
    return campo ? campo->text() : QString();
}

bool SoloDigitos(const QString &s)
{
    // Without this an empty exchange would count as a number and be padded to "000".
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

TAnfitrionEntregaDigital *AnfitrionEntregaDigital()
{
    return g_anfitrion.Get();
}

void SetAnfitrionEntregaDigitalPrograma(TAnfitrionEntregaDigital *host)
{
    g_anfitrion.SetPrograma(host);
}

void SetAnfitrionEntregaDigital(TAnfitrionEntregaDigital *host)
{
    g_anfitrion.Set(host);
}

QString ModoLogDeItem(int item)
{
    if (item == 1 || item == 2)
        return QStringLiteral("RTTY");
    // Item -1, which the button passes when there is no mode list, fails both tests and so leaves
    // the entry panel's mode alone.
    if (item == 0 || (item >= 3 && item <= 10))
        return QStringLiteral("PSK");
    return QString();
}

QString IntercambioRellenado(const QString &texto)
{
    const QString t = texto.trimmed();
    // rightJustified does not cut longer text: "59" becomes "059", "0012" stays as it is, and so
    // does "5A" because of its letter.
    return SoloDigitos(t) ? t.rightJustified(3, QLatin1Char('0')) : t;
}

// The order of the steps matters: the entry panel is touched only after the callsign and the
// characters of every field have passed, and esmgm is raised only once a log and an add host are
// known to exist.
FinAnadir TEntregaModosDigitales::SpeedButton8Click(int modoItem, QString *motivo)
{
    // Gives the caller the same text that the operator sees, and stores it before the message is
    // shown.
    auto avisar = [this, motivo](const char *texto) {
        const QString t = QString::fromUtf8(texto);
        if (motivo)
            *motivo = t;
        orv::ShowMessage(t, ventana);
    };
    // The length is counted without blanks: "A 1" has two characters and is refused, "E A1" has
    // three and goes on. The field itself keeps its blanks.
    const QString indicativo = QString(Texto(campos.Edit2)).remove(QLatin1Char(' ')).trimmed();
    if (indicativo.size() < 3) {
        avisar(kTextoIndicativoCorto);
        return FinAnadir::IndicativoCorto;
    }
    // Every field goes into the log as it is: a callsign that cannot be one,
    // or a character the log cannot keep (it would be stored as "?"), is
    // refused here with the field named, and the fields stay for mending.
    QString noValido = MotivoIndicativoNoValido(indicativo);
    if (!noValido.isEmpty())
        noValido = QStringLiteral("No se añade el QSO: ") + noValido + QLatin1Char('.');
    // Pairs each field with the name used in its message. The boxes are held by reference, so the
    // table must not outlive campos.
    const struct {
        const char *nombre;
        const QPointer<QLineEdit> &caja;
    } cajas[] = {{"Indicativo", campos.Edit2}, {"Nombre", campos.Edit3}, {"Locator", campos.Edit4},
                 {"Ciudad", campos.Edit5},     {"País", campos.Edit6},   {"Intercambio", campos.Edit7}};
    for (const auto &c : cajas) {
        // Stops at the first problem, so one message names one field. A callsign already refused
        // above skips the whole loop.
        if (!noValido.isEmpty())
            break;
        noValido =
            orv::CaracteresNoGuardables(QString::fromUtf8(c.nombre), Texto(c.caja), QStringLiteral("el log"));
        if (!noValido.isEmpty())
            noValido += QStringLiteral(". Cámbialos y vuelve a añadir el QSO; no se ha añadido.");
    }
    if (!noValido.isEmpty()) {
        TrazaError(QStringLiteral("Modos digitales: ") + noValido);
        if (motivo)
            *motivo = noValido;
        orv::ShowWarning(noValido, ventana);
        return FinAnadir::CampoNoValido;
    }
    // Whatever a lookup still brings would belong to this contact's fields
    // after they have gone to the log.
    if (busquedas)
        busquedas->AltaHecha();

    TAnfitrionModosDigitales &main = AnfitrionModosDigitales();
    const bool conIntercambio = main.IntercambioHabilitado();
    if (conIntercambio && Texto(campos.Edit7).trimmed().isEmpty()) {
        avisar(kTextoFaltaIntercambio);
        return FinAnadir::FaltaIntercambio;
    }
    const QString intercambio = IntercambioRellenado(Texto(campos.Edit7));
    // ContactoModosDigitales reads the fields afresh during the add, so the padded text has to be
    // in the field as well to agree with a.intercambio.
    if (campos.Edit7 && campos.Edit7->text() != intercambio)
        campos.Edit7->setText(intercambio);
    if (conIntercambio)
        main.PonerIntercambio(intercambio);
    TAnfitrionEntregaDigital *alta = AnfitrionEntregaDigital();
    if (!main.LogAbierto() || !alta) {
        avisar(kTextoSinLog);
        return FinAnadir::SinLog;
    }

    TAltaModosDigitales a;
    a.indicativo = indicativo;
    a.modo = ModoLogDeItem(modoItem);
    a.intercambio = intercambio;
    a.conIntercambio = conIntercambio;
    if (!a.modo.isEmpty())
        main.PonerModo(a.modo);
    // Both catch blocks swallow the exception so that esmgm gets back to 0 whichever way the add
    // ends. A return placed between the two calls would leave it at 1.
    main.PonerEsmgm(1);
    QString razon;
    bool anadido = false;
    try {
        anadido = alta->AnadirContacto(a, &razon);
    } catch (const std::exception &e) {
        razon = QString::fromLocal8Bit(e.what());
    } catch (...) {
        razon = QStringLiteral("error desconocido");
    }
    main.PonerEsmgm(0);
    if (!anadido)
        TrazaError(QStringLiteral("Modos digitales: QSO de %1 no añadido: %2").arg(indicativo, razon));
    // Written after a successful add too, so text the caller had there before does not survive.
    if (motivo)
        *motivo = razon;
    return anadido ? FinAnadir::Anadido : FinAnadir::Rechazado;
}

TDatosContactoDigital TEntregaModosDigitales::ContactoModosDigitales() const
{
    // The texts are handed over as typed, without trimming; only the exchange may have been
    // rewritten by the button.
    TDatosContactoDigital d;
    d.indicativo = Texto(campos.Edit2);
    d.nombre = Texto(campos.Edit3);
    d.locator = Texto(campos.Edit4);
    d.ciudad = Texto(campos.Edit5);
    d.pais = Texto(campos.Edit6);
    d.intercambio = Texto(campos.Edit7);
    return d;
}

void TEntregaModosDigitales::VaciarContactoModosDigitales()
{
    for (const QPointer<QLineEdit> &c :
         {campos.Edit2, campos.Edit3, campos.Edit4, campos.Edit5, campos.Edit6, campos.Edit7})
        if (c)
            c->clear();
}

bool TEntregaModosDigitales::ReporteRecepcionActivado() const
{
    // A box that is absent or already destroyed counts as not ticked.
    return CheckBox1 && CheckBox1->isChecked();
}
