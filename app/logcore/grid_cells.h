// The cells of a string grid, stored compactly.
//
// A log book of 100 000 contacts has three million cells, most of them a
// few characters long and many of them repeating (bands, modes, flags,
// zones). One QString per cell costs tens of bytes each before the text, so
// the cells live instead in byte arenas, in the contact file's own code page
// (Windows-1252), and are turned into QString only when read:
//
// - Every cell is a 32-bit reference: 0 for the empty cell, otherwise the
//   chunk and the position of its bytes. Equal short values of a column read
//   from a file share their bytes, so equal references mean equal texts (not
//   the other way round).
// - A cell's bytes start with its length and two flags: "wide" (the text
//   holds characters the code page has not, kept as UTF-16 so nothing is
//   lost in memory; the file writer turns them into '?' as it always did)
//   and "line break" (the text holds CR or LF, which the file writer stores
//   as "\n").
// - References sit in pages of 1024 rows, row by row. Copying the cells
//   (a save's snapshot, a grid copy) shares every page and chunk; the first
//   write into a shared page copies that page only, and new bytes never go
//   into a chunk another copy can see. A snapshot therefore stays valid and
//   unchanged, and may be read on another thread, while the grid goes on.
// - Overwriting a cell appends its new bytes; the old ones become garbage
//   that a compaction reclaims once the garbage outweighs the live bytes, so
//   a write costs the length of its text, amortised.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// One cell as stored: its bytes (Windows-1252, or UTF-16LE when wide).
struct GridCellData {
    const char *data = nullptr;
    qsizetype size = 0;
    bool wide = false;
    bool lineBreak = false;

    bool IsEmpty() const { return size == 0; }
    QString ToString() const;
    // True when the cell is exactly this ASCII text.
    bool Is(std::string_view ascii) const
    {
        return !wide && size_t(size) == ascii.size() &&
               (size == 0 || std::memcmp(data, ascii.data(), size_t(size)) == 0);
    }
};

class GridCells
{
  public:
    using Ref = uint32_t;
    static constexpr Ref kEmpty = 0;
    static constexpr uint8_t kWide = 1;
    static constexpr uint8_t kLineBreak = 2;

    GridCells() = default;
    GridCells(int cols, int rows);

    int Cols() const { return cols_; }
    int Rows() const { return rows_; }

    // Reading; col and row must be inside the grid.
    Ref CellRef(int col, int row) const { return RowRefs(row)[col]; }
    GridCellData Data(Ref ref) const;
    GridCellData Cell(int col, int row) const { return Data(CellRef(col, row)); }
    QString Text(int col, int row) const { return Cell(col, row).ToString(); }

    // Writing; col and row must be inside the grid.
    void Set(int col, int row, QStringView text);
    // Bytes in the code page; `flags` as in the stored header.
    // The file reader's way in: the bytes count as live, not as garbage.
    Ref Append(const char *bytes, qsizetype size, uint8_t flags);
    void SetRef(int col, int row, Ref ref) { MutableRow(row)[col] = ref; }

    // New cells are empty; cells inside both sizes are kept.
    void Resize(int cols, int rows);
    void SwapRows(int a, int b);
    // New row first+i is old row first+order[i].
    void PermuteRows(int first, const std::vector<int> &order);
    void RemoveRow(int row);
    // Row `row` := row `from` of `src` (which may be this grid).
    void CopyRow(int row, const GridCells &src, int from);
    void ClearRow(int row);

    // Reclaims the bytes no cell refers to any more.
    void Compact();
    // Bytes held by the arenas and the reference pages (for the bench).
    size_t MemoryBytes() const;

  private:
    static constexpr int kPageShift = 10;
    static constexpr int kPageRows = 1 << kPageShift;
    static constexpr int kPosBits = 20; // a chunk's position part of a Ref
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        uint32_t capacity = 0;
    };
    using Page = std::vector<Ref>;

    const Ref *RowRefs(int row) const
    {
        return pages_[size_t(row >> kPageShift)]->data() + size_t(row & (kPageRows - 1)) * size_t(cols_);
    }
    Ref *MutableRow(int row);
    void SetRows(int rows);
    void MaybeCompact();
    Ref AppendBytes(const char *bytes, qsizetype size, uint8_t flags);

    int cols_ = 0;
    int rows_ = 0;
    std::vector<std::shared_ptr<Page>> pages_;
    std::vector<std::shared_ptr<Chunk>> chunks_;
    uint32_t used_ = 0;        // bytes used in the last chunk
    size_t appended_ = 0;      // bytes appended since the last compaction
    size_t liveAtCompact_ = 0; // arena bytes right after it
};

// Every row of a grid snapshot, decoded on demand. Converts to (and compares
// with) the list of rows it stands for.
using GridRow = QList<QString>;
class GridRows
{
  public:
    GridRows() = default;
    explicit GridRows(GridCells cells) : cells_(std::move(cells)) {}

    qsizetype size() const { return cells_.Rows(); }
    bool isEmpty() const { return cells_.Rows() == 0; }
    GridRow at(qsizetype row) const;
    GridRow operator[](qsizetype row) const { return at(row); }
    GridRow first() const { return at(0); }
    // Rows first..last decoded; equal short values share one string.
    QList<GridRow> Decode(int first, int last) const;
    void DecodeInto(int first, int last, std::vector<GridRow> *out) const;
    operator QList<GridRow>() const { return Decode(0, int(size()) - 1); }
    const GridCells &Cells() const { return cells_; }

    friend bool operator==(const GridRows &a, const GridRows &b);
    friend bool operator==(const GridRows &a, const QList<GridRow> &b);
    friend bool operator==(const QList<GridRow> &a, const GridRows &b) { return b == a; }

  private:
    GridCells cells_;
};
