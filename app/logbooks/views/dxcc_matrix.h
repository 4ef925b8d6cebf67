// The worked/confirmed matrix of one DXCC entity: 16 band columns (160 m to
// 13 cm) by 5 mode rows (AM, FM, SSB, CW and every other mode as MGM), each
// cell not worked, worked or confirmed. Plain functions over the log grid
// and the entity table, so the window only paints what they return.
#pragma once

#include "logcore/log_grid.h"
#include "logcore/reference_tables.h"

#include <QString>
#include <QStringList>

#include <array>

enum class EstadoDxcc : unsigned char { NoTrabajado, Trabajado, Confirmado };

constexpr int kBandasDxcc = 16;
constexpr int kModosDxcc = 5;
constexpr int kCeldasDxcc = kBandasDxcc * kModosDxcc;

// Cell n - 1 of Shape n: band column c, mode row r -> 5 * c + r.
using MatrizDxcc = std::array<EstadoDxcc, kCeldasDxcc>;
constexpr int CeldaDxcc(int columna, int fila)
{
    return kModosDxcc * columna + fila;
}

// Captions over the band columns ("160" ... "13") and the log band each
// column counts ("160M" ... "13CM").
const QStringList &TitulosBandasDxcc();
const QStringList &BandasDxcc();
// Captions of the mode rows: "AM", "FM", "SSB", "CW", "MGM".
const QStringList &TitulosModosDxcc();

// Band column of a log band (exact text), -1 for a band without a column.
int ColumnaBandaDxcc(const QString &banda);
// Mode row of a log mode: AM, FM, SSB and CW by their exact text, any other
// text (the empty one too) is MGM.
int FilaModoDxcc(const QString &modo);

// The entity chooser's items: "DXCC - name" for every row of the entity
// table in table order, the last one included, each text once (compared
// without regard to case). Rows with neither a DXCC field nor a name are
// left out.
QStringList ElementosEntidadesDxcc(const TReferenceTables &tablas);
// The entity key of an item: its text up to the first blank (the empty text
// when it has none).
QString ClaveEntidadDxcc(const QString &elemento);

// The matrix of the entity `clave` over every row of the log grid: a row
// counts when its "DXCC" cell equals the key exactly; its cell is worked,
// and confirmed when "QSL Rec" or "eQSL Rc." is exactly "Y". A confirmed
// cell stays confirmed, so the result does not depend on the row order.
MatrizDxcc CalcularMatrizDxcc(const QString &clave, const TStringGrid &log);
