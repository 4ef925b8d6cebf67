/*
 * Keeps named secrets in the system keychain when there is one to ask, and otherwise in a JSON
 * file. Reads try the keychain first and then the file; a write that the keychain accepts also
 * clears the file's copy. A failure in a blocking keychain job sends the rest of the run to the
 * file. Blocking calls wait in a local event loop on the UI thread, while LeeSecretoSinEspera()
 * answers through a callback. File access is serialised by a mutex, and writers first take a lock
 * shared with other programs.
 */
#include "platform/credentials.h"

#include "platform/atomic_file.h"
#include "platform/error_texts.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/ui_thread.h"
#include "platform/write_lock.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

namespace orv
{

namespace
{

// Entries are filed under this name in the keychain; with another name the ones already stored
// would no longer be found.
const QString kService = QStringLiteral("OrvDesktop");
// Long enough for the keyring's unlock prompt to be answered.
constexpr int kKeychainTimeoutMs = 30000;

// Set by the first failed blocking job and not cleared again, so the user does not sit through the
// time limit at every later secret.
std::atomic<bool> g_keychainFailed{false};
// Keeps this process's threads apart on the file; other processes are held off by the write lock
// in FileWrite().
std::mutex g_fileMutex;

// ---- the keychain -------------------------------------------------------

bool KeychainWanted()
{
    // The environment variable wins over everything else and forces the file.
    if (qEnvironmentVariable("ORV_SECRETS").compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return false;
    if (g_keychainFailed.load() || !QCoreApplication::instance())
        return false;
    // The Secret Service lives on the session bus; without one there is
    // nothing to ask (and asking would only wait for a time-out).
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without an address in the environment, the bus may still listen on its usual socket in the
    // runtime folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// NotFound is a proper answer from a working keychain; Failed covers every other error and the
// time-out.
enum class KcResult { Ok, NotFound, Failed };

void GiveUpKeychain(const QString &why)
{
    // exchange() returns the old value, so of several failures only the first is logged.
    if (!g_keychainFailed.exchange(true))
        TrazaError(QStringLiteral("Credenciales: el llavero del sistema no responde (") + why +
                   QStringLiteral("); se usa el archivo de credenciales"));
}

// Runs one job to its end under a local event loop, on the UI thread.
KcResult RunJob(QKeychain::Job *job, QString *text)
{
    // Stays Failed unless the job answers. The lambda may use it by reference because this call
    // waits for the lambda to end.
    KcResult result = KcResult::Failed;
    RunOnUiThreadAndWait([&] {
        bool finished = false;
        QKeychain::Error error = QKeychain::OtherError;
        QString errorText = QStringLiteral("sin respuesta");
        QEventLoop loop;
        // With the loop as context, the connection dies with it: an answer after the time limit
        // can't reach these locals, which are gone by then.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
            finished = true;
            error = j->error();
            errorText = j->errorString();
            if (text && error == QKeychain::NoError)
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                    *text = read->textData();
            loop.quit();
        });
        job->setAutoDelete(true); // a job that outlives the time limit frees itself
        QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
        job->start();
        // The job may finish inside start(). The quit() has then been spent before the loop runs,
        // and exec() would wait out the whole time limit.
        if (!finished)
            loop.exec();
        if (finished && error == QKeychain::NoError)
            result = KcResult::Ok;
        else if (finished && error == QKeychain::EntryNotFound)
            result = KcResult::NotFound;
        else
            GiveUpKeychain(errorText);
    });
    return result;
}

KcResult KeychainRead(const QString &clave, QString *valor)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(clave);
    return RunJob(job, valor);
}

KcResult KeychainWrite(const QString &clave, const QString &valor)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(clave);
    job->setTextData(valor);
    return RunJob(job, nullptr);
}

KcResult KeychainDelete(const QString &clave)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(clave);
    return RunJob(job, nullptr);
}

// ---- the file -------------------------------------------------------------

enum class FileState { Missing, Ok, Unreadable };

// The caller must hold g_fileMutex. Missing and Unreadable are kept apart because a writer may
// create a missing file but must not replace one it can't read. *secrets is filled only on Ok.
FileState LoadSecrets(QJsonObject *secrets, QString *why = nullptr)
{
    const QString path = RutaSecretos();
    if (!QFileInfo::exists(path))
        return FileState::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Saved at once, since the isDir() check below may change errno.
        const int e = errno;
        if (why)
            *why = QStringLiteral("no se puede abrir: ") +
                   (QFileInfo(path).isDir() ? QStringLiteral("es una carpeta") : TextoErrno(e));
        return FileState::Unreadable;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // Checked before the parse result: a read cut short would otherwise be reported as a damaged
    // file.
    if (f.error() != QFileDevice::NoError) {
        if (why)
            *why = QStringLiteral("no se puede leer el archivo");
        return FileState::Unreadable;
    }
    // Valid JSON that is not an object, such as a list, counts as damaged too.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        if (why)
            *why = QStringLiteral("el archivo está dañado");
        return FileState::Unreadable;
    }
    *secrets = doc.object();
    return FileState::Ok;
}

