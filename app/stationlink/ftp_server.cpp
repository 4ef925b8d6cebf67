/*
 * Runs an FTP server on its own thread that lets peers list and download the program's log files
 * and accepts no writes. TServidorFTP starts the thread and places a TNucleoFTP listener in it;
 * the listener admits or refuses each connection and gives an admitted one a TSesionFTP, which
 * reads commands and sends data over passive connections. Login goes by challenge: USER hands one
 * out and PASS spends it with a proof of the club secret. Sessions share the login delays and
 * challenges through their listener, without locks, because they all run on its thread. The free
 * functions manage the secret, compute proofs and resolve requested names.
 */
#include "stationlink/ftp_server.h"

#include "platform/credentials.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "stationlink/club_secret.h"
#include "stationlink/link_message.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_trust.h"
#include "stationlink/sync_link.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

// Case does not matter here: LoginValido compares the name without case, and RespuestaLoginFTP
// upper-cases it before it enters the proof.
const char *const kUsuarioFTPEnlace = "orv";
const char *const kClaveFTPEnlaceDef = "Tq4#nZpL";
// The name of the entry in the credential store under which GuardarClaveClub writes the secret,
// not a secret itself.
const char *const kSecretoFTPEnlace = "EnlaceFTPPass";

// The constructor of TServidorFTP installs this as the secret callback, and sessions call it once
// per login attempt instead of keeping a copy.
QString ClaveFTPEnlace()
{
    return TSecretoClub::Global().Actual().clave;
}

bool ClaveEnlacePorDefecto()
{
    return TSecretoClub::Global().Actual().estado == TEstadoSecreto::PorDefecto;
}

QString AvisoClavePorDefecto()
{
    return QStringLiteral("el enlace usa la contraseña por defecto: cualquiera en la red local puede "
                          "llevar el enlace o cambiar su log. Pon la clave propia del club en todas sus "
                          "estaciones con \"orvtool enlace-secreto\" o en el diálogo del esclavo "
                          "(Sincronizar > Esclavo)");
}

// Returns the reason a proposed secret is refused, or an empty string when it is acceptable;
// GuardarClaveClub relies on that empty result.
QString ProblemaClaveClub(const QString &clave)
{
    if (clave.isEmpty())
        return QStringLiteral("la clave del club está vacía");
    if (clave == QLatin1String(kClaveFTPEnlaceDef))
        return QStringLiteral("esa es la contraseña por defecto, que cualquiera puede leer: elige otra");
    // This limit counts UTF-16 units while the minimum below counts code points, so a character
    // outside the basic plane counts as two here and as one there.
    if (clave.size() > 256)
        return QStringLiteral("la clave del club tiene más de 256 caracteres");
    // Each character a guess costs a listener who tries them against a
    // proof it captured, and a short secret falls to a few guesses.
    if (clave.toUcs4().size() < kMinClaveClub)
        return QStringLiteral("la clave del club tiene menos de %1 caracteres: elige una más larga "
                              "(\"orvtool enlace-secreto --nuevo\" da una de 24)")
            .arg(kMinClaveClub);
    for (const QChar c : clave)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("la clave del club tiene caracteres de control");
    return {};
}

