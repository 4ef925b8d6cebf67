/*
 * Keeps a search index of the callsigns in the log grid, and a list view that shows many callsigns
 * in columns. The index listens to the grid: each notice updates the affected rows of filas_ and
 * cabezas_, two arrays with one entry per grid row, or sets sucio_ when the change does not fit
 * them. Queries go through Recorrer, which first calls Asegurar to rebuild a stale index, then
 * compares packed heads before it looks at a whole callsign. The list view is independent of the
 * index and copies the texts it is given into its own model.
 */
#include "logcore/logged_calls.h"

#include <QResizeEvent>

#include <algorithm>
#include <cstring>

// ------------------------------------------------------ TIndiceIndicativos

TIndiceIndicativos::TIndiceIndicativos(TStringGrid *grid) : grid_(grid)
{
    if (grid_)
        grid_->AddListener(this);
}

TIndiceIndicativos::~TIndiceIndicativos()
{
    if (grid_)
        grid_->RemoveListener(this);
}

int TIndiceIndicativos::Interna(const QString &texto)
{
    const auto it = textos_.constFind(texto);
    if (it != textos_.constEnd())
        return *it;
    // Numbers run 0, 1, 2 in order of first appearance, and a rebuild does not empty textos_, so a
    // text keeps its number. Texts that differ in case get different numbers.
    const int id = int(textos_.size());
    textos_.insert(texto, id);
    return id;
}

namespace
{

// Up to four UTF-16 units, the first in the low bits; missing ones are 0.
uint64_t Cabeza(const char16_t *c, qsizetype n)
{
    // "EA" gives 0x00410045: E (0x45) in the low 16 bits, A (0x41) in the next.
    uint64_t k = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(n, 4); ++i)
        k |= uint64_t(c[i]) << (16 * i);
    return k;
}

} // namespace

void TIndiceIndicativos::Recalcular(int row)
{
    // Units of f.c past the new length are not cleared and may remain from an earlier callsign, so
    // a reader must stay within f.largo.
    Fila &f = filas_[size_t(row)];
    // An ASCII callsign that fits inline is read from the grid's stored
    // bytes; anything else through its text.
    const GridCellData d = grid_->CellData(kColDistintivo, row);
    bool directo = !d.wide && d.size <= kCorto;
    for (qsizetype i = 0; directo && i < d.size; ++i)
        directo = static_cast<unsigned char>(d.data[i]) < 0x80;
    // Declared outside the branch because c may point into its buffer, which is read until the
    // trailing spaces have been counted.
    QString texto;
    const char16_t *c = f.c;
    qsizetype n = d.size;
    if (directo) {
        for (qsizetype i = 0; i < n; ++i)
            f.c[i] = char16_t(static_cast<unsigned char>(d.data[i]));
    } else {
        texto = d.ToString();
        n = texto.size();
        c = reinterpret_cast<const char16_t *>(texto.utf16());
        std::memcpy(f.c, c, size_t(std::min<qsizetype>(n, kCorto)) * sizeof(char16_t));
    }
    // Taken from c, the full text, as are the lengths below; f.c holds at most kCorto units of it.
    cabezas_[size_t(row)] = Cabeza(c, n);
    f.extenso = n > kCorto;
    f.largo = uint8_t(std::min<qsizetype>(n, kCorto));
    // Length without trailing spaces, which lets Comprobar accept "EA1ABC  " for "EA1ABC": n is 8,
    // recortado 6. The stored text itself keeps its spaces.
    qsizetype recortado = n;
    while (recortado > 0 && c[recortado - 1] == u' ')
        --recortado;
    f.recortado = uint16_t(std::min<qsizetype>(recortado, 0xFFFF));
    f.banda = InternaCelda(kColBanda, row);
    f.modo = InternaCelda(kColModo, row);
}

int TIndiceIndicativos::InternaCelda(int col, int row)
{
    // Equal stored references hold equal texts: while the index is rebuilt
    // (the grid does not change meanwhile) each is looked up once.
    const GridCells::Ref ref = grid_->CellRef(col, row);
    if (reconstruyendo_) {
        const auto it = porReferencia_.find(ref);
        if (it != porReferencia_.end())
            return it->second;
    }
    const int id = Interna(grid_->Cells(col, row));
    if (reconstruyendo_)
        porReferencia_.emplace(ref, id);
    return id;
}

