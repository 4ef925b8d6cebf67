/*
 * Takes one logged contact through its e-mail confirmation in three steps. PrepararConfirmacion
 * checks the settings and the row and fills the envelope; if its error is empty,
 * CompletarConfirmacion builds the message from what that call stored; after the send,
 * MarcarConfirmacion writes the marks into the log. The steps share one TConfirmacionCorreo, whose
 * row, grid generation and key columns let the contact be found again if the grid has changed
 * meanwhile. Settings come from config.ini, the password from the credential store.
 */
#include "qslprint/mail_confirm.h"

#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "platform/credentials.h"
#include "platform/settings_store.h"

namespace
{

const QString kClavePassword = QStringLiteral("PasswordSMTP");

QString Clave(const char *nombre)
{
    return leekey(RutaConfig(), QLatin1String(nombre));
}

// The values from kColDistintivo to kColModo, both included, in column order. They act as the
// contact's identity and are compared exactly, so a row edited in one of these columns no longer
// matches. The row must be in range: nothing is checked here.
QStringList ClaveDeFila(const TStringGrid &g, int fila)
{
    QStringList r;
    for (int col = kColDistintivo; col <= kColModo; ++col)
        r << g.Cells(col, fila);
    return r;
}

bool ServidorValido(const QString &s)
{
    if (s.isEmpty() || TieneCaracteresControl(s))
        return false;
    // A bare host name passes, while a scheme prefix fails on its slashes and a "user@" prefix on
    // its at sign.
    for (const QChar ch : s)
        if (ch.isSpace() || QStringLiteral("/@?#\\\"<>").contains(ch))
            return false;
    return true;
}

} // namespace

TAjustesCorreo LeerAjustesCorreo()
{
    // Must come before LeeSecreto below, or a password still in config.ini would be missed by this
    // read.
    orv::MigrarSecretoDeConfig(kClavePassword);
    TAjustesCorreo a;
    a.servidor = Clave("SMTP");
    a.puerto = Clave("PuertoSMTP");
    a.correo = Clave("CorreoSMTP");
    a.password = orv::LeeSecreto(kClavePassword);
    // A missing or unreadable value asks for no copy.
    bool ok = false;
    a.recibirCopia = Clave("RecibirCopiaSMTP").trimmed().toInt(&ok) == 1 && ok;
    a.emailPropio = Clave("Email");
    return a;
}

bool GuardarAjustesCorreo(const TAjustesCorreo &a, QString *error)
{
    const bool ajustes = grabakeys(
        {{QStringLiteral("SMTP"), a.servidor},
         {QStringLiteral("PuertoSMTP"), a.puerto},
         {QStringLiteral("CorreoSMTP"), a.correo},
         {QStringLiteral("RecibirCopiaSMTP"), a.recibirCopia ? QStringLiteral("1") : QStringLiteral("0")}});
    // Written even when the settings above failed, so one half can be saved without the other. If
    // both fail, the reason returned is the one about the password.
    const bool clave = orv::GrabaSecreto(kClavePassword, a.password);
    if (ajustes && clave)
        return true;
    if (error)
        *error =
            clave
                ? QStringLiteral("No se han podido guardar los ajustes SMTP en config.ini.")
                : QStringLiteral("No se ha podido guardar la contraseña SMTP en el almacén de credenciales.");
    return false;
}

