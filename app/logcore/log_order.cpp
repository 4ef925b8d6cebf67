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

// The order of the texts under the user's locale, ignoring letter case. Each
// text is turned into a collation key once, so a sort costs n keys and
// n log n cheap key comparisons. Qt's "C" locale ignores the case setting
// for keys, so there the texts are case-folded and compared as they are.
std::vector<int> TextOrder(const std::vector<QString> &texts, bool ascending)
{
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        std::vector<QString> folded;
        folded.reserve(texts.size());
        for (const QString &t : texts)
            folded.push_back(t.toCaseFolded());
        return StableOrder(folded, ascending, [](const QString &a, const QString &b) { return a < b; });
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString &t : texts)
        keys.push_back(collator.sortKey(t));
    return StableOrder(keys, ascending,
                       [](const QCollatorSortKey &a, const QCollatorSortKey &b) { return a.compare(b) < 0; });
}

void SortRows(TStringGrid &grid, int first, const std::vector<QString> &keys, bool ascending)
{
    if (keys.size() < 2)
        return;
    const std::vector<int> order = TextOrder(keys, ascending);
    GridUpdate update(grid);
    grid.PermuteRows(first, order);
}

QString DateTimeKey(const TStringGrid &grid, int row)
{
    QString date = grid.Cells(kColFecha, row);
    QString time = grid.Cells(kColUtc, row);
    return date.remove(u'/') + time.remove(u':');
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
    std::vector<QString> keys;
    keys.reserve(size_t(last - first + 1));
    for (int r = first; r <= last; ++r)
        keys.push_back(SortCol == kColFecha ? DateTimeKey(Grid, r) : Grid.Cells(SortCol, r));
    SortRows(Grid, first, keys, by != 0);
}

void QuickSort(TStringGrid &StringGrid, int Column, int L, int R)
{
    L = std::max(L, 0);
    R = std::min(R, StringGrid.RowCount() - 1);
    if (R <= L)
        return;
    std::vector<QString> keys;
    keys.reserve(size_t(R - L + 1));
    for (int r = L; r <= R; ++r)
        keys.push_back(StringGrid.Cells(Column, r));
    SortRows(StringGrid, L, keys, true);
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

QString ClaveOrdenFecha(const TStringGrid &grid, int ARow)
{
    const auto up = [&](int col) { return grid.Cells(col, ARow).trimmed().toUpper(); };
    const auto trim = [&](int col) { return grid.Cells(col, ARow).trimmed(); };
    QString key = DateTimeKey(grid, ARow) + u'|' +
                  QStringList{up(kColDistintivo), up(kColBanda),  up(kColModo),      trim(kColFrecuencia),
                              trim(kColRstE),     trim(kColRstR), trim(kColLocator), trim(kColComentarios)}
                      .join(u'|');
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
    for (int p = 1; p <= n; ++p)
        keys.push_back(ClaveOrdenFecha(grid, p) + u'\t' + QString::number(p));
    SortRows(grid, 1, keys, true);
    TrazaOrdenSincro(QStringLiteral("Log ordenado por fecha (%1 QSOs)").arg(n));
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
