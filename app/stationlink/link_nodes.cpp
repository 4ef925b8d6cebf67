/*
 * Sorts, filters and remembers the IPv4 addresses of the link and times a slave's attempts to find
 * a master. The address helpers work on trimmed text and on "|"-separated lists, and most of their
 * ordering rests on the class number from ClaseDireccionIP. The candidate list built here is what
 * TReintentoEnlace walks through, one address per due attempt. The two system queries read the
 * network interfaces; the rest works on what the caller hands in.
 */
#include "stationlink/link_nodes.h"

#include "stationlink/link_message.h"

#include <QNetworkInterface>

namespace
{

// Gives -1 for text that is not a number, so a host name or an empty part matches none of the
// ranges in ClaseDireccionIP.
int ParteNumero(const QString &parte)
{
    bool ok = false;
    const int v = parte.trimmed().toInt(&ok);
    return ok ? v : -1;
}

bool ContieneSinCaso(const QStringList &lista, const QString &dir)
{
    for (const QString &s : lista)
        if (IgualSinCasoAscii(s, dir))
            return true;
    return false;
}

void AnadirUnica(QStringList &lista, const QString &dir)
{
    if (!dir.isEmpty() && !ContieneSinCaso(lista, dir))
        lista.append(dir);
}

QStringList PartesRecortadas(const QString &texto)
{
    QStringList r;
    for (const QString &p : texto.split(QLatin1Char('|'))) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            r.append(t);
    }
    return r;
}

} // namespace

bool IgualSinCasoAscii(const QString &a, const QString &b)
{
    return a.size() == b.size() && MayusculasAscii(a) == MayusculasAscii(b);
}

int ClaseDireccionIP(const QString &direccion)
{
    const QString t = direccion.trimmed();
    if (t.isEmpty() || t.count(QLatin1Char('.')) < 2)
        return 0;
    const QStringList partes = t.split(QLatin1Char('.'));
    const int a = ParteNumero(partes.value(0));
    const int b = ParteNumero(partes.value(1));
    if (a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31))
        return 1;
    if (a == 100 && b >= 64 && b <= 127)
        return 2;
    if (a == 169 && b == 254)
        return 3;
    if (a > 0)
        return 4;
    return 0;
}

QStringList DireccionesPropias(const QStringList &pila, const QString &direccionCliente)
{
    QStringList validas;
    for (const QString &e : pila) {
        const QString d = e.trimmed();
        if (d.isEmpty() || d.startsWith(QLatin1String("127.")) || d == QLatin1String("0.0.0.0") ||
            ClaseDireccionIP(d) == 0)
            continue;
        validas.append(d);
    }
    QStringList r;
    // The connection's address goes first only when it is one of the valid own addresses;
    // AnadirUnica then keeps the class pass below from listing it again.
    const QString cliente = direccionCliente.trimmed();
    if (!cliente.isEmpty())
        for (const QString &d : validas)
            if (IgualSinCasoAscii(d, cliente)) {
                r.append(d);
                break;
            }
    for (int clase : {1, 2, 4, 3})
        for (const QString &d : validas)
            if (ClaseDireccionIP(d) == clase)
                AnadirUnica(r, d);
    return r;
}

QStringList DireccionesAnunciables(const QStringList &propias)
{
    if (propias.size() == 1)
        return propias;
    QStringList r;
    for (const QString &d : propias)
        if (ClaseDireccionIP(d) != 3)
            r.append(d);
    return r.isEmpty() ? propias : r;
}

QString TextoDireccionesPropias(const QStringList &anunciables)
{
    return anunciables.mid(0, 8).join(QLatin1Char('|'));
}

QString IPAnunciada(const QString &ipPromocion, const QStringList &anunciables)
{
    const QString p = ipPromocion.trimmed();
    if (!p.isEmpty())
        return p;
    return anunciables.isEmpty() ? QString() : anunciables.first();
}

QString AnotarNodoConocido(const QString &peersTexto, const QString &direccion, const QString &propiaPrimaria)
{
    const QString d = direccion.trimmed();
    if (d.isEmpty() || IgualSinCasoAscii(d, propiaPrimaria.trimmed()))
        return peersTexto;
    // The new address starts the list, so its older entry is the one dropped as a duplicate: "A|B"
    // with "b" becomes "b|A". The removal from the end therefore drops the nodes noted longest
    // ago.
    QStringList lista{d};
    for (const QString &p : PartesRecortadas(peersTexto))
        AnadirUnica(lista, p);
    while (lista.size() > 16)
        lista.removeLast();
    return lista.join(QLatin1Char('|'));
}

QStringList CandidatosMaestro(const QString &masterIP, const QString &direccionCliente,
                              const QString &peersTexto, const QStringList &propias)
{
    QString maestro = masterIP.trimmed();
    if (maestro.isEmpty())
        maestro = direccionCliente.trimmed();
    const int m = ClaseDireccionIP(maestro);
    QStringList grupoA, grupoB;
    for (const QString &p : PartesRecortadas(peersTexto)) {
        // Only the known nodes are filtered against the own addresses; the master address is put
        // in front as it was given.
        if (ContieneSinCaso(propias, p))
            continue;
        if (m != 0 && ClaseDireccionIP(p) == m)
            grupoA.append(p);
        else
            grupoB.append(p);
    }
    QStringList r;
    AnadirUnica(r, maestro);
    for (const QString &p : grupoA)
        AnadirUnica(r, p);
    for (const QString &p : grupoB)
        AnadirUnica(r, p);
    return r;
}

