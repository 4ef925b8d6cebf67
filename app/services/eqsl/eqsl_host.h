// What the eQSL and MyeQSL windows and uploads, and the Nimbalog sender,
// need of the main window: the open log book and its saving, the status
// panels, the statistics, the notice label, the hidden reply boxes, the
// wait box, the external-services windows and the contact editor's eQSL
// box. The main window installs the program's host; tests and tools
// install their own. Every call runs on the UI thread.
#pragma once

#include <QString>

class QSystemTrayIcon;
class TPeticionUnica;
class QWidget;
class TStringGrid;

class EqslHost
{
  public:
    virtual ~EqslHost() = default;

    // The open log book's grid (null when none is open).
    virtual TStringGrid *RejillaLog() = 0;
    // Saves the open log book's contact file now (SaveStringGrid); false,
    // with the reason, when it could not be saved.
    virtual bool GuardarLog(QString *error) = 0;
    // Saves it in the background (the marks of the card panels).
    virtual void GuardarLogEnSegundoPlano()
    {
        QString error;
        GuardarLog(&error);
    }
    // Status bar panels (EstadoPanel).
    virtual void EstadoPanel(int panel, const QString &texto) = 0;
    // Recounts the cards of the statistics panel (dameconfirmados).
    virtual void ActualizarConfirmados() {}
    // True when the system reports an internet connection.
    virtual bool HayInternet() { return true; }
    // Shows the external-services window on its eQSL page.
    virtual void MostrarServiciosExternosEQSL() {}
    // Shows the hidden credentials holder "Servicios Externos" modally.
    virtual void MostrarDialogoServicios() {}
    // The services dialog's connection-error mark errorconexion.
    virtual void SetErrorConexionServicios(int) {}
    // Copies the eQSL access into the services dialog's eQSL boxes.
    virtual void CopiarAccesoEQSL(const QString &, const QString &, const QString &) {}

    // The last reply of each upload: the main window keeps them in two
    // hidden boxes (Memo1, Memo2). Writing the MyeQSL one runs its change
    // handler, which is where a MyeQSL card is confirmed; a host without
    // the box calls Memo2Change (eqsl_upload.h) itself.
    virtual void PonerRespuestaEQSL(const QString &) {}
    virtual void PonerRespuestaMyeQSL(const QString &texto);

    // The notice label (Label39): "QSO/eQSL añadido" as its caption only;
    // "MyeQSL Enviada" shown in green for the notice time.
    virtual void AvisoEQSLAnadido() {}
    virtual void AvisoMyeQSLEnviada() {}
    // Ticks the contact editor's "QSL Electrónica Recibida *".
    virtual void MarcarEditorEqslRecibida() {}
    // Enables the contact editor's MyeQSL "Descargar Info" button.
    virtual void HabilitarDescargaMyeQSLEditor() {}
    // The add option "Enviar &MyeQSL (11M)".
    virtual bool OpcionEnviarMyeQSL() { return false; }

    // The wait box "Conectando con servidores...".
    virtual void MostrarEspera() {}
    virtual void CerrarEspera() {}
    // A balloon on a tray icon, titled as given.
    virtual void MensajeTray(QSystemTrayIcon *, const QString &, const QString &) {}
    // The window messages are shown over.
    virtual QWidget *Ventana() { return nullptr; }
};

// The host in force: the one a test or tool installed, else the program's.
EqslHost *AnfitrionEqsl();
void SetEqslHostPrograma(EqslHost *host);
// nullptr restores the program's. The caller keeps ownership.
void SetEqslHost(EqslHost *host);

// A panel closing while its request is still out: the request is cancelled
// (its reply, when it comes, is dropped), the panel's wait label hidden and
// the wait box closed.
void CancelarPeticionAlCerrar(TPeticionUnica &peticion, QWidget *etiquetaEspera);
