/*
 * Proves with an HMAC-SHA256 keyed by the club's secret that PING, PONG and announcement messages
 * come from a station that holds it, and decides what a station does about an announcement it
 * hears. Signer and checker each rebuild the same text from the message's fields through one
 * shared function per message kind, so both ends must agree on it to the letter. On a slave's
 * connection, NuevaConexionMaestro draws the challenge and VerificarPong judges the answers
 * against it. AnuncioRecibido runs an announcement through quota, peer filter, proof, age and log
 * before looking at the roles; it only returns a decision, which the caller carries out.
 */
#include "stationlink/link_trust.h"

#include "logbooks/log_paths.h"
#include "stationlink/link_message.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace
{

// Searched for in text that MayusculasAscii has already upper-cased, so both must stay in
// capitals.
const QString kReto = QStringLiteral("<RETO:");
const QString kPrueba = QStringLiteral("<PRUEBA:");

// `campo` put right before the message's last "<EOR>".
QString AntesDelFin(const QString &mensaje, const QString &campo)
{
    // The position is found in the upper-cased copy but cuts the original, which relies on
    // MayusculasAscii keeping the length. "A<eor>" with field F becomes "AF<eor>".
    const qsizetype fin = MayusculasAscii(mensaje).lastIndexOf(QLatin1String("<EOR>"));
    if (fin < 0)
        return mensaje + campo + QLatin1String("<EOR>");
    return mensaje.left(fin) + campo + mensaje.mid(fin);
}

// The text as the receiver will read it: through the wire's code page and
// upper-cased.
QString ComoSeLee(const QString &mensaje)
{
    // The signer has to hash what the receiver will hash. A character the wire's code page
    // changes, or a lower-case letter, would otherwise give a different proof at the other end.
    return MayusculasAscii(CableATexto(TextoACable(mensaje)));
}

// `t` must already be upper-cased and `etiqueta` given in capitals: "NODE" looks for "<NODE:".
QString Valor(const QString &t, const char *etiqueta)
{
    return ValorEtiqueta(t, QLatin1Char('<') + QLatin1String(etiqueta) + QLatin1Char(':'));
}

// The set and order of fields are part of the protocol: a field is covered by the proof only if it
// is listed here, and changing the list breaks the match with stations that use the old one. QUE
// keeps the proof of a PONG from passing for that of a PING. DESTINO and NODO come from the
// arguments, not from the message, so the checker tests them against what it knows itself. `reto`
// goes in as given; the callers upper-case it.
QString TextoProbadoPong(const QString &t, const QString &reto, const QString &destino,
                         const QString &nodoOtro)
{
    return TextoConLongitudes({{QStringLiteral("QUE"), QStringLiteral("PONG")},
                               {QStringLiteral("RETO"), reto},
                               {QStringLiteral("DESTINO"), MayusculasAscii(destino.trimmed())},
                               {QStringLiteral("NODO"), MayusculasAscii(nodoOtro.trimmed())},
                               {QStringLiteral("NODE"), Valor(t, "NODE")},
                               {QStringLiteral("SIG"), Valor(t, "SIG")},
                               {QStringLiteral("LOG"), Valor(t, "LOG")},
                               {QStringLiteral("PEERS"), Valor(t, "PEERS")},
                               {QStringLiteral("HORA"), Valor(t, "HORA")}});
}

QString TextoProbadoPing(const QString &t, const QString &reto, const QString &destino,
                         const QString &nodoMaestro)
{
    return TextoConLongitudes({{QStringLiteral("QUE"), QStringLiteral("PING")},
                               {QStringLiteral("RETO"), reto},
                               {QStringLiteral("DESTINO"), MayusculasAscii(destino.trimmed())},
                               {QStringLiteral("NODO"), MayusculasAscii(nodoMaestro.trimmed())},
                               {QStringLiteral("NODE"), Valor(t, "NODE")},
                               {QStringLiteral("IPS"), Valor(t, "IPS")}});
}

// An announcement answers no challenge, so its freshness rests on HORA, which therefore has to be
// among the proved fields.
QString TextoProbadoAnuncio(const QString &t)
{
    QList<QPair<QString, QString>> campos{{QStringLiteral("QUE"), QStringLiteral("ANUNCIO")}};
    for (const char *e : {"NODE", "LOG", "IP", "IPS", "CALL", "HORA", "ESCLAVOS"})
        campos.append({QLatin1String(e), Valor(t, e)});
    return TextoConLongitudes(campos);
}

// Compares in a time that does not depend on where they differ.
bool IgualesConstante(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every pair without leaving the loop early; it stays 0 only
    // when all characters match. 'A' against 'B' leaves 3.
    ushort d = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        d |= ushort(a.at(i).unicode() ^ b.at(i).unicode());
    return d == 0;
}

} // namespace

