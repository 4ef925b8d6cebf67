// What the rig panel and the DX cluster window reach of the main window:
// the entry panel's callsign, frequency and band fields, the log grid, the
// tray balloons and the window itself. Unless another one is installed
// (tests install a fake) it is the program's main window; before the main
// window exists the two windows write nothing into the entry panel and see
// an empty log.
#pragma once

#include <QString>

class QSystemTrayIcon;

class TEnlaceVentanaPrincipal
{
  public:
    virtual ~TEnlaceVentanaPrincipal() = default;

    // Entry panel: frequency field Edit4 (MHz text), band field ComboBox1,
    // callsign field Edit1.
    virtual void PonerFrecuenciaEntrada(const QString &mhz) = 0;
    virtual void PonerBandaEntrada(const QString &banda) = 0;
    virtual void PonerIndicativoEntrada(const QString &indicativo) = 0;
    // Enables or disables Edit4 and ComboBox1 together (disabled while the
    // rig drives them).
    virtual void HabilitarFrecuenciaYBanda(bool habilitar) = 0;

    // Log grid StringGrid1: its row count (row 0 the titles, the last row
    // the entry row) and one cell's text.
    virtual int FilasLog() const = 0;
    virtual QString CeldaLog(int col, int row) const = 0;

    // MensajeTray: a balloon on any tray icon. By default the icon is shown
    // with its balloon.
    virtual void MensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje);
    // Maximises the main window and brings the program to the front. By
    // default the top-level window named "Form1" is raised.
    virtual void TraerVentanaPrincipal();
};

// The link in force: the one installed, else the main window's own while
// the main window exists, else null. The caller of a setter keeps
// ownership.
TEnlaceVentanaPrincipal *EnlaceVentanaPrincipal();
void SetEnlaceVentanaPrincipal(TEnlaceVentanaPrincipal *enlace);
// The main window's own link, installed by the main window itself.
void SetEnlaceVentanaPrincipalPrograma(TEnlaceVentanaPrincipal *enlace);

// MensajeTray and TraerVentanaPrincipal of the link in force, or their
// default behaviour while none is installed.
void EnlaceMensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje);
void EnlaceTraerVentanaPrincipal();
