// Contacts that another program sent by UDP while the open book was held by
// another program: a datagram gets no answer, so its sender never hears
// that the contact could not be added and never sends it again. They are
// kept on disk instead, as the outbox keeps its messages (the whole file
// written anew through a temporary file, flushed to the disk and renamed),
// and added once this program holds that book again, in this run or after
// a restart.
//
// Every program of the folder keeps its datagrams in the same file, so the
// file is the list: each change reads it again and writes it under the
// file's write lock, and no program writes another's contacts away. A line
// that cannot be read is kept aside (orv::ApartarLineasDanadas). What could
// not be written (the lock busy, a full disk) waits in memory and goes with
// the next write.
//
// The file `udp_en_espera.dat` in the program folder holds one line per
// contact: Id "|" Creado "|" Libro "|" Texto, CR LF after every line. Libro
// is the contact file's name ("NODO.lbk"), Texto the datagram as it came;
// both are written with "%" escapes for "%", "|", CR and LF, so a line
// never breaks and every datagram reads back byte for byte.
#pragma once

#include "platform/write_lock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <utility>

class TEnlaceSincro;

struct TContactoEnEspera {
    QString Id;        // set by the store
    qint64 Creado = 0; // Unix time in seconds when it was kept
    QString Libro;     // the contact file's name, without its folder
    QString Texto;     // the datagram

    bool operator==(const TContactoEnEspera &) const = default;
};

QByteArray ContenidoEnEspera(const QList<TContactoEnEspera> &lista);
// Every readable line, in order; a damaged line (a field missing) goes to
// *danadas, as it is.
QList<TContactoEnEspera> LeerContenidoEnEspera(const QByteArray &contenido,
                                               QList<QByteArray> *danadas = nullptr);

class TContactosEnEspera
{
  public:
    // At most this many wait; a datagram beyond them is refused, said.
    static constexpr int kMax = 5000;

    // The file; read at every need. `espera`: how each change waits for
    // the file's write lock while another program writes it.
    explicit TContactosEnEspera(QString ruta, orv::TEsperaCerrojo espera = orv::TEsperaCerrojo::SinEventos)
        : ruta_(std::move(ruta)), espera_(espera)
    {
    }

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

    // Contacts kept, or taken out, here that the file does not show yet.
    bool HayPendientes() const { return !soloMemoria_.isEmpty() || !quitados_.isEmpty(); }
    // Those kept here that the file lacks.
    int SoloEnMemoria() const { return int(soloMemoria_.size()); }
    // Writes what HayPendientes() names, waiting for the lock as `espera`
    // says. True when nothing is pending any more; false with *error.
    bool EscribirPendientes(orv::TEsperaCerrojo espera, QString *error);

  private:
    // The list as it stands: the file, with this program's changes that
    // did not reach it. With `cerrojo` (the caller holds the file's write
    // lock) its damaged lines are kept aside too. *legible false: the file
    // is there and cannot be read (it must not be written over then).
    QList<TContactoEnEspera> Lista(bool cerrojo, bool *legible = nullptr);
    // Writes `lista`; the caller holds the lock.
    bool Guardar(const QList<TContactoEnEspera> &lista, QString *error);

    QString ruta_;
    orv::TEsperaCerrojo espera_;
    // Kept here, not in the file (its write failed).
    QList<TContactoEnEspera> soloMemoria_;
    // Taken out here; the file may still hold them (its write failed).
    QStringList quitados_;
    // Damaged lines that could not be kept aside: they stay in the file.
    QList<QByteArray> danadas_;
};

// What the dispatch of a datagram came to, for the waiting datagrams.
enum class TFinDespachoUdp {
    LibroPerdido, // another program holds the open book: not applied
    Anadido,      // the add created its row
    YaEstaba,     // the log holds it already
    NoSePuede,    // refused for what it carries: it would be every time
    NoAnadido,    // not taken this time (refused for now, failed, dropped)
};

// The waiting datagrams' policy: which are kept, when those of the open
// book are dispatched again, and when each leaves the file. A datagram
// that came while another program held the open book is kept for that
// book; once the book is held here again (opened again, also at a start)
// it is applied as it came, and leaves the file once the book on disk
// holds it, or once it can never be added. Each step is said in the
// contact trace and the status line.
//
// It runs in the received messages' dispatch, so it never waits for the
// file's lock: while another program writes the file, a datagram kept or
// taken out waits in memory, said, and is written by a try every second,
// by the next change, or at the exit.
class TEsperaUdp
{
  public:
    explicit TEsperaUdp(TEnlaceSincro &enlace);

    int Cuenta() { return Almacen().Cuenta(); }
    // Datagrams wait for the book `libro`.
    bool HayDelLibro(const QString &libro);
    // The kept datagrams of the open book to dispatch now (said): none
    // while another program holds it, and none already added that waits
    // for the book on disk.
    QList<TContactoEnEspera> PorAplicar();
    // A datagram was dispatched: `idEspera` is its id when it was a kept
    // one, empty when it just came.
    void Despachado(const QString &idEspera, const QString &Datos, TFinDespachoUdp fin);
    // The open book reached the disk: the kept datagrams it holds leave
    // the file.
    void LibroGuardado();
    // The program ends: what waits in memory is written, the lock waited
    // for (with the window's events). False with *error, naming how many
    // kept datagrams the file lacks, when it could not be.
    bool GuardarAlSalir(QString *error);

    // The pause between the tries of what waits in memory.
    static constexpr int kReintentoMs = 1000;

  private:
    TContactosEnEspera &Almacen();
    // Something waits in memory: the tries start.
    void Pendiente();
    void Reintentar();
    // Keeps a datagram that just came for the lost book open now.
    void Guardar(const QString &Datos);
    void Quitar(const QString &idEspera);

    TEnlaceSincro &enlace_;
    std::unique_ptr<TContactosEnEspera> almacen_;
    QTimer reintento_;
    struct TEsperaDisco {
        QString id, libro;
        uint64_t guardado = 0; // the book's save that holds it
    };
    // Kept datagrams added to their book, waiting for the book on disk.
    QList<TEsperaDisco> esperaDisco_;
};
