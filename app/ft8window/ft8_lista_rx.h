// The decode list of the FT8/FT4 window as plain data: the rows (caption,
// seven columns and the flag bits), the table model the view shows, the
// rules that say which entity cells are still needed under the scope the
// operator chose, the entity lookup caches and the worked-before index
// built from the main log grid.
#pragma once

#include "logcore/callsign_lookup.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Flag bits of a row: the sender's DXCC, continent or call already worked
// under one of the four scopes, a watched sender, a known DXCC.
enum : qint64 {
    kBitDxccBanda = 0x1,
    kBitPaisBanda = 0x2,
    kBitContBanda = 0x4,
    kBitDxccGlobal = 0x8,
    kBitPaisGlobal = 0x10,
    kBitContGlobal = 0x20,
    kBitDxccModo = 0x40,
    kBitPaisModo = 0x80,
    kBitContModo = 0x100,
    kBitDxccBandaModo = 0x200,
    kBitPaisBandaModo = 0x400,
    kBitContBandaModo = 0x800,
    kBitCallBanda = 0x1000,
    kBitCallModo = 0x2000,
    kBitCallBandaModo = 0x4000,
    kBitCallGlobal = 0x8000,
    kBitVigilada = 0x100000,
    kBitDxccConocido = 0x200000,
};

// Column numbers as the drawing counts them (0 is the caption).
enum {
    kRXHora = 0,
    kRXSNR = 1,
    kRXDt = 2,
    kRXFreq = 3,
    kRXMensaje = 4,
    kRXDxcc = 5,
    kRXPais = 6,
    kRXCont = 7
};

struct TFilaRX {
    QString hora;               // "hh:nn:ss", the slot start
    std::array<QString, 7> sub; // SNR, dt, Freq, Mensaje, DXCC, País, Continente
    qint64 flags = 0;           // negative: a row without flags
    // Text of column 0..7.
    QString Columna(int col) const
    {
        return col == 0 ? hora : (col >= 1 && col <= 7 ? sub[col - 1] : QString());
    }
    QString Mensaje() const { return sub[3]; }
};

// The check boxes that rule the marks.
struct TOpcionesMarcas {
    bool dxcc = true;
    bool pais = true;
    bool continente = true;
    bool soloBanda = true;
    bool soloModo = true;
};

// The worked state of the "DXCC" (5), "País" (6) or "Continente" (7)
// column under the scope; false for any other column.
bool TrabajadoEnAmbito(qint64 flags, int subItem, const TOpcionesMarcas &o);
// The call bit of the scope.
bool IndicativoEnAmbito(qint64 flags, const TOpcionesMarcas &o);
// The column of a CQ row with a known DXCC is ticked, not empty and not
// worked in scope.
bool MarcaPendiente(const TFilaRX *fila, int subItem, const TOpcionesMarcas &o);
bool FilaPendiente(const TFilaRX *fila, const TOpcionesMarcas &o);

// Rows of the decode list for a view: display text per column, the flags
// under kRolFlags.
class TModeloListaRX final : public QAbstractTableModel
{
    Q_OBJECT
  public:
    static constexpr int kRolFlags = Qt::UserRole + 1;
    explicit TModeloListaRX(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

    // Appends rows with one insert notice.
    void Anadir(std::vector<TFilaRX> filas);
    void Vaciar();
    const std::vector<TFilaRX> &Filas() const { return filas_; }
    const TFilaRX *Fila(int i) const { return i >= 0 && i < int(filas_.size()) ? &filas_[i] : nullptr; }
    // Sets the flags of a row and tells the view.
    void PonerFlags(int i, qint64 flags);
    // Asks the view to repaint every row.
    void Repintar();

  private:
    std::vector<TFilaRX> filas_;
    std::array<QString, 8> cabeceras_;
};

// One entity lookup cache: at most 801 lines; a miss with more than 800
// lines held empties it first. A lookup that raised is not kept, so the
// next decode of that call asks again.
class TCachePais
{
  public:
    QString Buscar(const QString &clave, const TPaisFunc &consulta);
    int Lineas() const { return int(mapa_.size()); }

  private:
    std::unordered_map<QString, QString> mapa_;
};

// Worked-before index over the main log grid (columns 1 call, 4 band,
// 5 mode, 8 DXCC, 9 continent; "11M-B" counts as "11M").
//
// A log of 100 000 contacts is rebuilt after every add, so the index keeps
// no text per key: each distinct value, band and mode is numbered once and
// every scope is a sorted vector of those numbers.
class TIndiceTrabajados
{
  public:
    using TCelda = std::function<QString(int col, int fila)>;
    // Rows 1 to filas - 1 of the grid.
    void Reconstruir(int filas, const TCelda &celda);
    // An empty band or mode widens the scope; an empty value is never worked.
    bool DxccTrabajado(const QString &v, const QString &banda, const QString &modo) const;
    bool ContinenteTrabajado(const QString &v, const QString &banda, const QString &modo) const;
    bool IndicativoTrabajado(const QString &v, const QString &banda, const QString &modo) const;
    bool Vacio() const { return familias_[0].valores.Vacio(); }

  private:
    // Texts numbered from 1 in the order first seen; 0 is the empty text.
    // An open-addressing table of numbers over one vector of the texts:
    // no allocation per text, and a text is compared only when its whole
    // hash matches.
    class TNumeracion
    {
      public:
        uint32_t Numerar(const QString &t);
        // 0 when the text was never numbered (or is empty).
        uint32_t Buscar(const QString &t) const;
        void Vaciar();
        void Reservar(size_t n);
        bool Vacio() const { return textos_.empty(); }

      private:
        // The slot of the text, or of the empty place where it would go.
        size_t Hueco(const QString &t, size_t h) const;
        void Crecer();
        std::vector<QString> textos_;
        std::vector<size_t> hashes_;
        std::vector<uint32_t> huecos_; // number, 0 = free; size a power of two
        QString ultimo_;
        uint32_t ultimoId_ = 0;
    };
    // Value, band, mode numbers; 0 in a place the scope leaves open.
    using TTripleta = std::array<uint32_t, 3>;
    struct TFamilia {
        TNumeracion valores;
        // Sorted and unique: [0] band, [1] mode, [2] band and mode. Every
        // numbered value is worked globally.
        std::array<std::vector<TTripleta>, 3> ambitos;
    };
    bool Buscar(int familia, const QString &v, const QString &banda, const QString &modo) const;
    // DXCC, continent, call.
    std::array<TFamilia, 3> familias_;
    TNumeracion bandas_, modos_;
};

// The band name as the log and the index keep it ("11M-B" is "11M").
QString BandaDeIndice(const QString &banda);
