/*
 * Reads and writes tombstone lines, keeps the station's list of them, and works out from them how
 * contacts were renamed. LeerFicheroTumbas yields the entries of a file; TListaTumbas holds
 * entries beside a hash index that has to follow each change of position. TRenombres is filled
 * through Anotar and then asked: Origen walks the links back, Destino forwards, and Encontrar uses
 * both to match rows of two stations. Log names and keys are compared in ASCII capitals
 * throughout, so what goes into the hashes and what is looked up must pass through
 * MayusculasAscii.
 */
#include "stationlink/tombstones.h"

#include "platform/text_codec.h"
#include "stationlink/link_message.h"
#include "stationlink/link_nodes.h"

#include <QFile>
#include <QSet>

namespace
{

QString SinCortes(const QString &campo, bool tambienTab)
{
    QString r = campo;
    for (QChar &c : r)
        if (c == u'\r' || c == u'\n' || (tambienTab && c == u'\t'))
            c = u' ';
    return r;
}

} // namespace

QString LineaTumba(const TTumbaSincro &t)
{
    const QChar tab = u'\t';
    QString r = SinCortes(t.Log, true) + tab + SinCortes(t.Clave, true) + tab + QString::number(t.Momento) +
                tab + SinCortes(t.Nodo, false);
    // The five later fields go out together as soon as one is set, because the reader tells them
    // apart by position alone. With Contador 3 and the rest unset, Nodo is followed by an empty
    // field, 3, 0 and two empty fields.
    if (!t.Sucesor.isEmpty() || t.Contador != 0 || t.Base != 0 || !t.MsgId.isEmpty() || !t.Columnas.isEmpty())
        r += tab + SinCortes(t.Sucesor, true) + tab + QString::number(t.Contador) + tab +
             QString::number(t.Base) + tab + SinCortes(t.MsgId, true) + tab + SinCortes(t.Columnas, true);
    return r;
}

bool LeerLineaTumba(const QString &linea, TTumbaSincro *t)
{
    const QString s = RecortarBlancos(linea);
    const qsizetype a = s.indexOf(u'\t');
    // A TAB that is not found leaves -1 in the positions after it, so the single test of c covers
    // all three.
    const qsizetype b = a < 0 ? -1 : s.indexOf(u'\t', a + 1);
    const qsizetype c = b < 0 ? -1 : s.indexOf(u'\t', b + 1);
    if (c < 0)
        return false;
    TTumbaSincro r;
    r.Log = s.left(a);
    r.Clave = s.mid(a + 1, b - a - 1);
    bool ok = false;
    r.Momento = s.mid(b + 1, c - b - 1).trimmed().toLongLong(&ok);
    if (!ok)
        r.Momento = 0;
    // value() gives an empty string past the end of the list, and that converts to 0. A line of
    // four fields, or one whose empty last fields went with the trimming, therefore gets the
    // default values.
    const QStringList resto = s.mid(c + 1).split(u'\t');
    r.Nodo = resto.value(0);
    r.Sucesor = resto.value(1).trimmed();
    r.Contador = resto.value(2).trimmed().toLongLong();
    r.Base = resto.value(3).trimmed().toLongLong();
    r.MsgId = resto.value(4).trimmed();
    r.Columnas = resto.value(5).trimmed();
    *t = r;
    return true;
}

QMap<int, qint64> VersionesColumnas(const QString &texto)
{
    QMap<int, qint64> r;
    for (const QString &par : texto.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype p = par.indexOf(u':');
        bool okC = false, okV = false;
        const int c = p < 0 ? 0 : par.left(p).trimmed().toInt(&okC);
        const qint64 v = p < 0 ? 0 : par.mid(p + 1).trimmed().toLongLong(&okV);
        // Columns count from 1. "3:7,x,0:2,3:9" leaves just 3 -> 9: "x" has no colon, 0 is out of
        // range, and a repeated column takes its last value.
        if (okC && okV && c > 0)
            r.insert(c, v);
    }
    return r;
}

QString TextoVersionesColumnas(const QMap<int, qint64> &versiones)
{
    QStringList r;
    for (auto it = versiones.constBegin(); it != versiones.constEnd(); ++it)
        r << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    return r.join(u',');
}

QByteArray ContenidoTumbas(const QList<TTumbaSincro> &tumbas)
{
    QByteArray out;
    for (const TTumbaSincro &t : tumbas) {
        out += orv::ToCp1252(LineaTumba(t));
        out += "\r\n";
    }
    return out;
}

bool LeerFicheroTumbas(const QString &ruta, const QString &logFiltro, QList<TTumbaSincro> *entradas,
                       QString *error)
{
    // Emptied before anything can fail, so a caller does not go on with entries of an earlier
    // read.
    entradas->clear();
    QFile f(ruta);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const QByteArray datos = f.readAll();
    // readAll returns whatever it got before an error. Without this test a half-read file would
    // pass for a complete, shorter list.
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    for (const QString &linea : orv::SplitLines(orv::DecodeText(datos))) {
        TTumbaSincro t;
        if (!LeerLineaTumba(linea, &t) || RecortarBlancos(t.Clave).isEmpty())
            continue;
        if (!logFiltro.isEmpty() && !IgualSinCasoAscii(t.Log, logFiltro))
            continue;
        entradas->append(t);
    }
    return true;
}

