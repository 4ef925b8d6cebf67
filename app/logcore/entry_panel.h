// The contact entry panel of the main window: the band and frequency
// tables, the default signal reports, the UTC clock texts, the index of
// logged callsigns behind the duplicate mark and the call list, the parked
// panel (TEntradaQSO) and the list widget under the panel. The handlers
// themselves are TForm1 members (entry_panel.cpp).
#pragma once

#include "logcore/log_grid.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QWidget;

// --- Bands, frequencies, reports, clock ---------------------------------

// The 13 modes of the mode box as the window is built, "SSB" ... "OTRO"
// (its bands are the log books' standard ones, BandasEstandar()).
const QStringList &ListaModosPanel();

// Default frequency text of a band ("40M" -> "7.042"); empty for a band
// without one ("6CM", "3CM", "1.5CM", "6MM", anything else).
QString FrecuenciaPorDefectoDeBanda(const QString &banda);

// The band of a frequency in MHz: the first range (bounds included) of the
// frequency table, from the highest band down; empty when none holds it.
QString BandaDeFrecuencia(double mhz);

// What leaving the frequency field does with its text.
struct ResultadoFrecuencia {
    enum Tipo { Nada, Banda, FueraDeBanda } tipo = Nada;
    QString banda;
};
// Empty or unreadable text: Nada. A readable frequency inside a band: that
// band. A readable frequency outside every band (0 included): FueraDeBanda.
ResultadoFrecuencia BandaDeTextoFrecuencia(const QString &texto);

// The message box of a frequency outside every band (three lines).
QString TextoFrecuenciaFueraDeBanda();

// Both reports when a mode is chosen: "599" for list positions 1, 4 and 5
// (CW, RTTY, PSK), "+00" for FT8, FT4 and FT2, "59" otherwise.
QString InformePorDefectoDeModo(int posicion, const QString &modo);

// The reports when the callsign field is entered, applied in place. With
// `contactoEnCurso` false (the callsign field is blank: a new contact
// starts) the rules run as they stand: in SSB, AM and FM a "599" in either
// field makes both "59"; in PSK, RTTY and CW both become "599"; in FT8, FT4
// and FT2 both "+00". With `contactoEnCurso` true the operator is coming back
// to a contact already under way, and only a field still holding one of the
// default texts ("59", "599", "+00") or nothing is brought to the mode's
// default: a report typed for this contact is never overwritten.
void InformesAlEntrarIndicativo(int posicion, const QString &modo, bool contactoEnCurso, QString &rstRec,
                                QString &rstEnv);

// "hh:nn" and "yyyy/mm/dd" (year unpadded, month and day two digits) of the
// program's UTC clock.
QString HoraUTC();
QString FechaUTC();

// The text with every blank (U+0020) removed.
QString QuitarBlancos(const QString &texto);

// --- Field colours -------------------------------------------------------

// The background colour of an entry field (the add transaction marks a
// refused field red), and its return to the normal window colour.
QColor ColorCampo(const QWidget *campo);
void PonerColorCampo(QWidget *campo, const QColor &color);
void ColorNormalCampo(QWidget *campo);

// --- Logged callsigns ----------------------------------------------------

// A compact copy of the callsign, band and mode of every log grid row, kept
// in step with the grid through its change notices, so the duplicate mark
// and the call lists read a few megabytes of contiguous memory per
// keystroke instead of walking 100 000 rows of strings.
class TIndiceIndicativos : public GridListener {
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
    bool sucio_ = true;
    int pendienteDesde_ = -1, pendienteHasta_ = -1;
};

// --- The call list under the panel ---------------------------------------

// The list of matching logged calls: one call per entry, laid out in four
// columns that fill from top to bottom. It holds plain texts, so a list
// stays as it was filled whatever happens to the log grid afterwards; a
// refill is one model reset, so tens of thousands of entries cost no more
// than copying their texts.
class TListaIndicativos : public QListView {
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

// --- The parked entry panel ----------------------------------------------

// The entry panel as it was before a contact from elsewhere went through
// the add button. RstEnv holds the field captioned "RST Rec." (Edit2) and
// RstRec the one captioned "RST Env." (Edit3): saving and restoring use the
// same pairing.
struct TEntradaQSO {
    bool Activa = false;
    QString Call, RstEnv, RstRec, Frec, Matri, Banda, Modo, Fecha, Hora;
    QColor ColorEdit1, ColorEdit5;
    QPointer<QWidget> Foco;
    int Sel1 = 0, SelLen1 = 0, Sel2 = 0, SelLen2 = 0, Sel3 = 0, SelLen3 = 0, Sel4 = 0, SelLen4 = 0, Sel5 = 0,
        SelLen5 = 0, SelM1 = 0, SelLenM1 = 0, SelM2 = 0, SelLenM2 = 0;
};
