/*
 * Holds the decoded rows for the view, decides which of their cells mark something still needed,
 * and answers whether a value was already worked. The marking functions test bits stored in each
 * row's flags, with the options choosing the scope. The index is separate: Reconstruir numbers the
 * log's texts and stores sorted triplets of value, band and mode, which the lookups then search in
 * binary form. Both sides normalise text through Clave, so log cells and queries match despite
 * case or outer spaces. Queries see the log as it was at the last Reconstruir.
 */
#include "ft8window/ft8_lista_rx.h"

#include "ft8window/ft8_rutinas.h"

#include <algorithm>

namespace
{

// Bits of the DXCC, País and Continente columns and of the call, per scope.
struct TBitsAmbito {
    qint64 dxcc, pais, cont, call;
};
TBitsAmbito BitsAmbito(const TOpcionesMarcas &o)
{
    // The combined case must be tested first, or a single-condition branch would catch it.
    if (o.soloBanda && o.soloModo)
        return {kBitDxccBandaModo, kBitPaisBandaModo, kBitContBandaModo, kBitCallBandaModo};
    if (o.soloBanda)
        return {kBitDxccBanda, kBitPaisBanda, kBitContBanda, kBitCallBanda};
    if (o.soloModo)
        return {kBitDxccModo, kBitPaisModo, kBitContModo, kBitCallModo};
    return {kBitDxccGlobal, kBitPaisGlobal, kBitContGlobal, kBitCallGlobal};
}

// Trimmed and upper case; a text that already is comes back shared, with
// no copy (the log's cells mostly are).
QString Clave(const QString &t)
{
    // The empty test comes first because front() and back() need at least one character. " 20m "
    // takes the slow path and becomes "20M".
    bool limpio = t.isEmpty() || (!t.front().isSpace() && !t.back().isSpace());
    for (int i = 0; limpio && i < t.size(); ++i)
        limpio = !t[i].isLower();
    return limpio ? t : t.trimmed().toUpper();
}

} // namespace

// Does not look at the sign of flags; MarcaPendiente rejects negative values before calling it.
bool TrabajadoEnAmbito(qint64 flags, int subItem, const TOpcionesMarcas &o)
{
    const TBitsAmbito b = BitsAmbito(o);
    switch (subItem) {
    case kRXDxcc:
        return (flags & b.dxcc) != 0;
    case kRXPais:
        return (flags & b.pais) != 0;
    case kRXCont:
        return (flags & b.cont) != 0;
    default:
        return false;
    }
}

bool IndicativoEnAmbito(qint64 flags, const TOpcionesMarcas &o)
{
    return flags >= 0 && (flags & BitsAmbito(o).call) != 0;
}

bool MarcaPendiente(const TFilaRX *fila, int subItem, const TOpcionesMarcas &o)
{
    // The range test relies on the DXCC, País and Continente column numbers being consecutive and
    // in that order.
    if (!fila || subItem < kRXDxcc || subItem > kRXCont)
        return false;
    // Without a known DXCC the worked bits prove nothing, so an unset bit must not be shown as a
    // need.
    if (fila->flags < 0 || (fila->flags & kBitDxccConocido) == 0)
        return false;
    const bool marcada = subItem == kRXDxcc ? o.dxcc : (subItem == kRXPais ? o.pais : o.continente);
    if (!marcada || fila->Columna(subItem).trimmed().isEmpty())
        return false;
    return !TrabajadoEnAmbito(fila->flags, subItem, o);
}

bool FilaPendiente(const TFilaRX *fila, const TOpcionesMarcas &o)
{
    return MarcaPendiente(fila, kRXDxcc, o) || MarcaPendiente(fila, kRXPais, o) ||
           MarcaPendiente(fila, kRXCont, o);
}

// ------------------------------------------------------------------ model
TModeloListaRX::TModeloListaRX(QObject *parent) : QAbstractTableModel(parent)
{
    cabeceras_ = {QStringLiteral("Hora"), QStringLiteral("SNR"),       QStringLiteral("dt"),
                  QStringLiteral("Freq"), QStringLiteral("Mensaje"),   QStringLiteral("DXCC"),
                  QStringLiteral("País"), QStringLiteral("Continente")};
}

int TModeloListaRX::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(filas_.size());
}

int TModeloListaRX::columnCount(const QModelIndex &parent) const
{
    // The eight columns are also written as the limit 7 in the methods below and as eight titles
    // in the constructor; a new column has to change them all.
    return parent.isValid() ? 0 : 8;
}

QVariant TModeloListaRX::data(const QModelIndex &index, int role) const
{
    const TFilaRX *f = Fila(index.row());
    if (!f || index.column() < 0 || index.column() > 7)
        return {};
    if (role == Qt::DisplayRole)
        return f->Columna(index.column());
    if (role == kRolFlags)
        return f->flags;
    return {};
}

