/*
 * Reads the entity, division and cluster tables from text and shares them with the rest of the
 * program. A loader reads a file, FillRows turns each line into a row through the table's own
 * parser, and the entity and division setters then rebuild their indexes, whose values are row
 * numbers and hold only for the rows they were built from. A filled TReferenceTables is published
 * as a const snapshot in one atomic slot: TablasReferencia hands out the current one, and a holder
 * keeps its snapshot alive after a newer one is installed.
 */
#include "logcore/reference_tables.h"

#include "logcore/geodesy.h"
#include "logcore/number_parse.h"
#include "logcore/shipped_tables.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <atomic>

namespace
{

QString RemoveBlanks(const QString &s)
{
    QString out = s;
    out.remove(QLatin1Char(' '));
    return out;
}

// Field k of a line whose fields are each closed by `sep`: the text between
// the (k-1)-th and k-th separator. A field that is not closed gets the rest
// of the line; a field past the end of the line is empty.
struct FieldCursor {
    const QString &line;
    qsizetype pos = 0;
    QString Next(QChar sep)
    {
        if (pos > line.size())
            return QString();
        const qsizetype end = line.indexOf(sep, pos);
        QString field;
        if (end < 0) {
            field = line.mid(pos);
            // One past the end marks the line as used up; pos equal to the size still stands for a
            // last, empty field, as after "a:".
            pos = line.size() + 1;
        } else {
            field = line.mid(pos, end - pos);
            pos = end + 1;
        }
        return field;
    }
};

TEntityRow ParseEntityLine(const QString &line)
{
    FieldCursor c{line};
    TEntityRow r;
    r.nombre = c.Next(QLatin1Char(':'));
    // The order here is the order of the columns in the line: "X:14:37:EU:40:4:-1:100:EA;" gives
    // cq "14", itu "37" and so on, up to dxcc "100" and prefijo "EA".
    QString *fields[] = {&r.cq, &r.itu, &r.conti, &r.lati, &r.longi, &r.huso, &r.dxcc};
    for (QString *f : fields)
        *f = RemoveBlanks(c.Next(QLatin1Char(':')));
    QString prefix = c.Next(QLatin1Char(';'));
    prefix.remove(QLatin1Char(' '));
    prefix.remove(QLatin1Char('\t'));
    r.prefijo = prefix;
    return r;
}

TDivisionRow ParseDivisionLine(const QString &line)
{
    FieldCursor c{line};
    TDivisionRow r;
    r.numero = RemoveBlanks(c.Next(QLatin1Char(',')));
    r.nombre = RemoveBlanks(c.Next(QLatin1Char(',')));
    r.conti = RemoveBlanks(c.Next(QLatin1Char(',')));
    // The locator is the six characters after the third comma.
    r.locator = c.pos <= line.size() ? RemoveBlanks(line.mid(c.pos, 6)) : QString();
    return r;
}

// Fields after the first count only when a ";" closes them, unlike with FieldCursor: "a;b;c" gives
// nombre "a" and campo1 "b" but leaves campo2 empty, and "a;b" fills nombre alone.
TClusterRow ParseClusterLine(const QString &line)
{
    TClusterRow r;
    const qsizetype s1 = line.indexOf(QLatin1Char(';'));
    if (s1 < 0) {
        r.nombre = line;
        return r;
    }
    r.nombre = line.left(s1);
    const qsizetype s2 = line.indexOf(QLatin1Char(';'), s1 + 1);
    if (s2 < 0)
        return r;
    r.campo1 = line.mid(s1 + 1, s2 - s1 - 1);
    const qsizetype s3 = line.indexOf(QLatin1Char(';'), s2 + 1);
    if (s3 >= 0)
        r.campo2 = line.mid(s2 + 1, s3 - s2 - 1);
    return r;
}

// One row per line of the text, in order.
template <class Row> void FillRows(std::vector<Row> &rows, const QString &text, Row (*parse)(const QString &))
{
    const QStringList lines = orv::SplitLines(text);
    rows.clear();
    // The extra place is for the empty row that SetClustersText appends.
    rows.reserve(size_t(lines.size()) + 1);
    for (const QString &line : lines)
        rows.push_back(parse(line));
}

std::atomic<std::shared_ptr<const TReferenceTables>> &InstalledSlot()
{
    // Built at the first call and never null, so readers get empty tables before anything is
    // installed.
    static std::atomic<std::shared_ptr<const TReferenceTables>> slot{std::make_shared<TReferenceTables>()};
    return slot;
}

} // namespace

