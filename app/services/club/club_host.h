// What the club's login dialog, backups window and menu commands need of
// the main window besides the log books: its connection flag conexion_orv,
// status panel 0, the services holder, modal windows and the browser. The
// main window provides the program's host; tests and tools install their
// own. Every call runs on the UI thread.
#pragma once

#include "services/backup/copias_host.h"

class QWidget;

class ClubHost : public CopiasHost
{
  public:
    // The main window's conexion_orv: 1 while logged in, else 0.
    virtual int ConexionOrv() const = 0;
    virtual void SetConexionOrv(int valor) = 0;
    // Status panel 0 ("Orv: ON", "Orv: OFF").
    virtual void SetPanelOrv(const QString &texto) = 0;
    // The hidden services holder closes.
    virtual void CerrarCredenciales() = 0;
    // Shows a window modally and returns its result.
    virtual int MostrarModal(QWidget *ventana) = 0;
    // Opens an address in the desktop's browser.
    virtual void AbrirEnSistema(const QString &direccion) = 0;
};

// The host in force: the one a test or tool installed, else the program's.
ClubHost *AnfitrionClub();
void SetClubHostPrograma(ClubHost *host);
// nullptr restores the program's. The caller keeps ownership.
void SetClubHost(ClubHost *host);