TRedesLocales RedesLocalesSistema()
{
    TRedesLocales r;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // An unknown prefix length comes as -1 and is taken as 32, so that entry covers no
            // more than the address itself.
            const int prefijo = e.prefixLength() < 0 ? 32 : e.prefixLength();
            r.append({e.ip(), prefijo});
        }
    }
    // Loopback is always local, also on a system that names it otherwise.
    r.append({QHostAddress(QStringLiteral("127.0.0.0")), 8});
    return r;
}

QStringList DireccionesSistema()
{
    QStringList r;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            r.append(a.toString());
    return r;
}

bool EnRedesLocales(const QString &direccion, const TRedesLocales &redes)
{
    QHostAddress a;
    if (!a.setAddress(direccion.trimmed()))
        return false;
    // An IPv4 address a dual-stack socket reports as ::ffff:a.b.c.d.
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    // Turned into a plain IPv4 address because isInSubnet never matches an address against a
    // subnet of the other protocol.
    if (ok)
        a = QHostAddress(v4);
    for (const auto &red : redes)
        if (a.isInSubnet(red.first, red.second))
            return true;
    return false;
}

bool TReintentoEnlace::Armar(uint32_t ahora)
{
    // An attempt already armed keeps its time; pushing it back at each call could postpone it for
    // ever.
    if (armado_)
        return false;
    armado_ = true;
    vence_ = ahora + 1000;
    return true;
}

void TReintentoEnlace::Reiniciar()
{
    armado_ = false;
    vence_ = 0;
    nivel_ = 0;
    peerIdx_ = 0;
}

TReintentoEnlace::TIntento TReintentoEnlace::Intentar(uint32_t ahora, const QStringList &candidatos)
{
    TIntento r;
    // Not yet due: the tick has not reached the armed time (wrap-safe).
    if (!armado_ || static_cast<int32_t>(ahora - vence_) < 0)
        return r;
    static const int kRetrasos[] = {1000, 2000, 4000, 8000, 15000};
    // The level indexes the delays and stops at the last one. With two candidates the delays run
    // 1, 2, 4, 5, 5 s, as 8 and 15 s are cut to 5.
    int retraso = kRetrasos[nivel_ < 4 ? nivel_ : 4];
    ++nivel_;
    if (candidatos.size() > 1 && retraso > 5000)
        retraso = 5000;
    // The next attempt is armed here, before its outcome is known, so attempts go on until
    // Desarmar or Reiniciar.
    vence_ = ahora + static_cast<uint32_t>(retraso);
    r.toca = true;
    r.nivel = nivel_;
    r.retrasoMs = retraso;
    if (candidatos.isEmpty())
        return r;
    // The list is built anew for each attempt and may have shrunk since the index was stored.
    if (peerIdx_ < 0 || peerIdx_ >= candidatos.size())
        peerIdx_ = 0;
    r.direccion = candidatos.at(peerIdx_).trimmed();
    peerIdx_ = (peerIdx_ + 1) % candidatos.size();
    return r;
}

QString FirmaLog(int filas, const std::function<QString(int columna, int fila)> &celda)
{
    uint32_t h = 0x811C9DC5u;
    // One hash runs over the rows in order, so swapped rows change it. Just the first cell is
    // trimmed; blanks in the other four count. No rows give "0-811C9DC5".
    for (int f = 1; f <= filas; ++f) {
        const QString unida =
            MayusculasAscii(RecortarBlancos(celda(1, f)) + QLatin1Char('|') + celda(2, f) + QLatin1Char('|') +
                            celda(3, f) + QLatin1Char('|') + celda(4, f) + QLatin1Char('|') + celda(5, f));
        for (const QChar c : unida) {
            h ^= c.unicode();
            h *= 16777619u;
        }
    }
    return QString::number(filas < 0 ? 0 : filas) + QLatin1Char('-') +
           QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0')).toUpper();
}

int TRechazosPorDireccion::Anotar(const QString &direccion, qint64 ahoraMs)
{
    // Refusals from ever new addresses (a flood with made-up senders) keep
    // the table bounded: the longest untraced address gives way.
    if (!porDireccion_.contains(direccion) && porDireccion_.size() >= kMaxDirecciones) {
        // Each entry got its time at its first refusal, so the times can be compared. An address
        // that was dropped starts anew and is reported at once.
        auto viejo = porDireccion_.begin();
        for (auto i = porDireccion_.begin(); i != porDireccion_.end(); ++i)
            if (i->traza < viejo->traza)
                viejo = i;
        porDireccion_.erase(viejo);
    }
    TCuenta &r = porDireccion_[direccion];
    ++r.cuenta;
    // Refusals at 0, 3000, 6000 and 10000 ms return 1, 0, 0 and 3: the silent ones are added to
    // the next line.
    if (r.trazada && ahoraMs - r.traza < 10000)
        return 0;
    const int n = r.cuenta;
    r.cuenta = 0;
    r.trazada = true;
    r.traza = ahoraMs;
    return n;
}
