// The messages of the station link and of the interface for other programs:
// one tagged text, "<COMMAND:" n ">" NAME, the fields, "<EOR>". Fields are
// written by the shared formatter `adif` (logcore/adif_format.h) and read by
// searching the upper-cased text for the first occurrence of each tag, so a
// message is never parsed from left to right.
//
// Two kinds of command live in the same grammar. Log commands (LOG, EDITAR,
// DIPLOMA, ELIMINAR, DESCONECTAR) are read by name: n is the length of the
// name. Link-control commands are recognised by their literal
// "<COMMAND:" code ">" NAME anywhere in the text, n being a fixed code.
//
// Upper-casing and case-insensitive comparison fold only the letters a-z:
// peers compare these texts byte for byte, and QString::toUpper would also
// fold accented letters.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

// --- Text helpers --------------------------------------------------------

// The text with a-z turned into A-Z and every other character unchanged.
QString MayusculasAscii(const QString &texto);
// Position of the first occurrence of `patron` at or after `desde`, letter
// case of a-z ignored; -1 when there is none.
qsizetype IndiceSinCaso(QStringView texto, QStringView patron, qsizetype desde = 0);
// The text without leading and trailing blanks and control characters
// (every character up to U+0020).
QString RecortarBlancos(QStringView texto);

// --- Reading fields ------------------------------------------------------

// The number written between the ":" at posDosPuntos and the ">" at
// posMayor of texto (1-based positions). 0 unless 0 < posDosPuntos <
// posMayor, and 0 when what stands between is not a whole number (an
// optional sign and decimal digits). A negative number is returned as it
// is; the callers take it as "no value".
int LongitudEtiqueta(const QString &texto, int posMayor, int posDosPuntos);

// The characters of the first field whose opening text `etiqueta` (for
// example "<CALL:") occurs in texto, exactly as many as its length says
// (fewer when the text ends first), without trimming. The search is exact
// as to case: callers pass the upper-cased text and an upper-case tag.
// Empty when the tag is missing, its ">" is missing or the length is not a
// positive number.
QString CampoEtiqueta(const QString &texto, const QString &etiqueta);

// CampoEtiqueta trimmed of leading and trailing blanks and control
// characters: the value as the link reads it.
QString ValorEtiqueta(const QString &texto, const QString &etiqueta);

// The fields of a message read one after the other, each value taken by
// its length and never searched for tags, so a value that holds a tag
// ("<MODE:1>X" as a frequency) is only a value. Walking stops at the first
// "<EOR>"; the "parameters" wrapper is stepped into (its length is never
// used, as the MSGID put in by the outbox lies beyond it) and the name of
// COMMAND is stepped over. Text between fields is skipped. Read from the
// upper-cased text: tags are keys in upper case, and only the first field
// of a tag counts.
class TCamposLeidos
{
  public:
    explicit TCamposLeidos(const QString &mayusculas);
    bool Tiene(const QString &etiqueta) const { return valores_.contains(etiqueta); }
    // The value as it came, untrimmed; empty when the field is missing.
    QString Valor(const QString &etiqueta) const { return valores_.value(etiqueta); }

  private:
    QHash<QString, QString> valores_;
};

// The message id a trace line is written under: the MSGID of the
// upper-cased text, or "-" when it has none.
QString MsgIdDe(const QString &texto);

// Removes and returns the part of texto before the first "|" (the "|" goes
// too); without "|" returns all of it and leaves texto empty.
QString SiguienteCampoBarra(QString &texto);

// --- Keys and ids ----------------------------------------------------------

// The duplicate key of a message: "L|" CALL "|" QSO_DATE "|" the first four
// characters of TIME_ON "|" BAND "|" SUBMODE (or MODE when SUBMODE is
// empty) for a contact (CALL, QSO_DATE and TIME_ON present and the command
// empty or LOG), so one contact gives one key whether it comes as a LOG or
// as a datagram and whatever the precision of its time; otherwise "R|"
// followed by the whole text as received.
QString ClaveMensaje(const QString &texto);

// A fresh message id: 32 upper-case hexadecimal digits (a random GUID
// without braces and dashes).
QString NuevoMsgId();

// --- Commands --------------------------------------------------------------

enum class TComandoEnlace {
    Ninguno, // no command this station knows
    // Log commands, read by name.
    Log,
    Editar,
    Diploma,
    Eliminar,
    Desconectar,
    // Link-control commands, recognised by their literal.
    Ack,
    Pong,
    Ping,
    Guardar,
    Listo,
    MasterOff,
    NuevoMaster,
};

// The link-control command whose literal ("<COMMAND:21>ACK" and so on) the
// upper-cased text contains, tried in the order the dispatcher routes them:
// ACK, PONG, PING, GUARDAR, LISTO, MASTER_OFF, NUEVO_MASTER. Ninguno when
// none occurs.
TComandoEnlace ComandoControl(const QString &mayusculas);

