// The roles' addresses: the station's own, the known nodes, the candidate
// masters, the peers a master lets in and the address panel.
#include "stationlink/link_roles.h"

#include "platform/clock.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/master_probe.h"
#include "stationlink/sync_link.h"

#include <QFileInfo>

QStringList TRolesEnlace::DireccionesPropias()
{
    // The client link's local address is passed only while that link is active; otherwise an empty
    // text takes its place.
    return ::DireccionesPropias(ui_.DireccionesLocales(),
                                sockets_.ClienteActivo() ? sockets_.DireccionLocalCliente() : QString());
}

QStringList TRolesEnlace::DireccionesAnunciables()
{
    return ::DireccionesAnunciables(DireccionesPropias());
}

QString TRolesEnlace::TextoDireccionesPropias()
{
    return ::TextoDireccionesPropias(DireccionesAnunciables());
}

QString TRolesEnlace::IPAnunciada()
{
    // A station bound to its link address (IPEnlace) is reached there, and
    // its announcements come from there.
    const QString enlace = Ajuste("IPEnlace");
    // A non-blank FIPPromocion wins over IPEnlace, and the announceable addresses are handed over
    // only when neither of these two settles it.
    if (enlace_.FIPPromocion.trimmed().isEmpty() && !enlace.isEmpty())
        return enlace;
    return ::IPAnunciada(enlace_.FIPPromocion, DireccionesAnunciables());
}

void TRolesEnlace::AnotarNodoConocido(const QString &direccion)
{
    // The address this station's link binds to is its own as well.
    const QString d = direccion.trimmed();
    const QString enlace = Ajuste("IPEnlace");
    if (!enlace.isEmpty() && IgualSinCasoAscii(d, enlace))
        return;
    const QString nuevo = ::AnotarNodoConocido(enlace_.FPeersTexto, d, ui_.LocalIPAddress());
    // Text that comes back unchanged means there is nothing new to store, so hearing an already
    // known node again causes no settings write.
    if (nuevo == enlace_.FPeersTexto)
        return;
    enlace_.FPeersTexto = nuevo;
    // Called from the link's message handling: the write never waits here.
    grabakeyAparte(QStringLiteral("NodosConocidos"), nuevo);
}

// Gate in front of AnotarNodoConocido: an address outside the local networks is traced and
// dropped. RecibirNuevoMaster records the addresses of a verified message through here.
void TRolesEnlace::AnotarPeer(const QString &direccion)
{
    // The system's networks are read once and kept in redes_, which AceptarPeer shares; whichever
    // of the two runs first fills it.
    if (!redesPuestas_) {
        redes_ = RedesLocalesSistema();
        redesPuestas_ = true;
    }
    if (EnRedesLocales(direccion, redes_))
        AnotarNodoConocido(direccion);
    else
        TrazaSincro(QStringLiteral("Nodo fuera de las redes locales, no se anota: ") + direccion);
}

bool TRolesEnlace::AceptarPeer(const QString &direccion)
{
    if (!redesPuestas_) {
        redes_ = RedesLocalesSistema();
        redesPuestas_ = true;
    }
    if (EnRedesLocales(direccion, redes_))
        return true;
    // Outside the local networks an address must equal a known node, ignoring ASCII case and
    // surrounding blanks. Empty pieces are skipped, so an empty list or a doubled '|' matches
    // nothing.
    for (const QString &p : enlace_.FPeersTexto.split(QLatin1Char('|')))
        if (!p.trimmed().isEmpty() && IgualSinCasoAscii(p.trimmed(), direccion.trimmed()))
            return true;
    return false;
}

