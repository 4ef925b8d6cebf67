// Applying one received log command to the open log book: LOG (add a
// contact), ELIMINAR (delete one), EDITAR (rewrite one), DIPLOMA (replace
// the awards list) and DESCONECTAR (the master tells a slave to leave the
// link), and the contact of a UDP datagram from another program.
//
// A received contact is never written into the grid here: it goes through
// the main window's one add transaction, exactly as a typed one, with the
// operator's half-typed entry parked and put back around it. Deletions and
// edits find their contact by its key; the row number the sender had is
// used only when no key came, since every station sorts its own grid.
//
// All values are read from the upper-cased message, so they arrive in
// upper case.
#pragma once

#include "stationlink/link_message.h"
#include "stationlink/log_key_index.h"
#include "stationlink/receive_pipeline.h"

#include <QString>
#include <QStringList>

class TStringGrid;
class TEnlaceSincro;

// A contact as a received LOG or datagram carries it; an empty value is
// one the message did not carry.
struct TContactoRecibido {
    QString indicativo, banda, frecuencia, modo;
    QString fecha; // "yyyy/mm/dd"
    QString hora;  // "hh:nn"
    QString rstEnviado, rstRecibido, locator, operador, comentario;
    // The received exchange (MATRI); FT8, FT4 and FT2 contacts need none.
    QString intercambio;
    bool sinIntercambio = false;
    // Tick (ms) at which its message was read; 0 = now.
    uint32_t llegada = 0;
    // Why a field it carries cannot be stored (a date, time, mode or
    // frequency no typed contact could have); empty when none.
    QString defecto;
};

// What applying needs of the main window.
class TAnfitrionComandos
{
  public:
    virtual ~TAnfitrionComandos() = default;

    // The log grid (null while there is none).
    virtual TStringGrid *RejillaLog() = 0;
    // The add transaction for a received contact, the entry panel parked
    // before and put back after; `remoto`: it came from another station.
    // Aplicado when it created the row, Rechazado when the add refused the
    // contact for what it carries (it would refuse it every time), else
    // NoInsertado (a guard of the add, or a station without an open book).
    virtual TResultadoAplicar AltaRecibida(const TContactoRecibido &c, bool remoto) = 0;
    // Statistics labels and confirmation counts.
    virtual void ActualizarEstadisticas() = 0;
    virtual void GuardarLogSegundoPlano() = 0;
    // The contest panel shows; the score rebuilt after a deletion (points
    // zeroed, every contact counted again, table into the header); the full
    // recount after an edit.
    virtual bool ConcursoVisible() = 0;
    virtual void RecontarConcursoTrasBorrar() = 0;
    virtual void RecalcularConcursoDesdeLog() = 0;
    // Band shown in the entry panel, the automatic callbook options, and the
    // background fill of a row's empty name and address cells.
    virtual QString BandaPanel() = 0;
    // Mode shown in the entry panel: the one a contact without its own gets.
    virtual QString ModoPanel() = 0;
    virtual bool DatosAutomaticosMarcados() = 0;
    virtual void DameDatosRemotos(int fila, const QString &id) = 0;
    // The contact editor's references list gets one more reference; its
    // awards box becomes the list.
    virtual void AnadirReferenciaEditor(const QString &referencias) = 0;
    // An edited contact's locator gives the "Contacto Actual" distance
    // label again (empty for a locator that is not 4 or 6 characters). Its
    // frequency stays in its row: the entry panel's band and frequency are
    // the operator's, and no received command changes them.
    virtual void PonerDistanciaLocator(const QString &locator) = 0;
    virtual void PonerDiplomasEditor(const QStringList &nombres) = 0;
    // The station leaves the link: roles unticked, "Desactivado" ticked, the
    // client closed, status panel 9 emptied, the slave-locked items enabled.
    virtual void DejarEnlace() = 0;
};

TAnfitrionComandos *AnfitrionComandos();
// The main window's own host; a test installs its own over it.
void SetAnfitrionComandosPrograma(TAnfitrionComandos *host);
void SetAnfitrionComandos(TAnfitrionComandos *host);

// The first contact row whose QSO key is exactly `clave`; -1 when none, or
// for an empty or blank key.
int FilaDeClave(const TStringGrid &grid, const QString &clave);

// The contact of the fields of a LOG, datagram or EDITAR, with the reason
// a field cannot be stored.
TContactoRecibido ContactoDeCampos(const TCamposLeidos &campos);
// The contact of a LOG read from the upper-cased message.
TContactoRecibido ContactoDeLog(const QString &mayusculas);
// The contact of a datagram (the same fields without MATRI).
TContactoRecibido ContactoDeDatagrama(const QString &mayusculas);
// Why a mode (blanks around it ignored) cannot be a mode of the log, or
// empty when it may be one (or is empty): letters, digits, "-", "/", "."
// and blanks, at most 20 characters, as the log's and ADIF's mode names.
QString MotivoModoNoValido(const QString &modo);
// Why a received contact (from another station or another program) cannot
// be stored, or empty when it can: a field that is no date, time, mode or
// frequency (`defecto`), a callsign with "|", a TAB, a line break
// or NUL (they cut the contact's key and its tombstone line) or longer than
// 13 characters, a band that is not in the band plan, or, without a band, a
// frequency that is no frequency in MHz of a band (it would leave the
// contact on whatever band the entry panel shows).
QString DefectoContactoRecibido(const TContactoRecibido &c);
// The band of a frequency written in MHz as a number alone ("14.074");
// empty for any other text ("abc", "14.200.5", "0") and for a number that
// lies in no band ("14074000", a frequency in Hz).
QString BandaDeFrecuenciaMhz(const QString &texto);

class TAplicadorComandos : public TAplicadorMensajes
{
  public:
    explicit TAplicadorComandos(TEnlaceSincro &enlace) : enlace_(enlace) {}

    TResultadoAplicar AplicarTCP(const QString &Datos, TConexionEnlace *SocketOrigen, bool remoto) override
    {
        return ProcesarQSODesdeCadenaTCP_External(Datos, SocketOrigen, remoto);
    }
    TResultadoAplicar AplicarUDP(const QString &Datos) override { return ProcesarQSODesdeCadenaUDP(Datos); }

    TResultadoAplicar ProcesarQSODesdeCadenaTCP_External(const QString &Datos, TConexionEnlace *SocketOrigen,
                                                         bool remoto);
    TResultadoAplicar ProcesarQSODesdeCadenaUDP(const QString &Datos);

  private:
    TResultadoAplicar Alta(const QString &id, const TContactoRecibido &c, bool remoto);
    // `remoto` false: another program's change, which then goes to the other
    // stations as the operator's own does.
    TResultadoAplicar Eliminar(const QString &id, const TCamposLeidos &f, bool remoto);
    TResultadoAplicar Editar(const QString &id, const TCamposLeidos &f, bool remoto);
    // The row of the contact a deletion or an edit names by its key, or -1.
    // A key an edit applied here has since changed names the renamed
    // contact (*porRenombre then true).
    int FilaNombrada(const TStringGrid &g, const QString &clave, const QString &id,
                     bool *porRenombre = nullptr);
    // A change of this station's log queued for the other stations.
    void Difundir(const QString &mensaje);
    TResultadoAplicar Diploma(const TCamposLeidos &f, TConexionEnlace *SocketOrigen);
    TResultadoAplicar Desconectar();

    TEnlaceSincro &enlace_;
    TIndiceClavesLog claves_;
};