// Works on the text so that the digits stay as written: "4.50" becomes "-4.50" and "-3.7" becomes
// "3.7". An empty text becomes "-", which ParseLooseFloatDef answers with its default.
QString FlipSignText(const QString &text)
{
    if (text.contains(QLatin1Char('-'))) {
        QString out = text;
        out.remove(QLatin1Char('-'));
        return out;
    }
    return QLatin1Char('-') + text;
}

std::u16string FoldKey(QStringView s)
{
    std::u16string out;
    out.reserve(size_t(s.size()));
    bool ascii = true;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        out += (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    }
    if (ascii)
        return out;
    const QString folded = s.toString().toCaseFolded();
    return std::u16string(reinterpret_cast<const char16_t *>(folded.utf16()), size_t(folded.size()));
}

TReferenceTables::TReferenceTables()
{
    // Empty texts run the setters once, so a new object already has a blank row in each table and
    // indexes that match.
    SetEntitiesText(QString());
    SetDivisionsText(QString());
    SetClustersText(QString());
}

void TReferenceTables::SetEntitiesText(const QString &text)
{
    FillRows(entities_, text, ParseEntityLine);
    if (entities_.empty())
        entities_.emplace_back();
    BuildEntityIndexes();
}

void TReferenceTables::SetDivisionsText(const QString &text)
{
    FillRows(divisions_, text, ParseDivisionLine);
    if (divisions_.empty())
        divisions_.emplace_back();
    BuildDivisionIndex();
}

void TReferenceTables::SetClustersText(const QString &text)
{
    FillRows(clusters_, text, ParseClusterLine);
    clusters_.emplace_back(); // the table always ends with an empty row
}

bool TReferenceTables::LoadEntities(const QString &path)
{
    return LoadInto(path, &TReferenceTables::SetEntitiesText);
}

bool TReferenceTables::LoadDivisions(const QString &path)
{
    return LoadInto(path, &TReferenceTables::SetDivisionsText);
}

bool TReferenceTables::LoadClusters(const QString &path)
{
    return LoadInto(path, &TReferenceTables::SetClustersText);
}

// Reads the file before calling the setter, so a failed read is logged and leaves the table as it
// was. The member pointer lets the three tables share this path.
bool TReferenceTables::LoadInto(const QString &path, void (TReferenceTables::*set)(const QString &))
{
    QString text;
    if (!orv::ReadTextFile(path, &text)) {
        TrazaError(QStringLiteral("No se pudo leer la tabla ") + path);
        return false;
    }
    (this->*set)(text);
    return true;
}

// The load results are not looked at: a table whose file cannot be read keeps its blank row, and
// the others load all the same.
std::shared_ptr<TReferenceTables> CargarTablasEnviadas()
{
    auto t = std::make_shared<TReferenceTables>();
    t->LoadEntities(orv::ShippedFile(QStringLiteral("dxfile.dat")));
    t->LoadDivisions(orv::ShippedFile(QStringLiteral("divisiones.csv")));
    t->LoadClusters(orv::ShippedFile(QStringLiteral("dxclist.qdx")));
    return t;
}

