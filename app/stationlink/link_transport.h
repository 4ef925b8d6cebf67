// What the outbox and the acknowledgements write through: the master's
// server with the connections of its slaves, and the slave's client
// connection to its master. The sockets implement it; tests use a fake.
// Every call runs on the UI thread.
#pragma once

#include <QByteArray>
#include <QString>

// One open connection to another station.
class TConexionEnlace
{
  public:
    virtual ~TConexionEnlace() = default;
    // Hands the whole of `datos` to the connection, or nothing: a message
    // is never left half written on the wire (the receiver would join the
    // rest of the stream to it). False, with the reason in *error, when the
    // connection refuses it.
    virtual bool Escribir(const QByteArray &datos, QString *error) = 0;
    // Where the connection goes, as the club's proofs name it: the address
    // and port of the master's link server ("a.b.c.d:port"), the peer's on
    // a slave's connection, its own end on a connection the master
    // accepted. Empty when unknown.
    virtual QString Marcado() const { return {}; }
};

class TTransporteEnlace
{
  public:
    virtual ~TTransporteEnlace() = default;

    // The master's server (ServerSocket1): listening or not, and the
    // connections of its slaves, numbered from 0.
    virtual bool ServidorActivo() const = 0;
    virtual int ConexionesServidor() const = 0;
    virtual TConexionEnlace *ConexionServidor(int i) = 0;

    // The slave's client (ClientSocket1): active from the connection
    // attempt on; connected once the connection is established. Null while
    // there is no connection.
    virtual bool ClienteActivo() const = 0;
    virtual bool ClienteConectado() const = 0;
    virtual TConexionEnlace *ConexionCliente() = 0;
};
