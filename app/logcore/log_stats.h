// The two statistics panels of the main window ("Estadísticas"): distinct
// entities, continents and zones, and the paper and electronic cards sent
// and confirmed. The counts are plain functions over the log grid; the
// label hooks write them into the main window's labels.
#pragma once

#include "logcore/log_grid.h"

#include <optional>

class QLabel;

struct ConteoConfirmados {
    int tarjetasRecibidas = 0; // "Y" in column 15, "QSL Rec"
    int eqslRecibidas = 0;     // "Y" in column 18, "eQSL Rc."
    int tarjetasEnviadas = 0;  // "Y" in column 14, "QSL Env"
    int eqslEnviadas = 0;      // "Y" in column 17, "eQSL En."
    int Confirmados() const { return tarjetasRecibidas + eqslRecibidas; }
    int Enviados() const { return tarjetasEnviadas + eqslEnviadas; }
};

// Cards and electronic cards over the contact rows (cells exactly "Y"); no
// value when the log holds no contact.
std::optional<ConteoConfirmados> ContarConfirmados(const TStringGrid &grid);

struct ResultadoEstadisticas {
    int entidades = 0;   // distinct texts of column 8
    int continentes = 0; // column 9
    int zonasCQ = 0;     // column 10
    int zonasITU = 0;    // column 11
    int contactos = 0;   // RowCount - 2
};

// Distinct values over the contact rows, compared without regard to letter
// case; an empty cell counts as one more value.
ResultadoEstadisticas EstadisticasLog(const TStringGrid &grid);

// The value labels of the statistics panel (any may be null).
struct EtiquetasEstadisticas {
    QLabel *Label37 = nullptr; // Contactos
    QLabel *Label34 = nullptr; // DXCCs
    QLabel *Label42 = nullptr; // Continentes
    QLabel *Label44 = nullptr; // Zonas CQ
    QLabel *Label46 = nullptr; // Zonas ITU
    QLabel *Label61 = nullptr; // Enviados
    QLabel *Label64 = nullptr; // Enviados, digital
    QLabel *Label65 = nullptr; // Enviados, tarjeta
    QLabel *Label57 = nullptr; // Confirmados
    QLabel *Label58 = nullptr; // Confirmados, digital
    QLabel *Label59 = nullptr; // Confirmados, tarjeta
};

// Refreshes the six card counters; with no contact the labels stay as they
// are.
void dameconfirmados(const TStringGrid &grid, const EtiquetasEstadisticas &labels);
// The statistics button's part: the first five labels from EstadisticasLog.
void MostrarEstadisticas(const ResultadoEstadisticas &r, const EtiquetasEstadisticas &labels);
// Every value label := "--" (the log grid was emptied).
void LimpiarEstadisticas(const EtiquetasEstadisticas &labels);
