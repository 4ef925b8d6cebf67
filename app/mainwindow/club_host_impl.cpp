// The main window's side of the log-book backups and the club service: the
// host the backup windows and commands reach the main window through, the
// main window's backup commands, and the club logout at shutdown.
#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_paths.h"
#include "logbooks/open_log_book.h"
#include "logbooks/settings_dialog.h"
#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "services/backup/disk_backup.h"
#include "services/club/club_api.h"
#include "services/club/club_commands.h"
#include "services/club/club_host.h"
#include "services/club/club_session.h"

#include <QAction>
#include <QLabel>

namespace
{

// One object serves both the club commands and the backup commands. It keeps no state of its own:
// each answer comes from the global forms at the time of the call, with a neutral value when the
// form is missing.
class MainWindowClubHost : public ClubHost
{
  public:
    QString CarpetaLogs() const override { return ::CarpetaLogs(); }
    bool NombreLibroValido(const QString &nombre, QString *mensaje) const override
    {
        return NombreLogValido(nombre, mensaje);
    }
    int FilasLog() const override { return Form1 ? Form1->StringGrid1.RowCount() : 0; }
    QString ArchivoLogActual() const override { return Form1 ? Form1->ArchivoLogActual : QString(); }
    // The open book is known by the text of this settings label; ReabrirLibroAbierto reads the
    // same label to decide what to open again.
    QString CabeceraLogActual() const override { return Form4 ? Form4->Label6->text() : QString(); }
    bool GuardarLibroAbierto(QString *error) override
    {
        // With no window, or a grid of two rows or fewer, nothing is written and the call still
        // reports success, so true does not prove that the file was touched. From three rows on
        // the grid is saved.
        if (!Form1 || Form1->StringGrid1.RowCount() <= 2)
            return true;
        try {
            SaveStringGrid(Form1->StringGrid1, Form1->ArchivoLogActual);
            return true;
        } catch (const LogFileError &e) {
            // Only LogFileError becomes a false result with its text; any other exception passes
            // through to the caller.
            if (error)
                *error = e.message();
        }
        return false;
    }
    bool ReabrirLibroAbierto(QString *error) override
    {
        LogBookHost *host = Anfitrion();
        // Without a log-book host or the settings form there is nothing to reopen, which counts as
        // success and leaves the error text untouched.
        if (!host || !Form4)
            return true;
        return AbrirLibro(*host, Form4->Label6->text(), OpcionesApertura{}, error);
    }
    void RefrescarListaLibros() override
    {
        if (Form19)
            Form19->ActualizarListas();
    }
    void ActivarMaster() override
    {
        // Only enables the menu item; nothing in this class disables it again.
        if (Form1 && Form1->Master1)
            Form1->Master1->setEnabled(true);
    }
    QString ElegirArchivoGuardar(const QString &titulo, const QString &filtro, const QString &extension,
                                 const QString &propuesto) override
    {
        return ::ElegirArchivoGuardar(Form1, titulo, filtro, extension, true, propuesto);
    }
    QString ElegirArchivoAbrir(const QString &titulo, const QString &filtro) override
    {
        return ::ElegirArchivoAbrir(Form1, titulo, filtro);
    }

    // This is the same window field that the callbook host reads and writes, so a change made on
    // either side is seen by the other.
    int ConexionOrv() const override { return Form1 ? Form1->conexion_orv : 0; }
    void SetConexionOrv(int valor) override
    {
        if (Form1)
            Form1->conexion_orv = valor;
    }
    void SetPanelOrv(const QString &texto) override
    {
        if (Form1)
            Form1->EstadoPanel(0, texto);
    }
    void CerrarCredenciales() override
    {
        if (Form42)
            Form42->close();
    }
    int MostrarModal(QWidget *ventana) override { return ::MostrarModal(ventana); }
    void AbrirEnSistema(const QString &direccion) override { ::AbrirEnSistema(direccion); }
};

MainWindowClubHost g_host;

} // namespace

void InstalarAnfitrionClub(bool instalar)
{
    // Both registrations are set and cleared together. After removal the menu commands below
    // obtain a null host and do nothing.
    SetClubHostPrograma(instalar ? &g_host : nullptr);
    SetCopiasHostPrograma(instalar ? &g_host : nullptr);
}

void TForm1::N10Click()
{
    if (ClubHost *host = AnfitrionClub())
        ::N10Click(*host);
}

void TForm1::DescargarcopiadeSeguridaddelServidordelOrv1Click()
{
    if (ClubHost *host = AnfitrionClub())
        ::DescargarcopiadeSeguridaddelServidordelOrv1Click(*host);
}

void TForm1::CrearCopiadeSeguridaddetodo1Click()
{
    // The full backup and its recovery ask for the backup host, while the two commands above ask
    // for the club host.
    if (CopiasHost *host = AnfitrionCopias())
        ::CrearCopiadeSeguridaddetodo1Click(*host);
}

void TForm1::RecuperarCopiadeSeguridad1Click()
{
    if (CopiasHost *host = AnfitrionCopias())
        ::RecuperarCopiadeSeguridad1Click(*host);
}

QString TServiciosPrograma::ClubToken()
{
    return SesionClub().ClubToken;
}

QString TServiciosPrograma::ClubApiLogout(const QString &token)
{
    // The error text is the only result passed on; it stays empty unless the call fills it. The
    // stored session is not changed here, so the token remains until BorrarSesionClub runs.
    QString error;
    ::ClubApiLogout(token, error);
    return error;
}

void TServiciosPrograma::BorrarSesionClub()
{
    // Token and expiry are cleared as a pair, so the expiry of an old session can't be taken for
    // that of a later one.
    SesionClub().ClubToken.clear();
    SesionClub().ClubTokenExp = 0;
}