// The 32 bytes of the hash become 64 hex digits, in capitals because the checkers read the proof
// out of upper-cased text.
QString PruebaClub(const QString &secreto, const QString &texto)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(texto.toUtf8(), secreto.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .toUpper());
}

// Four 32-bit random numbers, each padded to 8 hex digits, give 32 digits in all. Without the
// padding a small number would shorten the challenge.
QString NuevoReto()
{
    QString r;
    for (int i = 0; i < 4; ++i)
        r += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return r.toUpper();
}

// The length before each value fixes where it ends, so two different lists cannot give the same
// text by moving characters from one field to the next. A="1", B="23" gives "<A:1>1 <B:2>23 ",
// while A="12", B="3" gives "<A:2>12 <B:1>3 ". An empty value still leaves its "<A:0> ".
QString TextoConLongitudes(const QList<QPair<QString, QString>> &campos)
{
    QString r;
    for (const auto &c : campos)
        r += QLatin1Char('<') + c.first + QLatin1Char(':') + QString::number(c.second.size()) +
             QLatin1Char('>') + c.second + QLatin1Char(' ');
    return r;
}

QString PingConReto(const QString &ping, const QString &reto)
{
    return reto.isEmpty() ? ping : AntesDelFin(ping, CampoEnlace(QStringLiteral("RETO"), reto));
}

QString RetoDe(const QString &texto)
{
    return ValorEtiqueta(MayusculasAscii(texto), kReto);
}

// The proof is taken over `pong` as passed in. The RETO and DESTINO fields added here do not
// disturb it, because TextoProbadoPong takes those two from its arguments and never from the
// message.
QString FirmarPong(const QString &pong, const QString &reto, const QString &secreto, const QString &destino,
                   const QString &nodoOtro, const QString &retoPropio)
{
    QString r = pong;
    if (!retoPropio.isEmpty())
        r = AntesDelFin(r, CampoEnlace(QStringLiteral("RETO"), retoPropio));
    // Without a secret (one that cannot be read) nothing is proved.
    if (reto.isEmpty() || secreto.isEmpty())
        return r;
    const QString prueba =
        PruebaClub(secreto, TextoProbadoPong(ComoSeLee(pong), MayusculasAscii(reto), destino, nodoOtro));
    // The place proved for goes along: a slave that finds the proof right
    // for it but not for the place it dialled is behind a relay; one that
    // finds it wrong for both holds another secret.
    if (!destino.trimmed().isEmpty())
        r = AntesDelFin(r, CampoEnlace(QStringLiteral("DESTINO"), destino.trimmed()));
    // The 64 is the length of PruebaClub's result and has to change with the hash.
    return AntesDelFin(r, QStringLiteral(" <PRUEBA:64>") + prueba);
}

// A proof that is right for another place (OtroLugar) counts as not proved here.
bool PongProbado(const QString &pong, const QString &reto, const QString &secreto, const QString &destino,
                 const QString &nodoPropio)
{
    return ExaminarPong(pong, reto, secreto, destino, nodoPropio) == TPruebaPong::Probado;
}