QVariant TModeloListaRX::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 7)
        return {};
    if (role == Qt::DisplayRole)
        return cabeceras_[section];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool TModeloListaRX::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section > 7 || role != Qt::DisplayRole)
        return false;
    cabeceras_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void TModeloListaRX::Anadir(std::vector<TFilaRX> filas)
{
    // An empty batch would announce a last row before the first one, which Qt does not accept.
    if (filas.empty())
        return;
    const int primero = int(filas_.size());
    // The range is inclusive and has to be announced before the vector grows: 3 rows added to 5
    // are rows 5 to 7.
    beginInsertRows(QModelIndex(), primero, primero + int(filas.size()) - 1);
    for (auto &f : filas)
        filas_.push_back(std::move(f));
    endInsertRows();
}

void TModeloListaRX::Vaciar()
{
    if (filas_.empty())
        return;
    beginResetModel();
    filas_.clear();
    endResetModel();
}

void TModeloListaRX::PonerFlags(int i, qint64 flags)
{
    if (i < 0 || i >= int(filas_.size()) || filas_[i].flags == flags)
        return;
    filas_[i].flags = flags;
    // The whole row is announced, since the flags decide the background of every cell as well as
    // the marks. Unchanged flags return earlier and cost no repaint.
    emit dataChanged(index(i, 0), index(i, 7));
}

// For changes outside the model, such as options or theme: no data differs, but the view is made
// to draw the rows again.
void TModeloListaRX::Repintar()
{
    if (!filas_.empty())
        emit dataChanged(index(0, 0), index(int(filas_.size()) - 1, 7));
}

// ------------------------------------------------------------------ cache
QString TCachePais::Buscar(const QString &clave, const TPaisFunc &consulta)
{
    // The key is used exactly as given, so two spellings are two entries. An empty answer is
    // stored too, and is found here next time.
    const auto it = mapa_.find(clave);
    if (it != mapa_.end())
        return it->second;
    QString valor;
    try {
        valor = consulta ? consulta(clave) : QString();
    } catch (...) {
        // Not kept: a lookup that failed once may answer next time.
        return QString();
    }
    // The cache is emptied whole instead of evicting single entries. It can reach 801 entries; the
    // next new key clears it and is then the only one.
    if (mapa_.size() > 800)
        mapa_.clear();
    mapa_.emplace(clave, valor);
    return valor;
}

// ------------------------------------------------------------------ index
QString BandaDeIndice(const QString &banda)
{
    const QString b = Clave(banda);
    // Applied to the log and to queries alike, so a contact stored under either name answers for
    // both.
    return b == QLatin1String("11M-B") ? QStringLiteral("11M") : b;
}

// Linear probing over a table whose size must be a power of two for the mask to work. It returns
// the slot holding the text, or the empty slot where it belongs. The loop ends only because a free
// slot exists, and the table must not be empty.
size_t TIndiceTrabajados::TNumeracion::Hueco(const QString &t, size_t h) const
{
    const size_t mascara = huecos_.size() - 1;
    for (size_t i = h & mascara;; i = (i + 1) & mascara) {
        const uint32_t id = huecos_[i];
        if (id == 0 || (hashes_[id - 1] == h && textos_[id - 1] == t))
            return i;
    }
}

void TIndiceTrabajados::TNumeracion::Crecer()
{
    std::vector<uint32_t> nuevos(std::max<size_t>(64, huecos_.size() * 2), 0);
    huecos_.swap(nuevos);
    const size_t mascara = huecos_.size() - 1;
    // Stored hashes place the ids again without touching the texts, and no comparison is needed
    // because the texts are distinct. Ids stay the same; only their slots move.
    for (size_t id = 1; id <= textos_.size(); ++id) {
        size_t i = hashes_[id - 1] & mascara;
        while (huecos_[i] != 0)
            i = (i + 1) & mascara;
        huecos_[i] = uint32_t(id);
    }
}

uint32_t TIndiceTrabajados::TNumeracion::Numerar(const QString &t)
{
    if (t.isEmpty())
        return 0;
    // Bands and modes come in long runs of the same text.
    if (ultimoId_ != 0 && t == ultimo_)
        return ultimoId_;
    // At most half full, so a probe ends soon.
    if ((textos_.size() + 1) * 2 > huecos_.size())
        Crecer();
    const size_t h = qHash(t);
    const size_t i = Hueco(t, h);
    if (huecos_[i] == 0) {
        textos_.push_back(t);
        hashes_.push_back(h);
        // Ids start at 1, the position in textos_ plus one, which leaves 0 to mean an empty slot
        // or no text.
        huecos_[i] = uint32_t(textos_.size());
    }
    ultimo_ = t;
    ultimoId_ = huecos_[i];
    return ultimoId_;
}

uint32_t TIndiceTrabajados::TNumeracion::Buscar(const QString &t) const
{
    if (t.isEmpty() || huecos_.empty())
        return 0;
    return huecos_[Hueco(t, qHash(t))];
}

