// The three reference tables read from the program folder at start-up:
// entities and their prefixes (dxfile.dat), the 27 MHz CB divisions
// (divisiones.csv) and the DX cluster servers (dxclist.qdx). They are
// loaded once and never written afterwards, so any thread may read them
// without a lock. Rows keep the file order and the texts as stored; the
// lookups run on indexes built at loading that give exactly what a scan of
// the rows from the top would give.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One line of dxfile.dat: "name:cq:itu:cont:lat:lon:offset:dxcc:prefix;".
// Longitude is stored positive west and the offset as the hours to add to
// local time to obtain UTC; blanks are removed from every field but the
// name (and tabs from the prefix).
struct TEntityRow {
    QString nombre;  // 0
    QString cq;      // 1
    QString itu;     // 2
    QString conti;   // 3
    QString lati;    // 4
    QString longi;   // 5
    QString huso;    // 6
    QString dxcc;    // 7
    QString prefijo; // 8
};

// One line of divisiones.csv: "number,name,continent,locator"; the name is
// the entity name of dxfile.dat without its blanks.
struct TDivisionRow {
    QString numero;
    QString nombre;
    QString conti;
    QString locator;
};

// One line of dxclist.qdx: "name;field1;field2;". Only the name is used.
struct TClusterRow {
    QString nombre;
    QString campo1;
    QString campo2;
};

class TReferenceTables
{
  public:
    // Each table starts with one empty row, as an unread file leaves it.
    TReferenceTables();

    // Loaders: the file read whole (a UTF-8 or UTF-16 byte-order mark picks
    // that encoding, otherwise Windows-1252), one row per line. False when
    // the file cannot be read; that table then keeps its one empty row and
    // the other tables are not affected.
    bool LoadEntities(const QString &path);
    bool LoadDivisions(const QString &path);
    bool LoadClusters(const QString &path);
    // The same from text already in memory.
    void SetEntitiesText(const QString &text);
    void SetDivisionsText(const QString &text);
    void SetClustersText(const QString &text);
    // dxfile.dat, divisiones.csv and dxclist.qdx of a folder (each file on
    // its own: a missing one is written to the error log and skipped).
    static std::shared_ptr<TReferenceTables> LoadFromFolder(const QString &folder);

    // The entity table (one row per prefix, file order).
    const std::vector<TEntityRow> &Entidades() const { return entities_; }
    // The CB division table.
    const std::vector<TDivisionRow> &Divisiones() const { return divisions_; }
    // The cluster server table: one row per line and one empty row after
    // the last one.
    const std::vector<TClusterRow> &Clusters() const { return clusters_; }

    // Topmost entity row whose prefix equals `prefix` ignoring case; -1.
    int FindPrefixRow(QStringView prefix) const;
    // Last division row whose number equals `numero` exactly; -1.
    int FindDivisionRow(const QString &numero) const;
    // Topmost entity row whose name, blanks removed, equals `nombre` with
    // its blanks removed, ignoring case; -1. (Division names are stored
    // without blanks, entity names with them.)
    int FindEntityByName(const QString &nombre) const;

    // What the entity lookup hands out for a row, worked out once at
    // loading: longitude turned positive east and the offset turned into
    // local time minus UTC (sign flipped as text), the reference locator,
    // and whether the coordinates are readable and in range.
    struct EntityView {
        QString lati;    // column 4, trimmed
        QString longi;   // column 5 trimmed, sign flipped
        QString huso;    // column 6, sign flipped
        QString locator; // empty when the coordinates are not valid
        bool coordsValid = false;
    };
    const EntityView &View(int row) const { return views_[size_t(row)]; }

  private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };
    using Index = std::unordered_map<std::u16string, int, KeyHash, std::equal_to<>>;

    bool LoadInto(const QString &path, void (TReferenceTables::*set)(const QString &));
    void BuildEntityIndexes();
    void BuildDivisionIndex();

    std::vector<TEntityRow> entities_;
    std::vector<TDivisionRow> divisions_;
    std::vector<TClusterRow> clusters_;
    std::vector<EntityView> views_;
    Index prefixIndex_;                 // folded prefix -> topmost row
    Index nameIndex_;                   // folded name without blanks -> topmost row
    QHash<QString, int> divisionIndex_; // number -> last row
};

// A sign flip done on the text as the tables store it: a text holding a "-"
// loses every "-", any other text gets one in front ("3.43" -> "-3.43",
// "-3.43" -> "3.43", "--1" -> "1", "" -> "-").
QString FlipSignText(const QString &text);

// Case folding of a key as the table lookups compare it.
std::u16string FoldKey(QStringView s);

// The process-wide tables every window reads. Never null: before loading it
// holds the empty tables. Installing replaces them for later readers; a
// reader keeps the tables it took for as long as it holds the pointer.
std::shared_ptr<const TReferenceTables> TablasReferencia();
void InstalarTablasReferencia(std::shared_ptr<const TReferenceTables> tablas);

// The hidden reference window of the start-up sequence. Creating it loads
// the three files of the program folder and installs them as the tables of
// the process. It is never shown.
class TForm2 : public QWidget
{
    Q_OBJECT
  public:
    explicit TForm2(QWidget *parent = nullptr);
    void FormCreate();
    std::shared_ptr<const TReferenceTables> Tablas() const { return tablas_; }

  private:
    std::shared_ptr<const TReferenceTables> tablas_;
};
