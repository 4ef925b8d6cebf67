// The roles' side of the club's trust rules (link_trust.h): the master's
// signed announcement, what a slave or a master does with one it hears,
// and whether the master a slave is linked to may be followed.
#include "stationlink/link_roles.h"

#include "platform/clock.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "stationlink/club_secret.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/master_probe.h"
#include "stationlink/sync_link.h"

#include <QFileInfo>

#include <utility>

namespace
{

// The announcement handling's view of the station.
class TAnunciosRoles : public TAnfitrionAnuncios
{
  public:
    // Keeps references only. AnuncioRecibido builds one on its stack for a single call, so it must
    // not be stored beyond that.
    TAnunciosRoles(TRolesEnlace &r, TEnlaceSincro &e, TSocketsRol &s, TAnfitrionRoles &ui)
        : r_(r), e_(e), s_(s), ui_(ui)
    {
    }
    qint64 AhoraMs() override { return TDespachoEnlace::AhoraMs(); }
    qint64 HoraUnix() override { return orv::NowUtc().toSecsSinceEpoch(); }
    QString Secreto() override { return ClaveFTPEnlace(); }
    bool EsPropia(const QString &d) override
    {
        // The link address and the local address are compared first, because DireccionesPropias is
        // built anew on each call and need not hold the configured IPEnlace.
        if (IgualSinCasoAscii(d, TRolesEnlace::Ajuste("IPEnlace")) ||
            IgualSinCasoAscii(d, ui_.LocalIPAddress()))
            return true;
        for (const QString &p : r_.DireccionesPropias())
            if (IgualSinCasoAscii(d, p))
                return true;
        return false;
    }
    bool AceptarPeer(const QString &d) override { return r_.AceptarPeer(d); }
    bool RolEsclavo() override { return ui_.Marca(TMarcaRol::Esclavo); }
    // The mark alone is not enough: a master whose server is not active does not count as one
    // here.
    bool RolMaestro() override { return ui_.Marca(TMarcaRol::Master) && s_.ServidorActivo(); }
    bool Enlazado() override { return r_.EsEsclavo(); }
    QString DireccionMaestro() override { return s_.DireccionCliente(); }
    QString NodoMaestro() override { return r_.vida.FNodoMaster; }
    qint64 UltimoPongMs() override { return r_.vida.FSincroUltimoPong; }
    QString LibroPropio() override
    {
        // A master's book is the file name of its current log without path or last extension, so
        // "/logs/club.adi" gives "club". Any other station answers with the name of the remote log
        // it follows.
        if (ui_.Marca(TMarcaRol::Master)) {
            const QString ruta = ui_.ArchivoLogActual().trimmed();
            return ruta.isEmpty() ? QString() : QFileInfo(ruta).completeBaseName();
        }
        return e_.NombreLogRemoto();
    }
    int EsclavosPropios() override { return r_.ContarEsclavosActivos(nullptr); }
    QString NodoPropio() override { return e_.FSincroNodo; }
    void TrazaSincro(const QString &texto) override { ::TrazaSincro(texto); }
    void Rol(const QString &texto) override { ::TrazaQSO(QStringLiteral("ROL"), QStringLiteral("-"), texto); }

  private:
    TRolesEnlace &r_;
    TEnlaceSincro &e_;
    TSocketsRol &s_;
    TAnfitrionRoles &ui_;
};
} // namespace

// Builds the signed message that both AnunciarMaestro and EnviarNuevoMaster send. `log` and `ip`
// are written unconditionally, so neither pointer may be null; the callers use them for their own
// traces.
QString TRolesEnlace::TextoNuevoMaster(QString *log, QString *ip)
{
    const QString ruta = ui_.ArchivoLogActual().trimmed();
    *log = ruta.isEmpty() ? QString() : QFileInfo(ruta).completeBaseName();
    *ip = IPAnunciada();
    if (ip->isEmpty())
        *ip = ui_.LocalIPAddress();
    QString ips = TextoDireccionesPropias();
    if (!ips.split(u'|').contains(*ip))
        ips = ips.isEmpty() ? *ip : *ip + u'|' + ips;
    // The signature covers the current time and the number of slaves. A station without the master
    // mark states 0; a receiving master weighs this number against its own in SondeoCaducado.
    return FirmarAnuncio(MensajeNuevoMaster(ui_.Operador().trimmed(), *log, *ip, ips, enlace_.FSincroNodo),
                         ClaveFTPEnlace(), orv::NowUtc().toSecsSinceEpoch(),
                         M(TMarcaRol::Master) ? ContarEsclavosActivos(nullptr) : 0);
}

