// Callbook data of worked stations into the log grid: how a QRZ or HamQTH
// reply fills a row, the automatic data of a freshly added contact
// (TDameDatosRemotos), and the two refreshes of the row menu (TDameQRZsolo,
// TDameHamQTH).
//
// The threads copy what they need of the main window on the UI thread when
// they are created, talk to the services on a thread of their own, and
// write into the grid on the UI thread, finding their row again by its
// contact number ("Numeral"), so a row that moved meanwhile still gets its
// data and a deleted one gets none.
#pragma once

#include "logcore/qso_key.h"

#include <QString>
#include <QStringList>

class TStringGrid;

// ---- Reply rules -------------------------------------------------------------

// Values go into the log in capitals, the accented letters Windows-1252
// holds among them ("JOSÉ LUIS"): orv::MayusculasCp1252.
// "LoTW", "Bureau", "Directa", "eQSL" for each of the flags lotw, qsl,
// qsldirect and eqsl of a HamQTH reply that is exactly "Y", joined by "+";
// empty when none is.
QString InfoQslHamQTH(const QString &respuesta);
// True when the reply is the service's own XML (RespuestaDeQRZ,
// RespuestaDeHamQTH) and carries a station's data (QRZ: a Callsign
// element; HamQTH: a search element).
bool RespuestaQRZConDatos(const QString &respuesta);
bool RespuestaHamQTHConDatos(const QString &respuesta);

struct TAplicacionCallbook {
    int celdas = 0;  // cells written
    QString locator; // the locator written into "Locator", or empty
    // One Spanish sentence per field left as it was because its value has
    // characters the contact file cannot hold.
    QStringList omitidos;
};
// The status panel where a lookup tells how it ended (the messages panel).
constexpr int kPanelMensajesCallbook = 4;
// Writes a reply into row `fila`: "Nombre" to "Email" only into exactly
// empty cells and only non-empty values (upper-cased by orv::MayusculasCp1252);
// a value is written as the contact file (Windows-1252) holds it
// faithfully: letters it lacks in plain letters ("Ł" as "L"), and a value
// with characters that have no plain spelling is not written at all;
// "QSL info" (HamQTH only) is replaced whenever the flags give a text. A
// reply that is not the service's own XML writes nothing.
// QRZ: fname, adr_street1 (addr1 when that is absent), addr2, country.
// HamQTH: nick, adr_street1, adr_city, adr_zip, adr_country, grid, email.
TAplicacionCallbook AplicarRespuestaQRZ(TStringGrid &g, int fila, const QString &respuesta);
TAplicacionCallbook AplicarRespuestaHamQTH(TStringGrid &g, int fila, const QString &respuesta);
// The callbook columns a refresh from the row menu replaces: QRZ 19 to 23,
// 25 and 26 (the locator stays); HamQTH 19 to 26.
void VaciarColumnasRefresco(TStringGrid &g, int fila, bool qrz);
// The first contact row whose "Numeral" cell equals `numeral`; -1 when none.
int FilaDeNumeral(const TStringGrid &g, const QString &numeral);
// The first contact row whose QSO key equals `clave`; -1 when none or when
// the key is empty.
int FilaDeClaveQSO(const TStringGrid &g, const QString &clave);

// ---- Automatic data of a new contact --------------------------------------------

class TDameDatosRemotos
{
  public:
    // On the UI thread: the row of the contact and its "Numeral" text. The
    // callsign, the switches, the session flags, whether credentials are
    // stored and the row count are copied now.
    TDameDatosRemotos(int ARow, const QString &AId);

    // Runs the lookups on a thread of its own.
    void Start();
    // The lookups themselves, on the calling thread; the grid is written on
    // the UI thread.
    void Execute();

    int FRow = 0;
    QString FId;
    // The contact's QSO key: the row is found again by it, since the link
    // master's GUARDAR sorts and renumbers the log while a lookup runs.
    QString FClave;
    QString FRespQRZ, FRespHam;
    bool FHaveQRZ = false, FHaveHam = false;
    // What the operator is told when the lookups end (also on the messages
    // panel and in Orv_error.log): a service that failed, one that has no
    // data of the callsign, a field left as it was.
    QStringList FAvisos;
    // A service that was asked failed: no reply, an error status, a reply
    // that is not its XML, or an expired session that could not be renewed.
    bool FFallo = false;

  private:
    void Parte(bool qrz);

    QString FCall;
    int FRowCount = 0;
    bool FCredQRZ = false, FCredHam = false;
    bool FCheckQRZ = false, FCheckHam = false;
    bool FQRZOn = false, FHamOn = false;
};

// ---- Refresh of one row from one service -------------------------------------------

// "Descargar Info HamQTH" (qrz false) and "Descargar Info QRZ.com" (qrz
// true): the row's callbook columns are replaced only when a reply with a
// station's data arrives; no connection, no session, a failed request or an
// error reply leave the row as it was.
class TRefrescoCallbook
{
  public:
    TRefrescoCallbook(int ARow, bool qrz);
    void Start();
    void Execute();

    int FRow = 0;
    QString FId;
    QString FResponse;
    // As TDameDatosRemotos::FAvisos: why the row kept what it held.
    QStringList FAvisos;

  private:
    bool qrz_;
    QString FCall;
    int FRowCount = 0;
    bool FCred = false, FOn = false;
};

class TDameQRZsolo : public TRefrescoCallbook
{
  public:
    explicit TDameQRZsolo(int ARow) : TRefrescoCallbook(ARow, true) {}
};

class TDameHamQTH : public TRefrescoCallbook
{
  public:
    explicit TDameHamQTH(int ARow) : TRefrescoCallbook(ARow, false) {}
};

// ---- Commands ------------------------------------------------------------------------

// The row-menu items on the selected row.
void DescargarInfo1Click(int filaSeleccionada);
void DescargarInfoQRZcom1Click(int filaSeleccionada);
// The entry panel's "QRZ" button: the QRZ page of the callsign (QRZWeb,
// default "https://www.qrz.com", path "/db/"), or on "11M" the MyeQSL page
// (MyeQSLWeb, "/qrzinfo.php?call="), opened in the browser.
QString DireccionBotonQRZ(const QString &indicativo, const QString &banda);
void SpeedButton10Click(const QString &indicativo, const QString &banda);
// "No se pudieron consultar los datos de " + call + " en " + the service's
// name + ": " + why + ".": a lookup that got no answer of the service.
QString AvisoConsultaFallida(bool qrz, const QString &indicativo, const QString &motivo);
// The "Configura el usuario y la contraseña de ... en Servicios externos."
// message of a service.
QString MensajeSinCredenciales(const QString &servicio);
// "No ha sido posible conectarse a " + servicio + ", pruebe de nuevo más
// tarde...": a login that brought no session.
QString MensajeSinConexionCallbook(const QString &servicio);
