// The main window is the program's composition root: when it is created it
// installs itself as the host every lower part reports to (log books and
// their views, import and export, rig panel and DX cluster, club services,
// callbooks, QSL printing, diagnostics), and it removes itself when it goes.
// No lower part reaches for the window on its own.
#include "mainwindow/hosts.h"

#include "mainwindow/import_export_host_impl.h"
#include "mainwindow/log_book_host_impl.h"
#include "mainwindow/log_views_host_impl.h"
#include "mainwindow/main_window.h"
#include "platform/diagnostics.h"
#include "rig/rig_entry_link.h"
#include "rig/rig_ptt_link.h"

#include <QComboBox>
#include <QLineEdit>

void InstalarAnfitrionClub(bool instalar);
void InstalarAnfitrionQsl(TForm1 *ventana);
void InstalarAnfitrionEditor(TForm1 *ventana);
void InstalarAnfitrionCallbook(bool instalar);
void InstalarAnfitrionFT8(TForm1 *ventana);
void InstalarAnfitrionEqsl(bool instalar);
void InstalarAnfitrionEntregaDigital(TForm1 *ventana);
void InstalarAnfitrionModosDigitales(bool instalar);

namespace
{

// The program's own main window. A text is only written when it changes,
// so the 100 ms poll does not wake the entry panel's change handling with
// the same frequency again and again.
class TEnlaceForm1 final : public TEnlaceVentanaPrincipal
{
  public:
    void PonerFrecuenciaEntrada(const QString &mhz) override
    {
        if (Form1 && Form1->Edit4 && Form1->Edit4->text() != mhz)
            Form1->Edit4->setText(mhz);
    }
    void PonerBandaEntrada(const QString &banda) override
    {
        if (Form1 && Form1->ComboBox1 && Form1->ComboBox1->currentText() != banda)
            Form1->ComboBox1->setCurrentText(banda);
    }
    void PonerIndicativoEntrada(const QString &indicativo) override
    {
        if (Form1 && Form1->Edit1)
            Form1->Edit1->setText(indicativo);
    }
    void HabilitarFrecuenciaYBanda(bool habilitar) override
    {
        if (!Form1)
            return;
        if (Form1->Edit4)
            Form1->Edit4->setEnabled(habilitar);
        if (Form1->ComboBox1)
            Form1->ComboBox1->setEnabled(habilitar);
    }
    int FilasLog() const override { return Form1 ? Form1->StringGrid1.RowCount() : 0; }
    QString CeldaLog(int col, int row) const override
    {
        return Form1 ? Form1->StringGrid1.Cells(col, row) : QString();
    }
    void MensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje) override
    {
        if (Form1)
            Form1->MensajeTray(icon, titulo, mensaje);
        else
            TEnlaceVentanaPrincipal::MensajeTray(icon, titulo, mensaje);
    }
};

MainWindowHost g_libros;
TMainWindowImportExportHost g_importacion;
TEnlaceForm1 g_rig;

} // namespace

void InstalarAnfitriones(TForm1 &ventana)
{
    SetVentanaPrincipalDiagnostico(&ventana);
    SetLogBookHostPrograma(&g_libros);
    SetImportExportHostPrograma(&g_importacion);
    SetEnlaceVentanaPrincipalPrograma(&g_rig);
    InstalarAnfitrionClub(true);
    InstalarAnfitrionCallbook(true);
    InstalarAnfitrionVistasLog(&ventana);
    InstalarAnfitrionQsl(&ventana);
    InstalarAnfitrionFT8(&ventana);
    InstalarAnfitrionEditor(&ventana);
    InstalarAnfitrionEqsl(true);
    InstalarAnfitrionEntregaDigital(&ventana);
    InstalarEnlaceCATPanelRig(true);
    InstalarAnfitrionModosDigitales(true);
}

void RetirarAnfitriones()
{
    InstalarAnfitrionModosDigitales(false);
    InstalarEnlaceCATPanelRig(false);
    InstalarAnfitrionEntregaDigital(nullptr);
    InstalarAnfitrionFT8(nullptr);
    InstalarAnfitrionEditor(nullptr);
    InstalarAnfitrionEqsl(false);
    InstalarAnfitrionQsl(nullptr);
    InstalarAnfitrionVistasLog(nullptr);
    InstalarAnfitrionCallbook(false);
    InstalarAnfitrionClub(false);
    SetEnlaceVentanaPrincipalPrograma(nullptr);
    SetImportExportHostPrograma(nullptr);
    SetLogBookHostPrograma(nullptr);
    SetVentanaPrincipalDiagnostico(nullptr);
}
