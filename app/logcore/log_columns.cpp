/*
 * Measures how wide the log grid's columns must be and keeps the choice of shown columns in the
 * settings. A width is the sum of character widths, rounded up, plus the grid line and 15 pixels;
 * -1 hides a column. A change of font size runs through most of this: the grid takes the new size,
 * the columns are measured again in it, the unticked ones are hidden and the size is stored.
 * Without a GUI application the measuring is skipped.
 */
#include "logcore/log_columns.h"

#include "platform/settings_store.h"
#include "platform/text_codec.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace
{

QString ColCheckKey(int n)
{
    return QStringLiteral("ColCheck") + QString::number(n);
}

// Advance widths of single characters in one font, looked up once each.
// Summing them ignores kerning, which can only make a column a pixel or two
// wider than its widest text, and it keeps sizing a 100 000-contact log at
// a few table look-ups per character instead of one text layout per cell.
class AdvanceCache
{
  public:
    explicit AdvanceCache(const QFont &font) : fm_(font)
    {
        // -1 marks a width not looked up yet; 0 would not do, since a character may really have no
        // advance.
        latin_.fill(-1);
        bytes_.fill(-1);
    }
    qreal Width(const QString &s)
    {
        qreal w = 0;
        for (const QChar ch : s)
            w += Advance(ch);
        return w;
    }
    // A cell as stored, without decoding it.
    qreal Width(const GridCellData &cell)
    {
        // Wide cells hold UTF-16, two bytes to a unit, so their bytes cannot index bytes_.
        if (cell.wide)
            return Width(cell.ToString());
        qreal w = 0;
        for (qsizetype i = 0; i < cell.size; ++i) {
            // char may be signed: without the cast a byte from 0x80 up could become a negative
            // index.
            const auto b = static_cast<unsigned char>(cell.data[i]);
            qreal &a = bytes_[b];
            // Byte 0x80 is the euro sign, U+20AC, so its width lands in other_ as well as in
            // bytes_. Advance does not touch bytes_, so the reference stays valid.
            if (a < 0)
                a = Advance(orv::FromCp1252(cell.data + i, 1).at(0));
            w += a;
        }
        return w;
    }

  private:
    qreal Advance(QChar ch)
    {
        const char16_t u = ch.unicode();
        if (u < latin_.size()) {
            qreal &a = latin_[u];
            if (a < 0)
                a = fm_.horizontalAdvance(ch);
            return a;
        }
        auto it = other_.find(u);
        if (it == other_.end())
            it = other_.insert(u, fm_.horizontalAdvance(ch));
        return it.value();
    }

    QFontMetricsF fm_;
    std::array<qreal, 256> latin_;
    std::array<qreal, 256> bytes_; // by Windows-1252 byte
    QHash<char16_t, qreal> other_;
};

QFont GridFont(const TStringGrid &grid)
{
    QFont f = QGuiApplication::font();
    f.setPointSize(grid.FontSize());
    f.setKerning(false);
    return f;
}

// QFontMetricsF needs a QGuiApplication; with a plain QCoreApplication, or none at all, the cast
// gives null.
bool HaveFonts()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// A widest text of 41.3 pixels with a grid line of 1 gives 42 + 1 + 15 = 58. A column of empty
// cells gets the line and the 15 alone.
int ColumnWidth(const TStringGrid &grid, int column, AdvanceCache &cache)
{
    qreal widest = 0;
    const int rows = grid.RowCount();
    for (int r = 0; r < rows; ++r) {
        const GridCellData cell = grid.CellData(column, r);
        if (!cell.IsEmpty())
            widest = std::max(widest, cache.Width(cell));
    }
    return int(std::ceil(widest)) + grid.GridLineWidth() + 15;
}

// The widest text a column usually holds, besides its title.
const char *const kContenidoUsual[kLogColumns] = {
    "00000",   "EA4ABC/P", "00:00", "0000/00/00", "1.25M",   "DIGITALVOICE",
    "599 001", "599 001",  "000",   "EU",         "00",      "00",
    "EA4ABC",  "",         "N",     "N",          "En Mano", "N",
    "N",       "",         "",      "",           "00000",   "",
    "IN80DO",  "",         "",      "",           "",        "1296.0000"};

} // namespace

