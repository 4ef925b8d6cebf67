// Contacts that another program sent by UDP while the open book was held by
// another program: a datagram gets no answer, so its sender never hears
// that the contact could not be added and never sends it again. They are
// kept on disk instead, as the outbox keeps its messages (the whole file
// written anew through a temporary file, flushed to the disk and renamed),
// and added once this program holds that book again, in this run or after
// a restart.
//
// The file `udp_en_espera.dat` in the program folder holds one line per
// contact: Id "|" Creado "|" Libro "|" Texto, CR LF after every line. Libro
// is the contact file's name ("NODO.lbk"), Texto the datagram as it came;
// both are written with "%" escapes for "%", "|", CR and LF, so a line
// never breaks and every datagram reads back byte for byte.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

struct TContactoEnEspera {
    QString Id;        // set by the store
    qint64 Creado = 0; // Unix time in seconds when it was kept
    QString Libro;     // the contact file's name, without its folder
    QString Texto;     // the datagram

    bool operator==(const TContactoEnEspera &) const = default;
};

QByteArray ContenidoEnEspera(const QList<TContactoEnEspera> &lista);
// Every readable line, in order; a damaged line (a field missing) is
// skipped.
QList<TContactoEnEspera> LeerContenidoEnEspera(const QByteArray &contenido);

class TContactosEnEspera
{
  public:
    // At most this many wait; a datagram beyond them is refused, said.
    static constexpr int kMax = 5000;

    // The file; read at first need.
    explicit TContactosEnEspera(QString ruta) : ruta_(std::move(ruta)) {}

    // Keeps a contact for the book `libro` (its contact file's path or
    // name). True when it is on disk; false with *error when the file
    // could not be written (the contact then waits in memory only, for
    // this run) or the store is full (not kept at all: *guardado false).
    bool Anadir(const QString &libro, const QString &texto, QString *id, bool *guardado, QString *error);
    // Those waiting for the book `libro`, oldest first.
    QList<TContactoEnEspera> DelLibro(const QString &libro);
    // The contact was added to its book, or can never be: it leaves the
    // file. False with *error when the file could not be written (it is
    // written again with the next change).
    bool Quitar(const QString &id, QString *error);
    int Cuenta();

  private:
    void Cargar();
    bool Guardar(QString *error);

    QString ruta_;
    bool cargado_ = false;
    QList<TContactoEnEspera> lista_;
};
