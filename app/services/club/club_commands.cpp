/*
 * Carries out the cloud-backup commands: uploading the open log book, opening the backups window
 * and logging in for an import, plus the path, download and error-text steps the backups window
 * also uses. Requests report short error codes; TextoErrorClub turns them into Spanish and
 * SesionClubCaducada picks out those that end the session. Being connected is kept in two places,
 * the shared session's ClubToken and the host's connection flag, so SoltarSesionClub clears both
 * and ImportaNube sets up the session and flag before it opens the window. Uploads and downloads
 * first wait for pending background saves.
 */
#include "services/club/club_commands.h"

#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "services/club/club_api.h"
#include "services/club/club_backups_window.h"
#include "services/club/club_host.h"
#include "services/club/club_login_window.h"
#include "services/club/club_session.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace
{

// A log book written in the background must be on disk before its files
// are sent or replaced.
constexpr int kEsperaGuardados = 30000;

// Wait cursor tied to a scope, and without effect when no QApplication is running. The block
// around a request ends before any message is shown, so dialogs get the normal cursor.
struct CursorEspera {
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    CursorEspera()
    {
        if (gui)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CursorEspera()
    {
        if (gui)
            QApplication::restoreOverrideCursor();
    }
};

} // namespace

// The order of the tests matters: the exact codes http_401 and http_413 must come before the
// general "http_" prefix, which would otherwise take them. A text that matches nothing is shown as
// the service's own words.
QString TextoErrorClub(const QString &error)
{
    if (error == QLatin1String("not_configured"))
        return ClubMensajeNoConfigurado();
    if (error == QLatin1String("network"))
        return QStringLiteral("No se pudo conectar con el servidor Orv.");
    if (error == QLatin1String("http_401") || error == QLatin1String("unauthorized"))
        return QStringLiteral("La sesión del Orv ha caducado. Vuelve a conectar.");
    if (error == QLatin1String("http_413"))
        return QStringLiteral("La copia es demasiado grande para el servidor.");
    // mid(5) drops "http_", so "http_500" ends as "HTTP 500.".
    if (error.startsWith(QLatin1String("http_")))
        return QStringLiteral("El servidor del Orv respondió HTTP ") + error.mid(5) + QLatin1Char('.');
    if (error == QLatin1String("invalid_response"))
        return QStringLiteral("El servidor del Orv dio una respuesta que no se entiende.");
    if (error == QLatin1String("too_large"))
        return QStringLiteral("La respuesta del servidor Orv es demasiado grande; no se ha tomado.");
    if (error == QLatin1String("invalid_backup"))
        return QStringLiteral("Lo descargado no es un libro de guardia que se pueda abrir; no se ha cambiado "
                              "ningún fichero.");
    if (error == QLatin1String("lbk_no_leido"))
        return QStringLiteral("No se pudo leer el fichero de contactos del libro.");
    if (error == QLatin1String("lbh_no_leido"))
        return QStringLiteral("No se pudo leer el fichero de configuración del libro.");
    if (error == QLatin1String("write_error"))
        return QStringLiteral("No se pudieron escribir los ficheros descargados.");
    if (error == QLatin1String("book_held") || error.startsWith(QLatin1String("book_held:"))) {
        // section() from field 1 keeps everything after the first colon, later colons included:
        // "book_held:C:/logs" gives "C:/logs". A bare "book_held" gives an empty text and the
        // general wording is used.
        const QString lugar = error.section(QLatin1Char(':'), 1);
        return QStringLiteral("El libro de guardia está abierto %1; no se ha cambiado ningún fichero.")
            .arg(lugar.isEmpty() ? QStringLiteral("en otro OrvDesktop que usa esta misma carpeta") : lugar);
    }
    return QStringLiteral("El servidor del Orv respondió: ") + error;
}

// Code 0, the default in TOrvLoginInfo, falls under "Imposible" together with the other unlisted
// codes.
QString PalabraBuzonLogin(int httpCode)
{
    switch (httpCode) {
    case 401:
        return QStringLiteral("ERROR");
    case 403:
        return QStringLiteral("0");
    case 429:
        return QStringLiteral("LIMITE");
    default:
        return QStringLiteral("Imposible");
    }
}

// Matches the exact words PalabraBuzonLogin returns, so a word changed there must be changed here
// too, or the message comes out empty.
QString MensajeBuzonLogin(const QString &palabra)
{
    if (palabra == QLatin1String("ERROR"))
        return QStringLiteral(
            "No se puede conectar a Orv, asegúrese de que las credenciales son correctas...");
    if (palabra == QLatin1String("0"))
        return QStringLiteral(
            "Sin permiso para utilizar esta opción, póngase en contacto con Orv para aumentar "
            "su membresía de socio...");
    if (palabra == QLatin1String("LIMITE"))
        return QStringLiteral("Demasiados intentos de acceso. Espera unos minutos antes de volver a probar.");
    if (palabra == QLatin1String("Imposible"))
        return QStringLiteral(
            "No se puede conectar a Orv, compruebe su conexión a Internet o asegúrese de que "
            "las credenciales son correctas...");
    return {};
}

// http_403 is not counted: it leaves the session in place and reaches the operator as an ordinary
// HTTP error.
bool SesionClubCaducada(const QString &error)
{
    return error == QLatin1String("http_401") || error == QLatin1String("unauthorized");
}

// Token and flag go together because N10Click asks for both, while the backups command looks at
// the flag alone. The status panel is not changed here.
void SoltarSesionClub(ClubHost &host)
{
    SesionClub().ClubToken.clear();
    host.SetConexionOrv(0);
}

// Works out both target paths without creating anything. The outputs are cleared first and filled
// only at the end, so after a false return they are empty.
bool RutasDescargaCopia(const CopiasHost &host, const QString &id, const QString &nombre, QString &lbk,
                        QString &lbh, QString *mensaje)
{
    lbk.clear();
    lbh.clear();
    // A name of " Log 2024 " gives "Log 2024.lbk" and "Log 2024.lbh"; a name of blanks only uses
    // the id instead.
    QString base = nombre.trimmed();
    if (base.isEmpty())
        base = id;
    QString motivo;
    // The name comes from the server's list, so it must pass the host's rule for book names before
    // it becomes part of a path.
    if (!host.NombreLibroValido(base, &motivo)) {
        if (mensaje)
            *mensaje = QStringLiteral("La copia \"") + base +
                       QStringLiteral("\" no tiene un nombre válido de libro de guardia; no se descarga. ") +
                       motivo;
        return false;
    }
    const QDir logs(host.CarpetaLogs());
    const QString contactos = logs.filePath(base + QStringLiteral(".lbk"));
    // The contact file's path stands for the whole book in this check. On refusal the reason is
    // left in *mensaje by the call.
    if (LibroRetenidoPorOtro(contactos, mensaje))
        return false;
    lbk = contactos;
    lbh = logs.filePath(base + QStringLiteral(".lbh"));
    return true;
}

// Expects the paths from RutasDescargaCopia. After a true return the files have been replaced,
// even if the open book could not be read again.
bool DescargarCopiaEnLogs(CopiasHost &host, const QString &token, const QString &id, const QString &lbk,
                          const QString &lbh, QString &error, QString *avisoReabrir)
{
    // mkpath also succeeds when the folder already exists, so a failure means it could not be
    // made.
    if (!QDir().mkpath(host.CarpetaLogs())) {
        error = QStringLiteral("write_error");
        return false;
    }
    // A background save that finished after the download would write the old book over the new
    // files.
    EsperarGuardadosPendientes(kEsperaGuardados);
    if (!ClubDownloadBackup(token, id, lbk, lbh, error))
        return false;
    QString reabrir;
    // *avisoReabrir is written only in this case, so the caller should pass an empty string and
    // test whether it is still empty.
    if (!TrasReemplazarLibros(host, {lbk, lbh}, &reabrir) && avisoReabrir)
        *avisoReabrir = reabrir;
    return true;
}

// Checks rows, connection and both files before saving, so a refused upload leaves the book on
// disk as it was. Each outcome of the request itself, good or bad, also leaves a trace line.
void N10Click(ClubHost &host)
{
    if (host.FilasLog() <= 2) {
        orv::ShowMessage(QStringLiteral("No hay nada que guardar..."));
        return;
    }
    // The flag and the token are both tested, since the backups window can clear the token alone
    // when it has no host.
    if (host.ConexionOrv() != 1 || SesionClub().ClubToken.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Sin conexión al Orv..."));
        return;
    }
    const QString lbk = host.ArchivoLogActual();
    if (lbk.isEmpty() || !QFileInfo::exists(lbk)) {
        orv::ShowMessage(QStringLiteral("No hay un libro de guardia abierto."));
        return;
    }
    const QString lbh = host.CabeceraLogActual();
    if (lbh.isEmpty() || !QFileInfo::exists(lbh)) {
        orv::ShowMessage(QStringLiteral("No se encuentra el fichero de configuración del libro."));
        return;
    }
    // The copy is named after the header file without its last extension: "EA.2024.lbh" becomes
    // "EA.2024". A file called just ".lbh" leaves nothing, hence the fixed name.
    QString nombre = QFileInfo(lbh).completeBaseName();
    if (nombre.isEmpty())
        nombre = QStringLiteral("Copia");

    // What goes up is what the log grid holds now, not an older save.
    QString guardado;
    if (!host.GuardarLibroAbierto(&guardado)) {
        orv::ShowError(QStringLiteral("No se pudo guardar el libro antes de subirlo: ") + guardado);
        return;
    }
    QString error;
    bool ok = false;
    {
        CursorEspera espera;
        // The wait comes after the save above and before the upload reads the files, so that
        // writing still under way can finish first.
        EsperarGuardadosPendientes(kEsperaGuardados);
        ok = ClubUploadBackup(SesionClub().ClubToken, lbk, lbh, nombre, error);
    }
    if (ok) {
        orv::ShowMessage(QStringLiteral("Copia de Seguridad Creada correctamente..."));
        TrazaError(QStringLiteral("Copia en la nube subida: ") + nombre);
        return;
    }
    // The cases named here show their message alone; the others get "No se pudo subir la copia: "
    // in front.
    if (SesionClubCaducada(error)) {
        SoltarSesionClub(host);
        orv::ShowMessage(QStringLiteral("La sesión del Orv ha caducado. Vuelve a conectar."));
    } else if (error == QLatin1String("http_413")) {
        orv::ShowMessage(QStringLiteral("La copia es demasiado grande para el servidor."));
    } else if (error == QLatin1String("network")) {
        orv::ShowMessage(QStringLiteral("No se pudo conectar con el servidor Orv."));
    } else if (error == QLatin1String("not_configured")) {
        orv::ShowMessage(ClubMensajeNoConfigurado());
    } else {
        orv::ShowMessage(QStringLiteral("No se pudo subir la copia: ") + TextoErrorClub(error));
    }
    // Records the raw error code, not the Spanish text, and never the token.
    TrazaError(QStringLiteral("Copia en la nube fallida: ") + nombre + QStringLiteral(" (") + error +
               QLatin1Char(')'));
}

// Tests only the flag and that the window exists; a missing token is reported by the window itself
// when it fills its list.
void DescargarcopiadeSeguridaddelServidordelOrv1Click(ClubHost &host)
{
    if (host.ConexionOrv() == 1 && Form22) {
        host.MostrarModal(Form22);
        return;
    }
    orv::ShowMessage(QStringLiteral("Sin conexión al Orv..."));
}

// Logs in and goes straight on to the backups window. A failed login returns before the session,
// flag or panel is changed, so an earlier connection stays as it was.
void ImportaNube(ClubHost &host)
{
    if (!ClubApiConfigurado()) {
        orv::ShowWarning(ClubMensajeNoConfigurado());
        return;
    }
    // The dialog's fields win over the stored credentials, so what the operator has just typed is
    // used even if it was not saved.
    const QString usuario = Form21 ? Form21->Edit1->text() : LeeUsuarioOrv();
    const QString clave = Form21 ? Form21->Edit2->text() : LeeClaveOrv();
    TOrvLoginInfo info;
    bool ok = false;
    {
        CursorEspera espera;
        ok = ClubApiLogin(usuario, clave, QString(), info);
    }
    if (!ok) {
        // With the dialog present its memo receives the bare word; without it the operator gets
        // the full message for that word.
        const QString palabra = PalabraBuzonLogin(info.HttpCode);
        if (Form21)
            Form21->Memo1->setPlainText(palabra);
        else
            orv::ShowMessage(MensajeBuzonLogin(palabra));
        return;
    }
    TomarSesionClub(info);
    SesionClub().ClubRetryMs = 60000;
    // Must be 1 before the last call below, which otherwise answers "Sin conexión al Orv..." and
    // opens nothing.
    host.SetConexionOrv(1);
    if (Form21) {
        Form21->orvkey = info.Token;
        Form21->Memo1->setPlainText(QStringLiteral("CONECTADO"));
    }
    host.SetPanelOrv(QStringLiteral("Orv: ON"));
    // The services holder is closed before the modal backups window opens, not after the operator
    // has finished with it.
    host.CerrarCredenciales();
    DescargarcopiadeSeguridaddelServidordelOrv1Click(host);
}