void AnchosMinimosLog(TStringGrid &grid)
{
    if (!HaveFonts())
        return;
    AdvanceCache cache(GridFont(grid));
    const int columnas = std::min(grid.ColCount(), kLogColumns);
    for (int c = 0; c < columnas; ++c) {
        const int w = grid.ColWidths(c);
        if (w <= 0)
            continue; // hidden
        const qreal texto =
            std::max(cache.Width(TitulosLog().value(c)), cache.Width(QString::fromUtf8(kContenidoUsual[c])));
        const int minimo = int(std::ceil(texto)) + grid.GridLineWidth() + 15;
        if (w < minimo)
            grid.SetColWidths(c, minimo);
    }
}

ColumnasVisibles ColumnasVisiblesPorDefecto()
{
    ColumnasVisibles v{};
    for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 15, 17, 18, 19, 24, 27})
        v[size_t(c)] = true;
    return v;
}

ColumnasVisibles LeerColumnasVisibles()
{
    // GuardarColumnasVisibles writes "FALSE" for a hidden column too, so this key is filled even
    // when column 0 is hidden; empty is taken as no choice saved.
    if (leekey(QString(), ColCheckKey(1)).isEmpty())
        return ColumnasVisiblesPorDefecto();
    ColumnasVisibles v{};
    for (int n = 1; n <= kLogColumns; ++n)
        v[size_t(n - 1)] = leekey(QString(), ColCheckKey(n)) == QLatin1String("TRUE");
    return v;
}

void GuardarColumnasVisibles(const ColumnasVisibles &visibles)
{
    QList<std::pair<QString, QString>> pares;
    for (int n = 1; n <= kLogColumns; ++n)
        pares.append(
            {ColCheckKey(n), visibles[size_t(n - 1)] ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
    grabakeys(pares);
}

namespace
{
std::function<ColumnasVisibles()> g_fuenteMarcadas;
}

ColumnasVisibles ColumnasMarcadas()
{
    return g_fuenteMarcadas ? g_fuenteMarcadas() : LeerColumnasVisibles();
}

// The source is kept until the next call, so whatever it refers to must live until it is replaced
// or removed.
void SetFuenteColumnasMarcadas(std::function<ColumnasVisibles()> fuente)
{
    g_fuenteMarcadas = std::move(fuente);
}

// Overwrites the width whatever it was, so a hidden column becomes visible.
void AutoSizeCol(TStringGrid &Grid, int Column)
{
    if (!HaveFonts() || Column < 0 || Column >= Grid.ColCount())
        return;
    AdvanceCache cache(GridFont(Grid));
    Grid.SetColWidths(Column, ColumnWidth(Grid, Column, cache));
}

// Only widths change here (unless the grid is too narrow), so the views keep
// their rows and scroll position; no reset.
void colocacolumnas(TStringGrid &grid, const ColumnasVisibles &visibles)
{
    if (grid.ColCount() < kLogColumns)
        grid.SetColCount(kLogColumns);
    if (HaveFonts()) {
        AdvanceCache cache(GridFont(grid));
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetColWidths(c, ColumnWidth(grid, c, cache));
    }
    // Must follow the sizing, which gives hidden columns a positive width too. Columns past the
    // log's own are sized but not hidden here.
    for (int c = 0; c < kLogColumns; ++c)
        if (!visibles[size_t(c)])
            grid.SetColWidths(c, -1);
}

// Each listed size gets its own value plus 7, as 12 gives 19; a size in between, such as 9, gives
// -1.
int AltoFilaParaFuente(int fuente)
{
    switch (fuente) {
    case 8:
        return 15;
    case 10:
        return 17;
    case 12:
        return 19;
    case 14:
        return 21;
    case 16:
        return 23;
    case 18:
        return 25;
    default:
        return -1;
    }
}

bool CambiarFuenteLog(TStringGrid &grid, int fuente, const ColumnasVisibles &visibles)
{
    const int alto = AltoFilaParaFuente(fuente);
    if (alto < 0)
        return false;
    // Comes before colocacolumnas because GridFont reads the size from the grid; the other order
    // would measure in the old font.
    grid.SetFontSize(fuente);
    grid.SetDefaultRowHeight(alto);
    colocacolumnas(grid, visibles);
    grabakey(QString(), QStringLiteral("TamanoGrid"), QString::number(fuente));
    grabakey(QString(), QStringLiteral("AltoGrid"), QString::number(alto));
    return true;
}