// The name of the COMMAND field: as many characters after its ">" as its
// number says, untrimmed, from the upper-cased text. So "<COMMAND:3>Log"
// names LOG while "<COMMAND:4>LOG " names "LOG " (no command).
QString NombreComando(const QString &mayusculas);

// The command of a message as a receiver sees it: a control command when
// its literal occurs, else the log command its name gives, else Ninguno.
TComandoEnlace ComandoDe(const QString &texto);

// --- Building messages -------------------------------------------------------

// A value as a sender writes it: every "<" that would open "<EOR>" or a tag
// ("<" letters, digits or "_" and ":", any case) becomes "[", so that a
// comment cannot end the message early, be obeyed as a command, or hide a
// field that follows it. The length stays the same. Receivers of the
// original program read the result as plain text.
QString ValorEnlace(const QString &valor);

// One field through the shared formatter, with the value made safe by
// ValorEnlace.
QString CampoEnlace(const QString &etiqueta, const QString &valor);

// A log command: "<COMMAND:" length of nombre ">" nombre " " and the field
// "parameters" holding the fields in order (each made safe) and "<EOR>".
using TCamposMensaje = QList<QPair<QString, QString>>;
QString MensajeComandoLog(const QString &nombre, const TCamposMensaje &campos);

// The text with `campo` put right before its first "<EOR>" (compared
// without case), or at its end when it has none.
QString CampoAntesDeFin(const QString &texto, const QString &campo);

// The command that tells the other stations a contact was deleted: its row
// in this station's grid and its key.
QString MensajeEliminar(int fila, const QString &clave);

// The fixed texts.
extern const char *const kMensajeDesconectar; // "<COMMAND:11>DESCONECTAR<EOR>"
extern const char *const kMensajeGuardar;     // "<COMMAND:27>GUARDAR<EOR>"
extern const char *const kMensajeListo;       // "<COMMAND:28>LISTO<EOR>"
extern const char *const kMensajeSondaPing;   // "<COMMAND:25>PING<EOR>", the promotion probe

// "<COMMAND:21>ACK <MSGID:" length ">" id "<EOR>" (the id made safe like
// any value: it is read from the message being acknowledged).
QString MensajeAck(const QString &id);
// "<COMMAND:25>PING " NODE IPS "<EOR>".
QString MensajePing(const QString &nodo, const QString &ips);
// "<COMMAND:26>PONG <NODE:n>node <SIG:n>sig <LOG:n>log <PEERS:n>peers<EOR>".
// `hora` (UTC seconds, when not negative) goes last as HORA, a field the
// slaves of older programs skip: a slave compares it with its own clock.
QString MensajePong(const QString &nodo, const QString &firma, const QString &log, const QString &peers,
                    qint64 hora = -1);
// "<COMMAND:30>MASTER_OFF " MOTIVO "<EOR>".
QString MensajeMasterOff(const QString &motivo);
// "<COMMAND:31>NUEVO_MASTER " CALL LOG IP IPS NODE "<EOR>".
QString MensajeNuevoMaster(const QString &indicativo, const QString &log, const QString &ip,
                           const QString &ips, const QString &nodo);

// A message built by this station made ready for the outbox: every value
// made safe by ValorEnlace, every line break (CR LF, CR or LF) written as
// the two characters "\n" as the log stores them, the lengths written anew
// where a value changed length. Fields are walked by their lengths, the
// "parameters" field into its own fields, so the "<EOR>" that ends the
// fields stays the first one of the text.
QString PrepararMensajeCola(const QString &texto);

// The text with its MSGID put in: everything from the first "<EOR>" (any
// case) is replaced by "<MSGID:" length ">" id "<EOR>"; a text without
// "<EOR>" gets that appended.
QString InsertarMsgId(const QString &texto, const QString &id);

// --- Framing and the wire ---------------------------------------------------

// Index just past the first "<EOR>" (any case) at or after `desde`; -1 when
// the text holds none.
qsizetype FinDeMensaje(QStringView texto, qsizetype desde = 0);
// Cuts every whole message off the front of `pendiente` (each up to and
// including its first "<EOR>") and returns them in order; the rest, which
// begins the next message, stays in `pendiente`.
QStringList TrocearMensajes(QString &pendiente);

// TCP text in both directions: Windows-1252, "?" for what it cannot hold.
QByteArray TextoACable(const QString &texto);
QString CableATexto(const QByteArray &bytes);
// A received UDP datagram: 7-bit ASCII, every byte above 127 becomes "?".
QString DatagramaATexto(const QByteArray &bytes);

// --- Trace helpers ------------------------------------------------------------

// texto when it has at most `maximo` characters; else its first `maximo`
// characters, "...[", its full length and "]".
QString RecortarTexto(const QString &texto, int maximo);