TConfirmacionCorreo PrepararConfirmacion(const TStringGrid *rejilla, int fila, const TAjustesCorreo &a)
{
    TConfirmacionCorreo c;
    // A null grid or a row out of range reads as empty text, so such a call ends at the operator
    // check below and the success path can rely on a real row.
    auto celda = [&](int col) {
        return rejilla && fila >= 0 && fila < rejilla->RowCount() ? rejilla->Cells(col, fila) : QString();
    };
    c.datos.operador = celda(kColOperador);
    c.datos.distintivo = celda(kColDistintivo);
    c.datos.fecha = celda(kColFecha);
    c.datos.hora = celda(kColUtc);
    c.datos.banda = celda(kColBanda);
    c.datos.modo = celda(kColModo);
    c.direccion = celda(kColEmail);

    if (a.servidor.trimmed().isEmpty() || a.puerto.trimmed().isEmpty() || a.correo.trimmed().isEmpty() ||
        a.password.trimmed().isEmpty()) {
        c.error = QStringLiteral("La configuración SMTP está incompleta...");
        c.faltanAjustes = true;
        return c;
    }
    // Runs before the operator and address checks so that the message names the field at fault;
    // DireccionCorreoValida would refuse the character too, but be reported as a missing address.
    const std::pair<const char *, const QString *> cabeceras[] = {
        {"Distintivo", &c.datos.distintivo}, {"Operador", &c.datos.operador}, {"Email", &c.direccion}};
    for (const auto &[campo, valor] : cabeceras)
        if (TieneCaracteresControl(*valor)) {
            c.error =
                QStringLiteral("El campo \"") + QLatin1String(campo) +
                QStringLiteral("\" de este QSO contiene saltos de línea u otros caracteres de control; no se "
                               "ha enviado nada.");
            return c;
        }
    if (c.datos.operador.size() < 3) {
        c.error = QStringLiteral("No existe el campo Operador o no es correcto para este QSO...");
        return c;
    }
    if (!DireccionCorreoValida(c.direccion)) {
        c.error = QStringLiteral("No existe ninguna dirección de correo donde enviar la confirmación...");
        return c;
    }
    bool ok = false;
    const int puerto = a.puerto.trimmed().toInt(&ok);
    // The settings window lets any five digits through, so "70000" converts well and is refused
    // only here.
    if (!ok || puerto < 1 || puerto > 65535) {
        c.error = QStringLiteral("El puerto SMTP \"") + a.puerto.trimmed() +
                  QStringLiteral("\" no es válido; corríjalo en la configuración del correo.");
        return c;
    }
    const QString servidor = a.servidor.trimmed();
    if (!ServidorValido(servidor)) {
        c.error = QStringLiteral("El servidor SMTP \"") + servidor +
                  QStringLiteral("\" no es válido; corríjalo en la configuración del correo.");
        return c;
    }
    const QString remitente = a.correo.trimmed();
    if (!DireccionCorreoValida(remitente)) {
        c.error = QStringLiteral("La dirección de correo de la configuración SMTP \"") + remitente +
                  QStringLiteral("\" no es válida; corríjala en la configuración del correo.");
        return c;
    }

    TEnvioSmtp &e = c.envio;
    e.servidor = servidor;
    e.puerto = puerto;
    // Trimming served only the test for emptiness: the password is passed on exactly as stored,
    // blanks included.
    e.password = a.password;
    e.tls = ModoTlsDePuerto(puerto, !e.password.isEmpty());
    e.usuario = remitente;
    e.remitente = remitente;
    e.destinatarios << c.direccion;
    // An own address that is empty or fails the check drops the copy without an error; the contact
    // still gets the confirmation.
    if (a.recibirCopia && DireccionCorreoValida(a.emailPropio))
        e.destinatarios << a.emailPropio;
    PrepararEnvioSmtp(e);

    c.fila.fila = fila;
    c.fila.generacion = GridGeneration();
    if (rejilla)
        c.fila.clave = ClaveDeFila(*rejilla, fila);
    return c;
}

// Needs the result of a PrepararConfirmacion without error, because the addresses enter the
// headers as they stand.
void CompletarConfirmacion(TConfirmacionCorreo &c, const QByteArray &jpeg, const QString &web)
{
    TMensajeCorreo m;
    m.remitente = c.envio.remitente;
    m.nombreRemitente = c.datos.operador;
    m.destinatario = c.direccion;
    m.asunto = AsuntoConfirmacion(c.datos.distintivo);
    m.html = CuerpoHtmlConfirmacion(c.datos, web);
    m.jpeg = jpeg;
    c.envio.mensaje = ConstruirMensaje(m);
}

int MarcarConfirmacion(TStringGrid &rejilla, const TFilaCorreo &f)
{
    if (f.generacion != GridGeneration())
        return -1;
    int fila = -1;
    // The remembered row is tried first, so that of two contacts with equal key columns the one
    // that was sent gets the marks. If a row was inserted above row 12, row 12 no longer matches
    // and the search below finds the contact at 13.
    if (f.fila >= rejilla.FixedRows() && f.fila < rejilla.RowCount() &&
        ClaveDeFila(rejilla, f.fila) == f.clave)
        fila = f.fila;
    for (int r = rejilla.FixedRows(); fila < 0 && r < rejilla.RowCount() - 1; ++r)
        if (ClaveDeFila(rejilla, r) == f.clave)
            fila = r;
    if (fila < 0)
        return -1;
    rejilla.SetCell(kColQslEnv, fila, QStringLiteral("Y"));
    rejilla.SetCell(kColQslVia, fila, QStringLiteral("Email"));
    return fila;
}

QString WebPie()
{
    return Clave("ClubWeb").trimmed();
}
