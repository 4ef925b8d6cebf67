/*
 * Keeps the secret in force in memory, so that a watching station answers Actual without touching
 * the disk or the keychain. Every read of the store takes one path: a seal of both files is taken,
 * the store is read, InterpretarSecreto weighs the result against the mark, and Anotar records it
 * and raises the generation if it differs. Vigilar does this once and then from a timer; without
 * it, Actual does so itself whenever the seal has moved. The mutex covers short copies of the
 * shared state, and neither a store read nor a callback runs under it.
 */
#include "stationlink/club_secret.h"

#include "platform/credentials.h"
#include "platform/settings_store.h"
#include "platform/ui_thread.h"
#include "stationlink/ftp_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <sys/stat.h>

const char *const kMarcaSecretoClub = "EnlaceSecretoPropio";

namespace
{

// How often a watching station looks at the files, and asks the keychain
// (which tells nobody when it changes).
constexpr int kVistazoMs = 1000;
constexpr qint64 kLlaveroMs = 30 * 1000;

// What identifies one version of a file: replaced (a new inode), rewritten
// (size, time) or gone.
QString Sello(const QString &ruta)
{
    struct stat st {
    };
    const QByteArray r = QFile::encodeName(ruta);
    // Any failure of stat gives the same seal, so a file that appears, vanishes or becomes
    // reachable again counts as a change.
    if (::stat(r.constData(), &st) != 0)
        return ruta + QStringLiteral("|-");
    return QStringLiteral("%1|%2|%3|%4.%5")
        .arg(ruta)
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec));
}

// Both files count because the result depends on both: the mark is in one and the secret may be in
// the other.
QString SelloAlmacen()
{
    return Sello(RutaConfig()) + u'#' + Sello(orv::RutaSecretos());
}

bool Marcado()
{
    return !leekey(QString(), QLatin1String(kMarcaSecretoClub)).trimmed().isEmpty();
}

} // namespace

// A default password read from the store gives PorDefecto even with the mark. A failed read gives
// Ilegible with an empty clave if marked, and the default if not.
TSecretoLeido InterpretarSecreto(bool marcado, const orv::TLecturaCredencial &l)
{
    TSecretoLeido s;
    const QString def = QString::fromLatin1(kClaveFTPEnlaceDef);
    if (l.estado == orv::TLecturaCredencial::Leida && l.valor != def) {
        s.estado = TEstadoSecreto::Propio;
        s.clave = l.valor;
        return s;
    }
    if (!marcado || l.estado == orv::TLecturaCredencial::Leida) {
        s.clave = def;
        return s;
    }
    s.estado = TEstadoSecreto::Ilegible;
    s.donde = l.donde;
    s.motivo = l.motivo;
    return s;
}

QString TextoSecretoIlegible(const TSecretoLeido &s)
{
    // Both values go into one arg call, so a "%2" inside the place's name is not taken for a
    // placeholder.
    return QStringLiteral("no se puede leer el secreto del club de %1 (%2): el enlace queda cerrado (no "
                          "se usa la contraseña por defecto) hasta que se pueda leer; repara el archivo o "
                          "vuelve a poner el secreto con \"orvtool enlace-secreto\"")
        .arg(s.donde, s.motivo);
}

// Shared so that the timer and a read still out can hold it weakly and find it gone.
struct TSecretoClub::TEstado {
    std::mutex m;
    TSecretoLeido actual;
    bool leido = false;
    quint64 generacion = 0;
    QString sello;
    // Watching: the timer's owner, the callback, whether a read is out.
    bool vigilando = false;
    QPointer<QTimer> reloj;
    std::function<void()> alCambiar;
    bool leyendo = false;
    QElapsedTimer desdeLlavero;
};

TSecretoClub::TSecretoClub() : e_(std::make_shared<TEstado>()) {}

TSecretoClub &TSecretoClub::Global()
{
    static TSecretoClub s;
    return s;
}

TSecretoLeido TSecretoClub::Actual()
{
    {
        std::lock_guard<std::mutex> l(e_->m);
        if (e_->vigilando && e_->leido)
            return e_->actual;
    }
    // Not watched (a tool, a test): a changed store is read again now.
    const QString sello = SelloAlmacen();
    {
        std::lock_guard<std::mutex> l(e_->m);
        if (e_->leido && sello == e_->sello)
            return e_->actual;
    }
    TSecretoLeido s;
    Anotar(*e_, sello, orv::LeeSecretoConEstado(QLatin1String(kSecretoFTPEnlace)), false, &s);
    return s;
}

