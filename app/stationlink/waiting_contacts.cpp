/*
 * Holds contacts received by UDP while another program has their log book, and hands them back
 * once the book is open here. TContactosEnEspera is the store: a file shared with other programs,
 * reread for each operation, corrected by what this program could not write yet (soloMemoria_,
 * quitados_, danadas_). Lista merges file and memory, and Guardar writes the result and settles
 * the debts. TEsperaUdp is the policy: Despachado stores, keeps or removes a contact by its
 * outcome, PorAplicar lists those to add, and LibroGuardado removes added ones when their book has
 * reached the disk. A timer retries failed writes.
 */
#include "stationlink/waiting_contacts.h"

#include "logcore/book_lock.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/damaged_lines.h"
#include "platform/orv_logs.h"
#include "platform/write_lock.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_link.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace
{

// Only the characters that would break a line or a field are escaped; the
// rest stays readable. The text goes as UTF-8, so nothing is lost.
QByteArray Escapar(const QString &s)
{
    QByteArray out;
    const QByteArray utf8 = s.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        // The percent sign is escaped too, or text that already holds "%7C" would come back as a
        // bar. A bar becomes "%7C" and a line feed "%0A". Testing single bytes is enough, since
        // the bytes of a multibyte UTF-8 character are all above 0x7F.
        if (c == '%' || c == '|' || c == '\r' || c == '\n')
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

QString Desescapar(const QByteArray &s)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s));
}

// Books are told apart by file name without the folder, so the same book reached by another path
// still finds its contacts.
QString NombreLibro(const QString &libro)
{
    return QFileInfo(libro).fileName();
}

} // namespace

QByteArray ContenidoEnEspera(const QList<TContactoEnEspera> &lista)
{
    QByteArray out;
    for (const TContactoEnEspera &c : lista)
        out += Escapar(c.Id) + '|' + QByteArray::number(c.Creado) + '|' + Escapar(c.Libro) + '|' +
               Escapar(c.Texto) + "\r\n";
    return out;
}

QList<TContactoEnEspera> LeerContenidoEnEspera(const QByteArray &contenido, QList<QByteArray> *danadas)
{
    QList<TContactoEnEspera> lista;
    for (QByteArray linea : contenido.split('\n')) {
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.isEmpty())
            continue;
        // Bars inside a field were escaped when written, so a sound line splits into exactly four
        // parts; any other number means damage.
        const QList<QByteArray> campos = linea.split('|');
        TContactoEnEspera c;
        bool ok = campos.size() == 4;
        if (ok) {
            c.Id = Desescapar(campos.at(0));
            c.Creado = campos.at(1).toLongLong(&ok);
            c.Libro = Desescapar(campos.at(2));
            c.Texto = Desescapar(campos.at(3));
        }
        // A refused line is handed over as raw bytes, less its line end, so that it can be kept or
        // written back unchanged. A caller that passes no list loses sight of it.
        if (!ok || c.Id.isEmpty() || c.Libro.isEmpty() || c.Texto.isEmpty()) {
            if (danadas)
                *danadas << linea;
            continue;
        }
        lista << c;
    }
    return lista;
}

// Gives the waiting contacts as this program sees them: those of the file, less the ones removed
// here, then those held in memory. Pass cerrojo as true only while holding the write lock, because
// damaged lines are then set aside on disk.
QList<TContactoEnEspera> TContactosEnEspera::Lista(bool cerrojo, bool *legible)
{
    QList<TContactoEnEspera> lista;
    QFile f(ruta_);
    // A missing file counts as readable and empty. False means that it exists but does not open,
    // and a caller about to rewrite it must stop there.
    if (legible)
        *legible = !f.exists() || f.open(QIODevice::ReadOnly);
    if (f.isOpen() || f.open(QIODevice::ReadOnly)) {
        QList<QByteArray> danadas;
        lista = LeerContenidoEnEspera(f.readAll(), &danadas);
        if (cerrojo) {
            for (const QByteArray &l : std::as_const(danadas_))
                if (!danadas.contains(l))
                    danadas << l;
            // Lines that could not be set aside stay in danadas_, and Guardar puts them back into
            // the file. Earlier ones were merged in above without repeats, so a line that failed
            // before is tried again.
            danadas_ = orv::ApartarLineasDanadas(ruta_, danadas) ? QList<QByteArray>{} : danadas;
        }
    }
    // A removal that has not reached the disk leaves its line in the file; filtering here keeps
    // that contact from showing up again.
    lista.removeIf([&](const TContactoEnEspera &c) { return quitados_.contains(c.Id); });
    for (const TContactoEnEspera &c : std::as_const(soloMemoria_))
        if (std::none_of(lista.cbegin(), lista.cend(),
                         [&](const TContactoEnEspera &e) { return e.Id == c.Id; }))
            lista << c;
    return lista;
}

