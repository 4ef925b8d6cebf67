#include "platform/credentials.h"

#include "platform/atomic_file.h"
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
#include <mutex>

namespace orv
{

namespace
{

const QString kService = QStringLiteral("OrvDesktop");
// Long enough for the keyring's unlock prompt to be answered.
constexpr int kKeychainTimeoutMs = 30000;

std::atomic<bool> g_keychainFailed{false};
std::mutex g_fileMutex;

// ---- the keychain -------------------------------------------------------

bool KeychainWanted()
{
    if (qEnvironmentVariable("ORV_SECRETS").compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return false;
    if (g_keychainFailed.load() || !QCoreApplication::instance())
        return false;
    // The Secret Service lives on the session bus; without one there is
    // nothing to ask (and asking would only wait for a time-out).
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

enum class KcResult { Ok, NotFound, Failed };

void GiveUpKeychain(const QString &why)
{
    if (!g_keychainFailed.exchange(true))
        TrazaError(QStringLiteral("Credenciales: el llavero del sistema no responde (") + why +
                   QStringLiteral("); se usa el archivo de credenciales"));
}

// Runs one job to its end under a local event loop, on the UI thread.
KcResult RunJob(QKeychain::Job *job, QString *text)
{
    KcResult result = KcResult::Failed;
    RunOnUiThreadAndWait([&] {
        bool finished = false;
        QKeychain::Error error = QKeychain::OtherError;
        QString errorText = QStringLiteral("sin respuesta");
        QEventLoop loop;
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

FileState LoadSecrets(QJsonObject *secrets)
{
    const QString path = RutaSecretos();
    if (!QFileInfo::exists(path))
        return FileState::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileState::Unreadable;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return FileState::Unreadable;
    *secrets = doc.object();
    return FileState::Ok;
}

QString FileRead(const QString &clave)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    QJsonObject secrets;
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
    if (valor.isEmpty()) {
        if (!secrets.contains(clave))
            return true;
        secrets.remove(clave);
    } else {
        secrets.insert(clave, valor);
    }
    QString why;
    if (!WriteFileAtomic(RutaSecretos(), QJsonDocument(secrets).toJson(QJsonDocument::Indented), &why,
                         QStringLiteral(".tmp"), 0600))
        return NoGuardado(clave, why);
    return true;
}

} // namespace

SecretBackend SecretBackendInUse()
{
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

bool GrabaSecreto(const QString &clave, const QString &valor)
{
    try {
        if (KeychainWanted()) {
            const KcResult r = valor.isEmpty() ? KeychainDelete(clave) : KeychainWrite(clave, valor);
            // Stored in the keychain: no older copy may stay in the file.
            if (r != KcResult::Failed)
                return FileWrite(clave, QString()) || !valor.isEmpty();
        }
        return FileWrite(clave, valor);
    } catch (...) {
        return false;
    }
}

bool MigrarSecretoDeConfig(const QString &clave)
{
    const QString enClaro = leekey(QString(), clave);
    if (enClaro.isEmpty() || !GrabaSecreto(clave, enClaro))
        return false;
    grabakey(QString(), clave, QString());
    return leekey(QString(), clave).isEmpty();
}

} // namespace orv