bool TRolesEnlace::AdmitirConexion(const QString &direccion)
{
    // A master that cannot read its club's secret takes no connection.
    if (ilegible_) {
        // Anotar's result decides whether this refusal is traced: zero keeps the log quiet, and
        // the connection is refused either way.
        if (const int n = rechazos_.Anotar(direccion, TDespachoEnlace::AhoraMs()))
            TrazaSincro(QStringLiteral("Conexion rechazada de %1: no se puede leer el secreto del club (%2)")
                            .arg(direccion)
                            .arg(n));
        return false;
    }
    if (!AceptarPeer(direccion)) {
        TrazaSincro(QStringLiteral("Conexion rechazada de ") + direccion +
                    QStringLiteral(": fuera de las redes locales y no es un nodo conocido"));
        return false;
    }
    // Counts the open connections from this same address that have no buffer yet or whose buffer
    // names no node. Identified stations do not use up the allowance, so several can share one
    // address; the refusal starts when the count reaches kMaxSinIdentificarPorDireccion.
    int sinIdentificar = 0;
    for (int i = 0; i < sockets_.ConexionesServidor(); ++i) {
        TConexionEnlace *c = sockets_.ConexionServidor(i);
        if (!c || sockets_.DireccionRemota(c) != direccion)
            continue;
        const TBufferTCP *b = despacho_.Buffer(despacho_.IndiceBuffer(c));
        if (!b || b->Nodo.isEmpty())
            ++sinIdentificar;
    }
    if (sinIdentificar < kMaxSinIdentificarPorDireccion)
        return true;
    if (const int n = rechazos_.Anotar(direccion, TDespachoEnlace::AhoraMs()))
        TrazaSincro(
            QStringLiteral("Demasiadas conexiones sin identificar (%1 desde %2); rechazo (%3 rechazos)")
                .arg(sinIdentificar)
                .arg(direccion)
                .arg(n));
    return false;
}

QStringList TRolesEnlace::CandidatosMaestro()
{
    QStringList r = ::CandidatosMaestro(Ajuste("MasterIP"), sockets_.DireccionCliente(), enlace_.FPeersTexto,
                                        DireccionesPropias());
    // A master that has just proved its announcement goes first.
    const QString anunciado = MaestroAnunciado(anuncios_, TDespachoEnlace::AhoraMs());
    if (!anunciado.isEmpty()) {
        // Removing it before the prepend keeps the list free of a second copy: A, B, C with B
        // announced becomes B, A, C.
        r.removeIf([&anunciado](const QString &d) { return IgualSinCasoAscii(d, anunciado); });
        r.prepend(anunciado);
    }
    return r;
}

// `fuera` is a connection to leave out although the sockets may still list it; nullptr leaves out
// none. Connections without a live buffer do not count, and a server that is not active gives 0.
int TRolesEnlace::ContarEsclavosActivos(TConexionEnlace *fuera)
{
    if (!sockets_.ServidorActivo())
        return 0;
    QStringList vivas;
    for (int i = 0; i < sockets_.ConexionesServidor(); ++i) {
        TConexionEnlace *c = sockets_.ConexionServidor(i);
        if (!c || c == fuera || !despacho_.BufferVivo(despacho_.IndiceBuffer(c)))
            continue;
        vivas << sockets_.DireccionRemota(c);
    }
    return ::ContarEsclavosActivos(vivas);
}

void TRolesEnlace::ActualizarPanelIP(TConexionEnlace *fuera)
{
    if (!M(TMarcaRol::Master))
        return;
    const QStringList dirs = DireccionesAnunciables();
    QString dir;
    if (!dirs.isEmpty()) {
        // The address list is rebuilt on each call and may have shrunk since the index was set:
        // index 2 with two addresses left goes back to 0.
        if (enlace_.FIPPanelIdx < 0 || enlace_.FIPPanelIdx >= dirs.size())
            enlace_.FIPPanelIdx = 0;
        dir = dirs.at(enlace_.FIPPanelIdx);
    }
    const QString n = QStringLiteral("(") + QString::number(ContarEsclavosActivos(fuera)) + QLatin1Char(')');
    ui_.Panel(9, dir.isEmpty() ? n : QStringLiteral("IP: ") + dir + QLatin1Char(' ') + n);
}

void TRolesEnlace::RotarPanelIP()
{
    if (!M(TMarcaRol::Master))
        return;
    const qsizetype n = DireccionesAnunciables().size();
    // Steps round the list: with three addresses, index 2 goes to 0. Fewer than two addresses give
    // 0 directly, which also keeps the modulo away from a zero size.
    enlace_.FIPPanelIdx = n < 2 ? 0 : (enlace_.FIPPanelIdx + 1) % int(n);
    ActualizarPanelIP(nullptr);
}