void TRolesEnlace::EnviarNuevoMaster()
{
    if (!EsEsclavo())
        return;
    QString log, ip;
    // Goes over the client link to the current master, unlike AnunciarMaestro, which hands the
    // same kind of text to the announcement socket.
    EscribirCliente(TextoNuevoMaster(&log, &ip));
    Rol(QStringLiteral("NUEVO_MASTER enviado al maestro: ") + ui_.Operador().trimmed() +
        QStringLiteral(" log=") + log + QStringLiteral(" ip=") + ip);
}

void TRolesEnlace::AnunciarMaestro()
{
    // Without the club's secret there is nothing to prove it with.
    if (!M(TMarcaRol::Master) || !sockets_.ServidorActivo() || ilegible_)
        return;
    QStringList destinos;
    for (const QString &p : enlace_.FPeersTexto.split(QLatin1Char('|')))
        if (!p.trimmed().isEmpty())
            destinos << p.trimmed();
    QString log, ip;
    const bool enviado = sockets_.EnviarAnuncio(destinos, TextoACable(TextoNuevoMaster(&log, &ip)));
    // True only when the outcome changes: a failure after success, or a success after failure. A
    // run of failures is therefore reported once, and a success arms the report again.
    if (enviado == anuncioFallido_) {
        anuncioFallido_ = !enviado;
        if (!enviado) {
            const QString texto =
                QStringLiteral("no se pueden enviar anuncios de maestro desde ") + ip +
                QStringLiteral(": los esclavos solo lo encuentran en las direcciones que conocen");
            TrazaSincro(texto);
            ui_.SalidaError(texto);
        }
    }
}

void TRolesEnlace::AnuncioRecibido(const QString &desde, const QByteArray &datos)
{
    if (ilegible_)
        return;
    TAnunciosRoles h(*this, enlace_, sockets_, ui_);
    // The free function verifies and decides, with `h` answering its questions about this station;
    // the code below only carries the decision out.
    const TDecisionAnuncio d = ::AnuncioRecibido(anuncios_, h, desde, CableATexto(datos));
    const QString dir = desde.trimmed();
    // What is recorded is the address the datagram came from, not one written inside it, and only
    // for a valid announcement heard by a slave.
    if (d.valido && M(TMarcaRol::Esclavo))
        AnotarNodoConocido(dir);
    switch (d.accion) {
    case TAccionAnuncio::Nada:
        return;
    case TAccionAnuncio::Unirse:
    case TAccionAnuncio::DejarMaestro:
        // A datagram alone leads nobody away: the announced master must
        // answer a fresh challenge over TCP first, as a master asks
        // before it steps down.
        SondearAnunciado(dir, d);
        return;
    case TAccionAnuncio::Intentar:
        break;
    }
    IntentarAnunciado(dir, d.anuncio.log);
}

void TRolesEnlace::IntentarAnunciado(const QString &dir, const QString &log)
{
    // Does nothing while a connection is open or being made, so an announcement cannot disturb an
    // attempt already under way.
    if (!Reintentable() || enlace_.FSincroConectando || sockets_.ClienteActivo())
        return;
    Rol(QStringLiteral("maestro anunciado en ") + dir + QStringLiteral(" (log ") + log +
        QStringLiteral("): lo intento ya"));
    // The retry is brought forward to the present tick before IntentarReconexion runs, so that the
    // announced master need not wait for the scheduled turn.
    enlace_.FReintento.Adelantar(orv::TickMs());
    IntentarReconexion();
}

void TRolesEnlace::SondearAnunciado(const QString &dir, const TDecisionAnuncio &d)
{
    // The current master's address is stored with the request, so that the answer can be checked
    // against the master followed at that moment.
    const TSondeoPendiente p{d.accion, d.anuncio, sockets_.DireccionCliente().trimmed()};
    const auto it = sondeos_.find(dir);
    // One probe per address at a time. A newer announcement replaces the pending data and the
    // probe already running will answer for it, so repeated datagrams do not pile up connections.
    if (it != sondeos_.end()) {
        *it = p;
        return;
    }
    // Stored before the probe starts, because AnunciadoContesta ignores an answer whose address
    // has no entry here.
    sondeos_.insert(dir, p);
    // The answer may arrive after this object is gone. The callback keeps a weak reference and
    // touches `this` only if vivo_ still exists.
    const std::weak_ptr<bool> vivo = vivo_;
    ui_.SondearOtroMaestro(dir, [this, vivo, dir](const TSondeo &s) {
        if (vivo.lock())
            AnunciadoContesta(dir, s);
    });
}

