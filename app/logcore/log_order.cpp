#include "logcore/log_order.h"

#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

// The station link's trace file; the link owns the file, the order and
// numbering of the log only add their two lines to it.
void TrazaOrdenSincro(const QString &texto)
{
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_sync.log")),
                  LogTimeStamp() + QStringLiteral("  ") + texto + QStringLiteral("\r\n"), 1);
}

// The rank of every text under the user's locale, ignoring letter case:
// texts that compare equal get equal ranks. Each text is turned into a
// collation key once, so ranking costs n keys and n log n cheap key
// comparisons. Qt's "C" locale ignores the case setting for keys, so there
// the texts are case-folded and compared as they are.
template <typename Key, typename Less> std::vector<int> RanksOf(const std::vector<Key> &keys, Less less)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    std::vector<int> rank(keys.size());
    int current = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && less(keys[size_t(order[i - 1])], keys[size_t(order[i])]))
            ++current;
        rank[size_t(order[i])] = current;
    }
    return rank;
}

// An ASCII text folds in place; anything else goes through Qt's folding.
void FoldCase(QString &t)
{
    QChar *p = t.data();
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i].unicode() >= 0x80) {
            t = t.toCaseFolded();
            return;
        }
        if (p[i].unicode() >= u'A' && p[i].unicode() <= u'Z')
            p[i] = QChar(char16_t(p[i].unicode() + 32));
    }
}

// Hands `fn` the texts' sort keys with their comparison: the case-folded
// texts in the C locale, else the collator's case-blind keys.
template <typename Fn> std::vector<int> WithTextKeys(std::vector<QString> texts, Fn fn)
{
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        for (QString &t : texts)
            FoldCase(t);
        return fn(texts, [](const QString &a, const QString &b) { return a < b; });
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString &t : texts)
        keys.push_back(collator.sortKey(t));
    return fn(keys, [](const QCollatorSortKey &a, const QCollatorSortKey &b) { return a.compare(b) < 0; });
}

std::vector<int> TextRanks(std::vector<QString> texts)
{
    return WithTextKeys(std::move(texts), [](const auto &keys, auto less) { return RanksOf(keys, less); });
}

// Rows with equal keys keep their order, in both directions.
template <typename Key, typename Less>
std::vector<int> StableOrder(const std::vector<Key> &keys, bool ascending, Less less)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    if (ascending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    return order;
}

// The order of the texts (as TextRanks compares them), stable.
std::vector<int> TextOrder(std::vector<QString> texts, bool ascending)
{
    return WithTextKeys(std::move(texts), [ascending](const auto &keys, auto less) {
        return StableOrder(keys, ascending, less);
    });
}

void Permute(TStringGrid &grid, int first, const std::vector<int> &order)
{
    if (order.size() < 2)
        return;
    GridUpdate update(grid);
    grid.PermuteRows(first, order);
}

// In the "C" locale a column whose every key is ASCII (calls, numbers,
// dates: nearly always) sorts on its stored bytes, lower-cased, with no
// string per row: for ASCII, byte order is the order of the folded texts.
// `bytes(r, out)` appends row r's key and is false for a key that is not
// ASCII; then nothing is sorted and the caller takes the text path.
template <typename Bytes>
bool AsciiOrder(int first, int last, bool ascending, Bytes bytes, std::vector<int> *order)
{
    const size_t n = size_t(last - first + 1);
    std::string keys;
    std::vector<uint32_t> at;
    at.reserve(n + 1);
    at.push_back(0);
    for (int r = first; r <= last; ++r) {
        if (!bytes(r, keys))
            return false;
        at.push_back(uint32_t(keys.size()));
    }
    for (char &c : keys)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    const auto key = [&](int i) {
        return std::string_view(keys.data() + at[size_t(i)], at[size_t(i) + 1] - at[size_t(i)]);
    };
    order->resize(n);
    std::iota(order->begin(), order->end(), 0);
    if (ascending)
        std::stable_sort(order->begin(), order->end(), [&](int a, int b) { return key(a) < key(b); });
    else
        std::stable_sort(order->begin(), order->end(), [&](int a, int b) { return key(b) < key(a); });
    return true;
}