// With no challenge sent or no proof in the message there is nothing to compare: SinPrueba. A
// proof that is there but cannot be checked, for want of a secret, is NoCoincide.
TPruebaPong ExaminarPong(const QString &pong, const QString &reto, const QString &secreto,
                         const QString &destino, const QString &nodoPropio)
{
    const QString t = MayusculasAscii(pong);
    const QString prueba = ValorEtiqueta(t, kPrueba);
    if (reto.isEmpty() || prueba.isEmpty())
        return TPruebaPong::SinPrueba;
    if (secreto.isEmpty())
        return TPruebaPong::NoCoincide;
    const QString r = MayusculasAscii(reto);
    if (IgualesConstante(prueba, PruebaClub(secreto, TextoProbadoPong(t, r, destino, nodoPropio))))
        return TPruebaPong::Probado;
    // Tried only after the dialled place has failed, so a match means the sender holds the secret
    // but proved for somewhere else. A PONG without DESTINO ends as NoCoincide.
    const QString suDestino = ValorEtiqueta(t, QStringLiteral("<DESTINO:"));
    if (!suDestino.isEmpty() &&
        IgualesConstante(prueba, PruebaClub(secreto, TextoProbadoPong(t, r, suDestino, nodoPropio))))
        return TPruebaPong::OtroLugar;
    return TPruebaPong::NoCoincide;
}

QString RetoDelMaestro(const QString &pong)
{
    return ValorEtiqueta(MayusculasAscii(pong), kReto);
}

// The slave's answer to the challenge read by RetoDelMaestro. `destino` and `nodoMaestro` must be
// the values the master will pass to PingProbado, apart from case and outer blanks. Without a
// challenge or a secret the PING goes out unchanged.
QString FirmarPing(const QString &ping, const QString &retoMaestro, const QString &secreto,
                   const QString &destino, const QString &nodoMaestro)
{
    if (retoMaestro.isEmpty() || secreto.isEmpty())
        return ping;
    const QString prueba = PruebaClub(
        secreto, TextoProbadoPing(ComoSeLee(ping), MayusculasAscii(retoMaestro), destino, nodoMaestro));
    return AntesDelFin(ping, CampoEnlace(QStringLiteral("PRUEBA"), prueba));
}

bool PingProbado(const QString &ping, const QString &retoMaestro, const QString &secreto,
                 const QString &destino, const QString &nodoMaestro)
{
    const QString t = MayusculasAscii(ping);
    const QString prueba = ValorEtiqueta(t, kPrueba);
    if (retoMaestro.isEmpty() || prueba.isEmpty() || secreto.isEmpty())
        return false;
    return IgualesConstante(
        prueba, PruebaClub(secreto, TextoProbadoPing(t, MayusculasAscii(retoMaestro), destino, nodoMaestro)));
}

// HORA and ESCLAVOS go in before the proof is computed, since it covers them; signed earlier, they
// would be hashed as missing and the check would fail. Without a secret the announcement still
// goes out, and VerificarAnuncio answers SinPrueba to it.
QString FirmarAnuncio(const QString &mensaje, const QString &secreto, qint64 horaS, int esclavos)
{
    const QString conDatos =
        AntesDelFin(mensaje, CampoEnlace(QStringLiteral("HORA"), QString::number(horaS)) +
                                 CampoEnlace(QStringLiteral("ESCLAVOS"), QString::number(esclavos)));
    if (secreto.isEmpty())
        return conDatos;
    const QString prueba = PruebaClub(secreto, TextoProbadoAnuncio(ComoSeLee(conDatos)));
    return AntesDelFin(conDatos, CampoEnlace(QStringLiteral("PRUEBA"), prueba));
}