std::shared_ptr<TReferenceTables> TReferenceTables::LoadFromFolder(const QString &folder)
{
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    auto t = std::make_shared<TReferenceTables>();
    t->LoadEntities(dir + QStringLiteral("dxfile.dat"));
    t->LoadDivisions(dir + QStringLiteral("divisiones.csv"));
    t->LoadClusters(dir + QStringLiteral("dxclist.qdx"));
    return t;
}

// views_ runs parallel to entities_: element i belongs to row i, so both indexes and views are
// rebuilt together from the current rows.
void TReferenceTables::BuildEntityIndexes()
{
    prefixIndex_.clear();
    nameIndex_.clear();
    views_.clear();
    prefixIndex_.reserve(entities_.size());
    views_.reserve(entities_.size());
    for (size_t i = 0; i < entities_.size(); ++i) {
        const TEntityRow &r = entities_[i];
        prefixIndex_.try_emplace(FoldKey(r.prefijo), int(i)); // the topmost row keeps the key
        nameIndex_.try_emplace(FoldKey(RemoveBlanks(r.nombre)), int(i));

        EntityView v;
        v.lati = r.lati.trimmed();
        v.longi = FlipSignText(r.longi.trimmed());
        v.huso = FlipSignText(r.huso);
        // 999 lies outside both ranges, so an unreadable text fails the check below and the
        // locator stays empty.
        const double lat = ParseLooseFloatDef(v.lati, 999);
        const double lon = ParseLooseFloatDef(v.longi, 999);
        v.coordsValid = lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
        if (v.coordsValid)
            v.locator = LatLonToLocator(lat, lon);
        views_.push_back(std::move(v));
    }
}

void TReferenceTables::BuildDivisionIndex()
{
    divisionIndex_.clear();
    for (size_t i = 0; i < divisions_.size(); ++i)
        divisionIndex_.insert(divisions_[i].numero, int(i)); // the last row keeps the key
}

// Gives the topmost row whose prefix equals this one regardless of case, or -1. The stack path
// must fold exactly as FoldKey does, since the index keys were made with it: "EA4" is looked up as
// "ea4". Prefixes over 16 characters or with characters beyond ASCII take the FoldKey path at the
// end.
int TReferenceTables::FindPrefixRow(QStringView prefix) const
{
    char16_t buf[16];
    if (prefix.size() <= qsizetype(std::size(buf))) {
        // Fast path for the usual ASCII call: fold into a stack buffer.
        qsizetype n = 0;
        for (const QChar c : prefix) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                n = -1;
                break;
            }
            buf[n++] = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
        }
        if (n >= 0) {
            const auto it = prefixIndex_.find(std::u16string_view(buf, size_t(n)));
            return it == prefixIndex_.end() ? -1 : it->second;
        }
    }
    const auto it = prefixIndex_.find(FoldKey(prefix));
    return it == prefixIndex_.end() ? -1 : it->second;
}

int TReferenceTables::FindDivisionRow(const QString &numero) const
{
    return divisionIndex_.value(numero, -1);
}

int TReferenceTables::FindEntityByName(const QString &nombre) const
{
    // Same treatment as the index keys, so "San Marino" and "SANMARINO" find the same row.
    const auto it = nameIndex_.find(FoldKey(RemoveBlanks(nombre)));
    return it == nameIndex_.end() ? -1 : it->second;
}

std::shared_ptr<const TReferenceTables> TablasReferencia()
{
    return InstalledSlot().load();
}

void InstalarTablasReferencia(std::shared_ptr<const TReferenceTables> tablas)
{
    // Null is replaced by empty tables, which is why TablasReferencia never returns null.
    if (!tablas)
        tablas = std::make_shared<TReferenceTables>();
    InstalledSlot().store(std::move(tablas));
}

TForm2::TForm2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    hide();
    FormCreate();
}

void TForm2::FormCreate()
{
    auto t = CargarTablasEnviadas();
    // The form and the slot share one object, already filled; changing it after this point would
    // alter what readers are using.
    tablas_ = t;
    InstalarTablasReferencia(std::move(t));
}