// A cell's bytes appended to `out` without the character `drop` (0: none);
// false when the cell is not ASCII.
bool AppendAscii(std::string &out, const GridCellData &d, char drop = 0)
{
    if (d.wide)
        return false;
    for (qsizetype i = 0; i < d.size; ++i) {
        const char c = d.data[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        if (c != drop || drop == 0)
            out += c;
    }
    return true;
}

// Sorts rows first..last by a text that depends only on `id` of the row.
// While the rows hold few distinct ids (equal stored cells: a column of
// bands, modes, zones, flags), each id's text is made and ranked once and
// the rows are sorted by rank; a column of mostly distinct values (calls,
// numbers) is sorted by one text per row.
template <typename Id, typename Text, typename Bytes>
void SortRowsById(TStringGrid &grid, int first, int last, bool ascending, Id id, Text text, Bytes bytes)
{
    if (last <= first)
        return;
    constexpr size_t kFewIds = 4096;
    const size_t n = size_t(last - first + 1);
    std::unordered_map<uint64_t, int> distinct;
    std::vector<QString> texts;
    std::vector<int> rowKey;
    rowKey.reserve(n);
    for (int r = first; r <= last && distinct.size() <= kFewIds; ++r) {
        const auto [it, fresh] = distinct.emplace(id(r), int(texts.size()));
        if (fresh)
            texts.push_back(text(r));
        rowKey.push_back(it->second);
    }
    if (distinct.size() > kFewIds) {
        if (QLocale().language() == QLocale::C) {
            std::vector<int> order;
            if (AsciiOrder(first, last, ascending, bytes, &order)) {
                Permute(grid, first, order);
                return;
            }
        }
        texts.clear();
        texts.reserve(n);
        for (int r = first; r <= last; ++r)
            texts.push_back(text(r));
        Permute(grid, first, TextOrder(std::move(texts), ascending));
        return;
    }
    const std::vector<int> textRank = TextRanks(std::move(texts));
    std::vector<int> rank(n);
    for (size_t i = 0; i < n; ++i)
        rank[i] = textRank[size_t(rowKey[i])];
    Permute(grid, first, StableOrder(rank, ascending, [](int a, int b) { return a < b; }));
}

void SortByColumn(TStringGrid &grid, int column, int first, int last, bool ascending)
{
    SortRowsById(
        grid, first, last, ascending, [&](int r) { return uint64_t(grid.CellRef(column, r)); },
        [&](int r) { return grid.Cells(column, r); },
        [&](int r, std::string &out) { return AppendAscii(out, grid.CellData(column, r)); });
}

// Appends a cell without the character `drop`, straight from its stored
// bytes when they are ASCII.
void AppendWithout(QString &out, const GridCellData &d, char drop)
{
    bool ascii = !d.wide;
    for (qsizetype i = 0; ascii && i < d.size; ++i)
        ascii = static_cast<unsigned char>(d.data[i]) < 0x80;
    if (!ascii) {
        out += d.ToString().remove(QLatin1Char(drop));
        return;
    }
    for (qsizetype i = 0; i < d.size; ++i)
        if (d.data[i] != drop)
            out += QLatin1Char(d.data[i]);
}

QString DateTimeKey(const TStringGrid &grid, int row)
{
    const GridCellData date = grid.CellData(kColFecha, row);
    const GridCellData time = grid.CellData(kColUtc, row);
    QString key;
    key.reserve(date.size + time.size);
    AppendWithout(key, date, '/');
    AppendWithout(key, time, ':');
    return key;
}

struct SortKeyItem {
    const char *text; // UTF-8
    int column;
    bool alwaysAscending;
};

constexpr SortKeyItem kSortKeys[] = {
    {"Número de Contacto", kColNumeral, false},
    {"Fecha y Hora", kColFecha, false},
    {"Indicativo", kColDistintivo, false},
    {"Banda", kColBanda, false},
    {"Modo", kColModo, false},
    {"DXCC", kColDxcc, false},
    {"Continente", kColCont, false},
    {"Zona CQ", kColCq, false},
    {"Zona ITU", kColItu, false},
    {"Operador", kColOperador, false},
    {"eQSL Rc.", kColEqslRc, true},
    {"QSL Rc.", kColQslRec, true},
    {"Diplomas", kColDiplomas, false},
};
constexpr int kSortKeyCount = int(sizeof(kSortKeys) / sizeof(kSortKeys[0]));

} // namespace