// The first check that fails gives the verdict. `anuncio` is filled before the proof is looked at,
// so except for NoEsAnuncio it holds what the sender claims, and may be acted on only when the
// verdict is Valido.
TVeredictoAnuncio VerificarAnuncio(const QString &texto, const QString &secreto, qint64 ahoraS,
                                   const QString &desde, TAnuncio *anuncio)
{
    const QString t = MayusculasAscii(texto);
    if (!t.contains(QLatin1String("<COMMAND:31>NUEVO_MASTER")))
        return TVeredictoAnuncio::NoEsAnuncio;
    TAnuncio a;
    a.call = Valor(t, "CALL");
    a.log = Valor(t, "LOG");
    a.ip = Valor(t, "IP");
    a.ips = Valor(t, "IPS");
    a.nodo = Valor(t, "NODE");
    // A missing or malformed count reads as 0, whereas an unreadable HORA ends as SinPrueba below.
    a.esclavos = Valor(t, "ESCLAVOS").toInt();
    bool horaOk = false;
    a.hora = Valor(t, "HORA").toLongLong(&horaOk);
    if (anuncio)
        *anuncio = a;
    const QString prueba = ValorEtiqueta(t, kPrueba);
    if (prueba.isEmpty() || !horaOk)
        return TVeredictoAnuncio::SinPrueba;
    if (secreto.isEmpty())
        return TVeredictoAnuncio::SinSecreto;
    if (!IgualesConstante(prueba, PruebaClub(secreto, TextoProbadoAnuncio(t))))
        return TVeredictoAnuncio::PruebaFalsa;
    // The window is open to both sides, for clocks that run behind or ahead, and its ends are
    // included. If kVigenciaAnuncioS were 60, at 1000 the hours 940 to 1060 would pass.
    if (a.hora < ahoraS - kVigenciaAnuncioS || a.hora > ahoraS + kVigenciaAnuncioS)
        return TVeredictoAnuncio::Caducado;
    // IP and IPS are covered by the proof, so a copy sent from an address not listed in them is
    // turned away here. An empty `desde` skips the check.
    if (!desde.trimmed().isEmpty()) {
        bool suya = IgualSinCasoAscii(desde.trimmed(), a.ip);
        for (const QString &d : a.ips.split(u'|'))
            suya = suya || IgualSinCasoAscii(desde.trimmed(), d.trimmed());
        if (!suya)
            return TVeredictoAnuncio::OrigenAjeno;
    }
    if (!a.log.isEmpty() && !NombreLogDeRed(a.log))
        return TVeredictoAnuncio::LogNoValido;
    return TVeredictoAnuncio::Valido;
}

QString TextoVeredicto(TVeredictoAnuncio v)
{
    switch (v) {
    case TVeredictoAnuncio::Valido:
        return QStringLiteral("valido");
    case TVeredictoAnuncio::NoEsAnuncio:
        return QStringLiteral("no es un anuncio");
    case TVeredictoAnuncio::SinPrueba:
        return QStringLiteral("sin prueba del secreto del enlace");
    case TVeredictoAnuncio::PruebaFalsa:
        return QStringLiteral("prueba del secreto del enlace falsa");
    case TVeredictoAnuncio::Caducado:
        return QStringLiteral("hora fuera de plazo");
    case TVeredictoAnuncio::OrigenAjeno:
        return QStringLiteral("enviado desde una direccion que no es la suya");
    case TVeredictoAnuncio::LogNoValido:
        return QStringLiteral("nombre de log no valido");
    case TVeredictoAnuncio::SinSecreto:
        return QStringLiteral("este equipo no puede leer el secreto del club");
    }
    return {};
}

// Adds to NombreLogValido a limit of 64 characters, no outer blanks, and none of the control
// characters or signs that Windows refuses in file names.
bool NombreLogDeRed(const QString &nombre)
{
    if (nombre.size() > 64 || nombre != nombre.trimmed() || !NombreLogValido(nombre))
        return false;
    for (const QChar c : nombre)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|')
            return false;
    return true;
}

// A refused call does not renew the stored time, so a steady stream still gets one through per
// interval. If kIntervaloMs were 1000, calls at 0, 600 and 1000 would be taken, refused and taken.
bool TCupoAnuncios::Tomar(const QString &direccion, qint64 ahoraMs)
{
    const auto it = ultimo_.constFind(direccion);
    if (it != ultimo_.constEnd() && ahoraMs - it.value() < kIntervaloMs)
        return false;
    // Only a new address needs room; the one taken longest ago makes way, which keeps the table
    // bounded however many addresses turn up.
    if (it == ultimo_.constEnd() && ultimo_.size() >= kMaxDirecciones) {
        auto viejo = ultimo_.begin();
        for (auto i = ultimo_.begin(); i != ultimo_.end(); ++i)
            if (i.value() < viejo.value())
                viejo = i;
        ultimo_.erase(viejo);
    }
    ultimo_.insert(direccion, ahoraMs);
    return true;
}

