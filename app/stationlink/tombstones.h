// Tombstones: the keys of contacts deleted from a shared log book (or whose
// key an edit changed), so that a merge with another station's copy does
// not bring them back. One list for every log book of the station, each
// entry tagged with its log book; one file, logs/sync_tumbas.dat: Log TAB
// Clave TAB Momento TAB Nodo per line, Windows-1252, CR LF. A line may go on
// with five more fields (see TTumbaSincro); a reader that knows only the
// first four takes them as part of Nodo, which no station compares with
// another's.
//
// Lookups go through a hash index kept beside the list, so a merge over a
// large log does not scan the list once per contact; the index gives the
// same answers, in the same order, as a scan from the start would.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

struct TTumbaSincro {
    QString Log;        // the log book's name (contact file without folder and extension)
    QString Clave;      // QSO key of the contact, as given
    qint64 Momento = 0; // seconds since 1970 of the local clock when it was made
    QString Nodo;       // node id of the station that made it

    // Written only when one of them is set. A tombstone made by an edit
    // that changed the contact's key: the key the contact got (empty for a
    // deletion), so a change that names the old key still finds it.
    QString Sucesor = {};
    // The edits list: the contact's edit counter as this station knows it
    // (each applied edit adds one, in the order the master applied them),
    // the counter before this station's own edits that no master confirmed
    // yet, the id of the message that carries the latest of them, and the
    // counter at which each column last changed ("c:v,c:v").
    qint64 Contador = 0;
    qint64 Base = 0;
    QString MsgId = {};
    QString Columnas = {};

    bool operator==(const TTumbaSincro &) const = default;
};

// One line of the file (without its line end). A TAB or line break inside
// a field would cut the line in the wrong places when it is read back, so
// each is written as a blank.
QString LineaTumba(const TTumbaSincro &t);
// Reads one line: trimmed of blanks and control characters first (TAB
// included), then split at its first three TABs; Nodo is the rest up to a
// fourth TAB, and the fields after it, when there are, fill Sucesor,
// Contador, Base, MsgId and Columnas.
// False when the trimmed line holds fewer than three TABs. A Momento that
// is not a number reads 0.
bool LeerLineaTumba(const QString &linea, TTumbaSincro *t);

// The Columnas field of the edits list: column -> the counter at which it
// last changed, written "c:v" joined by ","; what is no such pair is
// skipped.
QMap<int, qint64> VersionesColumnas(const QString &texto);
QString TextoVersionesColumnas(const QMap<int, qint64> &versiones);

QByteArray ContenidoTumbas(const QList<TTumbaSincro> &tumbas);
// The entries of a file in that format, for the log book `logFiltro` (any
// when empty; compared ignoring the case of A-Z), without those of a blank
// key. False (with the reason) when the file cannot be read; a missing file
// reads as empty.
bool LeerFicheroTumbas(const QString &ruta, const QString &logFiltro, QList<TTumbaSincro> *entradas,
                       QString *error);

// The renames two stations' tombstones record (an old key and the key the
// contact got, in Sucesor), seen together: one contact, renamed apart at
// each side, is told by the key it had before any of them.
class TRenombres
{
  public:
    // The renames and deletions among `entradas` (of the log book `log`
    // only, when given). A key already renamed keeps the first rename.
    void Anotar(const QList<TTumbaSincro> &entradas, const QString &log = {});
    // The key the contact of `clave` had before every rename noted (in
    // capitals); `clave` itself when none.
    QString Origen(const QString &clave) const;
    // Where the renames noted lead `clave`, one after another (in
    // capitals); `clave` itself when none.
    QString Destino(const QString &clave) const;
    // When the contact got the key `clave` by a rename (its tombstone's
    // Momento); 0 when no rename noted gave it.
    qint64 Momento(const QString &clave) const;
    // A deletion of `clave` is noted.
    bool Borrada(const QString &clave) const;

    // Where the renames of two stations meet in a merge. `locales` and
    // `remotas` are the rows (row, key) of each side whose key the other
    // side does not hold; these renames are both sides'. A local row and a
    // remote row whose renames go back to one key, alone of their side
    // there, are one contact renamed apart (`parejas`, remote row -> local
    // row). A local row renamed from a key that the other side deleted,
    // renamed there first or not (`delOtro`: its renames and deletions),
    // with no remote row of that contact, is one whose deletion crossed
    // the rename (`borradas`, row -> the deleted key).
    struct TEncuentro {
        QMap<int, int> parejas;
        QMap<int, QString> borradas;
    };
    TEncuentro Encontrar(const QList<QPair<int, QString>> &locales, const QList<QPair<int, QString>> &remotas,
                         const TRenombres &delOtro) const;

  private:
    // In capitals: old key -> new one, and back; new key -> moment;
    // deleted keys.
    QHash<QString, QString> sucesor_, anterior_;
    QHash<QString, qint64> momento_;
    QSet<QString> borradas_;
};

class TListaTumbas
{
  public:
    const QList<TTumbaSincro> &Entradas() const { return lista_; }
    int Cuenta() const { return int(lista_.size()); }

    void Vaciar();
    void Anadir(const TTumbaSincro &t);
    // Index of the first entry of that log book with that key (both
    // compared ignoring the case of A-Z), or -1.
    int Buscar(const QString &log, const QString &clave) const;
    // Removes entry i; the later ones move up.
    void Quitar(int i);
    // Entry i gets a new moment and node, in its place.
    void Cambiar(int i, qint64 momento, const QString &nodo);
    // Entry i as it stands, to change its other fields in place (the log
    // book and the key stay).
    TTumbaSincro &Entrada(int i) { return lista_[i]; }
    // Every entry made by node `de` is marked as made by node `a`; the
    // number of entries changed.
    int CambiarNodo(const QString &de, const QString &a);

  private:
    using Par = QPair<QString, QString>;
    static Par ClaveIndice(const QString &log, const QString &clave);
    void Reindexar();

    QList<TTumbaSincro> lista_;
    // (log, key) in capitals -> index of its first entry.
    QHash<Par, int> indice_;
};
