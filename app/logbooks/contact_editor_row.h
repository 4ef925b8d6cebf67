// The contact editor's side of one log row: what the edit command copies
// into the editor, and the plain rules of the save (the band of a
// frequency, the row written back, the message that carries the edit to
// the other stations). The editor window (contact_editor.h) runs them on
// its controls; tests and orvtool call them directly.
#pragma once

#include "logcore/log_grid.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A log row as the contact editor shows it, and the editor's controls as
// the save reads them back.
struct TDatosEditor {
    QString Indicativo;                             // column 1
    QString ClaveOriginal;                          // ClaveQSO of the row before editing
    QString Frecuencia;                             // column 29 when it is a decimal number, else empty
    QString RstRecibido;                            // column 7
    QString RstEnviado;                             // column 6
    QString Operador;                               // column 12
    QString Hora;                                   // column 2
    QString Fecha;                                  // column 3
    QString Banda;                                  // column 4
    QString Modo;                                   // column 5
    bool QslEnviada = false, QslRecibida = false;   // columns 14, 15 exactly "Y"
    QString ViaQsl;                                 // column 16
    bool EqslEnviada = false, EqslRecibida = false; // columns 17, 18 exactly "Y"
    // Columns 19 to 26.
    QString Nombre, Direccion1, Direccion2, CodigoPostal, Pais, Locator, Email, InfoQsl;
    // Column 27 with every "\n" (or "\N") written as a line break.
    QString Comentario;
    // Column 28: one entry per award reference, each written followed by
    // "+".
    QStringList Diplomas;
};
TDatosEditor DatosEditorDeFila(const TStringGrid &grid, int fila);

// The band the save writes for the frequency box: the station's band plan
// (logcore/band_plan.h), the same answer the entry panel gives, so a
// contact logged on any frequency the panel takes can be edited and keeps
// its band. The empty text for a box that is no frequency or lies outside
// every band.
QString BandaDeFrecuenciaEditor(const QString &frecuencia);

// Column 27 from the comment box: every line break (CR LF, CR, LF, and the
// Unicode line and paragraph separators) becomes the two characters "\n".
QString CeldaDeComentario(const QString &texto);
// Column 28 from the reference list: every reference followed by "+".
QString CeldaDeDiplomas(const QStringList &referencias);

// The moment of the date box ("yyyy/mm/dd") and the time box ("hh:nn"),
// read by position (year 1-4, month 6-7, day 9-10; hour 1-2, minute 4-5)
// and taken as UTC. A piece may have blanks around its digits (places of
// the box left unfilled); anything else that is no number, or a
// combination that is no valid date and time, gives nothing.
std::optional<QDateTime> FechaHoraEditor(const QString &fecha, const QString &hora);

// The contact row the save writes: `fila` while it still holds the contact
// of key `clave`, else the first contact row that does (another station's
// deletion or a merge may have moved it while the editor was open); -1
// when no row holds it any more.
int FilaDelContacto(const TStringGrid &grid, int fila, const QString &clave);

// The row as the save writes it: columns 1 to 29 from the controls (`d`,
// whose Fecha and Hora are ignored) and the entered moment; column 0 and
// any column past 29 stay as `antes` has them. Columns 8 to 11 (DXCC,
// continent, CQ and ITU zone) are looked up from the saved callsign and
// band in the reference tables, as the add does.
GridRow FilaGuardadaEditor(const GridRow &antes, const TDatosEditor &d, const QDateTime &momento);