// Replaces the whole file, so the list must come from Lista under the lock held now; otherwise
// entries another program added in between would be lost.
bool TContactosEnEspera::Guardar(const QList<TContactoEnEspera> &lista, QString *error)
{
    bool hecho = false;
    if (lista.isEmpty() && danadas_.isEmpty()) {
        // An empty file says the same as none.
        hecho = !QFile::exists(ruta_) || QFile::remove(ruta_);
    }
    // Reached with an empty list too when the file could not be removed; it is then overwritten
    // with no content.
    if (!hecho) {
        QByteArray datos = ContenidoEnEspera(lista);
        for (const QByteArray &l : std::as_const(danadas_))
            datos += l + "\r\n";
        hecho = orv::WriteFileAtomic(ruta_, datos, error);
    }
    // The list came from Lista, so the file now holds the memory entries and lacks the removed
    // ones. After a failure both records stay as they are for the next attempt. danadas_ is kept
    // in either case, as its lines may have just gone back into the file.
    if (hecho) {
        soloMemoria_.clear();
        quitados_.clear();
    }
    return hecho;
}

// There are three outcomes. True: the contact is on disk. False with *guardado true: it is held in
// memory and a later write must save it. False with *guardado false: the wait is full and the
// contact was not taken. *error gives the reason for the last two.
bool TContactosEnEspera::Anadir(const QString &libro, const QString &texto, QString *id, bool *guardado,
                                QString *error)
{
    const orv::TCerrojoEscritura cerrojo(ruta_, espera_);
    bool legible = true;
    QList<TContactoEnEspera> lista = Lista(cerrojo.Tomado(), &legible);
    *guardado = false;
    // Contacts held in memory count towards the limit as well, since Lista includes them.
    if (lista.size() >= kMax) {
        *error = QStringLiteral("ya hay %1 contactos en espera").arg(kMax);
        return false;
    }
    TContactoEnEspera c;
    c.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.Creado = orv::NowUtc().toSecsSinceEpoch();
    c.Libro = NombreLibro(libro);
    c.Texto = texto;
    *guardado = true;
    *id = c.Id;
    if (!cerrojo.Tomado() || !legible) {
        // Never written without the lock, nor over a file that could not be
        // read: another program's contacts would be lost.
        soloMemoria_ << c;
        *error = cerrojo.Tomado() ? QStringLiteral("no se puede leer %1").arg(QFileInfo(ruta_).fileName())
                                  : cerrojo.Motivo();
        return false;
    }
    lista << c;
    if (Guardar(lista, error))
        return true;
    // Guardar empties soloMemoria_ only when it succeeds, so the contacts already there are still
    // in it and this one joins them.
    soloMemoria_ << c;
    return false;
}

QList<TContactoEnEspera> TContactosEnEspera::DelLibro(const QString &libro)
{
    const QString nombre = NombreLibro(libro);
    QList<TContactoEnEspera> r;
    // Reading needs no lock: only the damaged lines are kept aside under
    // it, and they can wait for the next time.
    const orv::TCerrojoEscritura cerrojo(ruta_, orv::TEsperaCerrojo::Ninguna);
    for (const TContactoEnEspera &c : Lista(cerrojo.Tomado()))
        if (c.Libro == nombre)
            r << c;
    return r;
}

