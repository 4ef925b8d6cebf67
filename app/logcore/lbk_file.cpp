#include "logcore/lbk_file.h"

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
    explicit ByteWriter(qsizetype estimate) { buf_.resize(std::max<qsizetype>(estimate, 256)); }
    void Reserve(qsizetype n)
    {
        if (len_ + n > buf_.size())
            buf_.resize(std::max(buf_.size() * 2, len_ + n));
    }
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
};

bool NeedsSlowPath(const QString &cell)
{
    for (const QChar ch : cell) {
        const char16_t u = ch.unicode();
        if (u >= 0x80 || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

void PutCell(ByteWriter &w, const QString &cell)
{
    if (cell.isEmpty())
        return;
    if (!NeedsSlowPath(cell)) {
        const qsizetype n = cell.size();
        w.Reserve(n);
        const QChar *src = cell.constData();
        for (qsizetype i = 0; i < n; ++i)
            w.Put(char(src[i].unicode()));
        return;
    }
    w.Put(orv::ToCp1252(CeldaSinSaltos(cell)));
}

// --- reading ---------------------------------------------------------------

class LineReader
{
  public:
    LineReader(const char *begin, const char *end) : p_(begin), end_(end) {}
    bool AtEnd() const { return p_ >= end_; }
    qsizetype BytesLeft() const { return end_ - p_; }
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

bool ParseInt(std::string_view line, qint64 *value)
{
    bool ok = false;
    const qint64 v = QByteArray(line.data(), qsizetype(line.size())).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

QString DecodeCell(std::string_view line)
{
    if (line.empty())
        return QString();
    return orv::FromCp1252(line.data(), qsizetype(line.size()));
}

// Most columns repeat a few values over and over (bands, modes, flags,
// dates, zones, operators). Sharing one QString per distinct value keeps a
// 100 000-contact book small; a column with too many distinct values (calls,
// numbers, Unix times) stops being shared.
class ColumnInterner
{
  public:
    const QString &Get(std::string_view line, QString *scratch)
    {
        if (giveUp_ || line.size() > 24) {
            *scratch = DecodeCell(line);
            return *scratch;
        }
        auto it = seen_.find(line);
        if (it != seen_.end())
            return it->second;
        if (seen_.size() >= 4096) {
            giveUp_ = true;
            seen_.clear();
            *scratch = DecodeCell(line);
            return *scratch;
        }
        return seen_.emplace(line, DecodeCell(line)).first->second;
    }

  private:
    std::unordered_map<std::string_view, QString> seen_;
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

QByteArray EncodeLbk(const GridSnapshot &grid)
{
    const int cols = grid.colCount;
    const int rows = grid.rowCount;
    ByteWriter w(qsizetype(cols) * rows * 8 + 4096);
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
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            const GridRow &row = grid.rows.at(r);
            if (c < row.size())
                PutCell(w, row.at(c));
            w.EndLine();
        }
    }
    return w.Take();
}

LbkReadResult DecodeLbk(const QByteArray &bytes, TStringGrid &out)
{
    LineReader in(bytes.constData(), bytes.constData() + bytes.size());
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

    // One allocation per row up front; rows sharing one empty row would each
    // be copied again on their first write.
    QList<GridRow> grid;
    grid.reserve(rows);
    for (qint64 r = 0; r < rows; ++r)
        grid.append(GridRow(static_cast<qsizetype>(cols)));
    QString scratch;
    for (int c = 0; c < cols; ++c) {
        ColumnInterner interner;
        for (int r = 0; r < rows; ++r) {
            if (!in.Next(&line))
                return Fail(QStringLiteral("el fichero termina antes de la última celda"));
            if (!line.empty())
                grid[r][c] = interner.Get(line, &scratch);
        }
    }

    GridUpdate update(out);
    out.SetColCount(0);
    out.SetRowCount(0);
    out.SetColCount(int(cols));
    out.SetRowCount(int(rows));
    for (int r = 0; r < rows; ++r)
        out.SetRowCells(r, std::move(grid[r]));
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

LbkReadResult ReadLbkFile(const QString &path, TStringGrid &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("no se puede abrir %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("no se puede leer %1: %2").arg(path, f.errorString()));
    return DecodeLbk(bytes, out);
}
