/*
 * Stores a table of texts compactly: the bytes of the cells lie one after another in chunks, and
 * pages of rows hold one Ref per cell that says where its bytes start. Copies of a table share
 * chunks and pages. A writer gets its row through MutableRow, which first duplicates a shared
 * page, and appends new bytes outside shared chunks, so a copy keeps its contents. Replaced texts
 * stay behind as garbage until MaybeCompact finds enough of it and Compact rewrites the live
 * cells. GridRows reads such cells back as rows of strings and compares them.
 */
#include "logcore/grid_cells.h"

#include "platform/text_codec.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace
{

constexpr uint32_t kMinChunk = 256;
constexpr uint32_t kMaxChunk = 1u << 20;
constexpr size_t kMaxChunks = 4096; // 12 bits of chunk number in a Ref
constexpr size_t kShortCell = 24;   // values shared when equal
constexpr size_t kMaxShared = 4096; // distinct shared values per column
constexpr size_t kCompactSlack = 65536;

// The stored header: (size << 2) | flags, 7 bits per byte, low bits first.
int PutHeader(char *out, uint64_t v)
{
    // A size of 5 without flags gives 20, one byte. A size of 100 gives 400, stored as 0x90 0x03.
    // Sizes up to 31 fit in one byte, and 64 bits need at most the 10 bytes the caller provides.
    int n = 0;
    while (v >= 0x80) {
        out[n++] = char(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out[n++] = char(v);
    return n;
}

} // namespace

QString GridCellData::ToString() const
{
    if (size == 0)
        return QString();
    if (!wide)
        return orv::FromCp1252(data, size);
    QString s(size / 2, Qt::Uninitialized);
    // Copied bytewise because the text follows a header of varying length and may start at an odd
    // address.
    std::memcpy(s.data(), data, size_t(size / 2) * sizeof(char16_t));
    return s;
}

GridCells::GridCells(int cols, int rows)
{
    Resize(cols, rows);
}

// Decodes the header and returns a pointer into the chunk, not a copy of the text. The pointer
// holds no share in the chunk, so it must not be used after a change to these cells that may
// compact them.
GridCellData GridCells::Data(Ref ref) const
{
    GridCellData d;
    if (ref == kEmpty)
        return d;
    const uint32_t at = ref - 1;
    const Chunk &chunk = *chunks_[at >> kPosBits];
    const auto *p = reinterpret_cast<const uint8_t *>(chunk.bytes.get()) + (at & ((1u << kPosBits) - 1));
    uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const uint8_t b = *p++;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    d.data = reinterpret_cast<const char *>(p);
    d.size = qsizetype(v >> 2);
    d.wide = (v & kWide) != 0;
    d.lineBreak = (v & kLineBreak) != 0;
    return d;
}

GridCells::Ref GridCells::AppendBytes(const char *bytes, qsizetype size, uint8_t flags)
{
    if (size <= 0)
        return kEmpty;
    char header[10];
    const int hlen = PutHeader(header, (uint64_t(size) << 2) | flags);
    const size_t need = size_t(hlen) + size_t(size);
    // New bytes never go into a chunk that a copy of these cells shares:
    // the copy may be read on another thread meanwhile.
    const bool shared = !chunks_.empty() && chunks_.back().use_count() > 1;
    if (chunks_.empty() || shared || used_ + need > chunks_.back()->capacity) {
        if (chunks_.size() >= kMaxChunks)
            throw std::length_error("rejilla demasiado grande");
        // Chunks double while they fill up; after a copy took the last one,
        // a small one starts again, so that frequent copies (a save after
        // every addition) waste little. What is left unused in the last
        // chunk counts as garbage for the next compaction.
        uint32_t cap = kMinChunk;
        if (!chunks_.empty()) {
            appended_ += chunks_.back()->capacity - std::min(used_, chunks_.back()->capacity);
            if (!shared)
                cap = std::max(kMinChunk, std::min(kMaxChunk, chunks_.back()->capacity * 2));
        }
        auto chunk = std::make_shared<Chunk>();
        // A cell larger than the usual capacity gets a chunk of exactly its own size. It starts at
        // position 0, so its Ref stays valid, and the chunk is full at once, so the next cell
        // opens another.
        chunk->capacity = uint32_t(std::max<size_t>(cap, need));
        chunk->bytes.reset(new char[chunk->capacity]);
        chunks_.push_back(std::move(chunk));
        used_ = 0;
    }
    char *dst = chunks_.back()->bytes.get() + used_;
    std::memcpy(dst, header, size_t(hlen));
    std::memcpy(dst + hlen, bytes, size_t(size));
    // The 1 added here gives the very first cell Ref 1 instead of 0; Data takes it off again
    // before splitting chunk number and position.
    const Ref ref = ((Ref(chunks_.size() - 1) << kPosBits) | used_) + 1;
    used_ += uint32_t(need);
    return ref;
}

// Used by Compact on the fresh table: besides storing the bytes it counts them as live, the
// measure MaybeCompact later holds the garbage against.
GridCells::Ref GridCells::Append(const char *bytes, qsizetype size, uint8_t flags)
{
    const Ref ref = AppendBytes(bytes, size, flags);
    liveAtCompact_ += size_t(size) + 1;
    return ref;
}

void GridCells::MaybeCompact()
{
    const size_t cells = size_t(rows_) * size_t(cols_);
    // With 1000000 live bytes, compaction waits until more than 1065536 have been appended, so its
    // cost is spread over many changes. The second test acts 8 chunks before AppendBytes would
    // have to throw.
    if (appended_ > std::max(liveAtCompact_, cells) + kCompactSlack || chunks_.size() + 8 >= kMaxChunks)
        Compact();
}

// Stores one byte per character where the whole text fits code page 1252, otherwise UTF-16.
// Compaction has to come before the append: Compact carries over what the rows refer to, and a new
// Ref not yet in its row would be lost.
void GridCells::Set(int col, int row, QStringView text)
{
    if (text.isEmpty()) {
        MutableRow(row)[col] = kEmpty;
        return;
    }
    MaybeCompact();
    const qsizetype n = text.size();
    char stack[256];
    std::unique_ptr<char[]> heap;
    char *buf = stack;
    // One UTF-16 unit gives at most one byte here, so n bytes are enough.
    if (n > qsizetype(sizeof(stack))) {
        heap.reset(new char[size_t(n)]);
        buf = heap.get();
    }
    uint8_t flags = 0;
    bool wide = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        int b = u < 0x80 ? int(u) : orv::Cp1252Byte(u);
        if (b < 0) {
            wide = true;
            break;
        }
        if (u == u'\r' || u == u'\n')
            flags |= kLineBreak;
        buf[i] = char(b);
    }
    Ref ref;
    if (wide) {
        // The scan stopped at the first character without a code page byte, so line breaks after
        // it are unknown. A wide cell carries kWide alone, and its lineBreak flag being off proves
        // nothing.
        flags = kWide;
        ref =
            AppendBytes(reinterpret_cast<const char *>(text.utf16()), n * qsizetype(sizeof(char16_t)), flags);
        appended_ += size_t(n) * sizeof(char16_t) + 2;
    } else {
        ref = AppendBytes(buf, n, flags);
        appended_ += size_t(n) + 1;
    }
    // Written last, so if AppendBytes throws, the cell keeps its old text.
    MutableRow(row)[col] = ref;
}

// Gives write access to a row, first replacing its page by a private copy if another table shares
// it. The row pointer holds until the page is replaced or resized.
GridCells::Ref *GridCells::MutableRow(int row)
{
    std::shared_ptr<Page> &page = pages_[size_t(row >> kPageShift)];
    if (page.use_count() > 1)
        page = std::make_shared<Page>(*page);
    return page->data() + size_t(row & (kPageRows - 1)) * size_t(cols_);
}

void GridCells::SetRows(int rows)
{
    const size_t pagesNeeded = (size_t(rows) + kPageRows - 1) / kPageRows;
    if (pages_.size() > pagesNeeded)
        pages_.resize(pagesNeeded);
    // Every page but the last is full; the last holds what is left.
    for (size_t i = 0; i < pagesNeeded; ++i) {
        const size_t inPage = std::min<size_t>(kPageRows, size_t(rows) - i * kPageRows);
        const size_t want = inPage * size_t(cols_);
        if (i >= pages_.size()) {
            pages_.push_back(std::make_shared<Page>(want, kEmpty));
            continue;
        }
        // An unchanged page is left shared. A growing one is filled with kEmpty, so rows that were
        // cut off earlier do not reappear.
        if (pages_[i]->size() == want)
            continue;
        if (pages_[i].use_count() > 1)
            pages_[i] = std::make_shared<Page>(*pages_[i]);
        pages_[i]->resize(want, kEmpty);
    }
    rows_ = rows;
}

void GridCells::Resize(int cols, int rows)
{
    if (cols == cols_) {
        SetRows(rows);
        return;
    }
    // A new column count changes every row's stride: lay the pages out anew.
    GridCells fresh;
    fresh.cols_ = cols;
    // The fresh table takes over the same chunks, so the old Refs stay valid in it and no text has
    // to be copied.
    fresh.chunks_ = chunks_;
    fresh.used_ = used_;
    fresh.appended_ = appended_;
    fresh.liveAtCompact_ = liveAtCompact_;
    fresh.SetRows(rows);
    const int keepCols = std::min(cols, cols_);
    const int keepRows = std::min(rows, rows_);
    for (int r = 0; r < keepRows; ++r)
        std::copy_n(RowRefs(r), keepCols, fresh.MutableRow(r));
    *this = std::move(fresh);
}

void GridCells::SwapRows(int a, int b)
{
    if (a == b)
        return;
    // Both rows may lie in one page. The first call has then already made it private, so the
    // second does not replace it and ra stays valid.
    Ref *ra = MutableRow(a);
    Ref *rb = MutableRow(b);
    std::swap_ranges(ra, ra + cols_, rb);
}

// Row first + i receives the old row first + order[i], so order must hold each number from 0 to n
// - 1 once and must not be empty. With first 10 and order 2, 0, 1, row 10 gets old row 12, row 11
// old row 10 and row 12 old row 11.
void GridCells::PermuteRows(int first, const std::vector<int> &order)
{
    const size_t n = order.size();
    const size_t cols = size_t(cols_);
    const size_t firstPage = size_t(first >> kPageShift);
    const size_t lastPage = size_t((first + int(n) - 1) >> kPageShift);
    bool shared = false;
    for (size_t p = firstPage; p <= lastPage && !shared; ++p)
        shared = pages_[p].use_count() > 1;
    if (shared) {
        // A copy shares some of these pages: write every page of the range
        // once, new, from the old ones (instead of copying it and then
        // overwriting its rows).
        const std::vector<std::shared_ptr<Page>> old = pages_;
        const auto oldRow = [&](int row) {
            return old[size_t(row >> kPageShift)]->data() + size_t(row & (kPageRows - 1)) * cols;
        };
        for (size_t p = firstPage; p <= lastPage; ++p) {
            auto page = std::make_shared<Page>(old[p]->size());
            const int pageFirst = int(p << kPageShift);
            const int rowsInPage = int(page->size() / std::max<size_t>(cols, 1));
            for (int i = 0; i < rowsInPage; ++i) {
                const int row = pageFirst + i;
                // The first and last page can contain rows outside the range; these are copied to
                // their own place.
                const bool moved = row >= first && row < first + int(n);
                const int from = moved ? first + order[size_t(row - first)] : row;
                std::copy_n(oldRow(from), cols, page->data() + size_t(i) * cols);
            }
            pages_[p] = std::move(page);
        }
        return;
    }
    // Follows each cycle of the permutation with one spare row.
    std::vector<Ref> spare(cols);
    std::vector<bool> done(n, false);
    for (size_t start = 0; start < n; ++start) {
        if (done[start] || size_t(order[start]) == start) {
            done[start] = true;
            continue;
        }
        // For order 2, 0, 1, row 0 is saved, 0 takes 2, 2 takes 1, and 1 takes the saved row,
        // which by then has been overwritten in its old place.
        std::copy_n(RowRefs(first + int(start)), cols, spare.data());
        size_t i = start;
        for (;;) {
            done[i] = true;
            const size_t from = size_t(order[i]);
            if (from == start) {
                std::copy_n(spare.data(), cols, MutableRow(first + int(i)));
                break;
            }
            std::copy_n(RowRefs(first + int(from)), cols, MutableRow(first + int(i)));
            i = from;
        }
    }
}

void GridCells::RemoveRow(int row)
{
    // Runs upwards so that each row is read before it is overwritten.
    for (int r = row; r + 1 < rows_; ++r)
        std::copy_n(RowRefs(r + 1), cols_, MutableRow(r));
    SetRows(rows_ - 1);
}

void GridCells::CopyRow(int row, const GridCells &src, int from)
{
    if (&src == this) {
        if (row != from)
            std::copy_n(RowRefs(from), cols_, MutableRow(row));
        return;
    }
    const int cols = std::min(cols_, src.cols_);
    for (int c = 0; c < cols; ++c) {
        // Refs are valid only with their own table's chunks, so the bytes are copied. Compacting
        // this table leaves d intact, because src holds its chunks itself.
        const GridCellData d = src.Cell(c, from);
        MaybeCompact();
        const Ref ref =
            AppendBytes(d.data, d.size, uint8_t((d.wide ? kWide : 0) | (d.lineBreak ? kLineBreak : 0)));
        appended_ += size_t(d.size) + 1;
        MutableRow(row)[c] = ref;
    }
    for (int c = cols; c < cols_; ++c)
        MutableRow(row)[c] = kEmpty;
}

void GridCells::ClearRow(int row)
{
    std::fill_n(MutableRow(row), cols_, kEmpty);
}

void GridCells::Compact()
{
    GridCells fresh;
    fresh.cols_ = cols_;
    fresh.SetRows(rows_);
    // Column by column, so that a column's bytes lie together as the file
    // writer reads them; equal short values of a column share their bytes.
    std::unordered_map<std::string_view, Ref> shared;
    for (int c = 0; c < cols_; ++c) {
        shared.clear();
        for (int r = 0; r < rows_; ++r) {
            const Ref old = CellRef(c, r);
            if (old == kEmpty)
                continue;
            const GridCellData d = Data(old);
            const uint8_t flags = uint8_t((d.wide ? kWide : 0) | (d.lineBreak ? kLineBreak : 0));
            Ref ref;
            if (!d.wide && size_t(d.size) <= kShortCell) {
                // The keys point into the old chunks, which live until the final assignment. Equal
                // bytes imply equal flags here, as the line break flag follows from the text. A
                // column of 10000 cells reading SSB thus stores 4 bytes once.
                const std::string_view key(d.data, size_t(d.size));
                const auto it = shared.find(key);
                if (it != shared.end()) {
                    ref = it->second;
                } else {
                    ref = fresh.Append(d.data, d.size, flags);
                    if (shared.size() < kMaxShared)
                        shared.emplace(key, ref);
                }
            } else {
                ref = fresh.Append(d.data, d.size, flags);
            }
            fresh.MutableRow(r)[c] = ref;
        }
    }
    *this = std::move(fresh);
}

size_t GridCells::MemoryBytes() const
{
    // Shared chunks and pages count in full for each table that holds them, so adding up several
    // copies overstates the total.
    size_t n = 0;
    for (const auto &c : chunks_)
        n += c->capacity;
    for (const auto &p : pages_)
        n += p->capacity() * sizeof(Ref);
    return n;
}

// --- GridRows ------------------------------------------------------------

GridRow GridRows::at(qsizetype row) const
{
    if (row < 0 || row >= size())
        throw std::out_of_range("fila fuera de la copia");
    GridRow out;
    out.reserve(cells_.Cols());
    for (int c = 0; c < cells_.Cols(); ++c)
        out.append(cells_.Text(c, int(row)));
    return out;
}

namespace
{

// Decodes rows with one string per distinct short value of each column, so
// the decoded rows share their repeated texts as the rows of a file read
// the old way did.
template <typename Push> void DecodeRows(const GridCells &cells, int first, int last, Push push)
{
    const int cols = cells.Cols();
    // Strings are shared by Ref, so equal texts stored under different Refs are decoded
    // separately. One map per column matches Compact, which shares bytes within a column.
    std::vector<std::unordered_map<GridCells::Ref, QString>> seen(size_t(std::max(cols, 0)));
    for (int r = first; r <= last; ++r) {
        GridRow row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            const GridCells::Ref ref = cells.CellRef(c, r);
            if (ref == GridCells::kEmpty) {
                row.append(QString());
                continue;
            }
            const GridCellData d = cells.Data(ref);
            auto &map = seen[size_t(c)];
            if (size_t(d.size) > kShortCell) {
                row.append(d.ToString());
                continue;
            }
            const auto it = map.find(ref);
            if (it != map.end()) {
                row.append(it->second);
            } else {
                QString s = d.ToString();
                if (map.size() < kMaxShared)
                    map.emplace(ref, s);
                row.append(std::move(s));
            }
        }
        push(std::move(row));
    }
}

// Stored bytes can stand for the text because Set chooses the wide form from the characters alone,
// so equal texts set there get the same form.
bool SameCell(const GridCellData &a, const GridCellData &b)
{
    return a.size == b.size && a.wide == b.wide &&
           (a.size == 0 || std::memcmp(a.data, b.data, size_t(a.size)) == 0);
}

} // namespace