// Checks again, at the time of the answer, what justified the probe. An empty text means it still
// holds; any other text is the reason for dropping it, ready for the trace.
QString TRolesEnlace::SondeoCaducado(const TSondeoPendiente &p)
{
    if (ilegible_)
        return QStringLiteral("el secreto del club no se puede leer");
    // The stored announcement must still be the last one noted for that node; if another has been
    // taken since, its time differs and this answer is void.
    if (anuncios_.ultimos.Hora(p.anuncio.nodo) != p.anuncio.hora)
        return QStringLiteral("ese nodo ha enviado otro anuncio despues");
    if (p.accion == TAccionAnuncio::Unirse) {
        if (!M(TMarcaRol::Master) || !sockets_.ServidorActivo())
            return QStringLiteral("este equipo ya no es maestro");
        // The comparison uses this master's slave count as it is now, so slaves that joined during
        // the probe can keep it in its role.
        if (!LideraElOtro(p.anuncio.esclavos, p.anuncio.nodo, ContarEsclavosActivos(nullptr),
                          enlace_.FSincroNodo))
            return QStringLiteral("este maestro lleva ahora mas esclavos");
        return QString();
    }
    if (!M(TMarcaRol::Esclavo))
        return QStringLiteral("este equipo ya no es esclavo");
    // Applies only while linked. A slave that lost its link during the probe has no master to
    // leave and may go on to try the announced one.
    if (EsEsclavo() && !IgualSinCasoAscii(sockets_.DireccionCliente().trimmed(), p.maestro))
        return QStringLiteral("el esclavo ya sigue a otro maestro");
    const qint64 ultimo = vida.FSincroUltimoPong;
    // A pong within the last kMaestroMudoMs shows that the old master is alive again, which
    // cancels the move. Zero stands for no pong on record and does not count as a sign of life.
    if (EsEsclavo() && ultimo != 0 && TDespachoEnlace::AhoraMs() - ultimo <= kMaestroMudoMs)
        return QStringLiteral("su maestro ") + p.maestro + QStringLiteral(" vuelve a responder");
    return QString();
}

void TRolesEnlace::AnunciadoContesta(const QString &dir, const TSondeo &s)
{
    const auto it = sondeos_.constFind(dir);
    if (it == sondeos_.constEnd())
        return;
    // Copied before the erase, which invalidates the iterator. The entry goes away whatever the
    // answer says, so the next announcement from that address can start a new probe.
    const TSondeoPendiente p = *it;
    sondeos_.erase(it);
    const bool unirse = p.accion == TAccionAnuncio::Unirse;
    // The answer must arrive, carry the proof and name the same log as the announcement; failing
    // one of these leaves the station in its present role.
    if (!s.contesta || !s.probado || !IgualSinCasoAscii(s.log, p.anuncio.log)) {
        TrazaSincro(QStringLiteral("el maestro anunciado en ") + dir +
                    QStringLiteral(" no contesta con la prueba del club a un reto nuevo por TCP: ") +
                    (unirse ? QStringLiteral("este equipo sigue siendo maestro")
                            : QStringLiteral("el esclavo sigue con su maestro ") + p.maestro));
        return;
    }
    // The answer came later than the announcement: what led to the probe
    // may have changed meanwhile.
    const QString porque = SondeoCaducado(p);
    if (!porque.isEmpty()) {
        TrazaSincro(QStringLiteral("el maestro anunciado en ") + dir +
                    QStringLiteral(" contesta, pero no se hace nada: ") + porque);
        return;
    }
    if (unirse) {
        UnirseAlMaestro(dir, p.anuncio.log);
        return;
    }
    if (EsEsclavo()) {
        const qint64 ultimo = vida.FSincroUltimoPong;
        const qint64 mudoMs = TDespachoEnlace::AhoraMs() - ultimo;
        const QString texto = QStringLiteral("el maestro %1 no responde desde hace %2 s y %3 se anuncia como "
                                             "maestro (log %4): me paso a %3")
                                  .arg(p.maestro)
                                  .arg(mudoMs / 1000)
                                  .arg(dir, p.anuncio.log);
        Rol(texto);
        TrazaSincro(texto);
        // The pong time starts afresh, so the old master's silence is not carried over to the next
        // one.
        vida.FSincroUltimoPong = TDespachoEnlace::AhoraMs();
        // IntentarAnunciado returns at once while a client link is active, so the old link has to
        // be closed before it is called.
        CerrarCliente();
    }
    IntentarAnunciado(dir, p.anuncio.log);
}

