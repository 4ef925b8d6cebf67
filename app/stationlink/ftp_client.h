// The slave's file client: fetches whole files from the master's file
// server over FTP (passive, binary, IPv4) with the link's one account.
//
// The calls block. On the UI thread they go through SinCongelar, which runs
// them on a worker thread and keeps handling the UI thread's events until
// they end, so timers, socket reads and the operator's clicks go on during
// a long download, as they did while the original client waited.
//
// The login proves the club's secret without sending it: before curl logs
// in, a short connection of our own asks the server for a challenge (the
// "331" answer to USER) and the password curl sends is the answer to it
// (RespuestaLoginFTP), good for one login. A server that gives no
// challenge gets the default password on an open LAN, and nothing at all
// on the club's own secret.
//
// Every failure is said in Spanish, with the server's reply code where
// there is one; nothing of the transfer library's English reaches the
// operator or the sync log.
//
// A download goes to a temporary name beside its target and replaces the
// target only when every byte arrived: a broken transfer never leaves a
// truncated contact file, header or awards list behind.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct TOpcionesFTP {
    QString host;
    quint16 puerto = 31021;
    QString usuario;
    // The club's secret the login proves.
    QString clave;
    // Connect time-out; 0 leaves the library's own.
    int conexionMs = 0;
    // Local address to send from (the setting IPEnlace); empty: any.
    QString interfaz;
};

// The account and the local address the link uses (user "orv", the
// club's secret in force, IPEnlace), with host and port still to fill.
TOpcionesFTP OpcionesFTPEnlace();

class TClienteFTP
{
  public:
    explicit TClienteFTP(TOpcionesFTP opciones);
    ~TClienteFTP();
    TClienteFTP(const TClienteFTP &) = delete;
    TClienteFTP &operator=(const TClienteFTP &) = delete;

    const TOpcionesFTP &Opciones() const { return opciones_; }

    // Connects and logs in; false with the reason in *error. Later calls
    // reuse the connection while it stays up.
    bool Conectar(QString *error);
    // RETR `remoto` into `local` (through local + ".descarga"). On failure
    // *noExiste (when given) tells a file the server lacks ("550") from a
    // refusal or a broken transfer.
    bool Descargar(const QString &remoto, const QString &local, QString *error, bool *noExiste = nullptr);
    // RETR into memory.
    bool DescargarDatos(const QString &remoto, QByteArray *datos, QString *error);
    // LIST of the server's current folder.
    bool Listar(QByteArray *datos, QString *error);
    void Desconectar();

  private:
    struct TCurl;
    bool Pedir(const QString &ruta, bool cuerpo, const std::function<bool(const char *, size_t)> &sumidero,
               QString *error);
    // A fresh challenge from the server and the password that answers it.
    bool Acreditar(QString *error);
    // The failure of the last request, in Spanish.
    QString Fallo(int codigo, long respuesta, const QString &ruta) const;

    TOpcionesFTP opciones_;
    std::unique_ptr<TCurl> curl_;
    // The last request asked for a file the server does not have.
    bool noExiste_ = false;
    // The password of the next login; `gastado_`: a login took it already.
    QString pase_;
    bool gastado_ = false;
};

// Runs `trabajo` on a worker thread; called on the UI thread, that thread
// handles its events meanwhile (anywhere else the work just runs).
void SinCongelar(const std::function<void()> &trabajo);

// What the download-and-open of the master's log book needs of the main
// window.
class TAnfitrionDescarga
{
  public:
    virtual ~TAnfitrionDescarga() = default;
    // The file client's host (the master's address); empty: none yet.
    virtual QString HostFTP() = 0;
    virtual void SetHostFTP(const QString &host) = 0;
    // remoteName: the log book the master has open, as the slave knows it.
    virtual QString NombreRemoto() = 0;
    // The slave dialog, modally; its "Aceptar" sets the host and the name.
    virtual void MostrarDialogoEsclavo() = 0;
    // Master unticked, file server stopped, "Esclavo" and "Sincronizar"
    // unticked, "Desactivado" ticked.
    virtual void ApagarEnlace() = 0;
    // The slave dialog's log box emptied.
    virtual void LimpiarLogDialogo() = 0;
    virtual void CursorNormal() = 0;
    // The log-book window's file list pointed at logs and refreshed.
    virtual void RefrescarListaLogs() = 0;
    // Opens the log book of that name (contact file logs/<nombre>.lbk); true
    // when it is the open one now.
    virtual bool AbreLog(const QString &nombre) = 0;
    // On the club's own secret the file account's login goes only to a
    // master that has just proved the secret on its link port at `host`
    // (a fresh challenge); on the default password any.
    virtual bool MaestroProbado(const QString & /*host*/) { return true; }
};

// Downloads the master's log book (contact and header file) into logs and
// opens it. Both files arrive under temporary names and replace the local
// ones together, only when both arrived; a local log book whose name
// differs only in letter case is the one replaced. Messages go through the
// dialog functions. True when the log book was downloaded.
bool DescargaMaster(TAnfitrionDescarga &h, quint16 puerto = 31021);

// The menu item "Importar desde Master": with contacts in the log grid
// (more than two rows) and the operator's Yes to closing the current log,
// the log-book window is shown (`mostrarVentanaLogs`); otherwise nothing.
void ImportardesdeMaster1Click(int filasRejilla, const std::function<void()> &mostrarVentanaLogs);