// The steps run in a fixed order: check, store, mark, then publish in memory. A false return
// therefore leaves the secret in force as it was, because the shared object is touched only once
// the credential store has accepted the new one. The error pointer may be null.
bool GuardarClaveClub(const QString &clave, QString *error)
{
    const QString problema = ProblemaClaveClub(clave);
    if (!problema.isEmpty()) {
        if (error)
            *error = problema;
        return false;
    }
    if (!orv::GrabaSecreto(QLatin1String(kSecretoFTPEnlace), clave)) {
        if (error)
            *error = QStringLiteral("no se ha podido guardar en el almacén de credenciales");
        return false;
    }
    // The mark tells a store that cannot be read later from one never set;
    // a failure to write it is said, and the watcher writes it later.
    grabakey(QString(), QLatin1String(kMarcaSecretoClub),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // Replaces the value that ClaveFTPEnlace reads, so a server that is already running does not
    // have to be restarted.
    TSecretoClub::Global().Tomar({TEstadoSecreto::Propio, clave, {}, {}});
    return true;
}

QString NuevaClaveClub()
{
    // The alphabet omits I, O, l, 0 and 1, which are easily mistaken for one another. That leaves
    // 57 characters, so 24 independent draws give about 140 bits.
    static const char kLetras[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // sizeof counts the terminating zero too; without the minus one, a draw could put a null
    // character in the secret.
    constexpr int n = int(sizeof(kLetras)) - 1;
    QString r;
    for (int i = 0; i < 24; ++i)
        r += QLatin1Char(kLetras[QRandomGenerator::system()->bounded(n)]);
    return r;
}

// The IPEnlace setting wins only when it parses as an IPv4 address. An empty, malformed or IPv6
// value falls back to the caller's default without any report.
QHostAddress DireccionEnlace(const QHostAddress &porDefecto)
{
    const QString ip = leekey(QString(), QStringLiteral("IPEnlace")).trimmed();
    QHostAddress a;
    if (!ip.isEmpty() && a.setAddress(ip) && a.protocol() == QAbstractSocket::IPv4Protocol)
        return a;
    return porDefecto;
}

QString DestinoFTP(const QHostAddress &direccion, quint16 puerto)
{
    bool ok = false;
    const quint32 v4 = direccion.toIPv4Address(&ok);
    return (ok ? QHostAddress(v4).toString() : direccion.toString()) + QLatin1Char(':') +
           QString::number(puerto);
}

// Builds what a client sends as its PASS argument: the challenge, a colon and the proof.
// LoginValido calls it again with its own values and compares. The challenge is upper-cased in
// both places, so its case on the wire is irrelevant, and the destination is part of the proven
// text, so a proof made for one address and port does not match at another.
QString RespuestaLoginFTP(const QString &secreto, const QString &reto, const QString &destino)
{
    const QString r = MayusculasAscii(reto.trimmed());
    return r + QLatin1Char(':') +
           PruebaClub(secreto, TextoConLongitudes({{QStringLiteral("QUE"), QStringLiteral("LOGIN FTP")},
                                                   {QStringLiteral("USUARIO"),
                                                    MayusculasAscii(QString::fromLatin1(kUsuarioFTPEnlace))},
                                                   {QStringLiteral("RETO"), r},
                                                   {QStringLiteral("DESTINO"), destino}}));
}

// Accepts exactly 32 hex digits, a colon and 64 hex digits, and returns the first part in upper
// case. An empty result tells LoginValido that the password is not a proof at all.
QString RetoLoginFTP(const QString &respuesta)
{
    static const QRegularExpression kForma(QStringLiteral("^([0-9A-Fa-f]{32}):[0-9A-Fa-f]{64}$"));
    const QRegularExpressionMatch m = kForma.match(respuesta.trimmed());
    return m.hasMatch() ? MayusculasAscii(m.captured(1)) : QString();
}

// The reading side of the 331 answer that Orden writes for USER. The closing word boundary rejects
// a longer run of hex digits instead of cutting it to its first 32.
QString RetoEnRespuesta331(const QString &linea)
{
    static const QRegularExpression kReto(QStringLiteral("\\bRETO ([0-9A-Fa-f]{32})\\b"));
    const QRegularExpressionMatch m = kReto.match(linea);
    return m.hasMatch() ? MayusculasAscii(m.captured(1)) : QString();
}

namespace
{

// The entry of `carpeta` named `nombre` without regard to the case of a-z:
// the exact name first, else the first match in name order.
QString BuscarSinCaso(const QString &carpeta, const QString &nombre)
{
    // The folder must end in a slash, since names are simply appended. exists() is also true for a
    // directory, so the caller still has to check what kind of entry came back.
    if (QFileInfo::exists(carpeta + nombre))
        return carpeta + nombre;
    QDir d(carpeta);
    const QStringList todos = d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &n : todos)
        if (IgualSinCasoAscii(n, nombre))
            return carpeta + n;
    return {};
}

} // namespace

// Only the last component of the request survives, so no path sent by a peer can select a folder:
// "..\..\x.txt" becomes "x.txt" and is looked for in logs/ alone. The result is empty when nothing
// may be served.
QString RutaServidaFTP(const QString &pedido, const QString &programa, QString *nombre)
{
    QString n = pedido;
    n.replace(u'/', u'\\');
    n = n.trimmed();
    const qsizetype barra = n.lastIndexOf(u'\\');
    if (barra >= 0)
        n = n.mid(barra + 1);
    // Filled in before any check, so the caller can name the file in its answer even when the
    // returned path is empty.
    if (nombre)
        *nombre = n;
    // An empty name comes from an empty request or from one that ends in a separator, such as
    // "logs/".
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return {};
    // This one name is looked up in the program folder itself and every other name in logs/, so a
    // diplomas.orv inside logs/ is not reachable.
    const bool diplomas = IgualSinCasoAscii(n, QStringLiteral("diplomas.orv"));
    const QString ruta = BuscarSinCaso(diplomas ? programa : programa + QStringLiteral("logs/"), n);
    if (ruta.isEmpty())
        return {};
    const QFileInfo fi(ruta);
    // A link could point anywhere on the machine: only plain files are served.
    if (fi.isSymLink() || !fi.isFile())
        return {};
    return ruta;
}

QByteArray ListadoDosLogs(const QString &programa)
{
    QDir d(programa + QStringLiteral("logs/"));
    QByteArray r;
    const QFileInfoList lista =
        d.entryInfoList(QDir::AllEntries | QDir::System, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &fi : lista) {
        const QString n = fi.fileName();
        // The listing keeps the "." and ".." entries but drops other names with a leading dot, so
        // these two have to be told apart before the test below.
        const bool punto = n == QLatin1String(".") || n == QLatin1String("..");
        if (!punto && n.startsWith(u'.'))
            continue; // hidden
        const QDateTime t = fi.lastModified();
        // The C locale keeps the digits and the AM/PM mark the same whatever language the machine
        // uses; a quarter past two in the afternoon prints as 02:15PM.
        QString linea = QLocale::c().toString(t, QStringLiteral("MM-dd-yy  hh:mmAP"));
        if (fi.isDir())
            linea += QStringLiteral("       <DIR>          ");
        else
            linea += QStringLiteral("%1 ").arg(fi.size(), 20);
        linea += n;
        r += orv::ToCp1252(linea) + "\r\n";
    }
    return r;
}

// Bare names without folders, sizes or dates, one per CRLF line, which is the form NLST answers
// with.
QByteArray ListadoNombresLogs(const QString &programa)
{
    QDir d(programa + QStringLiteral("logs/"));
    QByteArray r;
    for (const QString &n : d.entryList(QDir::Files, QDir::Name))
        r += orv::ToCp1252(n) + "\r\n";
    return r;
}

// The known-node setting is consulted only when the address lies outside the machine's local
// networks.
bool TServidorFTP::PeerPermitido(const QHostAddress &peer)
{
    if (EnRedesLocales(peer.toString(), RedesLocalesSistema()))
        return true;
    return NodoConocido(peer);
}

bool TServidorFTP::NodoConocido(const QHostAddress &peer)
{
    const QString texto = peer.toString();
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    const QString ip = ok ? QHostAddress(v4).toString() : texto;
    const QStringList nodos = leekey(QString(), QStringLiteral("NodosConocidos")).split(u'|');
    for (const QString &n : nodos)
        if (!n.trimmed().isEmpty() && n.trimmed() == ip)
            return true;
    return false;
}

// ------------------------------------------------------------ one session

namespace
{

// Serves as the size of one file read and also as the amount of unsent data above which Enviar
// adds nothing more.
constexpr qint64 kBloque = 256 * 1024;
constexpr int kMaxLinea = 4096;
// Counted per connection. Reconnecting resets this count but not the delay kept for the address in
// TRetrasosLogin.
constexpr int kMaxFallosLogin = 3;

// The wait before answering a login, per peer address: set by a failure,
// doubled by each further one, cleared by a right login once answered. It
// survives the connection, so a new connection per guess gains nothing.
class TRetrasosLogin
{
  public:
    explicit TRetrasosLogin(const TPlazosFTP &p) : plazos_(p) {}
    // The wait of the next login from the address; 0 for a clean one.
    int Actual(const QString &direccion) const { return retraso_.value(direccion, 0); }
    // With a first delay of 1000 ms and a maximum of 8000, successive failures give 1000, 2000,
    // 4000, 8000 and 8000 again. The maximum is applied only when doubling, so the first delay is
    // used as configured even if it is larger.
    int Fallo(const QString &direccion)
    {
        int &r = retraso_[direccion];
        r = r == 0 ? plazos_.retraso : std::min(r * 2, plazos_.retrasoMax);
        return r;
    }
    void Exito(const QString &direccion) { retraso_.remove(direccion); }

  private:
    TPlazosFTP plazos_;
    QHash<QString, int> retraso_;
};

// The login challenges given out, per peer address: each one opens one
// login from the address it was given to, within a minute. At most 8 wait
// per address (a connection at a time asks for one) and 256 addresses (the
// longest unused give way), so a peer that asks and never answers costs
// nothing.
class TRetosFTP
{
  public:
    TRetosFTP() { reloj_.start(); }
    // Expired challenges go first so that they do not use up either limit. An address already in
    // the table never pushes another out; only a new one arriving at a full table does.
    QString Dar(const QString &direccion)
    {
        Caducar();
        if (!retos_.contains(direccion) && retos_.size() >= kMaxDirecciones) {
            auto viejo = retos_.begin();
            // Challenges are appended in time order, so last() is an address's most recent
            // request. It needs a non-empty list, which holds because Caducar and Gastar remove an
            // address along with its last challenge, and Dar always appends after creating an
            // entry.
            for (auto i = retos_.begin(); i != retos_.end(); ++i)
                if (i->last().ms < viejo->last().ms)
                    viejo = i;
            retos_.erase(viejo);
        }
        QList<TReto> &lista = retos_[direccion];
        // A ninth request drops the oldest of the eight waiting, and a login that answers that one
        // is then refused as not fresh.
        if (lista.size() >= kPorDireccion)
            lista.removeFirst();
        lista.append({NuevoReto(), reloj_.elapsed()});
        return lista.last().reto;
    }
    // True once for a challenge given to `direccion`; it is spent then,
    // whatever the proof that came with it.
    bool Gastar(const QString &direccion, const QString &reto)
    {
        Caducar();
        auto i = retos_.find(direccion);
        if (i == retos_.end())
            return false;
        for (qsizetype k = 0; k < i->size(); ++k)
            if (i->at(k).reto == reto) {
                i->removeAt(k);
                // Keeps the rule that no address is stored with an empty list, which Dar depends
                // on when it calls last().
                if (i->isEmpty())
                    retos_.erase(i);
                return true;
            }
        return false;
    }

  private:
    static constexpr qint64 kVigenciaMs = 60000;
    static constexpr int kPorDireccion = 8;
    static constexpr int kMaxDirecciones = 256;
    struct TReto {
        QString reto;
        qint64 ms;
    };
    // A challenge given at 5000 ms is still good at 65000 and is dropped at 65001, because only an
    // age above the limit counts as expired.
    void Caducar()
    {
        const qint64 ahora = reloj_.elapsed();
        for (auto i = retos_.begin(); i != retos_.end();) {
            i->removeIf([&](const TReto &r) { return ahora - r.ms > kVigenciaMs; });
            // Erasing already yields the next position, so the loop header must not advance the
            // iterator as well.
            i = i->isEmpty() ? retos_.erase(i) : std::next(i);
        }
    }
    QHash<QString, QList<TReto>> retos_;
    // Measures elapsed time instead of wall-clock time, so setting the system clock neither
    // expires a challenge nor prolongs it.
    QElapsedTimer reloj_;
};

// One control connection and at most one data connection at a time. The listener owns the session
// as its parent, and Cerrar schedules its deletion. Two flags steer it: dentro_ opens the file
// commands, and esperando_ holds back further commands while a delayed answer is pending. A
// download needs USER, PASS, then PASV or EPSV, then RETR, and each transfer needs a new PASV or
// EPSV.
class TSesionFTP : public QObject
{
  public:
    TSesionFTP(QObject *padre, QTcpSocket *control, const TServidorFTP::TSecreto &secreto,
               const QString &programa, std::atomic<int> &cuenta, const TPlazosFTP &plazos,
               TRetrasosLogin &retrasos, TRetosFTP &retos, bool conocido,
               const TServidorFTP::TEnDisco &enDisco)
        : QObject(padre), control_(control), secreto_(secreto), programa_(programa), cuenta_(cuenta),
          plazos_(plazos), retrasos_(retrasos), retos_(retos), direccion_(control->peerAddress().toString()),
          conocido_(conocido), enDisco_(enDisco)
    {
        ++cuenta_;
        abierta_.start();
        // Takes the socket over from the QTcpServer that created it, so that it is destroyed
        // together with the session.
        control_->setParent(this);
        QObject::connect(control_, &QTcpSocket::readyRead, this, [this] { Leer(); });
        QObject::connect(control_, &QTcpSocket::disconnected, this, [this] { Cerrar(); });
        // A single timer serves two limits: the time allowed to log in, and after the login the
        // idle time, which Actividad restarts.
        plazo_ = new QTimer(this);
        plazo_->setSingleShot(true);
        QObject::connect(plazo_, &QTimer::timeout, this, [this] {
            TrazaSincro(QStringLiteral("FTP: cierro conexión de ") + direccion_ +
                        (dentro_ ? QStringLiteral(" (inactiva)") : QStringLiteral(" (sin login)")));
            Responder("421 Timeout.");
            Cerrar();
        });
        // Before the login Actividad does nothing, so commands such as NOOP do not extend this
        // limit.
        plazo_->start(plazos_.login);
        Responder("220 Indy FTP Server ready.");
    }
    // When the listener is destroyed, its own members go before its child sessions, so nothing
    // here may use retrasos_ or retos_. The counter lives in TServidorFTPHilo, which outlasts
    // both.
    ~TSesionFTP() override { --cuenta_; }
    const QString &Direccion() const { return direccion_; }
    bool Cerrada() const { return cerrada_; }
    bool Conocida() const { return conocido_; }
    // Connected but not logged in (a login's answer may be on its way).
    bool SinLogin() const { return !cerrada_ && !dentro_; }
    qint64 Edad() const { return abierta_.elapsed(); }

    // The server is full: a connection that has not logged in gets at most
    // `ms` more.
    void Apremiar(int ms)
    {
        // Only ever shortens the time left: with 3000 ms remaining, a call with 5000 changes
        // nothing. A session waiting to answer a login is skipped because its timer was stopped on
        // purpose, and restarting it could close the session before the answer.
        if (SinLogin() && !esperando_ && (!plazo_->isActive() || plazo_->remainingTime() > ms))
            plazo_->start(ms);
    }
    // Closed to make room for a known node.
    void Desalojar()
    {
        TrazaSincro(QStringLiteral("FTP: cierro conexión sin login de ") + direccion_ +
                    QStringLiteral(" para dar paso a un nodo conocido"));
        Responder("421 Timeout.");
        Cerrar();
    }

  private:
    // Activity of a logged-in session restarts its idle limit; before the
    // login only the login counts.
    void Actividad()
    {
        if (dentro_ && !cerrada_)
            plazo_->start(plazos_.inactivo);
    }

    void Responder(const QByteArray &linea)
    {
        // A peer that has already gone gets no answer; callers need not check for that first.
        if (control_->state() == QAbstractSocket::ConnectedState) {
            control_->write(linea + "\r\n");
            // Out at once: a session closed right after an answer ("421",
            // "221") is deleted before the event loop would send it.
            control_->flush();
        }
    }

    void Cerrar()
    {
        if (cerrada_)
            return;
        // Set before the sockets are touched: closing them can emit disconnected within the call,
        // and the handler for the control socket comes straight back here.
        cerrada_ = true;
        // In the middle of a transfer the abort reaches FinTransferencia through the disconnected
        // signal, so the 426 answer goes out while the control connection is still open.
        if (datos_)
            datos_->abort();
        control_->disconnectFromHost();
        // Deletion is deferred because this runs inside handlers of the session's own sockets and
        // timer, which must still exist when the call returns to them.
        deleteLater();
    }

    // Carries out complete lines in order and keeps the rest: "NOOP\r\nTY" runs NOOP and leaves
    // "TY" for the next read. Input is collected even while an answer is pending, and the delayed
    // handlers call this again afterwards to work through it.
    void Leer()
    {
        buffer_ += control_->readAll();
        // A failed login's answer is still waiting: nothing else is answered
        // before it.
        if (esperando_)
            return;
        for (;;) {
            const qsizetype fin = buffer_.indexOf('\n');
            if (fin < 0)
                break;
            QByteArray linea = buffer_.left(fin);
            buffer_.remove(0, fin + 1);
            // A line that ends in a bare line feed is accepted too.
            if (linea.endsWith('\r'))
                linea.chop(1);
            Orden(orv::FromCp1252(linea));
            // The command may have closed the session or begun a wait; in the second case the
            // remaining lines must stay in the buffer for the later call.
            if (cerrada_ || esperando_)
                return;
        }
        // Only a line whose end has not arrived is measured here, since complete lines have
        // already been taken out.
        if (buffer_.size() > kMaxLinea) {
            Responder("500 Command line too long.");
            Cerrar();
        }
    }

    // The position in this chain decides who may use a command: those above the dentro_ test work
    // without a login, those below need one. A new command that touches files belongs below it.
    void Orden(const QString &linea)
    {
        const qsizetype esp = linea.indexOf(u' ');
        const QString cmd = MayusculasAscii(esp < 0 ? linea : linea.left(esp)).trimmed();
        // Splits at the first space only, so "RETR my file.orv" keeps "my file.orv" whole as its
        // argument.
        const QString arg = esp < 0 ? QString() : linea.mid(esp + 1);
        Actividad();

        if (cmd == QLatin1String("QUIT")) {
            Responder("221 Goodbye.");
            Cerrar();
            return;
        }
        if (cmd == QLatin1String("NOOP"))
            return Responder("200 NOOP command successful.");
        if (cmd == QLatin1String("SYST"))
            return Responder("215 Windows_NT");
        if (cmd == QLatin1String("FEAT"))
            return Responder("211-Extensions supported:\r\n EPSV\r\n PASV\r\n211 End.");
        if (cmd == QLatin1String("USER")) {
            usuario_ = arg.trimmed();
            // Sending USER again ends the current login until a new PASS succeeds.
            dentro_ = false;
            return Responder("331 User name okay, need password. RETO " + retos_.Dar(direccion_).toLatin1());
        }
        if (cmd == QLatin1String("PASS")) {
            QString motivo;
            // Evaluated even when a delay is pending, so the challenge is spent on every attempt.
            const bool bien = LoginValido(arg, &motivo);
            const int pendiente = retrasos_.Actual(direccion_);
            // Immediate entry needs a clean record for the address, which failures on its other
            // connections also spoil. With 4000 ms pending, a right login is answered only after
            // those 4000 ms and then clears the record.
            if (bien && pendiente == 0) {
                dentro_ = true;
                Actividad();
                return Responder("230 User logged in, proceed.");
            }
            // A wrong guess counts now, answered or not.
            const int espera = bien ? pendiente : retrasos_.Fallo(direccion_);
            TrazaSincro(bien ? QStringLiteral("FTP: login desde %1 tras fallos; respuesta en %2 ms")
                                   .arg(direccion_)
                                   .arg(espera)
                             : QStringLiteral("FTP: login incorrecto desde %1 (%2); respuesta en %3 ms")
                                   .arg(direccion_, motivo)
                                   .arg(espera));
            // The login limit does not run out while the answer waits.
            esperando_ = true;
            plazo_->stop();
            // Passing the session as context cancels the callback if the session is deleted during
            // the wait.
            QTimer::singleShot(espera, this, [this, bien] {
                esperando_ = false;
                if (cerrada_)
                    return;
                if (bien) {
                    // Granted only now, not when the proof was checked, so that no file command is
                    // served before the delay has passed.
                    dentro_ = true;
                    retrasos_.Exito(direccion_);
                    Actividad();
                    Responder("230 User logged in, proceed.");
                } else {
                    Responder("530 Login incorrect.");
                    if (++fallos_ >= kMaxFallosLogin)
                        return Cerrar();
                    plazo_->start(plazos_.login);
                }
                // Lines that arrived during the wait are already in the buffer and raise no
                // further readyRead, so without this call they would sit there until the peer sent
                // more.
                Leer();
            });
            return;
        }
        if (!dentro_)
            return Responder("530 Please login with USER and PASS.");

        // A quote inside the path is doubled, as FTP requires, so that the client can find the
        // closing one.
        if (cmd == QLatin1String("PWD") || cmd == QLatin1String("XPWD"))
            return Responder("257 \"" + orv::ToCp1252(directorio_).replace('"', "\"\"") +
                             "\" is current directory.");
        if (cmd == QLatin1String("CWD") || cmd == QLatin1String("XCWD")) {
            // Remembered only: listings and downloads never look at it.
            directorio_ = arg;
            return Responder("250 CWD command successful.");
        }
        if (cmd == QLatin1String("CDUP") || cmd == QLatin1String("XCUP"))
            return Responder("250 CWD command successful.");
        // The type is echoed but has no effect: Enviar sends the bytes unchanged whatever was
        // asked for.
        if (cmd == QLatin1String("TYPE"))
            return Responder("200 Type set to " + orv::ToCp1252(MayusculasAscii(arg.trimmed())) + ".");
        if (cmd == QLatin1String("MODE") || cmd == QLatin1String("STRU"))
            return Responder("200 OK.");
        if (cmd == QLatin1String("OPTS"))
            return Responder("200 OK.");
        if (cmd == QLatin1String("PASV") || cmd == QLatin1String("EPSV"))
            return Pasivo(cmd == QLatin1String("EPSV"));
        if (cmd == QLatin1String("LIST") || cmd == QLatin1String("NLST")) {
            // The whole listing is built now, before the data connection is used, and any argument
            // is ignored. Resetting the file leaves Enviar with a single source.
            contenido_ =
                cmd == QLatin1String("LIST") ? ListadoDosLogs(programa_) : ListadoNombresLogs(programa_);
            archivo_.reset();
            return Transferir();
        }
        if (cmd == QLatin1String("RETR")) {
            QString nombre;
            const QString ruta = RutaServidaFTP(arg, programa_, &nombre);
            // A list whose first write failed has no file yet: it is not on
            // disk either, and "none" would be a wrong answer.
            const QString espera =
                ruta.isEmpty() && !nombre.isEmpty() ? programa_ + QStringLiteral("logs/") + nombre : ruta;
            // With no callback installed the file is served at once.
            if (!espera.isEmpty() && enDisco_ && !enDisco_(espera))
                return EsperarDisco(arg, espera, nombre);
            return Servir(ruta, nombre);
        }
        if (cmd == QLatin1String("STOR") || cmd == QLatin1String("APPE") || cmd == QLatin1String("STOU") ||
            cmd == QLatin1String("DELE") || cmd == QLatin1String("RNFR") || cmd == QLatin1String("RNTO") ||
            cmd == QLatin1String("MKD") || cmd == QLatin1String("XMKD") || cmd == QLatin1String("RMD") ||
            cmd == QLatin1String("XRMD") || cmd == QLatin1String("SITE"))
            return Responder("550 Permission denied.");
        Responder("502 Command not implemented.");
    }

    // No anonymous access: the one account, whatever the user name's case,
    // with the proof of the club's secret in force over a challenge this
    // address was given and has not spent; on the default password its
    // text in clear too. The secret is read now, so a changed one counts
    // from the next login on.
    bool LoginValido(const QString &pass, QString *motivo)
    {
        const QString reto = RetoLoginFTP(pass);
        // Spent by being shown, right or wrong: a copy of it opens nothing.
        const bool fresco = !reto.isEmpty() && retos_.Gastar(direccion_, reto);
        if (!IgualSinCasoAscii(usuario_, QString::fromLatin1(kUsuarioFTPEnlace))) {
            *motivo = QStringLiteral("usuario desconocido");
            return false;
        }
        // The callback may be unset or return nothing; both end in a refusal, so an unreadable
        // secret never matches an empty password.
        const QString secreto = secreto_ ? secreto_() : QString();
        if (secreto.isEmpty()) {
            *motivo = QStringLiteral("no se puede leer la clave del club; no entra nadie");
            return false;
        }
        if (reto.isEmpty()) {
            if (secreto == QLatin1String(kClaveFTPEnlaceDef) && pass == secreto)
                return true;
            *motivo = QStringLiteral("sin prueba de la clave del club");
            return false;
        }
        if (!fresco) {
            *motivo = QStringLiteral("reto ya usado, caducado o de otra dirección");
            return false;
        }
        // The proof is recomputed with this end's address and port of the control connection, so
        // the client has to build its own with the same address and port as its destination.
        if (!PruebaIgual(pass.trimmed(),
                         RespuestaLoginFTP(secreto, reto,
                                           DestinoFTP(control_->localAddress(), control_->localPort())))) {
            *motivo = QStringLiteral("la prueba no es de la clave del club");
            return false;
        }
        return true;
    }

    // The file is opened before Transferir announces anything, so a failure is answered with 550
    // and the data connection stays available for another request. An empty path means that
    // RutaServidaFTP refused or did not find the name.
    void Servir(const QString &ruta, const QString &nombre)
    {
        auto f = std::make_unique<QFile>(ruta);
        if (ruta.isEmpty() || !f->open(QIODevice::ReadOnly))
            return Responder("550 File not found: " + orv::ToCp1252(nombre));
        archivo_ = std::move(f);
        contenido_.clear();
        Transferir();
    }

    // The file still lacks changes the station made: nothing else is
    // answered until they are on disk, or the wait runs out.
    void EsperarDisco(const QString &pedido, const QString &ruta, const QString &nombre)
    {
        esperando_ = true;
        // The idle limit is suspended so that it cannot close the session during the wait;
        // Actividad starts it again afterwards.
        plazo_->stop();
        QElapsedTimer desde;
        desde.start();
        auto *t = new QTimer(this);
        t->setInterval(100);
        // Asks every 100 ms until the callback says yes or plazos_.enDisco has passed. The copied
        // elapsed timer keeps its start time, and the polling timer is a child of the session, so
        // it cannot outlast it.
        QObject::connect(t, &QTimer::timeout, this, [this, t, desde, pedido, ruta, nombre] {
            const bool listo = enDisco_(ruta);
            if (!listo && desde.elapsed() < plazos_.enDisco)
                return;
            t->stop();
            t->deleteLater();
            esperando_ = false;
            if (cerrada_)
                return;
            Actividad();
            if (listo) {
                // The path is resolved again because the file may not have existed when the
                // command came in.
                Servir(RutaServidaFTP(pedido, programa_, nullptr), nombre);
            } else {
                TrazaSincro(QStringLiteral("FTP: %1 no está guardado en el disco; no se sirve a %2")
                                .arg(nombre, direccion_));
                // 450 marks a temporary failure, so a client can tell it from the 550 of a file
                // that does not exist.
                Responder("450 File not saved yet: " + orv::ToCp1252(nombre));
            }
            Leer();
        });
        t->start();
    }

    // Drops any earlier data connection, then listens on a port chosen by the system, at the IPv4
    // address through which the client reached the control connection. Without an IPv4 address the
    // answer is 425.
    void Pasivo(bool extendido)
    {
        CerrarDatos();
        pasivo_ = new QTcpServer(this);
        pasivo_->setMaxPendingConnections(1);
        const QHostAddress local = control_->localAddress();
        bool ok = false;
        const quint32 v4 = local.toIPv4Address(&ok);
        if (!ok || !pasivo_->listen(QHostAddress(v4), 0)) {
            CerrarDatos();
            return Responder("425 Can't open data connection.");
        }
        QObject::connect(pasivo_, &QTcpServer::newConnection, this, [this] { AceptarDatos(); });
        const quint16 p = pasivo_->serverPort();
        if (extendido)
            return Responder("229 Entering Extended Passive Mode (|||" + QByteArray::number(p) + "|)");
        const QByteArray h = QHostAddress(v4).toString().toLatin1().replace('.', ',');
        // The port travels as two bytes, high one first: 50000 is 195 * 256 + 80 and is sent as
        // "195,80".
        Responder("227 Entering Passive Mode (" + h + "," + QByteArray::number(p >> 8) + "," +
                  QByteArray::number(p & 0xff) + ").");
    }

    // Runs on the listener's signal, which may come before or after the transfer command. If a
    // transfer is already waiting, sending begins here; otherwise Transferir begins it.
    void AceptarDatos()
    {
        while (QTcpSocket *s = pasivo_ ? pasivo_->nextPendingConnection() : nullptr) {
            // Only the peer of this session may take its data connection.
            if (datos_ || s->peerAddress().toIPv4Address() != control_->peerAddress().toIPv4Address()) {
                s->abort();
                s->deleteLater();
                continue;
            }
            datos_ = s;
            datos_->setParent(this);
            QObject::connect(datos_, &QTcpSocket::bytesWritten, this, [this] {
                Actividad();
                Enviar();
            });
            // A peer that closes before the end has cut the transfer short. After a normal end
            // this does not run, because CerrarDatos removes the connection to the signal first.
            QObject::connect(datos_, &QTcpSocket::disconnected, this, [this] {
                if (enviando_)
                    FinTransferencia(false);
            });
        }
        pasivo_->close();
        if (enviando_)
            Enviar();
    }

    // Needs contenido_ or archivo_ to be filled in by the caller. If the data peer has not
    // connected yet, only enviando_ is set and AceptarDatos does the rest.
    void Transferir()
    {
        if (!pasivo_ && !datos_) {
            archivo_.reset();
            contenido_.clear();
            return Responder("425 Use PASV or EPSV first.");
        }
        enviando_ = true;
        Responder("150 Opening BINARY mode data connection.");
        if (datos_)
            Enviar();
    }

    // Each call takes one step, and bytesWritten triggers the next. A 600 KiB file goes out as
    // reads of 256, 256 and 88 KiB, with no more than 512 KiB of it queued in the socket at once.
    void Enviar()
    {
        if (!enviando_ || !datos_)
            return;
        if (datos_->bytesToWrite() > kBloque)
            return;
        if (!contenido_.isEmpty()) {
            datos_->write(contenido_);
            contenido_.clear();
            return;
        }
        if (archivo_ && !archivo_->atEnd()) {
            const QByteArray trozo = archivo_->read(kBloque);
            // A failed read must end as 426; otherwise the client could take a shortened file for
            // a complete one.
            if (trozo.isEmpty() && archivo_->error() != QFileDevice::NoError)
                return FinTransferencia(false);
            datos_->write(trozo);
            return;
        }
        // Success is reported only when the socket's buffer has drained. An empty file or listing
        // gets here on its first call and completes with no data.
        if (datos_->bytesToWrite() == 0)
            FinTransferencia(true);
    }

    // The data connection is closed before the answer, because in this transfer mode its closing
    // is what marks the end of the data.
    void FinTransferencia(bool bien)
    {
        enviando_ = false;
        archivo_.reset();
        contenido_.clear();
        CerrarDatos();
        Responder(bien ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
    }

    void CerrarDatos()
    {
        if (datos_) {
            QTcpSocket *d = datos_;
            datos_ = nullptr;
            // Signals are cut before the close, so the disconnected handler cannot report a
            // finished transfer as aborted. Deletion is deferred because the call may come from a
            // handler of this same socket.
            d->disconnect(this);
            d->disconnectFromHost();
            d->deleteLater();
        }
        if (pasivo_) {
            pasivo_->close();
            pasivo_->deleteLater();
            pasivo_ = nullptr;
        }
    }

    QTcpSocket *control_;
    TServidorFTP::TSecreto secreto_;
    QString programa_;
    std::atomic<int> &cuenta_;
    TPlazosFTP plazos_;
    TRetrasosLogin &retrasos_;
    TRetosFTP &retos_;
    // The key under which login delays and challenges are stored, so sessions from one address
    // share them.
    QString direccion_;
    // Decided when the connection was accepted and not looked up again during the session.
    bool conocido_;
    TServidorFTP::TEnDisco enDisco_;
    QElapsedTimer abierta_;
    QTimer *plazo_ = nullptr;
    // Set while a login answer or a file not yet on disk is being waited for; Leer carries out no
    // command in the meantime.
    bool esperando_ = false;
    QByteArray buffer_;
    QString usuario_;
    QString directorio_ = QStringLiteral("\\");
    bool dentro_ = false;
    int fallos_ = 0;
    bool cerrada_ = false;
    QTcpServer *pasivo_ = nullptr;
    QTcpSocket *datos_ = nullptr;
    // A transfer has been announced with 150 and has not ended yet, even if no data peer has
    // connected so far.
    bool enviando_ = false;
    QByteArray contenido_;
    std::unique_ptr<QFile> archivo_;
};

// The listener; lives on the server's thread.
class TNucleoFTP : public QObject
{
  public:
    TNucleoFTP(TServidorFTP::TSecreto secreto, QString programa, TServidorFTP::TFiltroPeer filtro,
               TServidorFTP::TFiltroPeer conocido, TServidorFTP::TEnDisco enDisco, std::atomic<int> &cuenta,
               const TPlazosFTP &plazos)
        : secreto_(std::move(secreto)), programa_(std::move(programa)), filtro_(std::move(filtro)),
          conocido_(std::move(conocido)), enDisco_(std::move(enDisco)), cuenta_(cuenta), plazos_(plazos),
          retrasos_(plazos)
    {
        reloj_.start();
    }

    // Must run on the listener's own thread, because the QTcpServer is created here as its child.
    // Unlike in Activar, the error pointer must not be null. After a failure no server remains,
    // and Puerto gives 0.
    bool Escuchar(const QHostAddress &d, quint16 puerto, QString *error)
    {
        servidor_ = new QTcpServer(this);
        QObject::connect(servidor_, &QTcpServer::newConnection, this, [this] { Aceptar(); });
        if (!servidor_->listen(d, puerto)) {
            *error = servidor_->errorString();
            delete servidor_;
            servidor_ = nullptr;
            return false;
        }
        return true;
    }
    quint16 Puerto() const { return servidor_ ? servidor_->serverPort() : 0; }

  private:
    // Handles each waiting connection in order: filter by address, count the open sessions, make
    // room for a known node if possible, refuse or create the session, and finally hurry those not
    // logged in if that filled the last place.
    void Aceptar()
    {
        while (QTcpSocket *s = servidor_->nextPendingConnection()) {
            const QHostAddress peer = s->peerAddress();
            if (filtro_ && !filtro_(peer)) {
                TrazaSincro(QStringLiteral("FTP: conexión rechazada de ") + peer.toString());
                s->abort();
                s->deleteLater();
                continue;
            }
            const QString direccion = peer.toString();
            const bool conocido = conocido_ && conocido_(peer);
            int deEsa = 0;
            const QList<TSesionFTP *> abiertas = Abiertas();
            for (TSesionFTP *ses : abiertas)
                if (ses->Direccion() == direccion)
                    ++deEsa;
            bool lleno = abiertas.size() >= kMaxConexionesFTP;
            // A known node may take the place of a stranger that has not logged in, but only while
            // it is under its own per-address limit. If no such stranger exists, it is refused
            // like anyone else.
            if (lleno && conocido && deEsa < kMaxConexionesFTPPorDireccion) {
                if (TSesionFTP *v = MasAntiguaSinLoginAjena(abiertas)) {
                    v->Desalojar();
                    lleno = false;
                }
            }
            if (lleno || deEsa >= kMaxConexionesFTPPorDireccion) {
                // A peer that reconnects at once is refused over and over:
                // one line per address every 10 s, with the count.
                if (const int n = rechazos_.Anotar(direccion, reloj_.elapsed()))
                    TrazaSincro(
                        QStringLiteral("FTP: demasiadas conexiones (%1 desde %2); rechazo (%3 rechazos)")
                            .arg(deEsa)
                            .arg(direccion)
                            .arg(n));
                s->write("421 Too many connections; try again later.\r\n");
                s->flush();
                s->disconnectFromHost();
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                continue;
            }
            // No pointer is kept: the listener is the parent, and Abiertas finds the session again
            // among its children.
            new TSesionFTP(this, s, secreto_, programa_, cuenta_, plazos_, retrasos_, retos_, conocido,
                           enDisco_);
            // Every place taken: who has not logged in yet has little time left.
            const QList<TSesionFTP *> ahora = Abiertas();
            if (ahora.size() >= kMaxConexionesFTP)
                for (TSesionFTP *ses : ahora)
                    ses->Apremiar(plazos_.loginLleno);
        }
    }

    // The sessions not closed yet (a closed one is deleted a little later).
    QList<TSesionFTP *> Abiertas() const
    {
        QList<TSesionFTP *> r;
        // The children also include the QTcpServer, hence the cast. Closed sessions awaiting
        // deletion are skipped so that they take up no place.
        for (QObject *o : children())
            if (auto *ses = dynamic_cast<TSesionFTP *>(o); ses && !ses->Cerrada())
                r << ses;
        return r;
    }

    // The oldest connection that has not logged in and is no known node's.
    static TSesionFTP *MasAntiguaSinLoginAjena(const QList<TSesionFTP *> &abiertas)
    {
        TSesionFTP *v = nullptr;
        for (TSesionFTP *ses : abiertas)
            if (ses->SinLogin() && !ses->Conocida() && (!v || ses->Edad() > v->Edad()))
                v = ses;
        return v;
    }

    TServidorFTP::TSecreto secreto_;
    QString programa_;
    TServidorFTP::TFiltroPeer filtro_;
    TServidorFTP::TFiltroPeer conocido_;
    TServidorFTP::TEnDisco enDisco_;
    std::atomic<int> &cuenta_;
    TPlazosFTP plazos_;
    // Kept here and not in the sessions, so delays and challenges survive a reconnect; they are
    // lost when the server is deactivated.
    TRetrasosLogin retrasos_;
    TRetosFTP retos_;
    QTcpServer *servidor_ = nullptr;
    TRechazosPorDireccion rechazos_;
    QElapsedTimer reloj_;
};

} // namespace

// What the two threads share. The counter is atomic because sessions change it while the owner
// reads it; the port is written once, while the owner is blocked, and only read afterwards. The
// listener pointer is not owning: the end of the thread deletes the object.
class TServidorFTPHilo
{
  public:
    QThread hilo;
    TNucleoFTP *nucleo = nullptr;
    std::atomic<int> cuenta{0};
    quint16 puerto = 0;
};

// These callbacks are copied into the listener by Activar and run on the server's thread, so
// whatever they read must tolerate being used from there.
TServidorFTP::TServidorFTP()
    : filtro_(&TServidorFTP::PeerPermitido), conocido_(&TServidorFTP::NodoConocido), secreto_(&ClaveFTPEnlace)
{
}

TServidorFTP::~TServidorFTP()
{
    Desactivar();
}

// Stops any running server first, which frees its port, and then builds a new one. hilo_ is
// assigned only after listening has succeeded, so Activo stays false after a failure. It must not
// be called from the server's thread, where the blocking calls below would deadlock.
bool TServidorFTP::Activar(const QHostAddress &direccion, quint16 puerto, QString *error)
{
    Desactivar();
    auto h = std::make_unique<TServidorFTPHilo>();
    h->hilo.setObjectName(QStringLiteral("IdFTPServer2"));
    h->nucleo =
        new TNucleoFTP(secreto_, orv::ProgramFolder(), filtro_, conocido_, enDisco_, h->cuenta, plazos_);
    // Has to come before Escuchar, so that the sockets are created on the thread whose event loop
    // will serve them. It also requires that the listener has no parent.
    h->nucleo->moveToThread(&h->hilo);
    QObject::connect(&h->hilo, &QThread::finished, h->nucleo, &QObject::deleteLater);
    h->hilo.start();
    bool ok = false;
    QString motivo;
    TNucleoFTP *n = h->nucleo;
    // Blocks until the listener has tried the port, which is why the lambda may capture local
    // variables by reference.
    QMetaObject::invokeMethod(
        n, [&] { ok = n->Escuchar(direccion, puerto, &motivo); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        h->hilo.quit();
        h->hilo.wait();
        if (error)
            *error = motivo;
        return false;
    }
    // Asks for the port actually bound, which matters when 0 was requested, and stores it so that
    // Puerto need not cross threads.
    QMetaObject::invokeMethod(
        n, [&] { h->puerto = n->Puerto(); }, Qt::BlockingQueuedConnection);
    hilo_ = std::move(h);
    return true;
}

void TServidorFTP::Desactivar()
{
    if (!hilo_)
        return;
    // Quitting the thread deletes the listener and, as its children, every
    // session with its sockets.
    hilo_->hilo.quit();
    // The wait must finish before the reset: destroying a QThread that is still running ends the
    // program, and the sessions still use the counter held in the same object.
    hilo_->hilo.wait();
    hilo_.reset();
}

bool TServidorFTP::Activo() const
{
    return hilo_ != nullptr;
}

quint16 TServidorFTP::Puerto() const
{
    return hilo_ ? hilo_->puerto : 0;
}

// Counts sessions until their destruction, so one that has closed but is not deleted yet is
// briefly included.
int TServidorFTP::Conexiones() const
{
    return hilo_ ? hilo_->cuenta.load() : 0;
}

// Listens on every IPv4 interface unless the IPEnlace setting names a single address.
bool ActivarServidorEnlace(TServidorFTP &servidor, QString *error)
{
    return servidor.Activar(DireccionEnlace(QHostAddress(QHostAddress::AnyIPv4)), kPuertoFTPEnlace, error);
}
