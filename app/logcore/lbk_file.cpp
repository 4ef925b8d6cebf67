#include "logcore/lbk_file.h"

#include "platform/error_texts.h"
#include "platform/text_codec.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace
{

// --- writing ---------------------------------------------------------------

// Appends to one preallocated buffer; a contact file of 100 000 contacts is
// about 3 million short lines, so per-line allocations would dominate.
class ByteWriter
{
  public:
    // Into one growing buffer (Take() gives it).
    explicit ByteWriter(qsizetype estimate) { buf_.resize(std::max<qsizetype>(estimate, 256)); }
    // Through a buffer of fixed size handed to `sink` whenever it fills up
    // (and by Flush()): a large book never sits whole in memory.
    explicit ByteWriter(const LbkSink *sink) : sink_(sink) { buf_.resize(1 << 20); }
    void Reserve(qsizetype n)
    {
        if (len_ + n <= buf_.size())
            return;
        if (sink_)
            Flush();
        if (len_ + n > buf_.size())
            buf_.resize(std::max(buf_.size() * 2, len_ + n));
    }
    void Flush()
    {
        if (ok_ && len_ > 0)
            ok_ = (*sink_)(buf_.constData(), len_);
        len_ = 0;
    }
    bool Ok() const { return ok_; }
    void Put(char c)
    {
        Reserve(1);
        buf_.data()[len_++] = c;
    }
    void Put(const char *p, qsizetype n)
    {
        Reserve(n);
        std::memcpy(buf_.data() + len_, p, size_t(n));
        len_ += n;
    }
    // Most cells are a few bytes: a plain loop beats a call to memcpy.
    void PutSmall(const char *p, qsizetype n)
    {
        if (n > 16) {
            Put(p, n);
            return;
        }
        Reserve(n);
        char *d = buf_.data() + len_;
        for (qsizetype i = 0; i < n; ++i)
            d[i] = p[i];
        len_ += n;
    }
    void Put(const QByteArray &b) { Put(b.constData(), b.size()); }
    void EndLine() { Put("\r\n", 2); }
    void Number(qint64 v) { Put(QByteArray::number(v)); }
    QByteArray Take()
    {
        buf_.truncate(len_);
        return std::move(buf_);
    }

  private:
    QByteArray buf_;
    qsizetype len_ = 0;
    const LbkSink *sink_ = nullptr;
    bool ok_ = true;
};

void PutCell(ByteWriter &w, const GridCellData &cell)
{
    if (cell.size == 0)
        return;
    if (!cell.wide && !cell.lineBreak) {
        w.PutSmall(cell.data, cell.size);
        return;
    }
    w.Put(orv::ToCp1252(CeldaSinSaltos(cell.ToString())));
}

// --- reading ---------------------------------------------------------------

// Lines of bytes already in memory.
class LineReader
{
  public:
    LineReader(const char *begin, const char *end) : p_(begin), end_(end) {}
    qint64 BytesLeft() const { return end_ - p_; }
    // The next line without its end (CR LF, LF or CR). False at the end of
    // the data: a final line end does not start another, empty, line.
    bool Next(std::string_view *line)
    {
        if (p_ >= end_)
            return false;
        const char *start = p_;
        const char *q = p_;
        while (q < end_ && *q != '\n' && *q != '\r')
            ++q;
        *line = std::string_view(start, size_t(q - start));
        if (q < end_) {
            if (*q == '\r' && q + 1 < end_ && q[1] == '\n')
                ++q;
            ++q;
        }
        p_ = q;
        return true;
    }

  private:
    const char *p_;
    const char *end_;
};

// Lines of a file read in one pass through one buffer of a megabyte (larger
// only for a longer line), so loading a book never holds the whole file
// besides the grid. A line is valid until the next call.
class FileLineReader
{
  public:
    explicit FileLineReader(QFile &f) : f_(f), left_(f.size()) { buf_.resize(1 << 20); }
    qint64 BytesLeft() const { return left_ + (end_ - pos_); }
    bool Failed() const { return failed_; }
    bool Next(std::string_view *line)
    {
        for (;;) {
            const char *p = buf_.constData() + pos_;
            const char *e = buf_.constData() + end_;
            const char *q = p;
            while (q < e && *q != '\n' && *q != '\r')
                ++q;
            // A CR at the end of the buffer may be the first half of CR LF.
            const bool complete = q < e && (*q == '\n' || q + 1 < e || eof_);
            if (complete || (eof_ && q == e)) {
                if (p == e)
                    return false;
                *line = std::string_view(p, size_t(q - p));
                if (q < e) {
                    if (*q == '\r' && q + 1 < e && q[1] == '\n')
                        ++q;
                    ++q;
                }
                pos_ = q - buf_.constData();
                return true;
            }
            Refill();
        }
    }

  private:
    void Refill()
    {
        const qsizetype kept = end_ - pos_;
        if (kept > 0 && pos_ > 0)
            std::memmove(buf_.data(), buf_.constData() + pos_, size_t(kept));
        pos_ = 0;
        end_ = kept;
        if (end_ == buf_.size())
            buf_.resize(buf_.size() * 2);
        const qint64 got = f_.read(buf_.data() + end_, buf_.size() - end_);
        if (got <= 0) {
            failed_ = got < 0;
            eof_ = true;
            return;
        }
        end_ += got;
        left_ = std::max<qint64>(0, left_ - got);
    }

    QFile &f_;
    qint64 left_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

bool ParseInt(std::string_view line, qint64 *value)
{
    bool ok = false;
    const qint64 v = QByteArray(line.data(), qsizetype(line.size())).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

// Most columns repeat a few values over and over (bands, modes, flags,
// dates, zones, operators): equal short values of a column share their
// stored bytes. A column with too many distinct values (calls, numbers,
// Unix times) stops being shared.
class ColumnInterner
{
  public:
    GridCells::Ref Get(GridCells &cells, std::string_view line)
    {
        if (giveUp_ || line.size() > 24)
            return cells.Append(line.data(), qsizetype(line.size()), 0);
        auto it = seen_.find(line);
        if (it != seen_.end())
            return it->second;
        const GridCells::Ref ref = cells.Append(line.data(), qsizetype(line.size()), 0);
        if (seen_.size() >= 4096) {
            giveUp_ = true;
            seen_.clear();
            return ref;
        }
        // The key points at the stored copy: the line's own bytes may be
        // gone by the next line.
        const GridCellData stored = cells.Data(ref);
        seen_.emplace(std::string_view(stored.data, size_t(stored.size)), ref);
        return ref;
    }

  private:
    std::unordered_map<std::string_view, GridCells::Ref> seen_;
    bool giveUp_ = false;
};

LbkReadResult Fail(const QString &why)
{
    LbkReadResult r;
    r.error = why;
    return r;
}

} // namespace

QString CeldaSinSaltos(const QString &cell)
{
    if (!cell.contains(u'\r') && !cell.contains(u'\n'))
        return cell;
    QString out;
    out.reserve(cell.size() + 4);
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c == u'\r') {
            out += QLatin1String("\\n");
            if (i + 1 < cell.size() && cell.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

namespace
{

void Encode(ByteWriter &w, const GridSnapshot &grid)
{
    const int cols = grid.colCount;
    const int rows = grid.rowCount;
    const GridCells &cells = grid.rows.Cells();
    w.Number(cols);
    w.EndLine();
    w.Number(rows);
    w.EndLine();
    w.Number(cols - 1);
    w.EndLine();
    for (int c = 0; c < cols; ++c) {
        w.Number(c < grid.colWidths.size() ? grid.colWidths.at(c) : 0);
        w.EndLine();
    }
    const int storedCols = std::min(cols, cells.Cols());
    const int storedRows = std::min(rows, cells.Rows());
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            if (c < storedCols && r < storedRows)
                PutCell(w, cells.Cell(c, r));
            w.EndLine();
        }
    }
}

} // namespace

QByteArray EncodeLbk(const GridSnapshot &grid)
{
    ByteWriter w(qsizetype(grid.colCount) * grid.rowCount * 8 + 4096);
    Encode(w, grid);
    return w.Take();
}

bool WriteLbk(const GridSnapshot &grid, const LbkSink &sink)
{
    ByteWriter w(&sink);
    Encode(w, grid);
    w.Flush();
    return w.Ok();
}

namespace
{

template <typename Lines> LbkReadResult ParseLbk(Lines &in, TStringGrid &out)
{
    std::string_view line;
    qint64 cols = 0, rows = 0, last = 0;
    if (!in.Next(&line) || !ParseInt(line, &cols))
        return Fail(QStringLiteral("la primera línea no es un número de columnas"));
    if (!in.Next(&line) || !ParseInt(line, &rows))
        return Fail(QStringLiteral("la segunda línea no es un número de filas"));
    if (!in.Next(&line) || !ParseInt(line, &last))
        return Fail(QStringLiteral("la tercera línea no es un número de columna"));
    if (cols < 0 || rows < 0)
        return Fail(QStringLiteral("número de filas o columnas negativo"));
    constexpr qint64 kMaxCount = qint64(1) << 24;
    if (cols > kMaxCount || rows > kMaxCount || last >= kMaxCount)
        return Fail(QStringLiteral("número de filas o columnas desmesurado"));
    // Every cell takes at least its line end, so counts larger than the rest
    // of the file can never be satisfied: refuse them before allocating.
    const qint64 widthLines = std::max<qint64>(0, last + 1);
    if (widthLines > in.BytesLeft() || (cols > 0 && rows > in.BytesLeft() / cols))
        return Fail(QStringLiteral("el fichero es más corto de lo que declara"));

    QList<int> widths(int(cols), out.DefaultColWidth());
    for (qint64 i = 0; i < widthLines; ++i) {
        qint64 w = 0;
        if (!in.Next(&line))
            return Fail(QStringLiteral("faltan anchos de columna"));
        if (!ParseInt(line, &w))
            return Fail(QStringLiteral("un ancho de columna no es un número"));
        if (i < cols)
            widths[int(i)] = int(w);
    }

    // The cells go straight from the file's bytes into the grid's storage,
    // which keeps them in the same code page: no string per line.
    GridCells cells{int(cols), int(rows)};
    for (int c = 0; c < cols; ++c) {
        ColumnInterner interner;
        for (int r = 0; r < rows; ++r) {
            if (!in.Next(&line))
                return Fail(QStringLiteral("el fichero termina antes de la última celda"));
            if (!line.empty())
                cells.SetRef(c, r, interner.Get(cells, line));
        }
    }

    GridUpdate update(out);
    out.SetColCount(0);
    out.SetRowCount(0);
    out.TakeCells(std::move(cells));
    for (int c = 0; c < cols; ++c)
        out.SetColWidths(c, widths.at(c));

    LbkReadResult result;
    result.ok = true;
    if (cols < 2 || rows < 2) {
        result.fixedRefused = true;
    } else {
        out.SetFixedCols(1);
        out.SetFixedRows(1);
    }
    return result;
}

} // namespace

LbkReadResult DecodeLbk(const QByteArray &bytes, TStringGrid &out)
{
    LineReader in(bytes.constData(), bytes.constData() + bytes.size());
    LbkReadResult r = ParseLbk(in, out);
    if (r.ok)
        for (std::string_view line; !r.restoAjeno && in.Next(&line);)
            r.restoAjeno = !line.empty();
    return r;
}

LbkReadResult ReadLbkFile(const QString &path, TStringGrid &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(
            QStringLiteral("no se puede abrir %1: %2")
                .arg(path, orv::ErrorParaOperador(QStringLiteral("Lectura de ") + path, f.errorString())));
    FileLineReader in(f);
    TStringGrid read(0, 0);
    read.SetDefaultColWidth(out.DefaultColWidth());
    const LbkReadResult result = ParseLbk(in, read);
    if (in.Failed() || f.error() != QFileDevice::NoError)
        return Fail(
            QStringLiteral("no se puede leer %1: %2")
                .arg(path, orv::ErrorParaOperador(QStringLiteral("Lectura de ") + path, f.errorString())));
    if (!result.ok)
        return result;
    out.TakeContents(read);
    return result;
}
