// The callsign, message and number routines of the FT8/FT4 window, as
// plain functions of their text: call shapes (CB calls, hashed calls),
// the shown form of a message, the decode list's number columns, and the
// message tests with which the window reads who sent what.
//
// Words are the pieces between single blanks; letters are A-Z, digits 0-9.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

// ------------------------------------------------------------ call shapes
// The CB (11-metre) call format: 1 to 3 digits, 1 or 2 letters, then the
// end, "/" and exactly two letters, or a final run of digits (1 to 4 after
// one leading digit, 1 to 3 after two or three).
bool EsIndicativoCB(const QString &texto);
// The leading digits of a CB call, left-padded with "0" to three.
QString DxccCB(const QString &indicativo);
// "<#" + six characters + ">": an unresolved hashed call.
bool EsHashSinResolver(const QString &texto);
// Empty, "...", holding "#", or in angle brackets: a call not worked.
bool EsIndicativoOculto(const QString &texto);
// "<CALL>" gives CALL when CALL is 3 to 11 characters of letters, digits
// and "/" not starting with "#"; other bracketed texts give empty; texts
// not in brackets come back unchanged.
QString QuitarCorchetes(const QString &texto);
// Shown form: unresolved hashes become "<...>", bracketed valid calls lose
// their brackets.
QString NormalizarMensaje(const QString &texto);
// The addressee of a standard message: its first word, upper case, through
// QuitarCorchetes.
QString PrimeraPalabra(const QString &mensaje);
bool PareceDestinatario(const QString &texto);
// The call fits the callsign field of a standard message whole (a "/P" or
// "/R" suffix allowed); any other call (compound, special-event) would go
// out there only as a hash that a station which never heard it cannot
// read.
bool EsIndicativoEstandar(const QString &indicativo);
// The call occurs in the message as a whole word (bracketed or not).
bool ContieneIndicativo(const QString &mensaje, const QString &indicativo);

// ----------------------------------------------------------------- numbers
// Decimal with "." or ","; the default when it does not parse.
double LeerNumero(const QString &texto, double defecto);
// Rounded (halves to even) and clamped to -24..30; -24 when unreadable.
int ValorSNR(const QString &texto);
// "-04", "+00", "+30".
QString TextoSNR(const QString &texto);
// Slot index of an "hh:nn:ss" slot start for the period in seconds; an FT4
// start shown with the seconds 07, 22, 37 or 52 belongs to the later slot.
qint64 RanuraDeHora(const QString &hora, double periodo);

// ---------------------------------------------------------- message tests
bool EsCQ(const QString &mensaje);
bool PareceIndicativo(const QString &palabra);
// The sender's call, or empty. A message other than a CQ with a single
// call left names only its addressee and gives no sender.
QString IndicativoEmisor(const QString &mensaje);
QString LocatorDeMensaje(const QString &mensaje);
QString InformeDeMensaje(const QString &mensaje);
bool TieneRInforme(const QString &mensaje);
bool EsFinalDeQSO(const QString &mensaje);
bool EsSoloLocator(const QString &mensaje);
// The report to send: -24..+20, sign and two digits; "-10" when unreadable.
QString FormatearInforme(const QString &snr);

// --------------------------------------------------------- message slots
using TMensajes = std::array<QString, 7>;
struct TDatosMensajes {
    QString miCall;
    QString miGrid;
    QString dx;
    QString reporte;
    QString libre;
    bool secuenciaEstandar = true;
};
// Both calls have the CB format.
bool AmbosIndicativosCB(const QString &miCall, const QString &dx);
// Our call cannot go whole in a standard message (and the QSO is no CB
// QSO): the first call to a DX must then be the one that carries our call
// whole, before any report that names it only by its hash.
bool MiIndicativoNoEstandar(const QString &miCall, const QString &dx);
// The seven transmit texts (standard set, or the CB set when both calls
// are CB calls). Calls and grid are trimmed and upper-cased here.
//
// Each text reads as it goes on the air, as a receiver shows it: a call in
// angle brackets travels as its hash. When one call is not standard, the
// texts that can carry it whole do: the CQ and the first call without the
// grid ("CQ EA8/DL1ABC", "<EA1ABC> EA8/DL1ABC"), RR73 and 73 in the form
// for one full and one hashed call ("<EA1ABC> EA8/DL1ABC RR73"); the
// reports, which only the standard form carries, name that call by its
// hash once the other station has heard it whole ("EA1ABC <EA8/DL1ABC>
// -12").
TMensajes ConstruirTextosMensajes(const TDatosMensajes &d);
