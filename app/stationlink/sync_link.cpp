/*
 * Keeps one station's share of a master/slave log synchronisation: an outbox of messages on disk
 * and three lists in the tombstone format, for keys deleted or renamed, keys in use again, and
 * edits. A local change is first noted in the lists, then queued, saved and sent. A master drops a
 * message once it has gone out to its slaves, while a slave sends it again until the
 * acknowledgement comes back. An entry whose node is this station's own id is a local change, and
 * for an edit that also means not yet confirmed, so the id must be loaded before the lists are
 * consulted. A failed write leaves a flag set, and a later pass writes the file again.
 */
#include "stationlink/sync_link.h"

#include "logcore/adif_format.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_merge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

const char *const kTextoBuzonLleno = "Buzón lleno";

namespace
{

// Both files live in the program folder and are replaced whole, through WriteFileAtomic.
const char *const kArchivoNodo = "sync_node.dat";
const char *const kArchivoCola = "sync_cola.dat";

constexpr int kIntervaloSincroMs = 3000;
constexpr int kIntervaloPanelIPMs = 5000;
// Shortest gap between two "sin enlace" traces, which would otherwise be written for each waiting
// message on each pass over the outbox.
constexpr uint32_t kPausaSinEnlaceMs = 60000;
// Renames kept for an edit of the master behind them: far more than a
// station edits between two merges.
constexpr int kMaxRenombres = 1000;

QString SiNo(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// These traces belong to no message, so "-" stands where the message id goes.
void TrazaTumba(const QString &texto)
{
    TrazaQSO(QStringLiteral("TUMBA"), QStringLiteral("-"), texto);
}

// A list in the tombstones' file format, written whole. `porGuardar`
// stays true from a failed write until one succeeds (the timer writes the
// list again meanwhile); the failure is traced after `traza`, the first of
// a run only.
bool GuardarLista(const QString &ruta, const TListaTumbas &lista, const QString &traza,
                  std::atomic<bool> &porGuardar)
{
    QString error;
    if (!orv::WriteFileAtomic(ruta, ContenidoTumbas(lista.Entradas()), &error)) {
        if (!porGuardar.exchange(true))
            TrazaTumba(traza + error + QStringLiteral("; se vuelve a intentar"));
        return false;
    }
    porGuardar = false;
    return true;
}

bool LeerArchivo(const QString &ruta, QByteArray *datos, QString *error)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    *datos = f.readAll();
    // readAll has no failure result of its own and may return part of the file, so the device's
    // error is checked afterwards. On false, `datos` may hold that part: go by the return value,
    // not by the content.
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------ free helpers

QString RutaPrograma(const QString &nombre)
{
    return orv::ProgramFile(nombre);
}

// Path of a file directly inside the logs folder, which is created if needed. An empty name, "."
// or "..", or a name with a slash, a backslash or a control character such as "a/b.adi", gives an
// empty path, so callers must test for it.
QString RutaEnLogs(const QString &nombre)
{
    if (nombre.isEmpty() || nombre == QLatin1String(".") || nombre == QLatin1String(".."))
        return {};
    for (const QChar c : nombre)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    const QString carpeta = orv::ProgramFolder() + QStringLiteral("logs");
    QDir().mkpath(carpeta);
    return carpeta + u'/' + nombre;
}

// Finds a file already in the logs folder whose name differs only in ASCII case. The exact name
// wins; otherwise it is the first match in name order, so the choice among several does not vary.
// With no match the path keeps the name as asked, ready for a new file.
QString RutaEnLogsSinCaso(const QString &nombre)
{
    const QString ruta = RutaEnLogs(nombre);
    if (ruta.isEmpty() || QFileInfo::exists(ruta))
        return ruta;
    const QDir d(QFileInfo(ruta).absolutePath());
    for (const QString &n : d.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (IgualSinCasoAscii(n, nombre))
            return RutaEnLogs(n);
    return ruta;
}

void TrazaSincro(const QString &texto)
{
    AppendLogText(RutaPrograma(QStringLiteral("Orv_sync.log")),
                  LogTimeStamp() + QStringLiteral("  ") + texto + QStringLiteral("\r\n"), 1);
}

// Always "N" and 16 upper-case hex digits, both halves padded with zeros: 255 and 4096 give
// N000000FF00001000.
QString TextoNodoId(uint32_t aleatorio, uint32_t tick)
{
    return QStringLiteral("N%1%2")
        .arg(aleatorio, 8, 16, QLatin1Char('0'))
        .arg(tick, 8, 16, QLatin1Char('0'))
        .toUpper();
}

// The upper bound is exclusive, so the random half runs from 0 to 2147483646. Two stations that
// draw the same number still differ unless their tick counts match too.
QString NuevoNodoId()
{
    return TextoNodoId(QRandomGenerator::global()->bounded(2147483647u), orv::TickMs());
}

// ------------------------------------------------------------------- start

TEnlaceSincro::TEnlaceSincro(TAnfitrionEnlace &anfitrion, QObject *parent)
    : QObject(parent), anfitrion_(anfitrion)
{
}

// The timers are children of this object, so QObject deletes them.
TEnlaceSincro::~TEnlaceSincro() = default;

// Can run again: it resets the link state and reloads the files, but keeps the timers it already
// has.
void TEnlaceSincro::SincroInit()
{
    // The random generator seeds itself from the system.
    FSincroPendienteResync = false;
    FReintento.Reiniciar();
    FSincroConectado = false;
    FPromocionEnCurso = false;
    FSincroConectando = false;
    FIPPanelIdx = 0;
    FUltimoMasterIP.clear();
    FNodoMaster.clear();
    FIPPromocion.clear();

    FPeersTexto = RecortarBlancos(leekey(RutaConfig(), QStringLiteral("NodosConocidos")));

    // Created and connected on the first call only; a second connection would run the tick twice
    // per timeout.
    if (!FTimerSincro) {
        FTimerSincro = new QTimer(this);
        FTimerSincro->setInterval(kIntervaloSincroMs);
        connect(FTimerSincro, &QTimer::timeout, this, &TEnlaceSincro::SincroTimer);
    }
    if (!FTimerPanelIP) {
        FTimerPanelIP = new QTimer(this);
        FTimerPanelIP->setInterval(kIntervaloPanelIPMs);
        connect(FTimerPanelIP, &QTimer::timeout, this, &TEnlaceSincro::RotarPanelIP);
    }
    // Started before the files are read, yet a timeout is delivered from the event loop, after
    // this method has returned, so a tick finds the lists loaded.
    FTimerSincro->start();
    FTimerPanelIP->start();

    CargarNodo();
    SincroCargarCola();
    CargarTumbas();
    TrazaSincro(QStringLiteral("SincroInit ok (buzón: %1)").arg(FSincroCola.size()));
}

// The id is the first line of the file, without surrounding blanks. A file that is missing, empty
// or unreadable leads to a new id, written at once so that the next start finds the same one. If
// that write fails, the new id still serves for this run.
void TEnlaceSincro::CargarNodo()
{
    FSincroNodo.clear();
    const QString ruta = RutaPrograma(QLatin1String(kArchivoNodo));
    if (QFile::exists(ruta)) {
        QByteArray datos;
        QString error;
        if (LeerArchivo(ruta, &datos, &error))
            FSincroNodo = RecortarBlancos(orv::SplitLines(orv::DecodeText(datos)).value(0));
        else
            TrazaSincro(QStringLiteral("SincroInit nodo: ") + error);
    }
    if (!FSincroNodo.isEmpty())
        return;
    FSincroNodo = NuevoNodoId();
    QString error;
    if (!orv::WriteFileAtomic(ruta, orv::ToCp1252(FSincroNodo) + "\r\n", &error))
        TrazaSincro(QStringLiteral("SincroInit guardar nodo: ") + error);
}

// Gives the station another identity when its id turns out to be in use elsewhere. Tombstones and
// edits marked with the old id are moved to the new one, because TumbaPropia and
// EdicionSinConfirmar compare the node with FSincroNodo and would otherwise take them for another
// station's.
void TEnlaceSincro::RenovarNodo(const QString &motivo)
{
    const QString viejo = FSincroNodo;
    QString nuevo;
    // A draw equal to the old id would leave the clash in place, so it is repeated.
    do
        nuevo = NuevoNodoId();
    while (nuevo == viejo);
    FSincroNodo = nuevo;
    QString error;
    const bool guardado = orv::WriteFileAtomic(RutaPrograma(QLatin1String(kArchivoNodo)),
                                               orv::ToCp1252(nuevo) + "\r\n", &error);
    // The count of entries moved decides whether the list has to be written, and goes into the
    // trace below.
    const int tumbas = FTumbas.CambiarNodo(viejo, nuevo);
    if (tumbas > 0)
        GuardarTumbas();
    // Its edits no master has confirmed stay its own too.
    if (FEdiciones.CambiarNodo(viejo, nuevo) > 0)
        GuardarEdiciones();
    const QString texto = QStringLiteral("nodo %1 repetido (%2): nuevo nodo %3 | lapidas propias=%4")
                              .arg(viejo, motivo, nuevo)
                              .arg(tumbas) +
                          (guardado ? QString() : QStringLiteral(" | no se pudo guardar: ") + error);
    TrazaSincro(texto);
    TrazaQSO(QStringLiteral("ROL"), QStringLiteral("-"), texto);
}

// ------------------------------------------------------------------ outbox

QString TEnlaceSincro::SincroEncolar(const QString &Texto)
{
    const QString texto = PrepararMensajeCola(Texto);
    const QString comando = ValorEtiqueta(MayusculasAscii(texto), QStringLiteral("<COMMAND:"));
    // A full outbox refuses the new message instead of dropping an older one. The caller learns of
    // it by the empty id returned.
    if (FSincroCola.size() >= kMaxCola) {
        anfitrion_.SetPanelEstado(4, QString::fromUtf8(kTextoBuzonLleno));
        TrazaSincro(QStringLiteral("Buzón lleno (%1): mensaje descartado cmd=%2")
                        .arg(FSincroCola.size())
                        .arg(comando));
        // One notice for each time the outbox fills up. The flag falls when a message is accepted
        // again or when a removal brings the outbox below the limit.
        if (!buzonLleno_) {
            buzonLleno_ = true;
            anfitrion_.AvisoBandeja(
                QStringLiteral("Aviso"),
                QStringLiteral(
                    "Buzón de sincronización lleno: los cambios nuevos no se envían a las demás "
                    "estaciones hasta que el master confirme los pendientes. Llegarán con la próxima "
                    "resincronización."),
                2);
        }
        return {};
    }
    buzonLleno_ = false;

    const QString id = NuevoMsgId();
    TSincroEntrada e;
    e.Id = id;
    e.Creado = orv::NowUtc().toSecsSinceEpoch();
    e.Intentos = 0;
    QString conContador = texto;
    // An edit carries the contact's counter, so every station tells an edit
    // made after another from one made before it, whatever the clocks say.
    if (ComandoDe(texto) == TComandoEnlace::Editar &&
        ValorEtiqueta(MayusculasAscii(texto), QStringLiteral("<EDICION:")).isEmpty())
        if (const TTumbaSincro *t = EntradaEdicion(ClaveContactoDeMensaje(texto)); t && t->Contador > 0)
            conContador =
                CampoAntesDeFin(texto, adif(QStringLiteral("EDICION"), QString::number(t->Contador)));
    // The id travels inside the text, since the other side has to send it back in its
    // acknowledgement.
    e.Texto = InsertarMsgId(conContador, id);
    FSincroCola.append(e);
    colaSucia_ = true;
    // Ties the contact's entry in the edits list to this id, which SincroRecibirAck compares
    // before confirming the edit. The entry has to exist by now, so an edit goes through
    // SincroAnotarEdicion before its message is queued; the counter added above comes from the
    // same entry.
    AnotarEdicionPropia(e.Texto, id);

    const QString n = QString::number(FSincroCola.size());
    TrazaSincro(QStringLiteral("Encolo (") + n + QStringLiteral(" en buzón)"));
    TrazaQSO(QStringLiteral("COLA"), id,
             QStringLiteral("encolado rol=") + NombreRolSincro() + QStringLiteral(" buzón=") + n +
                 QStringLiteral(" cmd=") + comando + QStringLiteral(" texto=") + RecortarTexto(texto, 1200));
    // Saved before it is sent, so that a message already on its way is still in the file if the
    // program stops before the acknowledgement arrives.
    SincroGuardarCola();
    SincroEnviarCola();
    return id;
}

// Goes through the outbox from the oldest message on. With three messages, a master with two
// trusted slaves makes six writes and ends with an empty outbox; a connected slave makes three
// writes and keeps all three messages, to send them again on the next call until each is
// acknowledged.
void TEnlaceSincro::SincroEnviarCola()
{
    if (FSincroCola.isEmpty())
        return;
    const bool master = anfitrion_.MasterMarcado();
    const bool esclavo = anfitrion_.EsclavoMarcado();
    TTransporteEnlace *t = transporte_;
    const bool servidor = t && t->ServidorActivo();
    const bool cliente = t && t->ClienteActivo();

    int i = 0;
    while (i < FSincroCola.size()) {
        TSincroEntrada &e = FSincroCola[i];
        bool enviado = false;
        if (master && servidor) {
            const QByteArray datos = TextoACable(e.Texto);
            const int conexiones = t->ConexionesServidor();
            for (int c = 0; c < conexiones; ++c)
                if (TConexionEnlace *k = t->ConexionServidor(c); k && EsclavoDeConfianza(k))
                    k->Escribir(datos, nullptr); // a slave that fails catches up by resync
            // Counts as sent even with no slave connected or after a failed write, so messages do
            // not pile up on the master for stations that are away.
            enviado = true;
            TrazaQSO(QStringLiteral("TX"), e.Id,
                     QStringLiteral("maestro -> %1 esclavo(s) | buzón=%2")
                         .arg(conexiones)
                         .arg(FSincroCola.size()));
        } else if (esclavo && FSincroLogValido && cliente && t->ClienteConectado()) {
            TConexionEnlace *k = t->ConexionCliente();
            // A failed write leaves the attempt count alone, and the message waits for the next
            // call.
            if (k && k->Escribir(TextoACable(e.Texto), nullptr)) {
                ++e.Intentos;
                colaSucia_ = true;
                enviado = true;
                // Traces the first attempt, then the 20th, the 40th and so on. With one attempt
                // per 3 s tick that is about a line a minute.
                if (e.Intentos == 1 || e.Intentos % 20 == 0)
                    TrazaQSO(QStringLiteral("TX"), e.Id,
                             QStringLiteral("esclavo -> maestro intento=%1 | buzón=%2 | faltan=%3")
                                 .arg(e.Intentos)
                                 .arg(FSincroCola.size())
                                 .arg(FSincroCola.size() - 1));
            }
        }
        // Only a message that has never gone out is reported; one already sent is merely waiting
        // for its acknowledgement.
        if (!enviado && e.Intentos == 0) {
            const uint32_t ahora = orv::TickMs();
            // The unsigned subtraction stays right when the 32-bit tick count wraps: from
            // 4294960000 to 60000 it gives 67296 ms, over the pause. The flag lets the first
            // report through whatever the tick count is.
            if (!haySinEnlace_ || uint32_t(ahora - ultimoSinEnlace_) > kPausaSinEnlaceMs) {
                haySinEnlace_ = true;
                ultimoSinEnlace_ = ahora;
                TrazaQSO(QStringLiteral("TX"), e.Id,
                         QStringLiteral("sin enlace | rol=") + NombreRolSincro() +
                             QStringLiteral(" cliente=") + SiNo(cliente) + QStringLiteral(" servidor=") +
                             SiNo(servidor));
            }
        }
        // Removal moves the next message into position i, so the index advances only when the
        // message stays. The reference `e` is no longer valid after the removal.
        if (enviado && master)
            QuitarEnIndice(i);
        else
            ++i;
    }
    // One write for the whole pass, covering removals, attempt counts and any earlier save that
    // failed.
    if (colaSucia_)
        SincroGuardarCola();
}

// Only marks the outbox as changed; the caller has to save it. The id is copied first because the
// trace needs it after the entry is gone.
void TEnlaceSincro::QuitarEnIndice(int i)
{
    const QString id = FSincroCola.at(i).Id;
    FSincroCola.removeAt(i);
    colaSucia_ = true;
    if (FSincroCola.size() < kMaxCola)
        buzonLleno_ = false;
    TrazaQSO(QStringLiteral("COLA"), id,
             QStringLiteral("quitado del buzón (quedan %1)").arg(FSincroCola.size()));
}

// An unknown id is ignored. That is normal: a message sent several times can be acknowledged
// several times, and only the first acknowledgement finds it.
void TEnlaceSincro::SincroQuitarDeCola(const QString &id)
{
    for (int i = 0; i < FSincroCola.size(); ++i)
        if (FSincroCola.at(i).Id == id) {
            QuitarEnIndice(i);
            return;
        }
}

void TEnlaceSincro::SincroRecibirAck(const QString &Datos)
{
    const QString id = ValorEtiqueta(MayusculasAscii(Datos), QStringLiteral("<MSGID:"));
    if (id.isEmpty()) {
        TrazaQSO(QStringLiteral("ACK"), QStringLiteral("-"), QStringLiteral("ACK sin MSGID (ignorado)"));
        return;
    }
    TrazaQSO(QStringLiteral("ACK"), id, QStringLiteral("recibido | buzón=%1").arg(FSincroCola.size()));
    // The master took this station's edit (or the contact a merge sent it):
    // the edit is confirmed by the id of the message that carries its latest
    // change, so a later edit of the contact waits for its own.
    for (const TSincroEntrada &e : std::as_const(FSincroCola)) {
        if (e.Id != id)
            continue;
        const TComandoEnlace c = ComandoDe(e.Texto);
        if (c == TComandoEnlace::Editar || c == TComandoEnlace::Log) {
            const QString clave = ClaveContactoDeMensaje(e.Texto);
            const TTumbaSincro *t = EntradaEdicion(clave);
            // Say a contact was edited twice, with messages A and B: the entry holds B. The
            // acknowledgement of A takes A out of the outbox but confirms nothing; that of B
            // confirms the edit. The moment 0 leaves the entry's own moment as it is.
            if (t && t->Nodo == FSincroNodo && t->MsgId == id)
                ConfirmarEdicion(clave, FNodoMaster, 0);
        }
        break;
    }
    // Done after the loop, which walks the same list, and after the edit is confirmed, which needs
    // the text of the queued message.
    SincroQuitarDeCola(id);
    SincroGuardarCola();
    if (FSincroCola.isEmpty())
        TrazaSincro(QStringLiteral("Buzón vacío: todo confirmado por el master"));
}

// Nothing is queued or repeated here when the write fails, as the sender keeps its message and
// sends it again. A message without an id cannot be acknowledged, because there is nothing to name
// it by.
void TEnlaceSincro::SincroEnviarAck(TConexionEnlace *Socket, const QString &Datos)
{
    const QString rol = QStringLiteral(" | rol=") + NombreRolSincro();
    if (!Socket) {
        TrazaQSO(QStringLiteral("ACK"), MsgIdDe(Datos), QStringLiteral("no enviado: socket nulo") + rol);
        return;
    }
    const QString id = ValorEtiqueta(MayusculasAscii(Datos), QStringLiteral("<MSGID:"));
    if (id.isEmpty()) {
        TrazaQSO(QStringLiteral("ACK"), QStringLiteral("-"),
                 QStringLiteral("no enviado: mensaje sin MSGID") + rol);
        return;
    }
    QString error;
    if (Socket->Escribir(TextoACable(MensajeAck(id)), &error))
        TrazaQSO(QStringLiteral("ACK"), id, QStringLiteral("enviado") + rol);
    else
        TrazaQSO(QStringLiteral("ACK"), id, QStringLiteral("error al enviar: ") + error + rol);
}

// A missing file is an empty outbox and counts as success. False means the file is there but could
// not be read; the outbox is then empty as well.
bool TEnlaceSincro::SincroCargarCola()
{
    FSincroCola.clear();
    colaSucia_ = false;
    buzonLleno_ = false;
    const QString ruta = RutaPrograma(QLatin1String(kArchivoCola));
    if (!QFile::exists(ruta))
        return true;
    QByteArray datos;
    QString error;
    if (!LeerArchivo(ruta, &datos, &error)) {
        TrazaSincro(QStringLiteral("SincroInit cola: ") + error);
        return false;
    }
    FSincroCola = LeerContenidoCola(datos);
    // Rebuilds the renames in FRenombres from the edits still waiting, as that list is not read
    // from a file of its own.
    for (const TSincroEntrada &e : FSincroCola)
        AnotarEdicionPropia(e.Texto);
    return true;
}

namespace
{

// The keys `clave` became through `renombres`, one rename after another.
QStringList ClavesTras(const QList<QPair<QString, QString>> &renombres, const QString &clave)
{
    QStringList r;
    QString actual = MayusculasAscii(clave);
    // With the renames A to B and B to C, the key A gives B, C. With A to B and B to A it gives
    // only B: a key that returns to the start or repeats ends the walk, which would otherwise go
    // round for ever.
    for (;;) {
        QString siguiente;
        for (const auto &p : renombres)
            if (p.first == actual)
                siguiente = p.second; // the latest rename of that key
        if (siguiente.isEmpty() || siguiente == MayusculasAscii(clave) || r.contains(siguiente))
            return r;
        r << siguiente;
        actual = siguiente;
    }
}

// Stored in upper case because ClavesTras compares with a plain ==. Beyond the limit the oldest
// renames are lost first.
void AnotarRenombre(QList<QPair<QString, QString>> &renombres, const QString &vieja, const QString &nueva)
{
    renombres.append({MayusculasAscii(vieja), MayusculasAscii(nueva)});
    while (renombres.size() > kMaxRenombres)
        renombres.removeFirst();
}

} // namespace

// Does two things with a queued message: with an id, it ties the contact's edit to that message;
// and for an edit that changed the key, it notes the rename.
void TEnlaceSincro::AnotarEdicionPropia(const QString &texto, const QString &id)
{
    const TComandoEnlace comando = ComandoDe(texto);
    if (!id.isEmpty() && (comando == TComandoEnlace::Editar || comando == TComandoEnlace::Log)) {
        // The message that carries this station's latest edit of the
        // contact: its acknowledgement confirms the edit.
        const int i = FEdiciones.Buscar(NombreLogActual(), ClaveContactoDeMensaje(texto));
        // An entry under another node is already confirmed, so there is no acknowledgement for it
        // to wait for.
        if (i >= 0 && FEdiciones.Entradas().at(i).Nodo == FSincroNodo) {
            FEdiciones.Entrada(i).MsgId = id;
            GuardarEdiciones();
        }
    }
    if (comando != TComandoEnlace::Editar)
        return;
    const QString vieja =
        MayusculasAscii(ValorEtiqueta(MayusculasAscii(texto), QStringLiteral("<CLAVEOLD:")));
    // The parts of the key are separated by "|". A key such as "A||C" splits into a list with an
    // empty part, and so does an empty key; neither is noted as a rename.
    const QString nueva = MayusculasAscii(ClaveContactoDeMensaje(texto));
    // An edit that does not carry the whole key names no new one.
    if (vieja.isEmpty() || vieja == nueva || nueva.split(QLatin1Char('|')).contains(QString()))
        return;
    AnotarRenombre(FRenombres, vieja, nueva);
}

// Follows the renames found in this station's own messages. ClavesTrasRenombres answers the same
// question from the tombstones, which can also come from other stations.
QStringList TEnlaceSincro::ClavesTrasEdicionesPropias(const QString &clave) const
{
    return ClavesTras(FRenombres, clave);
}

// Walks from tombstone to tombstone through their successors. It ends at a key without a
// tombstone, at a tombstone without a successor, which is a deletion, or at a key already seen, so
// two renames that undo each other do not loop.
QStringList TEnlaceSincro::ClavesTrasRenombres(const QString &clave) const
{
    QStringList r;
    const QString log = NombreLogActual();
    QString actual = clave;
    for (;;) {
        const int i = FTumbas.Buscar(log, actual);
        if (i < 0)
            return r;
        const QString siguiente = FTumbas.Entradas().at(i).Sucesor;
        if (RecortarBlancos(siguiente).isEmpty() || IgualSinCasoAscii(siguiente, clave))
            return r;
        for (const QString &k : std::as_const(r))
            if (IgualSinCasoAscii(k, siguiente))
                return r;
        r << siguiente;
        actual = siguiente;
    }
}

// Forgets the renames except those whose messages are still in the outbox: of five renames with
// two still waiting, those two remain, in the order of the outbox.
void TEnlaceSincro::OlvidarEdicionesOrdenadas()
{
    FRenombres.clear();
    for (const TSincroEntrada &e : FSincroCola)
        AnotarEdicionPropia(e.Texto);
}

// After a failure the outbox stays marked as changed, and the next SincroEnviarCola that finds
// messages in it writes it again.
bool TEnlaceSincro::SincroGuardarCola()
{
    QString error;
    if (!orv::WriteFileAtomic(RutaPrograma(QLatin1String(kArchivoCola)), ContenidoCola(FSincroCola),
                              &error)) {
        colaSucia_ = true;
        TrazaSincro(QStringLiteral("No se pudo guardar el buzón (") + QString::number(FSincroCola.size()) +
                    QStringLiteral(" mensajes): ") + error);
        return false;
    }
    colaSucia_ = false;
    return true;
}

// An active client is enough, even before it has connected. A server counts only while this
// station is marked as master and holds at least one connection.
bool TEnlaceSincro::EnlaceSincroActivo() const
{
    if (!transporte_)
        return false;
    if (transporte_->ClienteActivo())
        return true;
    return anfitrion_.MasterMarcado() && transporte_->ServidorActivo() &&
           transporte_->ConexionesServidor() > 0;
}

QString TEnlaceSincro::NombreRolSincro() const
{
    const bool m = anfitrion_.MasterMarcado(), e = anfitrion_.EsclavoMarcado();
    if (m && e)
        return QStringLiteral("MAESTRO+ESCLAVO");
    if (m)
        return QStringLiteral("MAESTRO");
    if (e)
        return QStringLiteral("ESCLAVO");
    return QStringLiteral("INACTIVO");
}

// -------------------------------------------------------------- tombstones

QString TEnlaceSincro::NombreLogActual() const
{
    // The name without folder or last extension: "logs/campo.2.adi" gives "campo.2". The lists
    // file their entries under this name, so one set of lists serves several logs. With no log
    // open the placeholder takes its place, so a lookup always has a name.
    const QString ruta = anfitrion_.ArchivoLogActual();
    const QString nombre = RecortarBlancos(ruta).isEmpty() ? QString() : QFileInfo(ruta).completeBaseName();
    return RecortarBlancos(nombre).isEmpty() ? QStringLiteral("(sin log)") : nombre;
}

QString TEnlaceSincro::NombreLogRemoto() const
{
    // "--" is the unset value the slave dialog may have stored.
    auto nombre = [](const QString &v) {
        const QString t = RecortarBlancos(v);
        return t == QLatin1String("--") ? QString() : t;
    };
    // The configured value comes first and `remoteName` is used only when that one is unset. Both
    // are cleaned in the same way, so the result can be empty but not "--".
    const QString clave = nombre(leekey(RutaConfig(), QStringLiteral("RemoteLog")));
    return clave.isEmpty() ? nombre(remoteName) : clave;
}

QString TEnlaceSincro::NombreLogCompartido() const
{
    const QString nombre = NombreLogRemoto();
    return nombre.isEmpty() ? RecortarBlancos(FLogMaestro) : nombre;
}

// At 14:00 in a zone two hours ahead of UTC this gives the seconds of 14:00 UTC, 7200 more than
// the true time. Tombstones and reused keys noted here carry this form while edits carry true UTC,
// so moments of the two kinds must not be compared directly.
qint64 TEnlaceSincro::MomentoLocal()
{
    // The wall clock as the operator's computer shows it, counted as if it
    // were UTC: the form the other stations write.
    const QDateTime l = orv::NowLocal();
    return QDateTime(l.date(), l.time(), Qt::UTC).toSecsSinceEpoch();
}

void TEnlaceSincro::CargarTumbas()
{
    const struct {
        TListaTumbas &lista;
        QString ruta, error;
    } ficheros[] = {{FTumbas, RutaTumbas(), QStringLiteral("error al cargar: ")},
                    {FRealtas, RutaRealtas(), QStringLiteral("error al cargar sync_realtas.dat: ")},
                    {FEdiciones, RutaEdiciones(), QStringLiteral("error al cargar sync_ediciones.dat: ")}};
    // Each list is emptied before its file is read, so a missing or unreadable file leaves that
    // list empty and the others still load. A line that LeerLineaTumba refuses is skipped alone.
    for (const auto &f : ficheros) {
        f.lista.Vaciar();
        if (!QFile::exists(f.ruta))
            continue;
        QByteArray datos;
        QString error;
        if (!LeerArchivo(f.ruta, &datos, &error)) {
            TrazaTumba(f.error + error);
            continue;
        }
        for (const QString &linea : orv::SplitLines(orv::DecodeText(datos))) {
            TTumbaSincro t;
            if (LeerLineaTumba(linea, &t))
                f.lista.Anadir(t);
        }
    }
}

bool TEnlaceSincro::GuardarRealtas()
{
    return GuardarLista(RutaRealtas(), FRealtas, QStringLiteral("error al guardar sync_realtas.dat: "),
                        realtasPorGuardar_);
}

bool TEnlaceSincro::GuardarEdiciones()
{
    return GuardarLista(RutaEdiciones(), FEdiciones, QStringLiteral("error al guardar sync_ediciones.dat: "),
                        edicionesPorGuardar_);
}

// The moment of the contact's edit while it still carries this station's node, or -1 when there is
// no entry or the entry is confirmed.
qint64 TEnlaceSincro::EdicionSinConfirmar(const QString &Clave) const
{
    const int i = FEdiciones.Buscar(NombreLogActual(), Clave);
    if (i < 0)
        return -1;
    const TTumbaSincro &t = FEdiciones.Entradas().at(i);
    return t.Nodo == FSincroNodo ? t.Momento : -1;
}

// Points into the list itself: use it at once, before anything adds or removes an entry. Null
// means the contact has no entry.
const TTumbaSincro *TEnlaceSincro::EntradaEdicion(const QString &Clave) const
{
    const int i = FEdiciones.Buscar(NombreLogActual(), Clave);
    return i < 0 ? nullptr : &FEdiciones.Entradas().at(i);
}

void TEnlaceSincro::MoverEdicion(const QString &de, const QString &a)
{
    const QString log = NombreLogActual();
    const int i = FEdiciones.Buscar(log, de);
    if (i < 0 || IgualSinCasoAscii(de, a))
        return;
    TTumbaSincro t = FEdiciones.Entradas().at(i);
    FEdiciones.Quitar(i);
    // Looked up only after the first removal, since that shifts the positions. An entry already
    // under the new key gives way to the one moved there, so the key does not end up twice in the
    // list.
    if (const int j = FEdiciones.Buscar(log, a); j >= 0)
        FEdiciones.Quitar(j);
    t.Clave = a;
    FEdiciones.Anadir(t);
    GuardarEdiciones();
}

// Confirms an edit by changing the node of its entry to one that is not this station's. `momento`
// is 0 when the caller knows no time, and `delMaestro`, when given, brings the master's counter
// and column versions.
void TEnlaceSincro::ConfirmarEdicion(const QString &Clave, const QString &nodo, qint64 momento, bool guardar,
                                     const TTumbaSincro *delMaestro)
{
    if (RecortarBlancos(Clave).isEmpty())
        return;
    const QString log = NombreLogActual();
    QString quien = RecortarBlancos(nodo);
    // Confirmed means marked by any node but this station's own.
    if (quien.isEmpty() || quien == FSincroNodo)
        quien = QStringLiteral("MAESTRO");
    const int i = FEdiciones.Buscar(log, Clave);
    if (i < 0) {
        // Without an entry there is nothing to confirm. A known moment is still recorded, as an
        // edit made by the master.
        if (momento <= 0)
            return;
        TTumbaSincro t{log, Clave, momento, quien};
        if (delMaestro) {
            t.Contador = delMaestro->Contador;
            t.Columnas = delMaestro->Columnas;
        }
        FEdiciones.Anadir(t);
    } else {
        const TTumbaSincro &t = FEdiciones.Entradas().at(i);
        const bool propia = t.Nodo == FSincroNodo;
        const bool masContador = delMaestro && delMaestro->Contador > t.Contador;
        // An entry already confirmed changes only for a later moment or a higher counter.
        if (!propia && t.Momento >= momento && !masContador)
            return;
        if (propia)
            TrazaTumba(QStringLiteral("edicion confirmada por el maestro: ") + Clave);
        // `t` refers to this same entry, so `propia` and `masContador` are worked out before it
        // changes. An own edit of moment 500 confirmed with 0 keeps 500, because the later of the
        // two stays.
        FEdiciones.Cambiar(i, std::max(t.Momento, momento), quien);
        TTumbaSincro &e = FEdiciones.Entrada(i);
        // The message id and the base counter matter only while the edit is unconfirmed.
        e.MsgId.clear();
        e.Base = 0;
        // The column versions are expressed in the counter's numbers, so both are taken together,
        // and only when the master's counter is ahead.
        if (masContador) {
            e.Contador = delMaestro->Contador;
            e.Columnas = delMaestro->Columnas;
        }
    }
    // With `guardar` false a caller can confirm many edits and write the file once, but it must
    // then call GuardarEdiciones itself.
    if (guardar)
        GuardarEdiciones();
}

bool TEnlaceSincro::GuardarTumbas()
{
    return GuardarLista(RutaTumbas(), FTumbas, QStringLiteral("error al guardar: "), tumbasPorGuardar_);
}

// An empty `Sucesor` marks a deletion, otherwise the key was renamed to it. A key that already has
// a tombstone keeps its moment and node: a new successor replaces the old one, and a call without
// a successor changes nothing.
void TEnlaceSincro::AnotarTumba(const QString &Clave, const QString &Sucesor)
{
    if (RecortarBlancos(Clave).isEmpty())
        return;
    const QString log = NombreLogActual();
    if (const int i = FTumbas.Buscar(log, Clave); i >= 0) {
        // The contact of that key was renamed again (it was logged again
        // and renamed, or the tombstone came from another station).
        if (!RecortarBlancos(Sucesor).isEmpty() && FTumbas.Entradas().at(i).Sucesor != Sucesor) {
            FTumbas.Entrada(i).Sucesor = Sucesor;
            GuardarTumbas();
        }
        return;
    }
    TTumbaSincro t{log, Clave, MomentoLocal(), FSincroNodo};
    t.Sucesor = Sucesor;
    FTumbas.Anadir(t);
    TrazaTumba(QStringLiteral("añadida ") + Clave);
    GuardarTumbas();
}

// Lifts the tombstone of a key that is in use again. A key without a tombstone is left alone and
// is not noted as reused either.
void TEnlaceSincro::QuitarTumba(const QString &Clave)
{
    if (RecortarBlancos(Clave).isEmpty())
        return;
    const QString log = NombreLogActual();
    const int i = FTumbas.Buscar(log, Clave);
    if (i < 0)
        return;
    FTumbas.Quitar(i);
    TrazaTumba(QStringLiteral("quitada ") + Clave);
    GuardarTumbas();
    // Keeps a record that the key came back, which HayRealta answers from. If it is already there,
    // the first moment stays.
    if (FRealtas.Buscar(log, Clave) < 0) {
        FRealtas.Anadir({log, Clave, MomentoLocal(), FSincroNodo});
        GuardarRealtas();
    }
}

bool TEnlaceSincro::HayRealta(const QString &Clave) const
{
    return FRealtas.Buscar(NombreLogActual(), Clave) >= 0;
}

// Takes in reused keys from another station, filed under this station's log name whatever name
// they came with. Keys already known keep their local entry, and a key repeated in the input is
// added once.
void TEnlaceSincro::ImportarRealtas(const QList<TTumbaSincro> &entradas)
{
    const QString log = NombreLogActual();
    bool nuevas = false;
    for (TTumbaSincro t : entradas) {
        if (FRealtas.Buscar(log, t.Clave) >= 0)
            continue;
        t.Log = log;
        FRealtas.Anadir(t);
        nuevas = true;
    }
    if (nuevas)
        GuardarRealtas();
}

bool TEnlaceSincro::HayTumba(const QString &Clave) const
{
    return FTumbas.Buscar(NombreLogActual(), Clave) >= 0;
}

bool TEnlaceSincro::TumbaPropia(const QString &Clave) const
{
    const int i = FTumbas.Buscar(NombreLogActual(), Clave);
    return i >= 0 && FTumbas.Entradas().at(i).Nodo == FSincroNodo;
}

// Carries this station's own deletions over to the master's renames: if A was deleted here and the
// master renamed A to B, B gets a tombstone too. Tombstones with a successor are renames, not
// deletions, and are passed over.
void TEnlaceSincro::BorrarRenombrados(const TRenombres &delOtro)
{
    // The keys are gathered first because AnotarTumba adds to the list being walked.
    QStringList borrados;
    for (const TTumbaSincro &t : FTumbas.Entradas())
        if (IgualSinCasoAscii(t.Log, NombreLogActual()) && t.Nodo == FSincroNodo &&
            RecortarBlancos(t.Sucesor).isEmpty())
            borrados << t.Clave;
    for (const QString &k : std::as_const(borrados)) {
        // A destination equal to the key itself means there was no rename on the other side.
        const QString actual = delOtro.Destino(k);
        if (actual == MayusculasAscii(k) || HayTumba(actual))
            continue;
        TrazaQSO(
            QStringLiteral("MERGE"), QStringLiteral("-"),
            QStringLiteral("borrado aqui %1, que el maestro renombro a %2: se borra tambien").arg(k, actual));
        AnotarTumba(actual);
    }
}

void TEnlaceSincro::ImportarTumbas(const QString &Fichero, const QString &LogFiltro,
                                   const std::function<bool(const QString &Clave)> &omitir)
{
    if (!QFile::exists(Fichero))
        return;
    QList<TTumbaSincro> entradas;
    QString error;
    // An error is traced, but the entries read up to then are still imported.
    if (!LeerFicheroTumbas(Fichero, LogFiltro, &entradas, &error))
        TrazaTumba(QStringLiteral("error al importar: ") + error);
    const QString log = NombreLogActual();
    QList<TTumbaSincro> nuevas;
    for (TTumbaSincro t : entradas) {
        // A tombstone already here wins over the imported one, and `omitir` lets the caller leave
        // out further keys.
        if (FTumbas.Buscar(log, t.Clave) >= 0 || (omitir && omitir(t.Clave)))
            continue;
        t.Log = log;
        FTumbas.Anadir(t);
        nuevas << t;
    }
    GuardarTumbas();
    // A rename there that leads the contact back to a key a rename here
    // left (the tombstone of this station's later rename back was lost
    // with a power cut, or it never came): the contact holds that key
    // again, as when the rename is applied here.
    for (const TTumbaSincro &t : std::as_const(nuevas))
        for (const QString &k : ClavesTrasRenombres(t.Sucesor))
            if (IgualSinCasoAscii(k, t.Clave)) {
                // Example: A was renamed to B here, and the file brings B renamed to A. From A the
                // walk reaches B, the key of the new tombstone, so the contact is back under A and
                // the tombstone of A has to go.
                QuitarTumba(t.Sucesor);
                break;
            }
}

// Call it once the row holds the edited contact, with the key it had before. Returns the contact's
// new counter, or 0 when the row has no key; a rename has left its tombstone by then all the same.
qint64 TEnlaceSincro::SincroAnotarEdicion(const QString &ClaveVieja, int Fila, bool DelMaestro,
                                          const QList<int> &columnas, qint64 recibido)
{
    const QString nueva = anfitrion_.ClaveQSOFila(Fila);
    const bool renombrado = !RecortarBlancos(ClaveVieja).isEmpty() && !IgualSinCasoAscii(ClaveVieja, nueva);
    if (renombrado)
        AnotarTumba(ClaveVieja, nueva);
    if (nueva.isEmpty())
        return 0;
    // The contact now lives under this key, so a tombstone left on it would count it as deleted.
    QuitarTumba(nueva);

    // The edits list: the contact under its key now, with the moment of
    // this edit; the entry of the key it had goes with that key, and its
    // counter and columns with the contact.
    const QString log = NombreLogActual();
    // Stands in for a contact without an entry: counter 0 and no node, so its first edit counts
    // from 1.
    TTumbaSincro antes{log, nueva, 0, QString()};
    if (const int i = FEdiciones.Buscar(log, renombrado ? ClaveVieja : nueva); i >= 0) {
        antes = FEdiciones.Entradas().at(i);
        FEdiciones.Quitar(i);
    }
    if (renombrado)
        if (const int i = FEdiciones.Buscar(log, nueva); i >= 0)
            FEdiciones.Quitar(i);
    // Taken from the old entry, since the new one gets its node from whoever made this edit.
    const bool propiaAntes = antes.Nodo == FSincroNodo;
    // A change of the key alone keeps the moment of the contact's last
    // edit of its other columns, which a merge settles by it; the rename's
    // own moment is its tombstone's.
    const bool soloClave =
        renombrado && antes.Momento > 0 && !columnas.isEmpty() &&
        std::all_of(columnas.begin(), columnas.end(), [](int c) {
            return c == kColDistintivo || c == kColUtc || c == kColFecha || c == kColBanda || c == kColModo;
        });
    TTumbaSincro t{log, nueva, soloClave ? antes.Momento : orv::NowUtc().toSecsSinceEpoch(),
                   !DelMaestro                              ? FSincroNodo
                   : RecortarBlancos(FNodoMaster).isEmpty() ? QStringLiteral("MAESTRO")
                                                            : FNodoMaster};
    // The master's order: a slave takes the master's counter; the master
    // (or a station on its own) counts one more than it knew, and no less
    // than the edit carried.
    t.Contador = DelMaestro && recibido > 0 ? recibido : std::max(antes.Contador + 1, recibido);
    // If the master's counter was 4 and two edits are made here, the counter goes to 5 and then 6
    // while the base stays at 4.
    if (!DelMaestro) {
        // Own edits no master confirmed yet start from the counter this
        // station knew before the first of them.
        t.Base = propiaAntes ? antes.Base : antes.Contador;
        // The message that will carry this edit is not queued yet: an
        // acknowledgement of an earlier one confirms nothing now.
    }
    // Each column keeps the counter of the edit that last changed it. With column 2 at version 3,
    // an edit of column 5 under counter 4 leaves 2 at 3 and puts 5 at 4. An empty `columnas`
    // leaves the versions as they were.
    QMap<int, qint64> version = VersionesColumnas(antes.Columnas);
    for (int c : columnas)
        version[c] = t.Contador;
    t.Columnas = TextoVersionesColumnas(version);
    FEdiciones.Anadir(t);
    GuardarEdiciones();
    return t.Contador;
}

// Warns once when this clock and the master's are more than 60 s apart: 12:02:00 here against
// 12:00:00 there is shown as 120 s ahead. The time the message took to arrive is part of the
// difference.
void TEnlaceSincro::CompararReloj(const QString &Datos)
{
    bool ok = false;
    // A missing or malformed value fails the conversion and is ignored, without touching the
    // warning state.
    const qint64 hora = ValorEtiqueta(MayusculasAscii(Datos), QStringLiteral("<HORA:")).toLongLong(&ok);
    if (!ok || hora <= 0)
        return;
    const qint64 diferencia = orv::NowUtc().toSecsSinceEpoch() - hora;
    // Back within the margin, the warning is armed again for a later drift.
    if (std::abs(diferencia) <= 60) {
        relojAvisado_ = false;
        return;
    }
    if (relojAvisado_)
        return;
    relojAvisado_ = true;
    const QString texto =
        QStringLiteral("El reloj de esta estación va %1 s %2 respecto al del maestro: ajústalo")
            .arg(std::abs(diferencia))
            .arg(diferencia > 0 ? QStringLiteral("adelantado") : QStringLiteral("atrasado"));
    anfitrion_.SetPanelEstado(4, texto);
    TrazaSincro(texto);
}

// ------------------------------------------------------------------ timers

void TEnlaceSincro::SincroTimer()
{
    // A deletion whose tombstone never reached the disk would come back
    // from a station that missed it, at that station's next resync.
    if (tumbasPorGuardar_ && GuardarTumbas())
        TrazaTumba(QStringLiteral("sync_tumbas.dat guardado de nuevo"));
    // The flag is tested first, so a tick with nothing pending writes no file, and the trace
    // appears only when the write succeeds.
    if (realtasPorGuardar_ && GuardarRealtas())
        TrazaTumba(QStringLiteral("sync_realtas.dat guardado de nuevo"));
    if (edicionesPorGuardar_ && GuardarEdiciones())
        TrazaTumba(QStringLiteral("sync_ediciones.dat guardado de nuevo"));
    // A hook takes the place of the plain send, so with one set the waiting messages are sent from
    // this tick only if the hook does it.
    if (FTickSincro)
        FTickSincro();
    else
        SincroEnviarCola();
}

// Has no action of its own: without a hook the tick does nothing.
void TEnlaceSincro::RotarPanelIP()
{
    if (FTickPanelIP)
        FTickPanelIP();
}
