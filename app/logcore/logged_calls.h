// The logged callsigns as the entry panel reads them at every keystroke:
// an index of the log grid's callsign, band and mode kept in step with the
// grid, and the list widget under the panel that shows the matching calls.
#pragma once

#include "logcore/log_grid.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <vector>

// A compact copy of the callsign, band and mode of every log grid row, kept
// in step with the grid through its change notices, so the duplicate mark
// and the call lists read a few megabytes of contiguous memory per
// keystroke instead of walking 100 000 rows of strings.
class TIndiceIndicativos : public GridListener
{
  public:
    explicit TIndiceIndicativos(TStringGrid *grid);
    ~TIndiceIndicativos() override;
    TIndiceIndicativos(const TIndiceIndicativos &) = delete;
    TIndiceIndicativos &operator=(const TIndiceIndicativos &) = delete;

    struct Resultado {
        std::vector<int> filas; // grid rows from 1 on, in log order
        bool trabajado = false;
    };
    // Rows whose callsign (column 1) begins with `prefijo` (compared case
    // sensitively). `trabajado` tells whether one of them is the callsign
    // itself (nothing after the prefix but blanks) on exactly this band
    // (column 4) and mode (column 5).
    Resultado Comprobar(const QString &prefijo, const QString &banda, const QString &modo);
    // Rows whose callsign begins with `prefijo`.
    std::vector<int> Empiezan(const QString &prefijo);
    // Rows whose callsign is exactly `indicativo`.
    std::vector<int> Iguales(const QString &indicativo);
    // The callsign cell of a row as it stands (valid until the next change
    // of the grid).
    QStringView Texto(int fila) const;

  private:
    static constexpr int kCorto = 14; // callsign characters kept inline
    struct Fila {
        char16_t c[kCorto];
        uint16_t recortado = 0; // cell length without trailing blanks (capped)
        uint8_t largo = 0;      // characters kept in c (the whole cell unless extenso)
        bool extenso = false;   // the cell is longer than kCorto: the rest is read from the grid
        int32_t banda = -1, modo = -1;
    };
    enum class Modo { Prefijo, Igual };

    void Recalcular(int row);
    int Interna(const QString &texto);
    int InternaCelda(int col, int row);
    void Reconstruir();
    void Asegurar();
    template <typename Fn> void Recorrer(const QString &indi, Modo modo, Fn &&fn);

    void GridAboutToReset() override;
    void GridReset() override;
    void GridAboutToInsertRows(int first, int last) override;
    void GridRowsInserted() override;
    void GridAboutToRemoveRows(int first, int last) override;
    void GridRowsRemoved() override;
    void GridCellChanged(int col, int row) override;
    void GridRowsChanged(int first, int last) override;
    void GridDestroyed() override;

    TStringGrid *grid_;
    // The first four characters of every callsign packed in 64 bits, apart
    // from the rest: the scan reads this one small array and looks at a
    // row's other fields only when its beginning matches.
    std::vector<uint64_t> cabezas_;
    std::vector<Fila> filas_;
    QHash<QString, int> textos_;
    // Callsigns longer than kCorto handed out by Texto(), by row; emptied
    // on every change of the grid.
    mutable std::unordered_map<int, QString> largos_;
    // Band and mode ids by stored reference, only while Reconstruir runs.
    std::unordered_map<GridCells::Ref, int> porReferencia_;
    bool reconstruyendo_ = false;
    bool sucio_ = true;
    int pendienteDesde_ = -1, pendienteHasta_ = -1;
};

// --- The call list under the panel ---------------------------------------

// The list of matching logged calls: one call per entry, laid out in four
// columns that fill from top to bottom. It holds plain texts, so a list
// stays as it was filled whatever happens to the log grid afterwards; a
// refill is one model reset, so tens of thousands of entries cost no more
// than copying their texts.
class TListaIndicativos : public QListView
{
    Q_OBJECT
  public:
    explicit TListaIndicativos(QWidget *parent = nullptr);

    void clear();
    void PonerTextos(const QStringList &textos);
    void PonerTextos(const std::vector<QStringView> &textos);
    QStringList Textos() const;
    int count() const;
    // The selected entry's text, empty when none is selected.
    QString TextoSeleccionado() const;
    void SeleccionarFila(int i);

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    class Modelo;
    Modelo *modelo_;
};