bool TSecretoClub::Anotar(TEstado &e, const QString &sello, const orv::TLecturaCredencial &lectura,
                          bool marcar, TSecretoLeido *s)
{
    const bool marcado = Marcado();
    *s = InterpretarSecreto(marcado, lectura);
    // A secret set before the mark existed is marked once a watching
    // station reads it, so that a store damaged later is told from one
    // never set.
    if (marcar && s->estado == TEstadoSecreto::Propio && !marcado)
        grabakeyAparte(QLatin1String(kMarcaSecretoClub),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    std::lock_guard<std::mutex> l(e.m);
    e.sello = sello;
    // The first read counts as a change, so the generation goes from 0 to 1 even when the result
    // is the default.
    const bool cambia = !e.leido || !(*s == e.actual);
    if (cambia)
        ++e.generacion;
    e.actual = *s;
    e.leido = true;
    return cambia;
}

quint64 TSecretoClub::Generacion()
{
    // Brings an unwatched store up to date first; it has released the mutex by the time the next
    // line takes it, which matters because std::mutex is not recursive.
    Actual();
    std::lock_guard<std::mutex> l(e_->m);
    return e_->generacion;
}

// The seal stays as it was, so a changed file is still read at the next look; if that gives the
// same value, the generation does not grow again.
void TSecretoClub::Tomar(const TSecretoLeido &s)
{
    std::function<void()> avisar;
    {
        std::lock_guard<std::mutex> l(e_->m);
        if (e_->leido && s == e_->actual)
            return;
        e_->actual = s;
        e_->leido = true;
        ++e_->generacion;
        if (e_->vigilando)
            avisar = e_->alCambiar;
    }
    if (avisar)
        orv::RunOnUiThread(avisar);
}

void TSecretoClub::Vigilar(QObject *padre, std::function<void()> alCambiar)
{
    // A second call thus replaces the earlier timer and callback instead of adding to them.
    DejarDeVigilar();
    // The first read before anything of the link runs.
    TSecretoLeido s;
    Anotar(*e_, SelloAlmacen(), orv::LeeSecretoConEstado(QLatin1String(kSecretoFTPEnlace)), true, &s);
    {
        std::lock_guard<std::mutex> l(e_->m);
        e_->vigilando = true;
        e_->alCambiar = std::move(alCambiar);
        e_->desdeLlavero.start();
    }
    auto *reloj = new QTimer(padre);
    e_->reloj = reloj;
    reloj->setInterval(kVistazoMs);
    std::weak_ptr<TEstado> debil = e_;
    QObject::connect(reloj, &QTimer::timeout, reloj, [debil] {
        const std::shared_ptr<TEstado> e = debil.lock();
        if (!e)
            return;
        const QString sello = SelloAlmacen();
        const bool llavero = orv::SecretBackendInUse() == orv::SecretBackend::Keychain;
        {
            std::lock_guard<std::mutex> l(e->m);
            // One read at a time. With unchanged files only the keychain is asked, and only after
            // more than 30 s: at 30000 ms not yet, at 30001 ms yes.
            if (e->leyendo || (sello == e->sello && !(llavero && e->desdeLlavero.elapsed() > kLlaveroMs)))
                return;
            e->leyendo = true;
            e->desdeLlavero.restart();
        }
        orv::LeeSecretoSinEspera(QLatin1String(kSecretoFTPEnlace),
                                 [debil, sello](const orv::TLecturaCredencial &lec) {
                                     const std::shared_ptr<TEstado> e = debil.lock();
                                     if (!e)
                                         return;
                                     TSecretoLeido s;
                                     const bool cambia = Anotar(*e, sello, lec, true, &s);
                                     std::function<void()> avisar;
                                     {
                                         // After DejarDeVigilar the callback is null, so a late
                                         // answer is still recorded but tells nobody.
                                         std::lock_guard<std::mutex> l(e->m);
                                         e->leyendo = false;
                                         if (cambia)
                                             avisar = e->alCambiar;
                                     }
                                     if (avisar)
                                         avisar();
                                 });
    });
    reloj->start();
}

void TSecretoClub::DejarDeVigilar()
{
    QTimer *reloj = nullptr;
    {
        std::lock_guard<std::mutex> l(e_->m);
        e_->vigilando = false;
        e_->alCambiar = nullptr;
        reloj = e_->reloj.data();
        e_->reloj.clear();
    }
    // The parent may have destroyed the timer already; the QPointer is then null and this does
    // nothing.
    delete reloj;
}