// Both ends are included, and last below first gives an empty list. Unlike at(), the range is not
// checked.
QList<GridRow> GridRows::Decode(int first, int last) const
{
    QList<GridRow> out;
    if (last >= first)
        out.reserve(last - first + 1);
    DecodeRows(cells_, first, last, [&](GridRow row) { out.append(std::move(row)); });
    return out;
}

void GridRows::DecodeInto(int first, int last, std::vector<GridRow> *out) const
{
    if (last >= first)
        out->reserve(out->size() + size_t(last - first + 1));
    DecodeRows(cells_, first, last, [&](GridRow row) { out->push_back(std::move(row)); });
}

bool operator==(const GridRows &a, const GridRows &b)
{
    const GridCells &x = a.cells_, &y = b.cells_;
    // Without rows the column count does not matter, which agrees with the comparison against an
    // empty list below.
    if (x.Rows() != y.Rows() || (x.Rows() > 0 && x.Cols() != y.Cols()))
        return false;
    for (int r = 0; r < x.Rows(); ++r)
        for (int c = 0; c < x.Cols(); ++c)
            if (!SameCell(x.Cell(c, r), y.Cell(c, r)))
                return false;
    return true;
}

bool operator==(const GridRows &a, const QList<GridRow> &b)
{
    const GridCells &x = a.cells_;
    if (x.Rows() != b.size())
        return false;
    for (int r = 0; r < x.Rows(); ++r) {
        const GridRow &row = b.at(r);
        if (row.size() != x.Cols())
            return false;
        for (int c = 0; c < x.Cols(); ++c)
            if (x.Text(c, r) != row.at(c))
                return false;
    }
    return true;
}
