// The system's and the libraries' English failure texts reach the operator
// in Spanish; the original words stay in the error log.
#include "orv_test.h"

#include "platform/atomic_file.h"
#include "platform/error_texts.h"

#include <curl/curl.h>

#include <cerrno>

// Feeds English failure texts, errno values and libcurl codes to their translators and compares
// each whole Spanish result, so a leftover English word fails the row. A second test makes a real
// write fail and follows the message both ways: translated into the caller's string, untranslated
// into the error log. The tables are the contract for the wording, so a changed translation has to
// be changed here too.
TEST(TextosError, EnglishSystemAndLibraryTextsBecomeSpanish)
{
    // Some rows guard against partial matches: "No such file" is also the start of "No such file
    // or directory", so replacing the shorter text first would leave " or directory" behind. A
    // connection failure that ends in "Connection refused" keeps just that cause, while "Write
    // error:" keeps both its halves. Text with no known phrase comes back unchanged.
    const struct {
        const char *original, *espanol;
    } casos[] = {
        {"No space left on device", "no queda espacio en el disco"},
        {"SSL certificate problem: self-signed certificate",
         "el certificado del servidor no es de confianza"},
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused", "conexión rechazada"},
        {"Operation timed out after 1000 milliseconds with 0 bytes received", "tiempo de espera agotado"},
        {"Permission denied", "permiso denegado"},
        {"Could not resolve host: qrz.invalid", "no se encuentra el servidor"},
        {"Recv failure: Connection reset by peer", "el otro extremo cortó la conexión"},
        {"Write error: No space left on device", "error de escritura: no queda espacio en el disco"},
        // Around the program's own words, only the system's are replaced.
        {"no se pudo leer uno.lbk (Permission denied)", "no se pudo leer uno.lbk (permiso denegado)"},
        {"Too many open files in system", "hay demasiados ficheros abiertos en el sistema"},
        // libzip's and libcurl's own words.
        {"No such file", "no existe el fichero"},
        {"No such file or directory", "no existe el fichero o la carpeta"},
        {"STARTTLS not supported.", "el servidor no admite conexión segura (STARTTLS)"},
        {"Failed to connect to smtp.example port 25 after 3 ms: Couldn't connect to server",
         "no se pudo conectar con el servidor"},
        {"RCPT failed: 550 5.1.1 No such user", "el servidor rechazó el destinatario (código 550)"},
        {"Login denied", "usuario o contraseña rechazados"},
        {"texto del programa", "texto del programa"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(orv::TraducirErrorSistema(QString::fromUtf8(c.original)), QString::fromUtf8(c.espanol))
            << c.original;

    EXPECT_EQ(orv::TextoErrno(ENOSPC), QStringLiteral("no queda espacio en el disco"));
    // A number the system has no text for still gives a Spanish message, with the number kept in
    // it.
    EXPECT_EQ(orv::TextoErrno(123456), QStringLiteral("error del sistema 123456"));

    // A system errno, when there is one, decides over the libcurl code: CURLE_COULDNT_CONNECT with
    // ECONNREFUSED gives "conexión rechazada", but with 0 gives the general "no se pudo conectar
    // con el servidor". An unknown code such as 9999 is reported by its number.
    const struct {
        int codigo;
        long errnoSistema;
        const char *espanol;
    } curl[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, "tiempo de espera agotado"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, "conexión rechazada"},
        {CURLE_COULDNT_CONNECT, 0, "no se pudo conectar con el servidor"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "el certificado del servidor no es de confianza"},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "no se encuentra el servidor"},
        {CURLE_RECV_ERROR, ECONNRESET, "el otro extremo cortó la conexión"},
        {9999, 0, "error de red (código 9999)"},
    };
    for (const auto &c : curl)
        EXPECT_EQ(orv::TextoErrorCurl(c.codigo, c.errnoSistema), QString::fromUtf8(c.espanol)) << c.codigo;
}

TEST(TextosError, FailedWriteSaysWhyInSpanishAndLogsTheOriginal)
{
    // The log is read back from this folder, so it must outlive the write and the checks.
    orvtest::TempHome home;
    QString error;
    // The folder no/existe is never created, so the write fails with ENOENT.
    EXPECT_FALSE(orv::WriteFileAtomic(home.file(QStringLiteral("no/existe/x.lbk")), "x", &error));
    EXPECT_EQ(error, QStringLiteral("no existe el fichero o la carpeta"));
    // Searched for the phrase rather than compared whole, because lines in this log start with a
    // time stamp.
    EXPECT_TRUE(
        orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log"))).contains("No such file or directory"));
}