void TRenombres::Anotar(const QList<TTumbaSincro> &entradas, const QString &log)
{
    for (const TTumbaSincro &t : entradas) {
        const QString de = MayusculasAscii(RecortarBlancos(t.Clave)),
                      a = MayusculasAscii(RecortarBlancos(t.Sucesor));
        // A successor equal to the key, capitals aside, is no rename; noted, it would link the key
        // to itself.
        if (de.isEmpty() || de == a || (!log.isEmpty() && !IgualSinCasoAscii(t.Log, log)))
            continue;
        if (a.isEmpty())
            borradas_.insert(de);
        else if (!sucesor_.contains(de))
            sucesor_.insert(de, a);
        // The way back has its own first-one-wins rule. After A -> B and C -> B, both A and C lead
        // to B, but B goes back to A, and its moment is that of the A entry.
        if (!a.isEmpty() && !anterior_.contains(a)) {
            anterior_.insert(a, de);
            momento_.insert(a, t.Momento);
        }
    }
}

namespace
{

// Follows `enlaces` from `clave` as far as they go, never round a loop.
QString Seguir(const QHash<QString, QString> &enlaces, const QString &clave)
{
    QString actual = MayusculasAscii(clave);
    QSet<QString> vistas{actual};
    for (auto i = enlaces.constFind(actual); i != enlaces.constEnd(); i = enlaces.constFind(actual)) {
        // With A -> B and B -> A noted, a walk from A ends at B: the step to a key already seen is
        // not taken.
        if (vistas.contains(i.value()))
            break;
        actual = i.value();
        vistas.insert(actual);
    }
    return actual;
}

} // namespace

QString TRenombres::Origen(const QString &clave) const
{
    return Seguir(anterior_, clave);
}

QString TRenombres::Destino(const QString &clave) const
{
    return Seguir(sucesor_, clave);
}

qint64 TRenombres::Momento(const QString &clave) const
{
    return momento_.value(MayusculasAscii(clave), 0);
}

bool TRenombres::Borrada(const QString &clave) const
{
    return borradas_.contains(MayusculasAscii(clave));
}

TRenombres::TEncuentro TRenombres::Encontrar(const QList<QPair<int, QString>> &locales,
                                             const QList<QPair<int, QString>> &remotas,
                                             const TRenombres &delOtro) const
{
    // Rows of each side grouped by the key their contact had first, which is the name both sides
    // share however they renamed it.
    QHash<QString, QList<int>> aqui, alli;
    for (const auto &f : locales)
        aqui[Origen(f.second)] << f.first;
    for (const auto &f : remotas)
        alli[Origen(f.second)] << f.first;
    TEncuentro r;
    for (const auto &f : locales) {
        const QString origen = Origen(f.second);
        const QList<int> suyas = alli.value(origen);
        // Both must be alone in their group, or the pairing would be a guess. Local row 4 with key
        // B and remote row 9 with key C, renamed from A on each side, give 9 -> 4.
        if (aqui.value(origen).size() == 1 && suyas.size() == 1)
            r.parejas.insert(suyas.front(), f.first);
        else if (suyas.isEmpty() && origen != MayusculasAscii(f.second) &&
                 delOtro.Borrada(delOtro.Destino(origen)))
            r.borradas.insert(f.first, origen);
    }
    return r;
}

TListaTumbas::Par TListaTumbas::ClaveIndice(const QString &log, const QString &clave)
{
    return {MayusculasAscii(log), MayusculasAscii(clave)};
}

void TListaTumbas::Vaciar()
{
    lista_.clear();
    indice_.clear();
}

void TListaTumbas::Anadir(const TTumbaSincro &t)
{
    lista_.append(t);
    // Only the first entry of a pair is ever found.
    const Par k = ClaveIndice(t.Log, t.Clave);
    if (!indice_.contains(k))
        indice_.insert(k, int(lista_.size() - 1));
}

int TListaTumbas::Buscar(const QString &log, const QString &clave) const
{
    return indice_.value(ClaveIndice(log, clave), -1);
}

void TListaTumbas::Quitar(int i)
{
    if (i < 0 || i >= lista_.size())
        return;
    lista_.removeAt(i);
    // Removal shifts the later positions, and a second entry of the same pair may now be the first
    // one. Rebuilding the whole index settles both, at the cost of a pass over the list.
    Reindexar();
}

void TListaTumbas::Cambiar(int i, qint64 momento, const QString &nodo)
{
    if (i < 0 || i >= lista_.size())
        return;
    // Neither field is part of the index key, so the index stays valid without a rebuild.
    lista_[i].Momento = momento;
    lista_[i].Nodo = nodo;
}

void TListaTumbas::Reindexar()
{
    indice_.clear();
    indice_.reserve(lista_.size());
    for (int i = 0; i < lista_.size(); ++i) {
        const Par k = ClaveIndice(lista_[i].Log, lista_[i].Clave);
        if (!indice_.contains(k))
            indice_.insert(k, i);
    }
}

int TListaTumbas::CambiarNodo(const QString &de, const QString &a)
{
    int n = 0;
    for (TTumbaSincro &t : lista_)
        if (t.Nodo == de) {
            t.Nodo = a;
            ++n;
        }
    return n;
}