void TIndiceTrabajados::TNumeracion::Reservar(size_t n)
{
    textos_.reserve(n);
    hashes_.reserve(n);
    size_t tam = 64;
    // Twice n keeps Numerar from growing the table within n texts: 100 gives 256 slots.
    while (tam < n * 2)
        tam *= 2;
    // Only an empty numbering takes a larger table here.
    if (textos_.empty() && tam > huecos_.size())
        huecos_.assign(tam, 0);
}

void TIndiceTrabajados::TNumeracion::Vaciar()
{
    textos_.clear();
    hashes_.clear();
    std::fill(huecos_.begin(), huecos_.end(), 0);
    ultimo_.clear();
    // The remembered text has to go as well, or Numerar would return an id whose text is no longer
    // stored.
    ultimoId_ = 0;
}

void TIndiceTrabajados::Reconstruir(int filas, const TCelda &celda)
{
    bandas_.Vaciar();
    modos_.Vaciar();
    // Log columns for families 0, 1 and 2: DXCC, continent and call, in the order the three public
    // lookups use. Band and mode come from columns 4 and 5.
    static const int columnas[3] = {8, 9, 1};
    std::array<std::vector<TTripleta>, 3> vistas;
    for (auto &f : familias_) {
        f.valores.Vaciar();
        for (auto &a : f.ambitos)
            a.clear();
    }
    // A negative count is raised to 0, as the cast to size_t would make it enormous.
    for (auto &v : vistas)
        v.reserve(size_t(std::max(filas, 0)));
    // Calls are mostly distinct: numbered without rehashing.
    familias_[2].valores.Reservar(size_t(std::max(filas, 0)));
    // Row 0 is not read. A row without a value adds nothing to that family, but one lacking band
    // or mode still gives its value an id, which is enough for a query without either.
    for (int r = 1; r < filas; ++r) {
        const uint32_t banda = bandas_.Numerar(BandaDeIndice(celda(4, r)));
        const uint32_t modo = modos_.Numerar(Clave(celda(5, r)));
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = familias_[k].valores.Numerar(Clave(celda(columnas[k], r)));
            if (v != 0)
                vistas[k].push_back({v, banda, modo});
        }
    }
    auto ordenar = [](std::vector<TTripleta> &v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    for (int k = 0; k < 3; ++k) {
        std::vector<TTripleta> &t = vistas[k];
        ordenar(t);
        auto &amb = familias_[k].ambitos;
        for (const TTripleta &x : t) {
            // The unused position is set to 0, so {1,1,1} and {1,1,2} both become {1,1,0}.
            if (x[1] != 0)
                amb[0].push_back({x[0], x[1], 0});
            if (x[2] != 0)
                amb[1].push_back({x[0], 0, x[2]});
        }
        // Projection brings duplicates back and can break the order by mode, so both lists are
        // sorted and made unique again.
        ordenar(amb[0]);
        ordenar(amb[1]);
        // Incomplete triplets may go only now, after they have served the two lists above.
        // remove_if keeps the order, so what remains is still fit for the binary search.
        t.erase(std::remove_if(t.begin(), t.end(), [](const TTripleta &x) { return x[1] == 0 || x[2] == 0; }),
                t.end());
        amb[2] = std::move(t);
    }
}

bool TIndiceTrabajados::Buscar(int familia, const QString &valor, const QString &banda0,
                               const QString &modo0) const
{
    const TFamilia &f = familias_[familia];
    const uint32_t v = f.valores.Buscar(Clave(valor));
    if (v == 0)
        return false;
    const QString bandaTexto = BandaDeIndice(banda0);
    const QString modoTexto = Clave(modo0);
    const uint32_t banda = bandas_.Buscar(bandaTexto);
    const uint32_t modo = modos_.Buscar(modoTexto);
    // A band or mode the log never holds was never worked.
    if ((!bandaTexto.isEmpty() && banda == 0) || (!modoTexto.isEmpty() && modo == 0))
        return false;
    if (banda == 0 && modo == 0)
        return true;
    // The list follows from what was asked: band 2 without a mode looks for {v,2,0} in list 0, a
    // mode alone uses list 1, and both use list 2.
    const std::vector<TTripleta> &amb = f.ambitos[banda != 0 && modo != 0 ? 2 : (banda != 0 ? 0 : 1)];
    return std::binary_search(amb.begin(), amb.end(), TTripleta{v, banda, modo});
}

bool TIndiceTrabajados::DxccTrabajado(const QString &v, const QString &banda, const QString &modo) const
{
    return Buscar(0, v, banda, modo);
}

bool TIndiceTrabajados::ContinenteTrabajado(const QString &v, const QString &banda, const QString &modo) const
{
    return Buscar(1, v, banda, modo);
}

bool TIndiceTrabajados::IndicativoTrabajado(const QString &v, const QString &banda, const QString &modo) const
{
    return Buscar(2, v, banda, modo);
}
