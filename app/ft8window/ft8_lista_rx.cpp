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
    bool limpio = t.isEmpty() || (!t.front().isSpace() && !t.back().isSpace());
    for (int i = 0; limpio && i < t.size(); ++i)
        limpio = !t[i].isLower();
    return limpio ? t : t.trimmed().toUpper();
}

} // namespace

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
    if (!fila || subItem < kRXDxcc || subItem > kRXCont)
        return false;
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
    if (filas.empty())
        return;
    const int primero = int(filas_.size());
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
    emit dataChanged(index(i, 0), index(i, 7));
}

void TModeloListaRX::Repintar()
{
    if (!filas_.empty())
        emit dataChanged(index(0, 0), index(int(filas_.size()) - 1, 7));
}

// ------------------------------------------------------------------ cache
QString TCachePais::Buscar(const QString &clave, const TPaisFunc &consulta)
{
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
    if (mapa_.size() > 800)
        mapa_.clear();
    mapa_.emplace(clave, valor);
    return valor;
}

// ------------------------------------------------------------------ index
QString BandaDeIndice(const QString &banda)
{
    const QString b = Clave(banda);
    return b == QLatin1String("11M-B") ? QStringLiteral("11M") : b;
}

void TIndiceTrabajados::Anadir(TFamilia &f, const QString &v, const QString &banda, const QString &modo)
{
    if (v.isEmpty())
        return;
    const QChar sep(QLatin1Char('|'));
    // Entities and continents repeat across the log: once a value was seen
    // with this band and mode, its other three keys are in too.
    if (!banda.isEmpty() && !modo.isEmpty()) {
        const qsizetype antes = f[3].size();
        f[3].insert(v + sep + banda + sep + modo);
        if (f[3].size() == antes)
            return;
    }
    f[0].insert(v);
    if (!banda.isEmpty())
        f[1].insert(v + sep + banda);
    if (!modo.isEmpty())
        f[2].insert(v + sep + modo);
}

void TIndiceTrabajados::Reconstruir(int filas, const TCelda &celda)
{
    for (TFamilia *f : {&dxcc_, &cont_, &calls_})
        for (auto &s : *f)
            s.clear();
    for (auto &s : calls_)
        s.reserve(size_t(std::max(filas, 0)));
    for (int r = 1; r < filas; ++r) {
        const QString banda = BandaDeIndice(celda(4, r));
        const QString modo = Clave(celda(5, r));
        Anadir(dxcc_, Clave(celda(8, r)), banda, modo);
        Anadir(cont_, Clave(celda(9, r)), banda, modo);
        Anadir(calls_, Clave(celda(1, r)), banda, modo);
    }
}

bool TIndiceTrabajados::Buscar(const TFamilia &f, const QString &valor, const QString &banda0,
                               const QString &modo0)
{
    const QString v = Clave(valor);
    if (v.isEmpty())
        return false;
    const QString banda = BandaDeIndice(banda0);
    const QString modo = Clave(modo0);
    const QChar sep(QLatin1Char('|'));
    if (!banda.isEmpty() && !modo.isEmpty())
        return f[3].contains(v + sep + banda + sep + modo);
    if (!banda.isEmpty())
        return f[1].contains(v + sep + banda);
    if (!modo.isEmpty())
        return f[2].contains(v + sep + modo);
    return f[0].contains(v);
}

bool TIndiceTrabajados::DxccTrabajado(const QString &v, const QString &banda, const QString &modo) const
{
    return Buscar(dxcc_, v, banda, modo);
}

bool TIndiceTrabajados::ContinenteTrabajado(const QString &v, const QString &banda, const QString &modo) const
{
    return Buscar(cont_, v, banda, modo);
}

bool TIndiceTrabajados::IndicativoTrabajado(const QString &v, const QString &banda, const QString &modo) const
{
    return Buscar(calls_, v, banda, modo);
}