void TIndiceIndicativos::Reconstruir()
{
    // Cleared before the check for a null grid, so an index without a grid counts as up to date
    // and empty.
    sucio_ = false;
    filas_.clear();
    cabezas_.clear();
    if (!grid_)
        return;
    filas_.resize(size_t(grid_->RowCount()));
    cabezas_.resize(size_t(grid_->RowCount()));
    reconstruyendo_ = true;
    porReferencia_.clear();
    for (int r = 0; r < grid_->RowCount(); ++r)
        Recalcular(r);
    reconstruyendo_ = false;
    // References serve as keys only during this pass; once the grid changes, one may no longer
    // stand for the same text.
    porReferencia_.clear();
}

void TIndiceIndicativos::Asegurar()
{
    if (!grid_) {
        filas_.clear();
        cabezas_.clear();
        return;
    }
    // The size comparison also catches a row count that changed without the index following it.
    if (sucio_ || filas_.size() != size_t(grid_->RowCount()))
        Reconstruir();
}

// Calls fn(row, Fila) in ascending row order for the rows whose callsign starts with indi, or
// equals it under Modo::Igual. Case and spaces count. An empty indi matches nothing, and row 0,
// the titles, is skipped. fn must not change the grid, since that would alter filas_ during the
// walk.
template <typename Fn> void TIndiceIndicativos::Recorrer(const QString &indi, Modo modo, Fn &&fn)
{
    Asegurar();
    const qsizetype n = indi.size();
    if (n == 0)
        return;
    const char16_t *p = reinterpret_cast<const char16_t *>(indi.utf16());
    const uint64_t cabeza = Cabeza(p, n);
    // Keeps only the units that indi has: for n = 2 the mask is 0xFFFFFFFF, so "EA" finds a head
    // of "EA1A". From four units on all 64 bits count, and the shift is not used because shifting
    // by 64 is undefined.
    const uint64_t mascara = n >= 4 ? ~uint64_t(0) : (uint64_t(1) << (16 * n)) - 1;
    const size_t total = filas_.size();
    const uint64_t *cabezas = cabezas_.data();
    for (size_t r = 1; r < total; ++r) {
        if ((cabezas[r] & mascara) != cabeza)
            continue;
        const Fila &f = filas_[r];
        // The head has already settled the first four units, so only the rest is compared here.
        // The length test comes first, because units beyond f.largo may be left over from an older
        // text. A search longer than kCorto can only match an extended row, and that needs the
        // full text from the grid.
        if (n <= kCorto) {
            if (f.largo < n || (n > 4 && std::memcmp(f.c + 4, p + 4, size_t(n - 4) * sizeof(char16_t)) != 0))
                continue;
        } else if (!f.extenso || !grid_->Cells(kColDistintivo, int(r)).startsWith(indi)) {
            continue;
        }
        if (modo == Modo::Igual) {
            const qsizetype largo = f.extenso ? grid_->Cells(kColDistintivo, int(r)).size() : f.largo;
            if (largo != n)
                continue;
        }
        fn(int(r), f);
    }
}

TIndiceIndicativos::Resultado TIndiceIndicativos::Comprobar(const QString &prefijo, const QString &banda,
                                                            const QString &modo)
{
    Resultado res;
    // Must come before the lookups below: a rebuild may add a band or mode to textos_ that is not
    // there yet.
    Asegurar();
    // Stored numbers start at 0, so -2 matches no interned text: a band or mode that was never
    // seen leaves trabajado false while the rows are still listed.
    const int idBanda = textos_.value(banda, -2);
    const int idModo = textos_.value(modo, -2);
    const qsizetype n = prefijo.size();
    Recorrer(prefijo, Modo::Prefijo, [&](int r, const Fila &f) {
        res.filas.push_back(r);
        // The row already starts with prefijo, so an equal trimmed length means the same callsign
        // apart from trailing spaces. With "EA1AB" typed, a row "EA1ABC" is listed but has length
        // 6 against 5 and does not count as worked.
        if (f.recortado == n && f.banda == idBanda && f.modo == idModo)
            res.trabajado = true;
    });
    return res;
}