// Turns a master into a slave of `direccion`. The server and the file server stop first, then the
// marks change, and only then does the client connect, so the station does not serve and follow at
// the same time.
void TRolesEnlace::UnirseAlMaestro(const QString &direccion, const QString &log)
{
    const QString texto = QStringLiteral("otro maestro del log ") + log +
                          QStringLiteral(" lleva el club en ") + direccion +
                          QStringLiteral(": este equipo deja de ser maestro y se une a el como esclavo");
    Rol(texto);
    TrazaSincro(texto);
    ui_.SalidaError(texto);
    // No MASTER_OFF: this master's slaves look for a master again and find
    // the one that leads.
    sockets_.DesactivarServidor();
    ui_.PararServidorArchivos();
    Poner(TMarcaRol::Master, false);
    Poner(TMarcaRol::Desactivado, false);
    Poner(TMarcaRol::Esclavo, true);
    Poner(TMarcaRol::Sincronizar, true);
    ui_.SetImportacionHabilitada(false);
    ui_.Panel(4, QStringLiteral("Otro maestro lleva el club: me uno a ") + direccion);
    ui_.Panel(9, QString());
    // From here on the book to look for is the announced one; the slave's reconnection must not
    // search for another.
    enlace_.remoteName = log;
    // Its first connection may fail as a lost master's does: retried.
    esclavoPorOpcion_ = true;
    avisadoPorOpcion_ = true;
    enlace_.FSincroConectado = false;
    enlace_.FReintento.Reiniciar();
    // The new link starts with a resync pending and with the wrong-log notices cleared, so a
    // problem with this master is reported afresh.
    vida.FSincroPendienteResync = true;
    vida.FAvisoLogIncorrecto = false;
    vida.FLogMasterAvisado.clear();
    PublicarVida();
    // With this cleared, Configurado recognises the new master only if its address is the MasterIP
    // setting; having announced itself does not make it a configured one.
    maestroConfigurado_.clear();
    // Set before the call because connecting can report its outcome from inside it. An immediate
    // failure clears it again and arms the retry.
    enlace_.FSincroConectando = true;
    if (!sockets_.ActivarCliente(direccion)) {
        enlace_.FSincroConectando = false;
        ArmarReintento();
    }
}

bool TRolesEnlace::RecibirNuevoMaster(const QString &Datos, TOrigenMensaje Origen)
{
    // Only a station that proves it belongs to the club adds known nodes
    // and is announced to the operator; a refused one is passed to nobody.
    TAnuncio a;
    TVeredictoAnuncio v =
        VerificarAnuncio(Datos, ClaveFTPEnlace(), orv::NowUtc().toSecsSinceEpoch(), QString(), &a);
    QString porque = TextoVeredicto(v);
    // Tomar runs only for a message that already verified, so a refused one cannot advance the
    // time kept for a node. ultimosTcp_ is separate from the times kept for datagrams, so an
    // announcement heard by datagram first does not make this one stale.
    if (v == TVeredictoAnuncio::Valido && !ultimosTcp_.Tomar(a.nodo, a.hora)) {
        v = TVeredictoAnuncio::Caducado;
        porque = QStringLiteral("no es mas reciente que el ultimo tomado de ese nodo");
    }
    if (v != TVeredictoAnuncio::Valido) {
        TrazaSincro(QStringLiteral("NUEVO_MASTER ignorado (") + NombreOrigen(Origen) + QStringLiteral("): ") +
                    porque);
        return false;
    }
    const QString aviso = ::RecibirNuevoMaster(Datos, Origen, [this](const QString &d) { AnotarPeer(d); });
    AvisoBandeja(QStringLiteral("Aviso"), aviso, 2);
    return true;
}