bool TContactosEnEspera::Quitar(const QString &id, QString *error)
{
    // Memory is changed before the lock is tried. Even if the steps below fail, Lista stops giving
    // this contact, and the next successful write leaves it out of the file.
    soloMemoria_.removeIf([&](const TContactoEnEspera &c) { return c.Id == id; });
    if (!quitados_.contains(id))
        quitados_ << id;
    const orv::TCerrojoEscritura cerrojo(ruta_, espera_);
    if (!cerrojo.Tomado()) {
        *error = cerrojo.Motivo();
        return false;
    }
    // Read directly and not through Lista, which hides the ids in quitados_ and so could not tell
    // whether the file still holds them.
    QList<TContactoEnEspera> enArchivo;
    QFile f(ruta_);
    if (f.exists() && !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no se puede leer %1").arg(QFileInfo(ruta_).fileName());
        return false;
    }
    if (f.isOpen())
        enArchivo = LeerContenidoEnEspera(f.readAll());
    // Nothing of it on disk, nor anything else of this program's to write.
    if (soloMemoria_.isEmpty() && danadas_.isEmpty() &&
        std::none_of(enArchivo.cbegin(), enArchivo.cend(),
                     [&](const TContactoEnEspera &c) { return quitados_.contains(c.Id); })) {
        quitados_.clear();
        return true;
    }
    // Also writes the contacts held in memory and drops ids whose earlier removal failed, so one
    // success settles everything pending.
    return Guardar(Lista(true), error);
}

int TContactosEnEspera::Cuenta()
{
    return int(Lista(false).size());
}

bool TContactosEnEspera::EscribirPendientes(orv::TEsperaCerrojo espera, QString *error)
{
    if (!HayPendientes())
        return true;
    const orv::TCerrojoEscritura cerrojo(ruta_, espera);
    if (!cerrojo.Tomado()) {
        *error = cerrojo.Motivo();
        return false;
    }
    bool legible = true;
    // Read again under the lock, so that contacts another program added since the failed write are
    // kept in the new file.
    const QList<TContactoEnEspera> lista = Lista(true, &legible);
    if (!legible) {
        *error = QStringLiteral("no se puede leer %1").arg(QFileInfo(ruta_).fileName());
        return false;
    }
    return Guardar(lista, error);
}

// ------------------------------------------------------------------ policy

TEsperaUdp::TEsperaUdp(TEnlaceSincro &enlace) : enlace_(enlace)
{
    reintento_.setInterval(kReintentoMs);
    QObject::connect(&reintento_, &QTimer::timeout, &reintento_, [this] { Reintentar(); });
}

TContactosEnEspera &TEsperaUdp::Almacen()
{
    // Never a wait for the lock: every change comes from a received
    // message or from the window's own callbacks.
    if (!almacen_)
        almacen_ = std::make_unique<TContactosEnEspera>(RutaPrograma(QStringLiteral("udp_en_espera.dat")),
                                                        orv::TEsperaCerrojo::Ninguna);
    return *almacen_;
}

// Starts the timer only if it is idle: starting a running one would begin its interval anew, and
// frequent calls could put the retry off.
void TEsperaUdp::Pendiente()
{
    if (almacen_ && almacen_->HayPendientes() && !reintento_.isActive())
        reintento_.start();
}

void TEsperaUdp::Reintentar()
{
    TContactosEnEspera &a = Almacen();
    // Taken before the write, because a successful one empties the list held in memory and the
    // notice below needs the number.
    const int enMemoria = a.SoloEnMemoria();
    QString error;
    // The timer keeps running after a failure, so the next tick tries again without a trace line
    // each time.
    if (!a.EscribirPendientes(orv::TEsperaCerrojo::Ninguna, &error))
        return;
    reintento_.stop();
    if (enMemoria == 0)
        return;
    const QString texto =
        QStringLiteral("%1 QSO por UDP en espera, que estaban solo en memoria, ya en el disco (%2)")
            .arg(enMemoria)
            .arg(QStringLiteral("udp_en_espera.dat"));
    TrazaQSO(QStringLiteral("APL"), QStringLiteral("-"), texto);
    enlace_.Anfitrion().SetPanelEstado(4, texto);
}

