// orvtool club-login | club-list | club-upload LIBRO | club-download ID |
// club-delete ID: the club member service as the program uses it. Each
// verb logs in with OrvUser and the stored password, does its work and logs
// out. Exit 0 on success, 1 on failure with a Spanish message.
#include "tool_copias_host.h"
#include "verbs.h"

#include "services/club/club_api.h"
#include "services/club/club_commands.h"
#include "services/club/club_session.h"

#include <QDir>
#include <QTextStream>

#include <functional>

namespace
{

// Logs in, runs the work with the token, logs out.
int ConSesion(const std::function<int(const TOrvLoginInfo &, QTextStream &, QTextStream &)> &trabajo)
{
    // Both streams are buffered and flushed at the latest when this function returns, so short
    // output appears after the logout.
    QTextStream out(stdout);
    QTextStream err(stderr);
    TOrvLoginInfo info;
    if (!ClubApiLogin(LeeUsuarioOrv(), LeeClaveOrv(), QString(), info)) {
        // The order picks the most specific message: no service configured, a login accepted
        // without a token, an unusable reply, and last a text chosen from the HTTP status.
        if (info.Error == QLatin1String("not_configured"))
            err << ClubMensajeNoConfigurado() << "\n";
        else if (info.Ok && info.Token.isEmpty())
            err << "El servidor del Orv no dio una sesión.\n";
        else if (info.Error == QLatin1String("invalid_response") || info.Error == QLatin1String("too_large"))
            err << TextoErrorClub(info.Error) << "\n";
        else
            err << MensajeBuzonLogin(PalabraBuzonLogin(info.HttpCode)) << "\n";
        return 1;
    }
    // Every return code of the work comes back here, so the session is closed after a failed
    // operation too.
    const int rc = trabajo(info, out, err);
    QString error;
    // The logout result does not change the exit status: work that returned 0 still exits 0 if the
    // logout fails.
    ClubApiLogout(info.Token, error);
    return rc;
}

int Uso(const char *texto)
{
    QTextStream(stderr) << "uso: orvtool " << texto << "\n";
    return 2;
}

int Login(const QStringList &args)
{
    // Arguments are checked before ConSesion, so a usage mistake exits with 2 without contacting
    // the service.
    if (!args.isEmpty())
        return Uso("club-login");
    return ConSesion([](const TOrvLoginInfo &info, QTextStream &out, QTextStream &) {
        out << "ok " << info.Call << "\n";
        return 0;
    });
}

int Listar(const QStringList &args)
{
    if (!args.isEmpty())
        return Uso("club-list");
    return ConSesion([](const TOrvLoginInfo &info, QTextStream &out, QTextStream &err) {
        TOrvCopias copias;
        QString error;
        // An empty list is a success: nothing is printed and the exit status is 0.
        if (!ClubListBackups(info.Token, copias, error)) {
            err << TextoErrorClub(error) << "\n";
            return 1;
        }
        for (const TOrvCopia &c : copias)
            out << c.Id << "|" << c.Nombre << "|" << c.Fecha << "|" << c.Tamano << "\n";
        return 0;
    });
}

int Subir(const QStringList &args)
{
    if (args.size() != 1)
        return Uso("club-upload LIBRO");
    const QString libro = args[0];
    QString motivo;
    // The name becomes part of two file paths, so it is checked before they are built and before
    // logging in.
    if (!NombreLogValido(libro, &motivo)) {
        QTextStream(stderr) << motivo << "\n";
        return 1;
    }
    const QDir logs(CarpetaLogs());
    // The argument is the book name without extension: "DIARIO" gives DIARIO.lbk and DIARIO.lbh in
    // the logs folder.
    const QString lbk = logs.filePath(libro + QStringLiteral(".lbk"));
    const QString lbh = logs.filePath(libro + QStringLiteral(".lbh"));
    // Capturing by reference is sound because ConSesion runs the lambda before it returns, while
    // these locals still exist.
    return ConSesion([&](const TOrvLoginInfo &info, QTextStream &out, QTextStream &err) {
        QString error, id;
        if (!ClubUploadBackup(info.Token, lbk, lbh, libro, error, &id)) {
            err << TextoErrorClub(error) << "\n";
            return 1;
        }
        out << "id=" << id << "\n";
        return 0;
    });
}

int Descargar(const QStringList &args)
{
    if (args.size() != 1)
        return Uso("club-download ID");
    const QString id = args[0];
    return ConSesion([&](const TOrvLoginInfo &info, QTextStream &, QTextStream &err) {
        TOrvCopias copias;
        QString error;
        // The user gives only an id, so the list is fetched first to learn the name from which the
        // local paths are made.
        if (!ClubListBackups(info.Token, copias, error)) {
            err << TextoErrorClub(error) << "\n";
            return 1;
        }
        // Points into copias, which must stay alive and unchanged until the name has been used.
        // With a repeated id the last entry would win, as the loop does not stop at a match.
        const TOrvCopia *copia = nullptr;
        for (const TOrvCopia &c : copias)
            if (c.Id == id)
                copia = &c;
        if (!copia) {
            err << "No hay ninguna copia con el id " << id << ".\n";
            return 1;
        }
        ToolCopiasHost host;
        QString lbk, lbh, mensaje;
        // Both destination paths are settled before the download starts; a refusal here ends the
        // verb with nothing downloaded.
        if (!RutasDescargaCopia(host, id, copia->Nombre, lbk, lbh, &mensaje)) {
            err << mensaje << "\n";
            return 1;
        }
        if (!DescargarCopiaEnLogs(host, info.Token, id, lbk, lbh, error, nullptr)) {
            err << TextoErrorClub(error) << "\n";
            return 1;
        }
        return 0;
    });
}

int Borrar(const QStringList &args)
{
    if (args.size() != 1)
        return Uso("club-delete ID");
    return ConSesion([&](const TOrvLoginInfo &info, QTextStream &, QTextStream &err) {
        QString error;
        // The id goes to the service as typed, without the list lookup that the download does, so
        // an unknown id is for the service to answer.
        if (!ClubDeleteBackup(info.Token, args[0], error)) {
            err << TextoErrorClub(error) << "\n";
            return 1;
        }
        return 0;
    });
}

} // namespace

// These static objects are constructed before main() runs, and their constructors put the verbs in
// the registry that main() searches. The handler receives the arguments after the verb, so args[0]
// is the book or the id.
static const OrvVerb regLogin("club-login", "", Login);
static const OrvVerb regList("club-list", "", Listar);
static const OrvVerb regUpload("club-upload", "LIBRO", Subir);
static const OrvVerb regDownload("club-download", "ID", Descargar);
static const OrvVerb regDelete("club-delete", "ID", Borrar);