void Sortgrid(TStringGrid &Grid, int SortCol, unsigned char by)
{
    const int first = Grid.FixedRows();
    const int last = Grid.RowCount() - 2;
    if (last <= first)
        return;
    if (SortCol == kColFecha)
        SortRowsById(
            Grid, first, last, by != 0,
            [&](int r) { return (uint64_t(Grid.CellRef(kColFecha, r)) << 32) | Grid.CellRef(kColUtc, r); },
            [&](int r) { return DateTimeKey(Grid, r); },
            [&](int r, std::string &out) {
                return AppendAscii(out, Grid.CellData(kColFecha, r), '/') &&
                       AppendAscii(out, Grid.CellData(kColUtc, r), ':');
            });
    else
        SortByColumn(Grid, SortCol, first, last, by != 0);
}

void QuickSort(TStringGrid &StringGrid, int Column, int L, int R)
{
    L = std::max(L, 0);
    R = std::min(R, StringGrid.RowCount() - 1);
    if (R <= L)
        return;
    SortByColumn(StringGrid, Column, L, R, true);
}

void ReenumerarLog(TStringGrid &grid)
{
    const int last = grid.RowCount() - 2;
    if (last < 1)
        return;
    GridUpdate update(grid);
    for (int r = 1; r <= last; ++r)
        grid.SetCell(kColNumeral, r, QString::number(r).rightJustified(5, u'0'));
}

namespace
{

bool AsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Appends a cell trimmed (in upper case when asked) to a key. ASCII cells,
// nearly all of them, go straight from the stored bytes; anything else
// through QString, whose rules they then follow exactly.
void AppendField(QString &key, const TStringGrid &grid, int col, int row, bool upper)
{
    const GridCellData d = grid.CellData(col, row);
    const auto *p = reinterpret_cast<const unsigned char *>(d.data);
    bool ascii = !d.wide;
    for (qsizetype i = 0; ascii && i < d.size; ++i)
        ascii = p[i] < 0x80;
    if (!ascii) {
        const QString t = d.ToString().trimmed();
        key += upper ? t.toUpper() : t;
        return;
    }
    qsizetype b = 0, e = d.size;
    while (b < e && AsciiSpace(p[b]))
        ++b;
    while (e > b && AsciiSpace(p[e - 1]))
        --e;
    for (qsizetype i = b; i < e; ++i) {
        char c = char(p[i]);
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 32);
        key += QLatin1Char(c);
    }
}

} // namespace

QString ClaveOrdenFecha(const TStringGrid &grid, int ARow)
{
    QString key = DateTimeKey(grid, ARow);
    key.reserve(key.size() + 80);
    const struct {
        int col;
        bool upper;
    } fields[] = {{kColDistintivo, true}, {kColBanda, true}, {kColModo, true},     {kColFrecuencia, false},
                  {kColRstE, false},      {kColRstR, false}, {kColLocator, false}, {kColComentarios, false}};
    for (const auto &f : fields) {
        key += u'|';
        AppendField(key, grid, f.col, ARow, f.upper);
    }
    for (QChar &c : key)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return key;
}