// Decides whether a ping identifies its sender. It must name a node; with estricto_ off that
// suffices, otherwise it must also prove the secret for this challenge, this connection's dialled
// address and this node. A null socket fails the strict case.
bool TRolesEnlace::PingIdentifica(TConexionEnlace *Socket, const QString &T, const QString &reto)
{
    if (ValorEtiqueta(T, QStringLiteral("<NODE:")).isEmpty())
        return false;
    if (!estricto_)
        return true;
    return Socket && PingProbado(T, reto, ClaveFTPEnlace(), Socket->Marcado(), enlace_.FSincroNodo);
}

void TRolesEnlace::NoProbo(TConexionEnlace *Socket, const QString &dir, const QString &nodo)
{
    // The connection leaves the pending set even when the notice below is skipped because its
    // address was already reported.
    sinProbar_.remove(Socket);
    if (dir.isEmpty() || noProbaron_.contains(dir))
        return;
    // At 64 addresses the oldest is dropped to make room, which bounds the list; a dropped station
    // may be reported again later.
    if (noProbaron_.size() >= 64)
        noProbaron_.removeFirst();
    noProbaron_ << dir;
    const QString texto =
        QStringLiteral("la estacion ") + dir +
        (nodo.isEmpty() ? QString() : QStringLiteral(" (nodo ") + nodo + QLatin1Char(')')) +
        QStringLiteral(
            " no prueba el secreto del club: su secreto no coincide con el de este maestro (o no es "
            "del club); no se le envia ni se le toma nada");
    TrazaSincro(texto);
    Rol(texto);
    ui_.Panel(4, QStringLiteral("La estación ") + dir + QStringLiteral(" no prueba el secreto del club"));
}

bool TRolesEnlace::MaestroProbado()
{
    return !estricto_ || confianza_.probado;
}

void TRolesEnlace::RevisarClave()
{
    TSecretoClub &holder = TSecretoClub::Global();
    const TSecretoLeido s = holder.Actual();
    const quint64 generacion = holder.Generacion();
    // An unreadable secret also counts as strict, so failing to read it does not relax the link to
    // the rules of the default one.
    estricto_ = s.estado != TEstadoSecreto::PorDefecto;
    ilegible_ = s.estado == TEstadoSecreto::Ilegible;
    // Stores the new generation and yields the previous one. On the first call that is 0 and
    // nothing is closed; a later change, say from 3 to 4, closes the open connections.
    const quint64 antes = std::exchange(generacionSecreto_, generacion);
    if (antes != 0 && antes != generacion && (sockets_.ServidorActivo() || sockets_.ClienteActivo())) {
        // What was proved with the old secret proves nothing now.
        TrazaSincro(QStringLiteral("el secreto del club ha cambiado: las conexiones del enlace se cierran y "
                                   "cada una vuelve a probarlo"));
        // Runs from the last index down because closing a connection can shorten the list, and the
        // lower indexes stay valid.
        for (int i = sockets_.ConexionesServidor() - 1; i >= 0; --i)
            if (TConexionEnlace *c = sockets_.ConexionServidor(i))
                sockets_.CerrarConexion(c);
        if (sockets_.ClienteActivo()) {
            CerrarCliente();
            ArmarReintento();
        }
    }
    const bool enRol = M(TMarcaRol::Master) || M(TMarcaRol::Esclavo);
    // avisadoIlegible_ remembers that the failure was told: one notice when reading fails while in
    // a role, one when it works again, and none in between.
    if (ilegible_ && !avisadoIlegible_ && enRol) {
        avisadoIlegible_ = true;
        const QString texto = TextoSecretoIlegible(s);
        TrazaSincro(texto);
        Rol(texto);
        ui_.AvisoClavePorDefecto(texto, QStringLiteral("No se puede leer el secreto del club (") + s.donde +
                                            QStringLiteral("): enlace cerrado"));
    } else if (!ilegible_ && avisadoIlegible_) {
        avisadoIlegible_ = false;
        const QString texto = QStringLiteral("el secreto del club se vuelve a leer: el enlace sigue");
        TrazaSincro(texto);
        Rol(texto);
        ui_.AvisoClavePorDefecto(texto, QStringLiteral("Secreto del club leído: el enlace sigue"));
    }
    // The default-secret warning is given once, and only when the station is a master or slave; a
    // call without a role leaves it pending.
    if (estricto_ || avisadoPorDefecto_ || !enRol)
        return;
    avisadoPorDefecto_ = true;
    const QString texto = AvisoClavePorDefecto();
    TrazaSincro(texto);
    ui_.AvisoClavePorDefecto(texto,
                             QStringLiteral("Enlace con la contraseña por defecto: cualquiera en la red "
                                            "local puede llevarlo o cambiar su log (orvtool "
                                            "enlace-secreto)"));
}