bool TEsperaUdp::GuardarAlSalir(QString *error)
{
    // Without a store nothing was received or read in this run, so there is nothing to write, and
    // none is created just to quit.
    if (!almacen_ || !almacen_->HayPendientes())
        return true;
    const int enMemoria = almacen_->SoloEnMemoria();
    QString motivo;
    // The other writes here give up at once if the lock is taken; this one passes ConEventos, as
    // no later tick will repeat it.
    if (almacen_->EscribirPendientes(orv::TEsperaCerrojo::ConEventos, &motivo)) {
        reintento_.stop();
        return true;
    }
    TrazaError(QStringLiteral("No se pudo reescribir udp_en_espera.dat al salir: ") + motivo);
    // Only taken out: a datagram the file still holds is added again and
    // found in the log, nothing is lost.
    if (enMemoria == 0)
        return true;
    *error = QStringLiteral("%1 QSO recibidos por UDP en espera no se han podido guardar en "
                            "udp_en_espera.dat (%2)")
                 .arg(enMemoria)
                 .arg(motivo);
    return false;
}

bool TEsperaUdp::HayDelLibro(const QString &libro)
{
    return !libro.trimmed().isEmpty() && !Almacen().DelLibro(libro).isEmpty();
}

// An empty idEspera marks a datagram that was not waiting: it is stored if the book was lost, and
// nothing else is done. For one that waited, a case that breaks goes on to Quitar below and a case
// that returns leaves it in the file.
void TEsperaUdp::Despachado(const QString &idEspera, const QString &Datos, TFinDespachoUdp fin)
{
    if (idEspera.isEmpty()) {
        if (fin == TFinDespachoUdp::LibroPerdido)
            Guardar(Datos);
        return;
    }
    TAnfitrionEnlace &h = enlace_.Anfitrion();
    const QString libro = h.ArchivoLogActual();
    const QString nombre = QFileInfo(libro).completeBaseName();
    const QString call = RecortarBlancos(TCamposLeidos(MayusculasAscii(Datos)).Valor(QStringLiteral("CALL")));
    // The id within the message, used for the trace; the store knows the contact by idEspera, the
    // one Anadir made.
    const QString id = MsgIdDe(Datos);
    switch (fin) {
    case TFinDespachoUdp::LibroPerdido:
        // One that waited already: it stays in the file as it was.
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("contacto por UDP de %1: el log %2 lo tiene otro programa; sigue en espera | "
                                "rol=%3")
                     .arg(call, nombre, enlace_.NombreRolSincro()));
        return;
    case TFinDespachoUdp::Anadido: {
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("contacto por UDP de %1 que esperaba al log %2: añadido").arg(call, nombre));
        h.SetPanelEstado(4, QStringLiteral("QSO de %1, que esperaba al log %2: añadido").arg(call, nombre));
        // It leaves the file once the book on disk holds it: a stop before
        // that adds it again at the next start.
        const uint64_t pedido = h.GuardadoPedido();
        // If the save asked for is number 12 and the disk has 11, removal is left to
        // LibroGuardado. The book goes into the record because another one may be current by then.
        if (h.GuardadoEnDisco() < pedido) {
            esperaDisco_.append({idEspera, libro, pedido});
            return;
        }
        break;
    }
    case TFinDespachoUdp::YaEstaba:
    case TFinDespachoUdp::NoSePuede:
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("contacto por UDP de %1 que esperaba al log %2: %3; sale de la espera")
                     .arg(call, nombre,
                          fin == TFinDespachoUdp::YaEstaba ? QStringLiteral("ya estaba en el log")
                                                           : QStringLiteral("no se puede añadir")));
        break;
    case TFinDespachoUdp::NoAnadido:
        // Not taken this time (the add refused it for now, or failed): it
        // waits for the next open.
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("contacto por UDP de %1 que esperaba al log %2: no añadido; sigue en espera")
                     .arg(call, nombre));
        return;
    }
    Quitar(idEspera);
}

void TEsperaUdp::Quitar(const QString &idEspera)
{
    QString error;
    // After a failure the id stays noted as removed in the store, so the contact is not offered
    // again in this run while the timer retries the rewrite.
    if (!Almacen().Quitar(idEspera, &error)) {
        TrazaError(QStringLiteral("No se pudo reescribir udp_en_espera.dat: ") + error);
        Pendiente();
    }
}