std::vector<int> TIndiceIndicativos::Empiezan(const QString &prefijo)
{
    std::vector<int> filas;
    Recorrer(prefijo, Modo::Prefijo, [&](int r, const Fila &) { filas.push_back(r); });
    return filas;
}

std::vector<int> TIndiceIndicativos::Iguales(const QString &indicativo)
{
    std::vector<int> filas;
    Recorrer(indicativo, Modo::Igual, [&](int r, const Fila &) { filas.push_back(r); });
    return filas;
}

// The view points into filas_ or largos_, so it must not be kept across a change of the grid. This
// does not call Asegurar; a row outside the index gives an empty view.
QStringView TIndiceIndicativos::Texto(int fila) const
{
    if (fila < 0 || size_t(fila) >= filas_.size())
        return {};
    const Fila &f = filas_[size_t(fila)];
    if (f.extenso && grid_) {
        // The grid decodes a cell on every read: keep the long ones here
        // until the grid changes.
        auto it = largos_.find(fila);
        if (it == largos_.end())
            it = largos_.emplace(fila, grid_->Cells(kColDistintivo, fila)).first;
        return it->second;
    }
    return QStringView(f.c, f.largo);
}

void TIndiceIndicativos::GridAboutToReset()
{
    largos_.clear();
    // Marked until GridReset rebuilds, so that a query in between does not trust the old rows.
    sucio_ = true;
}

void TIndiceIndicativos::GridReset()
{
    // A reset is a load, a sort or an emptying: rebuild now, so the next
    // keystroke finds the index ready.
    Reconstruir();
}

void TIndiceIndicativos::GridAboutToInsertRows(int first, int last)
{
    largos_.clear();
    // GridRowsInserted carries no row numbers, so the range is kept here. The rows can only be
    // read once the grid holds them.
    pendienteDesde_ = first;
    pendienteHasta_ = last;
}

void TIndiceIndicativos::GridRowsInserted()
{
    const int first = pendienteDesde_, last = pendienteHasta_;
    pendienteDesde_ = pendienteHasta_ = -1;
    // first may equal the size, which appends at the end. A range that does not fit leaves the
    // work to the next query, which rebuilds everything.
    if (sucio_ || first < 0 || last < first || size_t(first) > filas_.size()) {
        sucio_ = true;
        return;
    }
    // Both ends are included: first 5 and last 6 insert two entries before the old row 5. Both
    // arrays must shift together, since Recorrer uses one row number for the two.
    filas_.insert(filas_.begin() + first, size_t(last - first + 1), Fila{});
    cabezas_.insert(cabezas_.begin() + first, size_t(last - first + 1), 0);
    for (int r = first; r <= last; ++r)
        Recalcular(r);
}

void TIndiceIndicativos::GridAboutToRemoveRows(int first, int last)
{
    largos_.clear();
    pendienteDesde_ = first;
    pendienteHasta_ = last;
}

void TIndiceIndicativos::GridRowsRemoved()
{
    const int first = pendienteDesde_, last = pendienteHasta_;
    pendienteDesde_ = pendienteHasta_ = -1;
    // Unlike an insertion, a removal needs last to be an existing entry, otherwise erase would run
    // past the end.
    if (sucio_ || first < 0 || last < first || size_t(last) >= filas_.size()) {
        sucio_ = true;
        return;
    }
    filas_.erase(filas_.begin() + first, filas_.begin() + last + 1);
    cabezas_.erase(cabezas_.begin() + first, cabezas_.begin() + last + 1);
}

void TIndiceIndicativos::GridCellChanged(int col, int row)
{
    // Done for every column, before the filter below; the index itself depends only on callsign,
    // band and mode.
    largos_.clear();
    if (col != kColDistintivo && col != kColBanda && col != kColModo)
        return;
    if (sucio_ || row < 0 || size_t(row) >= filas_.size()) {
        sucio_ = true;
        return;
    }
    Recalcular(row);
}

