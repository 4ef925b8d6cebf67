/*
 * Turns errno values, libcurl result codes and English message text into short Spanish phrases for
 * the operator. Two tables hold the words: one keyed by errno, whose English phrases are also
 * searched for inside longer texts, and one of patterns for library messages. A text goes through
 * the patterns first and the errno phrases second, so an errno phrase left inside a library
 * message is still found. For a libcurl failure the system's code is preferred when a connection
 * broke, then the detailed text, then the result code.
 */
#include "platform/error_texts.h"

#include "platform/orv_logs.h"

#include <QList>
#include <QRegularExpression>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orv
{

namespace
{

// One row serves two lookups: by code for an errno value, and by English phrase inside a longer
// text. The phrase is matched letter for letter, case included, so changing a word of it stops the
// match.
struct Errno {
    int codigo;
    const char *ingles; // glibc's words, whatever the locale in force
    const char *espanol;
};

// The errno values an operator meets when a disk, a folder or a network
// connection fails.
const Errno kErrnos[] = {
    {ENOSPC, "No space left on device", "no queda espacio en el disco"},
    {EDQUOT, "Disk quota exceeded", "se ha superado la cuota de disco"},
    {EACCES, "Permission denied", "permiso denegado"},
    {EPERM, "Operation not permitted", "operación no permitida"},
    {ENOENT, "No such file or directory", "no existe el fichero o la carpeta"},
    {EROFS, "Read-only file system", "el disco es de solo lectura"},
    {EEXIST, "File exists", "el fichero ya existe"},
    {EIO, "Input/output error", "error de lectura o escritura en el disco"},
    {EISDIR, "Is a directory", "es una carpeta"},
    {ENOTDIR, "Not a directory", "no es una carpeta"},
    {ENOTEMPTY, "Directory not empty", "la carpeta no está vacía"},
    {ENAMETOOLONG, "File name too long", "el nombre del fichero es demasiado largo"},
    {ENFILE, "Too many open files in system", "hay demasiados ficheros abiertos en el sistema"},
    {EMFILE, "Too many open files", "hay demasiados ficheros abiertos"},
    {EBUSY, "Device or resource busy", "el recurso está ocupado"},
    {EFBIG, "File too large", "el fichero es demasiado grande"},
    {ELOOP, "Too many levels of symbolic links", "demasiados enlaces simbólicos"},
    {EXDEV, "Invalid cross-device link", "no se puede mover entre discos distintos"},
    {ENOMEM, "Cannot allocate memory", "no hay memoria suficiente"},
    {ECONNREFUSED, "Connection refused", "conexión rechazada"},
    {ECONNRESET, "Connection reset by peer", "el otro extremo cortó la conexión"},
    {ECONNABORTED, "Software caused connection abort", "conexión interrumpida"},
    {ETIMEDOUT, "Connection timed out", "tiempo de espera agotado"},
    {EHOSTUNREACH, "No route to host", "no se puede llegar al servidor"},
    {ENETUNREACH, "Network is unreachable", "no se puede llegar a la red"},
    {ENETDOWN, "Network is down", "la red no está disponible"},
    {EPIPE, "Broken pipe", "la conexión se ha cerrado"},
    {EADDRINUSE, "Address already in use", "la dirección ya está en uso"},
};

// Words of libcurl's and libzip's own messages, replaced where they stand
// (in this order: the longer phrases first).
const std::pair<const char *, const char *> kFrases[] = {
    {R"(SSL certificate problem: [^\n]*)", "el certificado del servidor no es de confianza"},
    {R"(SSL: (?:no alternative certificate subject name matches|certificate subject name)[^\n]*)",
     "el certificado no corresponde al servidor"},
    {R"((?:Operation|Connection|Resolving) timed out[^\n]*)", "tiempo de espera agotado"},
    {R"(Could not resolve proxy:?[^\n]*)", "no se encuentra el proxy"},
    {R"(Could not resolve host:?[^\n]*)", "no se encuentra el servidor"},
    {R"(Failed to connect to [^\n]*?: )", ""},
    {R"(Empty reply from server)", "el servidor no respondió"},
    {R"(Couldn't connect to server)", "no se pudo conectar con el servidor"},
    {R"(STARTTLS not supported\.?)", "el servidor no admite conexión segura (STARTTLS)"},
    {R"(Login denied)", "usuario o contraseña rechazados"},
    {R"(RCPT failed: (\d+)[^\n]*)", "el servidor rechazó el destinatario (código \\1)"},
    {R"(MAIL failed: (\d+)[^\n]*)", "el servidor rechazó el remitente (código \\1)"},
    {R"(transfer closed with [^\n]*)", "la respuesta llegó incompleta"},
    {R"((?:Recv|Send) failure: )", ""},
    {R"(Write error: )", "error de escritura: "},
    {R"(Read error: )", "error de lectura: "},
    {R"(Can't open file: )", "no se puede abrir el fichero: "},
    {R"(Renaming temporary file failed: )", "no se pudo renombrar el fichero temporal: "},
    {R"(Failure to create temporary file: )", "no se pudo crear el fichero temporal: "},
    {R"(Not a zip archive)", "no es un archivo ZIP"},
    {R"(No such file(?! or directory))", "no existe el fichero"},
    {R"(Zip archive inconsistent)", "el archivo ZIP está dañado"},
    {R"(CRC error)", "el archivo ZIP está dañado"},
    {R"(Premature end of file)", "el archivo termina antes de tiempo"},
};

// The patterns are compiled on the first call and kept until the program ends, since building them
// again for each message would repeat the work. A local static is initialised once even when two
// threads arrive together. The list keeps the order of kFrases, on which the replacements depend.
const QList<std::pair<QRegularExpression, QString>> &Frases()
{
    static const QList<std::pair<QRegularExpression, QString>> lista = [] {
        QList<std::pair<QRegularExpression, QString>> l;
        for (const auto &[patron, espanol] : kFrases)
            l.append({QRegularExpression(QString::fromUtf8(patron)), QString::fromUtf8(espanol)});
        return l;
    }();
    return lista;
}

} // namespace

QString TextoErrno(int errnum)
{
    for (const Errno &e : kErrnos)
        if (e.codigo == errnum)
            return QString::fromUtf8(e.espanol);
    // A code without a row still shows its number: EINVAL has none, so on Linux it reads "error
    // del sistema 22".
    return QStringLiteral("error del sistema %1").arg(errnum);
}

// The result code alone chooses the words, except for a failed connect, send or receive, where a
// nonzero errno supplies them. Several phrases repeat the Spanish of kFrases word for word, so the
// operator reads the same sentence whether it came from the code or from the detailed text; change
// both together.
QString TextoErrorCurl(int codigo, long errnoSistema)
{
    switch (CURLcode(codigo)) {
    case CURLE_OK:
        return QString();
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("tiempo de espera agotado");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("no se encuentra el servidor");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("no se encuentra el proxy");
    // Zero means that no system error is known. Any other value goes to TextoErrno, so one outside
    // its table shows as a numbered system error instead of the general phrase.
    case CURLE_COULDNT_CONNECT:
        return errnoSistema ? TextoErrno(int(errnoSistema))
                            : QStringLiteral("no se pudo conectar con el servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("el certificado del servidor no es de confianza");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("no se pudo establecer la conexión segura");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("no se puede leer el fichero de certificados de confianza");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("el servidor no respondió");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("la respuesta llegó incompleta");
    // Both directions share one answer; with ECONNRESET, for example, it is "el otro extremo cortó
    // la conexión".
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return errnoSistema ? TextoErrno(int(errnoSistema))
                            : QStringLiteral("se cortó la conexión con el servidor");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("protocolo no admitido");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("dirección mal formada");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("no se pudo guardar la respuesta");
    case CURLE_READ_ERROR:
        return QStringLiteral("no se pudo leer lo que se envía");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("petición cancelada");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("no hay memoria suficiente");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("demasiadas redirecciones");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("usuario o contraseña rechazados");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("acceso denegado por el servidor");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("el servidor no aceptó el envío");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("el servidor no admite conexión segura (STARTTLS)");
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("la respuesta del servidor es demasiado grande");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("respuesta del servidor no válida");
    // A code with no case of its own keeps its number so that it can be looked up:
    // CURLE_INTERFACE_FAILED, 45, gives "error de red (código 45)".
    default:
        return QStringLiteral("error de red (código %1)").arg(codigo);
    }
}

// Only the matched words change, so a path around them survives: "/a: Permission denied" gives
// "/a: permiso denegado". "Failed to connect to h port 443: Connection refused" loses its start,
// up to the colon and blank, in the first loop and becomes "conexión rechazada" in the second.
QString TraducirErrorSistema(const QString &original)
{
    QString t = original;
    // This must run before the errno phrases: "Connection timed out after 5000 milliseconds" is
    // taken whole here, while the errno phrase would leave "after 5000 milliseconds" in English.
    // In a replacement \1 stands for the captured number, so "RCPT failed: 550" ends in "(código
    // 550)".
    for (const auto &[patron, espanol] : Frases())
        t.replace(patron, espanol);
    // Row order matters where one phrase begins another: with EMFILE before ENFILE, "Too many open
    // files in system" would become "hay demasiados ficheros abiertos in system".
    for (const Errno &e : kErrnos) {
        const QString espanol = QString::fromUtf8(e.espanol);
        t.replace(QString::fromUtf8(e.ingles), espanol);
        // The same words in the language the system speaks, when not English.
        const QString local = QString::fromLocal8Bit(std::strerror(e.codigo));
        // An equal text was already handled just above. An empty search string must not reach
        // replace, which would insert the Spanish between all the characters.
        if (!local.isEmpty() && local != QString::fromUtf8(e.ingles))
            t.replace(local, espanol);
    }
    return t;
}

QString ErrorCurlParaOperador(const QString &contexto, const QString &detalle, int codigo, long errnoSistema)
{
    // Logged before any return, because the errno branch below answers without looking at detalle.
    if (!detalle.isEmpty())
        TrazaError(contexto + QStringLiteral(": ") + detalle);
    // A connection the system refused or cut says best why in its own code.
    if (errnoSistema != 0 &&
        (codigo == CURLE_COULDNT_CONNECT || codigo == CURLE_SEND_ERROR || codigo == CURLE_RECV_ERROR))
        return TextoErrorCurl(codigo, errnoSistema);
    // A text changed only in part is returned whole, its other words as they were. A text that is
    // nothing but a dropped prefix, such as "Recv failure: ", comes out empty and falls back to
    // the result code, as an empty detalle does.
    const QString espanol = TraducirErrorSistema(detalle);
    // Words of the library that no phrase knows stay in the log only.
    return espanol.isEmpty() || espanol == detalle ? TextoErrorCurl(codigo, errnoSistema) : espanol;
}

QString ErrorParaOperador(const QString &contexto, const QString &original)
{
    // Equality stands for "no known words found": such a text reaches the operator as it came and
    // is not logged here.
    const QString espanol = TraducirErrorSistema(original);
    if (espanol != original)
        TrazaError(contexto + QStringLiteral(": ") + original);
    return espanol;
}

} // namespace orv