void TEsperaUdp::Guardar(const QString &Datos)
{
    TAnfitrionEnlace &h = enlace_.Anfitrion();
    const QString libro = h.ArchivoLogActual();
    const QString nombre = QFileInfo(libro).completeBaseName();
    const QString call = RecortarBlancos(TCamposLeidos(MayusculasAscii(Datos)).Valor(QStringLiteral("CALL")));
    const QString rol = enlace_.NombreRolSincro();
    const QString id = MsgIdDe(Datos);
    QString idEspera, error;
    bool guardado = false;
    // The three branches follow the outcomes of Anadir: on disk, in memory with the timer started,
    // or refused.
    if (Almacen().Anadir(libro, Datos, &idEspera, &guardado, &error)) {
        TrazaQSO(
            QStringLiteral("APL"), id,
            QStringLiteral("contacto por UDP de %1 guardado en espera: el log %2 lo tiene otro programa; "
                           "se añadirá al volver a abrirlo aquí (%3 en espera) | rol=%4")
                .arg(call, nombre)
                .arg(Almacen().Cuenta())
                .arg(rol));
        h.SetPanelEstado(4,
                         QStringLiteral("QSO de %1 guardado en espera: el log %2 lo tiene otro programa; se "
                                        "añadirá al volver a abrirlo aquí")
                             .arg(call, nombre));
    } else if (guardado) {
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("contacto por UDP de %1 en espera solo en memoria: el log %2 lo tiene otro "
                                "programa y no se pudo guardar en el disco (%3); se vuelve a intentar cada "
                                "segundo | rol=%4")
                     .arg(call, nombre, error, rol));
        h.SetPanelEstado(4, QStringLiteral("QSO de %1 en espera solo en memoria: el log %2 lo tiene otro "
                                           "programa y no se pudo guardar en el disco (%3); se vuelve a "
                                           "intentar cada segundo")
                                .arg(call, nombre, error));
        Pendiente();
    } else {
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("contacto por UDP de %1 descartado: el log %2 lo tiene otro programa y %3 | "
                                "rol=%4")
                     .arg(call, nombre, error, rol));
        h.SetPanelEstado(4, QStringLiteral("QSO de %1 descartado: el log %2 lo tiene otro programa y %3")
                                .arg(call, nombre, error));
    }
}

// Lists the contacts to add to the current book without removing them. They leave the store
// through Despachado or LibroGuardado, so a stop halfway does not lose them.
QList<TContactoEnEspera> TEsperaUdp::PorAplicar()
{
    const QString libro = enlace_.Anfitrion().ArchivoLogActual();
    QList<TContactoEnEspera> r;
    if (libro.trimmed().isEmpty() || LibroPerdidoAqui(libro))
        return r;
    // A contact added but not yet saved with its book is still in the store. Without the check
    // below it would be handed out a second time.
    for (const TContactoEnEspera &c : Almacen().DelLibro(libro)) {
        // Added already, waiting for the book on disk.
        if (std::any_of(esperaDisco_.cbegin(), esperaDisco_.cend(),
                        [&](const TEsperaDisco &e) { return e.id == c.Id; }))
            continue;
        r << c;
    }
    if (!r.isEmpty())
        TrazaQSO(QStringLiteral("APL"), QStringLiteral("-"),
                 QStringLiteral("%1 contacto(s) por UDP que esperaban al log %2: se añaden")
                     .arg(r.size())
                     .arg(QFileInfo(libro).completeBaseName()));
    return r;
}

void TEsperaUdp::LibroGuardado()
{
    const TAnfitrionEnlace &h = enlace_.Anfitrion();
    // The index moves on only past an entry that stays; taking one out brings the next to the same
    // position.
    for (qsizetype i = 0; i < esperaDisco_.size();) {
        // Compared with the count of the entry's own book, not the current one. An entry with 12
        // stays while that book has 11 on disk and goes from 12 on.
        if (esperaDisco_.at(i).guardado > h.GuardadoEnDiscoDe(esperaDisco_.at(i).libro)) {
            ++i;
            continue;
        }
        // The entry leaves this list before the store is asked. If the rewrite fails, quitados_
        // takes over in hiding the contact from PorAplicar.
        Quitar(esperaDisco_.takeAt(i).id);
    }
}