TLecturaCredencial FileReadState(const QString &clave)
{
    TLecturaCredencial r;
    r.donde = RutaSecretos();
    std::lock_guard<std::mutex> lock(g_fileMutex);
    QJsonObject secrets;
    switch (LoadSecrets(&secrets, &r.motivo)) {
    case FileState::Missing:
        r.motivo = QStringLiteral("el archivo no existe");
        return r;
    case FileState::Unreadable:
        r.estado = TLecturaCredencial::Ilegible;
        return r;
    case FileState::Ok:
        break;
    }
    const QJsonValue v = secrets.value(clave);
    if (v.isUndefined()) {
        r.motivo = QStringLiteral("no está en el archivo");
        return r;
    }
    // toString() gives an empty text for a number or any other type, so the type check that
    // follows reports damage instead of an empty secret.
    r.valor = v.toString();
    if (!v.isString()) {
        r.estado = TLecturaCredencial::Ilegible;
        r.motivo = QStringLiteral("el archivo está dañado");
        return r;
    }
    // An empty text counts as not stored, in line with FileWrite(), which removes the key rather
    // than store an empty value.
    r.estado = r.valor.isEmpty() ? TLecturaCredencial::NoEsta : TLecturaCredencial::Leida;
    if (r.valor.isEmpty())
        r.motivo = QStringLiteral("está vacío en el archivo");
    return r;
}

const QString kLlavero = QStringLiteral("el llavero del sistema");

QString FileRead(const QString &clave)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    QJsonObject secrets;
    // A missing file, an unreadable one and an absent key all read as empty here; FileReadState()
    // tells them apart.
    if (LoadSecrets(&secrets) != FileState::Ok)
        return QString();
    return secrets.value(clave).toString();
}

bool NoGuardado(const QString &clave, const QString &motivo)
{
    // The key names the service; the value never appears.
    AvisarEscrituraFallida(QStringLiteral("No se ha guardado la credencial %1 en %2: %3")
                               .arg(clave, QFileInfo(RutaSecretos()).fileName(), motivo));
    return false;
}

bool FileWrite(const QString &clave, const QString &valor)
{
    // Other programs of the folder (orvtool, a second program) store their
    // secrets in the same file: the read, the change and the write run
    // under its write lock, taken before the mutex because its wait may run
    // the window's events.
    const TCerrojoEscritura cerrojo(RutaSecretos());
    if (!cerrojo.Tomado())
        return NoGuardado(clave, cerrojo.Motivo());
    std::lock_guard<std::mutex> lock(g_fileMutex);
    QJsonObject secrets;
    const FileState state = LoadSecrets(&secrets);
    if (state == FileState::Unreadable) {
        // Rewriting it would throw away every other secret it holds.
        return NoGuardado(clave, QStringLiteral("no se puede leer el archivo; no se modifica"));
    }
    // An empty value means delete. If the key is not there the file is not touched, so clearing a
    // secret never creates the file.
    if (valor.isEmpty()) {
        if (!secrets.contains(clave))
            return true;
        secrets.remove(clave);
    } else {
        secrets.insert(clave, valor);
    }
    QString why;
    // Readers take only the mutex, not the write lock: the file is replaced by a rename, so they
    // meet the old content or the new, whole.
    if (!WriteFileAtomic(RutaSecretos(), QJsonDocument(secrets).toJson(QJsonDocument::Indented), &why,
                         QStringLiteral(".tmp"), 0600))
        return NoGuardado(clave, why);
    return true;
}

} // namespace

SecretBackend SecretBackendInUse()
{
    // The answer can change during a run, from keychain to file, once a keychain job has failed.
    return KeychainWanted() ? SecretBackend::Keychain : SecretBackend::File;
}

QString RutaSecretos()
{
    return ProgramFile(QStringLiteral("credenciales.json"));
}

QString LeeSecreto(const QString &clave)
{
    try {
        if (KeychainWanted()) {
            QString valor;
            if (KeychainRead(clave, &valor) == KcResult::Ok)
                return valor;
        }
        // Not in the keychain: it may have been stored while none ran.
        return FileRead(clave);
    } catch (...) {
        return QString();
    }
}