// Has to run for each new connection: the fresh challenge is what makes a PONG recorded on an
// earlier one fail. It clears `destino`, which VerificarPong checks against, so the dialled place
// must be set after this call.
void NuevaConexionMaestro(TConfianzaMaestro &c, const QString &direccion, bool configurado)
{
    c.direccion = direccion.trimmed();
    c.configurado = configurado;
    c.probado = false;
    c.recordado = false;
    c.destino.clear();
    c.retoMaestro.clear();
    c.reto = NuevoReto();
}

// `primera` becomes true only on the PONG that first proves the connection, and is false in every
// other outcome. Without `estricto`, an unproved PONG still passes if an earlier one proved itself
// or the address was configured.
TVeredictoPong VerificarPong(TConfianzaMaestro &c, const QString &pong, const QString &secreto, bool *primera,
                             bool estricto, const QString &nodoPropio)
{
    if (primera)
        *primera = false;
    c.examen = ExaminarPong(pong, c.reto, secreto, c.destino, nodoPropio);
    if (c.examen == TPruebaPong::Probado) {
        if (primera)
            *primera = !c.probado;
        c.probado = true;
        return TVeredictoPong::Probado;
    }
    // On the club's own secret every PONG proves itself: one that does not
    // is a stranger's, whatever came before it on the connection.
    if (estricto)
        return TVeredictoPong::Rechazado;
    if (c.probado || c.configurado)
        return c.probado ? TVeredictoPong::Probado : TVeredictoPong::Configurado;
    return TVeredictoPong::Rechazado;
}

// Takes only an hour strictly later than the node's last: after 100, another 100 is refused and
// 101 taken. It must be called after the proof has been checked, or a false message with a late
// hour would shut out the node's real ones.
bool TUltimosAnuncios::Tomar(const QString &nodo, qint64 hora)
{
    const auto it = hora_.constFind(nodo);
    if (it != hora_.constEnd() && hora <= it.value())
        return false;
    if (it == hora_.constEnd() && hora_.size() >= 256) {
        auto viejo = hora_.begin();
        for (auto i = hora_.begin(); i != hora_.end(); ++i)
            if (i.value() < viejo.value())
                viejo = i;
        hora_.erase(viejo);
    }
    hora_.insert(nodo, hora);
    return true;
}

// More slaves lead; on a tie, the node name that sorts first. Two masters applying this to each
// other reach opposite answers, so only one gives way: with 3 slaves each, "B2" yields to "A1" and
// "A1" stays. With equal counts and names neither yields.
bool LideraElOtro(int esclavosOtro, const QString &nodoOtro, int esclavosPropios, const QString &nodoPropio)
{
    if (esclavosOtro != esclavosPropios)
        return esclavosOtro > esclavosPropios;
    return nodoOtro.compare(nodoPropio, Qt::CaseInsensitive) < 0;
}

// An `anunciadoMs` of 0 means that no announcement has been noted yet.
QString MaestroAnunciado(const TEstadoAnuncios &e, qint64 ahoraMs)
{
    if (e.anunciadoMs == 0 || ahoraMs - e.anunciadoMs > kAnuncioVigenteMs)
        return {};
    return e.anunciado;
}