bool TRolesEnlace::Configurado(const QString &direccion) const
{
    const QString d = direccion.trimmed();
    // An empty address is refused first. Otherwise it would match maestroConfigurado_ after
    // UnirseAlMaestro clears it, or an unset MasterIP.
    return !d.isEmpty() &&
           (IgualSinCasoAscii(d, maestroConfigurado_) || IgualSinCasoAscii(d, Ajuste("MasterIP")));
}

// Judges the connected master by its pong. True lets the link go on; false means that the
// connection has already been closed and a retry armed, so the caller must not go on using it.
bool TRolesEnlace::MaestroDeConfianza(const QString &pong)
{
    bool primera = false;
    const QString dir = sockets_.DireccionCliente().trimmed();
    switch (VerificarPong(confianza_, pong, ClaveFTPEnlace(), &primera, estricto_, enlace_.FSincroNodo)) {
    case TVeredictoPong::Configurado:
        return true;
    case TVeredictoPong::Probado:
        // Told on the first proof only, and not for a configured master while estricto_ is off,
        // since that one is followed without proof.
        if (primera && (!confianza_.configurado || estricto_))
            Rol(QStringLiteral("el maestro ") + dir + QStringLiteral(" demuestra ser del club"));
        return true;
    case TVeredictoPong::Rechazado:
        break;
    }
    // The notice is given once per address, but the closing and the retry below happen at each
    // rejection.
    if (!confianza_.avisados.contains(dir)) {
        confianza_.avisados << dir;
        // A proof wrong for every place comes from another secret: the
        // operator is told which one to mend, here and on the master.
        const bool otroSecreto = estricto_ && !ilegible_ && confianza_.examen == TPruebaPong::NoCoincide;
        const QString texto =
            otroSecreto
                ? QStringLiteral("el secreto del club de este equipo no coincide con el del maestro ") + dir +
                      QStringLiteral(": no se le envia nada y se busca otro; pon el mismo secreto en todas "
                                     "las estaciones del club (orvtool enlace-secreto)")
                : QStringLiteral("el maestro ") + dir +
                      (estricto_
                           ? QStringLiteral(" no prueba el secreto del club en esta conexion")
                           : QStringLiteral(" no demuestra ser del club (ni es la MasterIP ni prueba el "
                                            "secreto del enlace)")) +
                      QStringLiteral(": no se le envia nada y se busca otro");
        Rol(texto);
        TrazaSincro(texto);
        ui_.SalidaError(texto);
        if (otroSecreto)
            ui_.Panel(4, QStringLiteral("El secreto del club no coincide con el del maestro ") + dir);
    }
    CerrarCliente();
    ArmarReintento();
    return false;
}

void TRolesEnlace::RecordarMaestroProbado()
{
    // A master found among the known nodes or by its announcement is
    // remembered once it proved itself and holds this slave's book.
    if (!confianza_.probado || (confianza_.configurado && !estricto_) || confianza_.recordado ||
        !vida.FSincroLogValido || !EsEsclavo())
        return;
    // Set before saving, so later calls on the same trust state return early and the settings are
    // written once.
    confianza_.recordado = true;
    const QString dir = confianza_.direccion;
    AnotarNodoConocido(dir);
    // The notice is only for a change of reference master; the address is saved in both cases.
    if (!IgualSinCasoAscii(dir, Ajuste("MasterIP")))
        Rol(QStringLiteral("maestro de referencia actualizado a ") + dir);
    grabakeyAparte(QStringLiteral("MasterIP"), dir);
}

void TRolesEnlace::OtroLibro()
{
    // Another club's master on the same LAN: this slave keeps looking for a
    // master of its own book (message A was said once).
    const QString dir = sockets_.DireccionCliente().trimmed();
    Rol(QStringLiteral("el maestro ") + dir +
        QStringLiteral(" tiene otro log; sigo buscando un maestro del log ") + enlace_.NombreLogRemoto());
    ui_.Panel(4, QStringLiteral("Buscando un maestro del log ") + enlace_.NombreLogRemoto());
    // The log is marked as not valid and published before the link closes, so what is shown no
    // longer claims a matching book during the search.
    vida.FSincroLogValido = false;
    PublicarVida();
    CerrarCliente();
    ArmarReintento();
}
