// The main window's side of the callbooks and the service sessions: the
// host the callbook code reaches the window through, the window's callbook
// commands, and the callbook services of the start-up and the add.
#include "logcore/log_grid.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/station_info.h"
#include "platform/ui_thread.h"
#include "services/callbook/bulk_download.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/callbook_host.h"
#include "services/callbook/callbook_windows.h"
#include "services/callbook/services_dialog.h"
#include "services/callbook/session_upkeep.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace
{

// Looks up the global forms on every call instead of keeping pointers, so an answer that arrives
// while a window does not exist turns into a no-op, an empty text, false or 0. The two window
// getters at the end hand on the pointer as it is, so it can be null.
class MainWindowCallbookHost : public CallbookHost
{
  public:
    TStringGrid *RejillaLog() override { return Form1 ? &Form1->StringGrid1 : nullptr; }
    // DatosdeQRZcom2 is the QRZ option and DatosdeQRZcom1 the HamQTH one, although both names
    // mention QRZ. The same pairing holds in the setters and in the click commands.
    bool CasillaQRZ() const override { return Form1 && Form1->DatosdeQRZcom2->isChecked(); }
    bool CasillaHamQTH() const override { return Form1 && Form1->DatosdeQRZcom1->isChecked(); }
    void SetCasillaQRZ(bool marcada) override
    {
        // setChecked on an action emits toggled but not triggered, so a slot wired to triggered
        // does not run from here.
        if (Form1)
            Form1->DatosdeQRZcom2->setChecked(marcada);
    }
    void SetCasillaHamQTH(bool marcada) override
    {
        if (Form1)
            Form1->DatosdeQRZcom1->setChecked(marcada);
    }
    // The flags kept in the window, separate from the ticked options above: an option can be
    // ticked while its flag is still false.
    bool QRZOn() const override { return Form1 && Form1->FQRZOn; }
    bool HamQTHOn() const override { return Form1 && Form1->FHamQTHOn; }
    void EstadoPanel(int panel, const QString &texto) override
    {
        if (Form1)
            Form1->EstadoPanel(panel, texto);
    }
    QString PanelTexto(int panel) const override { return Form1 ? Form1->PanelTexto(panel) : QString(); }
    int ConexionOrv() const override { return Form1 ? Form1->conexion_orv : 0; }
    void SetConexionOrv(int valor) override
    {
        if (Form1)
            Form1->conexion_orv = valor;
    }
    void SetConexionInternet(int valor) override
    {
        if (Form1)
            Form1->conexion_internet = valor;
    }
    void SetConexionQrz(int valor) override
    {
        if (Form1)
            Form1->conexion_qrz = valor;
    }
    void MostrarLocatorContacto(const QString &locator) override
    {
        if (Form1)
            Form1->Label6->setText(locator);
    }
    void MostrarDistanciaContacto(const QString &distancia) override
    {
        if (Form1)
            Form1->Label7->setText(distancia);
    }
    // The coordinates are passed on as the text of the settings boxes, neither parsed nor checked;
    // the caller has to cope with an empty or malformed value.
    QString MiLatitud() const override { return Form3 ? Form3->Edit13->text() : QString(); }
    QString MiLongitud() const override { return Form3 ? Form3->Edit14->text() : QString(); }
    void MostrarEspera() override
    {
        if (!Form43)
            return;
        // Centres the waiting window over the main one by subtracting half its size: with the main
        // window's centre at (960, 540) and a 400 x 200 waiting window, the corner goes to (761,
        // 441). Without a main window it opens wherever it already is.
        if (Form1)
            Form43->move(Form1->geometry().center() - Form43->rect().center());
        Form43->show();
        Form43->raise();
    }
    void CerrarEspera() override
    {
        if (Form43)
            Form43->close();
    }
    void EstadoEditor(const QString &texto, bool conectado) override
    {
        if (!Form5)
            return;
        // The editor's controls are found by object name, so renaming one of them in the form
        // makes its step stop working without any compile error.
        if (auto *l = Form5->findChild<QLabel *>(QStringLiteral("Label4")))
            l->setText(texto);
        // SpeedButton3 is disabled whatever the outcome, while SpeedButton4 is enabled only when
        // connected and is otherwise left as it was.
        if (auto *b = Form5->findChild<QAbstractButton *>(QStringLiteral("SpeedButton3")))
            b->setEnabled(false);
        if (conectado)
            if (auto *b = Form5->findChild<QAbstractButton *>(QStringLiteral("SpeedButton4")))
                b->setEnabled(true);
    }
    QWidget *Ventana() override { return Form1; }
    QWidget *VentanaAccesoEQSL() override { return Form25; }
};

MainWindowCallbookHost g_host;

} // namespace