TLecturaCredencial LeeSecretoConEstado(const QString &clave)
{
    try {
        if (KeychainWanted()) {
            QString valor;
            // An entry the keychain doesn't have leaves the switch and the file's answer stands,
            // since the secret may be stored there.
            switch (KeychainRead(clave, &valor)) {
            case KcResult::Ok: {
                TLecturaCredencial r;
                r.estado = TLecturaCredencial::Leida;
                r.valor = valor;
                r.donde = kLlavero;
                return r;
            }
            case KcResult::NotFound:
                break;
            case KcResult::Failed: {
                // The file may still hold it (stored while no keychain ran).
                TLecturaCredencial r = FileReadState(clave);
                if (r.estado == TLecturaCredencial::Leida)
                    return r;
                // With the keychain silent nobody can say that the secret doesn't exist, so it is
                // reported as unreadable, not as missing.
                r.estado = TLecturaCredencial::Ilegible;
                r.donde = kLlavero + QStringLiteral(" (ni de ") + r.donde + QLatin1Char(')');
                r.motivo = QStringLiteral("el llavero no responde");
                return r;
            }
            }
        }
        return FileReadState(clave);
    } catch (...) {
        TLecturaCredencial r;
        r.estado = TLecturaCredencial::Ilegible;
        r.donde = RutaSecretos();
        r.motivo = QStringLiteral("error al leer");
        return r;
    }
}

void LeeSecretoSinEspera(const QString &clave, std::function<void(const TLecturaCredencial &)> fin)
{
    // Without a keychain, fin runs before this function returns, so the caller must be ready for
    // the answer by then.
    if (!KeychainWanted()) {
        fin(FileReadState(clave));
        return;
    }
    // The job answers through the event loop already running: nothing
    // waits for it, and an answer that never comes counts as a failure.
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(clave);
    job->setAutoDelete(true);
    // Shared by the copies of terminar held by the job and by the timer, so that whichever comes
    // first answers and fin runs once.
    auto hecho = std::make_shared<bool>(false);
    auto terminar = [clave, fin, hecho](KcResult r, const QString &valor, const QString &por) {
        if (std::exchange(*hecho, true))
            return;
        TLecturaCredencial l;
        if (r == KcResult::Ok) {
            l.estado = TLecturaCredencial::Leida;
            l.valor = valor;
            l.donde = kLlavero;
            fin(l);
            return;
        }
        l = FileReadState(clave);
        // As in LeeSecretoConEstado(), only a secret found in the file outweighs a keychain
        // failure.
        if (r == KcResult::Failed && l.estado != TLecturaCredencial::Leida) {
            l.estado = TLecturaCredencial::Ilegible;
            l.donde = kLlavero + QStringLiteral(" (ni de ") + l.donde + QLatin1Char(')');
            l.motivo = por;
        }
        fin(l);
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [terminar](QKeychain::Job *j) {
        const QKeychain::Error e = j->error();
        QString valor;
        if (e == QKeychain::NoError)
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                valor = read->textData();
        terminar(e == QKeychain::NoError         ? KcResult::Ok
                 : e == QKeychain::EntryNotFound ? KcResult::NotFound
                                                 : KcResult::Failed,
                 valor, j->errorString());
    });
    // Not cancelled when the job answers: it still fires and finds *hecho set. Tied to the
    // application, not to the job, which deletes itself when done.
    QTimer::singleShot(kKeychainTimeoutMs, QCoreApplication::instance(), [terminar] {
        terminar(KcResult::Failed, QString(), QStringLiteral("el llavero no responde"));
    });
    job->start();
}

bool GrabaSecreto(const QString &clave, const QString &valor)
{
    try {
        if (KeychainWanted()) {
            // Deleting an entry that isn't there gives NotFound, which counts as done. Clearing a
            // secret succeeds only if the file's copy goes too; storing one succeeds once the
            // keychain has it.
            const KcResult r = valor.isEmpty() ? KeychainDelete(clave) : KeychainWrite(clave, valor);
            // Stored in the keychain: no older copy may stay in the file.
            if (r != KcResult::Failed)
                return FileWrite(clave, QString()) || !valor.isEmpty();
        }
        // Reached also when the keychain failed just now, so the value is kept in the file instead
        // of being lost.
        return FileWrite(clave, valor);
    } catch (...) {
        return false;
    }
}

bool MigrarSecretoDeConfig(const QString &clave)
{
    const QString enClaro = leekey(QString(), clave);
    // The secret is stored before the clear text is blanked, so a failed store loses nothing.
    // False also means there was nothing to move.
    if (enClaro.isEmpty() || !GrabaSecreto(clave, enClaro))
        return false;
    grabakey(QString(), clave, QString());
    // Read back to confirm that the clear text is really gone from the settings.
    return leekey(QString(), clave).isEmpty();
}

} // namespace orv
