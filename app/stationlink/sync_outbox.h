// The outbox of the station link: the messages this station has to deliver,
// in queue order, and their file `sync_cola.dat` in the program folder. One
// line per entry, Id "|" Creado "|" Intentos "|" Texto, Windows-1252, CR LF
// after every line; an empty outbox is an empty file. The text is the rest
// of the line, so it may hold "|" itself; it never holds a line break (the
// outbox writes them as "\n" when it queues a message).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// At most this many messages wait in the outbox.
constexpr int kMaxCola = 5000;

struct TSincroEntrada {
    QString Id;           // the message's MSGID
    qint64 Creado = 0;    // Unix time in seconds when it was queued
    int32_t Intentos = 0; // times a slave has written it to its master
    QString Texto;        // the whole message, MSGID and "<EOR>" included

    bool operator==(const TSincroEntrada &) const = default;
};

// One line of the file (without its line end).
QString LineaCola(const TSincroEntrada &e);
// Reads one line. False for a line that holds no entry: empty after
// trimming, or without an Id or a text. A Creado or Intentos that is not a
// number reads 0.
bool LeerLineaCola(const QString &linea, TSincroEntrada *e);

// The whole file.
QByteArray ContenidoCola(const QList<TSincroEntrada> &cola);
// Every readable line of a file's content, in order; the others are
// skipped.
QList<TSincroEntrada> LeerContenidoCola(const QByteArray &contenido);