// `valido` is set only once the proof, the age and the log have all passed. `r.anuncio` may be
// filled in for a refused announcement too, so callers must look at `valido` first.
TDecisionAnuncio AnuncioRecibido(TEstadoAnuncios &e, TAnfitrionAnuncios &h, const QString &desde,
                                 const QString &texto)
{
    TDecisionAnuncio r;
    const QString dir = desde.trimmed();
    const bool esclavo = h.RolEsclavo(), maestro = h.RolMaestro();
    // These cases leave without a trace and before the quota, so a station hearing its own
    // broadcast uses up nothing.
    if ((!esclavo && !maestro) || dir.isEmpty() ||
        !MayusculasAscii(texto).contains(QLatin1String("<COMMAND:31>NUEVO_MASTER")) || h.EsPropia(dir))
        return r;
    const qint64 ahora = h.AhoraMs();
    // The trace is written only when Anotar returns other than 0, and carries that number, so
    // repeated refusals need not fill the log.
    auto ignorar = [&](const QString &porque) {
        if (const int n = e.rechazos.Anotar(dir, ahora))
            h.TrazaSincro(
                QStringLiteral("Anuncio de maestro ignorado de %1: %2 (%3)").arg(dir, porque).arg(n));
        return r;
    };
    // A flood costs one look per address and second.
    if (!e.cupo.Tomar(dir, ahora))
        return ignorar(QStringLiteral("demasiados anuncios"));
    if (!h.AceptarPeer(dir))
        return ignorar(QStringLiteral("fuera de las redes locales y no es un nodo conocido"));
    const TVeredictoAnuncio v = VerificarAnuncio(texto, h.Secreto(), h.HoraUnix(), dir, &r.anuncio);
    if (v != TVeredictoAnuncio::Valido)
        return ignorar(TextoVeredicto(v));
    const TAnuncio &a = r.anuncio;
    // The same announcement heard again (a copy sent again from the
    // master's address after it died) or an older one leads nobody.
    if (!e.ultimos.Tomar(a.nodo, a.hora))
        return ignorar(QStringLiteral("no es mas reciente que el ultimo tomado de ese nodo"));
    // Each key is traced once, until 64 later ones have pushed it out. The key holds the address,
    // and the case where needed, so different findings about one address each get their line.
    auto unaVez = [&](const QString &clave, const QString &texto) {
        if (e.trazados.contains(clave))
            return;
        if (e.trazados.size() >= 64)
            e.trazados.removeFirst();
        e.trazados << clave;
        h.Rol(texto);
    };
    // Another club's master on the same LAN leads nobody here.
    const QString libro = h.LibroPropio().trimmed();
    // A station with no log of its own set takes an announcement for any log.
    if (!libro.isEmpty() && !IgualSinCasoAscii(libro, a.log)) {
        unaVez(dir + QStringLiteral("|libro|") + a.log,
               QStringLiteral("maestro de otro log en ") + dir + QStringLiteral(" (log ") + a.log +
                   QStringLiteral("); no es el de este equipo (") + libro + QStringLiteral(")"));
        return r;
    }
    r.valido = true;
    if (maestro) {
        // Both masters judge by the same rule, so the one that stays here can expect the other to
        // join it.
        if (!LideraElOtro(a.esclavos, a.nodo, h.EsclavosPropios(), h.NodoPropio())) {
            unaVez(dir + QStringLiteral("|maestro"), QStringLiteral("otro maestro del log ") + a.log +
                                                         QStringLiteral(" en ") + dir +
                                                         QStringLiteral("; este sigue siendo maestro"));
            return r;
        }
        r.accion = TAccionAnuncio::Unirse;
        return r;
    }
    const QString maestroActual = h.DireccionMaestro().trimmed();
    const bool enlazado = h.Enlazado();
    // Its own master, also when heard on another of its addresses.
    if (enlazado && (IgualSinCasoAscii(dir, maestroActual) ||
                     (!a.nodo.isEmpty() && IgualSinCasoAscii(a.nodo, h.NodoMaestro()))))
        return r;
    // Noted even when the slave stays with its present master, so that MaestroAnunciado can offer
    // this address for a while if that link is lost.
    e.anunciado = dir;
    e.anunciadoMs = ahora;
    if (enlazado) {
        // If kMaestroMudoMs were 30000, a last PONG 20000 ms ago would keep the slave where it is
        // and one 40000 ms ago would make it leave. When no PONG has come yet (0) it leaves as
        // well, and `mudoMs` is then just the clock's reading.
        const qint64 ultimo = h.UltimoPongMs();
        r.mudoMs = ahora - ultimo;
        if (ultimo != 0 && r.mudoMs <= kMaestroMudoMs) {
            // Two masters: this slave stays with the one that answers it.
            unaVez(dir, QStringLiteral("otro maestro se anuncia en ") + dir + QStringLiteral(" (log ") +
                            a.log + QStringLiteral("); sigo con ") + maestroActual);
            return r;
        }
        r.accion = TAccionAnuncio::DejarMaestro;
        return r;
    }
    r.accion = TAccionAnuncio::Intentar;
    return r;
}

// Gives code outside this unit the same comparison, which is otherwise local to it.
bool PruebaIgual(const QString &a, const QString &b)
{
    return IgualesConstante(a, b);
}