void TIndiceIndicativos::GridRowsChanged(int first, int last)
{
    largos_.clear();
    if (sucio_ || first < 0 || size_t(last) >= filas_.size()) {
        sucio_ = true;
        return;
    }
    for (int r = first; r <= last; ++r)
        Recalcular(r);
}

void TIndiceIndicativos::GridDestroyed()
{
    largos_.clear();
    // With the pointer cleared, the destructor does not call RemoveListener on a grid that is
    // gone, and later queries find no rows.
    grid_ = nullptr;
    filas_.clear();
    cabezas_.clear();
}

// ------------------------------------------------------- TListaIndicativos

// The texts one after the other in a single buffer: filling the list with
// tens of thousands of calls copies characters, not strings.
class TListaIndicativos::Modelo : public QAbstractListModel
{
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : Cuenta();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= Cuenta())
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return Texto(index.row());
        return {};
    }
    // inicios has one entry more than there are texts, the last being the end of letras. "EA1A"
    // and "F5B" give "EA1AF5B" with 0, 4, 7, so text 1 runs from 4 to 7. It must never be empty,
    // or the count would be -1.
    int Cuenta() const { return int(inicios.size()) - 1; }
    QString Texto(int i) const
    {
        return QString(reinterpret_cast<const QChar *>(letras.data() + inicios[size_t(i)]),
                       qsizetype(inicios[size_t(i) + 1] - inicios[size_t(i)]));
    }
    template <typename Rango> void Poner(const Rango &textos)
    {
        // Clearing an empty list changes nothing, so views are spared a reset.
        if (Cuenta() == 0 && textos.empty())
            return;
        beginResetModel();
        letras.clear();
        inicios.assign(1, 0);
        inicios.reserve(textos.size() + 1);
        for (const auto &t : textos) {
            // The length is passed because a QStringView need not end in a null character. The
            // characters are copied, so the views only have to last for this call.
            letras.append(reinterpret_cast<const char16_t *>(t.utf16()), size_t(t.size()));
            inicios.push_back(letras.size());
        }
        endResetModel();
    }

    std::u16string letras;
    std::vector<size_t> inicios{0};
};

TListaIndicativos::TListaIndicativos(QWidget *parent) : QListView(parent), modelo_(new Modelo(this))
{
    // The model has this widget as its parent, and Qt deletes it along with the widget.
    setModel(modelo_);
    setFlow(QListView::TopToBottom);
    // Items fill a column downwards and then continue in the next one to the right, so a long list
    // grows sideways and needs only the horizontal bar.
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // A list of tens of thousands of calls is laid out a batch at a time
    // between keystrokes, never all at once inside one.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TListaIndicativos::clear()
{
    modelo_->Poner(std::vector<QStringView>());
}

void TListaIndicativos::PonerTextos(const QStringList &textos)
{
    modelo_->Poner(textos);
}

void TListaIndicativos::PonerTextos(const std::vector<QStringView> &textos)
{
    modelo_->Poner(textos);
}

int TListaIndicativos::count() const
{
    return modelo_->Cuenta();
}

QStringList TListaIndicativos::Textos() const
{
    QStringList l;
    for (int i = 0; i < modelo_->Cuenta(); ++i)
        l << modelo_->Texto(i);
    return l;
}

QString TListaIndicativos::TextoSeleccionado() const
{
    const QModelIndex i = currentIndex();
    // clearSelection leaves the current index in place, so a valid index alone does not mean that
    // a call is selected.
    if (!i.isValid() || !selectionModel()->isSelected(i))
        return {};
    return i.row() < modelo_->Cuenta() ? modelo_->Texto(i.row()) : QString();
}

void TListaIndicativos::SeleccionarFila(int i)
{
    // An index out of range, such as -1, serves to remove the selection.
    if (i < 0 || i >= count()) {
        clearSelection();
        return;
    }
    setCurrentIndex(modelo_->index(i));
}

void TListaIndicativos::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Four columns across the visible width.
    const int ancho = std::max(1, viewport()->width() / 4);
    const int alto = fontMetrics().height() + 2;
    // setGridSize makes the view lay out its items again, so it is skipped when the cell stays the
    // same, as when only the height changed.
    if (gridSize() != QSize(ancho, alto))
        setGridSize(QSize(ancho, alto));
}