void InstalarAnfitrionCallbook(bool instalar)
{
    if (instalar) {
        SetCallbookHostPrograma(&g_host);
        PrepararDeteccionRed();
        return;
    }
    // Whatever a lookup or a session pass still running hands back finds
    // no window from now on.
    DetenerMantenimientoSesiones();
    // The upkeep has to be stopped before this line. g_host is a static object, so code that
    // fetched the pointer earlier still holds a live host.
    SetCallbookHostPrograma(nullptr);
}

void TForm1::ConectarComandosCallbook()
{
    // Both bulk download actions run the same slot, which receives no hint of which one was
    // clicked.
    ConectarAcciones({
        {DatosdeQRZcom2, &TForm1::DatosdeQRZcom2Click},
        {DatosdeQRZcom1, &TForm1::DatosdeQRZcom1Click},
        {DescargarInfoQRZcom1, &TForm1::DescargarInfoQRZcom1Click},
        {DescargarInfo1, &TForm1::DescargarInfo1Click},
        {DescargaMasivadesdeHamQTHcom1, &TForm1::DescargaMasivadeQRZ1Click},
        {DescargaMasivadeQRZ1, &TForm1::DescargaMasivadeQRZ1Click},
    });
    connect(SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton10Click);
}

// The leading :: here and in the commands below is essential: the method has the same name as the
// free function and would otherwise call itself without end.
void TForm1::DatosdeQRZcom2Click()
{
    ::DatosdeQRZcom2Click();
}

void TForm1::DatosdeQRZcom1Click()
{
    ::DatosdeQRZcom1Click();
}

// The row is read at the moment of the click, so the command acts on the grid's current row.
void TForm1::DescargarInfoQRZcom1Click()
{
    ::DescargarInfoQRZcom1Click(StringGrid1.Row());
}

void TForm1::DescargarInfo1Click()
{
    ::DescargarInfo1Click(StringGrid1.Row());
}

// Works on what is typed in the entry panel, not on the grid's current row.
void TForm1::SpeedButton10Click()
{
    ::SpeedButton10Click(Edit1->text(), ComboBox1->currentText());
}

void TForm1::DescargaMasivadeQRZ1Click()
{
    ::DescargaMasivadeQRZ1Click();
}

void TForm1::SetClaveQRZ(const QString &S)
{
    ::SetClaveQRZ(S);
}

void TForm1::SetClaveHamQTH(const QString &S)
{
    ::SetClaveHamQTH(S);
}

bool TForm1::CheckInternetConnection()
{
    return ::CheckInternetConnection();
}

// ---- The program's services ----------------------------------------------------

bool TServiciosPrograma::HasHamQTHCredentials()
{
    return ::HasHamQTHCredentials();
}

bool TServiciosPrograma::HasQRZCredentials()
{
    return ::HasQRZCredentials();
}

QString TServiciosPrograma::HamQTHLogin()
{
    // Whatever the login returns is stored as the session key, replacing the previous one, before
    // it is handed back. Callers therefore need not store it themselves. QRZLogin follows the same
    // pattern.
    const QString sesion = ::HamQTHLogin(GetHamQTHUser(), GetHamQTHPass());
    ::SetClaveHamQTH(sesion);
    return sesion;
}

QString TServiciosPrograma::QRZLogin()
{
    const QString sesion = ::QRZLogin(GetQRZUser(), GetQRZPass());
    ::SetClaveQRZ(sesion);
    return sesion;
}

void TServiciosPrograma::LoginsEnSegundoPlano(bool hamqth, bool qrz,
                                              std::function<void(bool, const QString &)> alTerminar)
{
    // The thread captures this, so the services object must outlive it. alTerminar is moved into
    // the closure because the caller's copy may be gone by the time the logins finish.
    LanzarHiloCallbook([this, hamqth, qrz, alTerminar = std::move(alTerminar)] {
        // The logins run one after the other, HamQTH first, and a service not asked for is
        // skipped: with hamqth false and qrz true, alTerminar is called once, with false and the
        // QRZ session.
        for (const bool ham : {true, false}) {
            if (!(ham ? hamqth : qrz))
                continue;
            const QString sesion = ham ? HamQTHLogin() : QRZLogin();
            // Called once per login, not once at the end, and on the UI thread, so the callback
            // may touch widgets. Values are captured by copy because the loop moves on before it
            // runs.
            orv::RunOnUiThread([alTerminar, ham, sesion] { alTerminar(ham, sesion); });
        }
    });
}

void TServiciosPrograma::CerrarEsperaConexion()
{
    if (Form43)
        Form43->close();
}

void TServiciosPrograma::ArrancarMantenimientoSesiones()
{
    ::ArrancarMantenimientoSesiones();
}

bool TServiciosPrograma::IsInternetConnected()
{
    return ::IsInternetConnected();
}

void TServiciosPrograma::DameDatosRemotos(int fila, const QString &id)
{
    // The temporary is destroyed at the end of this statement, so the work that Start launches
    // must hold its own copy of the row and the number.
    TDameDatosRemotos(fila, id).Start();
}