void OrdenarLogPorFecha(TStringGrid &grid)
{
    const int n = grid.RowCount() - 2;
    if (n < 2)
        return;
    std::vector<QString> keys;
    keys.reserve(size_t(n));
    for (int p = 1; p <= n; ++p) {
        QString key = ClaveOrdenFecha(grid, p);
        key += u'\t';
        key += QString::number(p);
        keys.push_back(std::move(key));
    }
    Permute(grid, 1, TextOrder(std::move(keys), true));
    TrazaOrdenSincro(QStringLiteral("Log ordenado por fecha (%1 QSOs)").arg(n));
}

void NumeralesLibres::Anotar(const QString &numeral)
{
    bool ok = false;
    const qint64 n = numeral.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    usados_.insert(n);
    mayor_ = std::max(mayor_, n);
}

QString NumeralesLibres::Para(const QString &numeral)
{
    bool ok = false;
    const qint64 n = numeral.trimmed().toLongLong(&ok);
    if (ok && !usados_.contains(n)) {
        Anotar(numeral);
        return numeral;
    }
    const QString libre = QString::number(mayor_ + 1).rightJustified(5, QLatin1Char('0'));
    Anotar(libre);
    return libre;
}

bool ReenumerarLogManual(TStringGrid &grid, bool enlaceSincroActivo)
{
    if (enlaceSincroActivo) {
        orv::ShowMessage(QStringLiteral("No se puede re-enumerar mientras haya equipos conectados."));
        return false;
    }
    const int row = grid.Row();
    if (row < 1 || row > grid.RowCount() - 2)
        return false;
    ReenumerarLog(grid);
    TrazaOrdenSincro(QStringLiteral("Log reenumerado manualmente"));
    return true;
}

const QStringList &TextosClavesOrden()
{
    static const QStringList texts = [] {
        QStringList l;
        for (const SortKeyItem &k : kSortKeys)
            l << QString::fromUtf8(k.text);
        return l;
    }();
    return texts;
}

int ColumnaClaveOrden(int item)
{
    return item >= 0 && item < kSortKeyCount ? kSortKeys[item].column : -1;
}

bool DireccionOrdenHabilitada(int item)
{
    return !(item >= 0 && item < kSortKeyCount && kSortKeys[item].alwaysAscending);
}

void OrdenarLogPorClave(TStringGrid &grid, int item, bool ascendente)
{
    if (item < 0 || item >= kSortKeyCount)
        return;
    const SortKeyItem &key = kSortKeys[item];
    if (key.alwaysAscending)
        QuickSort(grid, key.column, 1, grid.RowCount() - 2);
    else
        Sortgrid(grid, key.column, ascendente ? 1 : 0);
}

void PrepararCombosOrden(QComboBox *ComboBox4, QComboBox *ComboBox5)
{
    const QString hint = QStringLiteral("Orden de los contactos en el log");
    ComboBox4->clear();
    ComboBox4->addItems(TextosClavesOrden());
    ComboBox4->setCurrentIndex(-1);
    ComboBox4->setToolTip(hint);
    ComboBox5->clear();
    ComboBox5->addItems({QStringLiteral("Asc."), QStringLiteral("Des.")});
    ComboBox5->setCurrentIndex(0);
    ComboBox5->setToolTip(hint);
}

void ComboBox4Change(TStringGrid &grid, QComboBox *ComboBox4, QComboBox *ComboBox5)
{
    struct BusyCursor {
        const bool on = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
        BusyCursor()
        {
            if (on)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~BusyCursor()
        {
            if (on)
                QApplication::restoreOverrideCursor();
        }
    } busy;
    const int item = ComboBox4->currentIndex();
    OrdenarLogPorClave(grid, item, ComboBox5->currentIndex() != 1);
    if (item >= 0)
        ComboBox5->setEnabled(DireccionOrdenHabilitada(item));
}
