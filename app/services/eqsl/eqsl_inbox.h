// The eQSL panel's side of the service: the inbox and outbox requests, the
// reply pages, the ADIF file of the cards, the card page with its picture,
// and the marking of the log book's contacts whose cards arrived. Plain
// functions over texts and grids; the panel window and the developer
// command drive them.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TStringGrid;

// The six columns of a card list (the eQSL and MyeQSL panels): callsign,
// "yyyy/mm/dd hh:nn", band, mode, reports, message.
enum : int {
    kColTarjetaIndicativo,
    kColTarjetaFechaHora,
    kColTarjetaBanda,
    kColTarjetaModo,
    kColTarjetaRst,
    kColTarjetaMensaje,
    kColumnasTarjeta
};

// Empties a card list to its one empty row (6 columns, no fixed rows or
// columns, the panels' column widths).
void VaciarListaTarjetas(TStringGrid &lista);
// The cards of a list: every row but the empty last one.
QList<QStringList> TarjetasDeLista(const TStringGrid &lista);

// The mailbox choice of the panel: "Entrada", "Salida", "Confirmadas", or
// a text typed by hand (-1).
enum : int { kBuzonOtro = -1, kBuzonEntrada = 0, kBuzonSalida = 1, kBuzonConfirmadas = 2 };
// The box of a typed or chosen text (exact item text), else kBuzonOtro.
int BuzonDeTexto(const QString &texto);

// "mm/dd/yyyy".
QString FechaEQSL(const QDate &fecha);
// The request of one mailbox: the outbox "/qslcard/downloadadif.cfm", the
// others "/qslcard/DownloadInBox.cfm" (with "&UnconfirmedOnly=1" for
// "Entrada", "&ConfirmedOnly=1" for "Confirmadas", no limit for a typed
// box). Every value percent-encoded.
QString UrlBuzonEQSL(const QString &base, const QString &usuario, const QString &clave, const QDate &desde,
                     const QDate &hasta, int buzon);

// What a mailbox reply page says. A page with none of the service's
// answers (no refusal, no "no entries", no link to the file) is not the
// service's own: Ajena.
enum class PaginaBuzon { Rechazada, SinEntradas, Fichero, Ajena };
struct TPaginaBuzon {
    PaginaBuzon tipo = PaginaBuzon::Ajena;
    // The file's path after the host: "downloadedfiles/..." up to the
    // double quote before ">.ADI file</A>" (empty when either is missing).
    QString enlace;
};
TPaginaBuzon AnalizarPaginaBuzon(const QString &pagina);
// base + "/" + the file's path.
QString UrlFicheroBuzon(const QString &base, const QString &enlace);

// The contact of a card for the reports column: the first contact row with
// the callsign (trimmed, any case), date and time exactly as listed, the
// band (any case) and an equivalent mode ("LSB" and "USB" are "SSB", two
// modes beginning with "PSK" match); -1 when there is none.
int ContactoDeTarjeta(const TStringGrid &log, const QString &indicativo, const QString &fecha,
                      const QString &hora, const QString &banda, const QString &modo);

// The largest ADIF file of cards taken from the service: far more cards
// than any station's inbox holds.
constexpr qsizetype kAdifEQSLMaximo = qsizetype(32) * 1024 * 1024;

// What the panel says when eQSL's answer is not the service's own (a
// page without its link, a file that is not ADIF) and when it is larger
// than any of the service's.
QString MensajeRespuestaAjenaEQSL();
QString MensajeRespuestaGrandeEQSL();
// "Error recibiendo desde eQSL, compruebe su conexión a Internet o
// inténtelo más tarde...": a request that failed or took too long.
QString MensajeConexionEQSL();
// What a file that ImportarAdifEQSL refused says: a text without "<EOH>"
// is not the service's; one with a bad length is reported as a failed
// request.
QString MensajeImportacionFallidaEQSL(const QString &texto);

// Fills the card list from an eQSL ADIF file. `log` (may be null) gives
// the reports of matching contacts; `entrada` tells the inbox (received
// report of the card first) from the outbox. A field with a data type
// ("<CALL:6:S>") is read as its length says. False when a length is not a
// number (the cards read until then stay in the list), and when the text
// has no "<EOH>": then it is no ADIF file at all and lists nothing.
bool ImportarAdifEQSL(const QString &texto, const TStringGrid *log, bool entrada, TStringGrid &lista);

// The card page request of one listed card; every value percent-encoded.
QString UrlTarjetaEQSL(const QString &base, const QString &usuario, const QString &clave,
                       const QStringList &tarjeta);

enum class PaginaTarjeta { Sobrecarga, NoEncontrada, Rechazada, Imagen };
struct TPaginaTarjeta {
    PaginaTarjeta tipo = PaginaTarjeta::Imagen;
    // The picture's path on the eQSL host (empty when the page names none
    // or names one that is not a path of that host).
    QString ruta;
};
TPaginaTarjeta AnalizarPaginaTarjeta(const QString &pagina);

// Marking the contacts of cards received.
enum class Marca { Marcada, YaConfirmada, NoEncontrada };
struct TMarca {
    Marca resultado = Marca::NoEncontrada;
    int fila = -1;
};
// The contact of one eQSL card: the contact rows with the card's
// callsign, date, band and mode (exactly); of those, the one with the
// card's time, else the first. `mfskEsFt4`: a card whose mode reads
// "MFSK" is taken as "FT4".
int FilaDeTarjetaEQSL(const TStringGrid &log, const QStringList &tarjeta, bool mfskEsFt4);
// "Marcar Recibida": column 18 of the card's contact := "Y".
TMarca MarcarRecibidaEQSL(TStringGrid &log, const QStringList &tarjeta);
// "Marcar Todas las Recibidas": each card marks its one contact (MFSK taken
// as FT4). Returns the rows that were not "Y" before, in card order.
QList<int> MarcarTodasRecibidasEQSL(TStringGrid &log, const TStringGrid &lista);
// "Se han marcado N nuevos QSOs confirmados."
QString MensajeMarcadas(int n);
