// The main window's side of eQSL, MyeQSL and Nimbalog: the host the card
// windows and uploads reach the window through, the row menu's eQSL
// commands, the MyeQSL reply box, the commands that open the MyeQSL login
// window, the MyeQSL manager and the Nimbalog settings, and the add's eQSL
// and Nimbalog hand-offs.
#include "logcore/log_stats.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "services/eqsl/eqsl_host.h"
#include "services/eqsl/eqsl_upload.h"
#include "services/eqsl/eqsl_windows.h"
#include "services/eqsl/myeqsl_windows.h"
#include "services/nimbalog/nimbalog.h"
#include "services/nimbalog/nimbalog_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace
{

// Each method that reaches into the main window, the credentials form, the editor or the wait
// window tests that pointer first, so a call made before the form exists or after it has gone does
// nothing or returns a neutral value. Ventana() can therefore return null, and callers have to
// allow for that.
class MainWindowEqslHost : public EqslHost
{
  public:
    TStringGrid *RejillaLog() override { return Form1 ? &Form1->StringGrid1 : nullptr; }
    // With no window or no open log there is nothing to save, and that counts as success. On a
    // failed save the text goes to error, when given, and the operator is also shown a warning
    // here, so a caller that displays error as well would tell them twice.
    bool GuardarLog(QString *error) override
    {
        if (!Form1 || Form1->ArchivoLogActual.isEmpty())
            return true;
        try {
            Form1->Libro.Guardar();
            return true;
        } catch (const LogFileError &e) {
            if (error)
                *error = e.message();
            orv::ShowWarning(e.message(), Form1);
        }
        return false;
    }
    // Returns without a result: unlike GuardarLog, the caller learns nothing here about how the
    // save went.
    void GuardarLogEnSegundoPlano() override
    {
        if (Form1 && !Form1->ArchivoLogActual.isEmpty())
            Form1->Libro.GuardarEnSegundoPlano();
    }
    void EstadoPanel(int panel, const QString &texto) override
    {
        if (Form1)
            Form1->EstadoPanel(panel, texto);
    }
    void ActualizarConfirmados() override
    {
        if (Form1)
            dameconfirmados(Form1->StringGrid1, Form1->EtiquetasDeEstadisticas());
    }
    bool HayInternet() override { return Servicios().IsInternetConnected(); }
    void MostrarServiciosExternosEQSL() override
    {
        if (Form1)
            Form1->MostrarServiciosExternosEQSL();
    }
    void MostrarDialogoServicios() override { MostrarModal(Form42); }
    // Fills the boxes only; nothing is stored by this call.
    void CopiarAccesoEQSL(const QString &usuario, const QString &clave, const QString &comentario) override
    {
        if (!Form42)
            return;
        Form42->Edit7->setText(usuario);
        Form42->Edit8->setText(clave);
        Form42->Edit10->setText(comentario);
    }
    void PonerRespuestaEQSL(const QString &texto) override
    {
        if (Form1)
            Form1->Memo1->setPlainText(texto);
    }
    // Memo2 exists only once ConectarComandosEQSL has run; until then the base class handles the
    // reply. Setting a different text fires textChanged, so the reply also passes through
    // TForm1::Memo2Change, just as if it had been typed.
    void PonerRespuestaMyeQSL(const QString &texto) override
    {
        if (Form1 && Form1->Memo2)
            Form1->Memo2->setPlainText(texto);
        else
            EqslHost::PonerRespuestaMyeQSL(texto);
    }
    void AvisoEQSLAnadido() override
    {
        if (Form1)
            Form1->Label39->setText(QStringLiteral("QSO/eQSL añadido"));
    }
    void AvisoMyeQSLEnviada() override
    {
        if (!Form1)
            return;
        Form1->Label39->setText(QStringLiteral("MyeQSL Enviada"));
        // The palette is copied, changed and set back so that only the text colour differs and the
        // label's other colours stay.
        QPalette p = Form1->Label39->palette();
        p.setColor(QPalette::WindowText, QColor(128, 255, 128));
        Form1->Label39->setPalette(p);
        Form1->Label39->setVisible(true);
        // Starting a timer that is already running restarts it, so a second notice gets the full
        // interval rather than the rest of the first one's.
        Form1->Timer2->start();
    }
    void MarcarEditorEqslRecibida() override
    {
        if (Form5)
            Form5->CheckBox4->setChecked(true);
    }
    void HabilitarDescargaMyeQSLEditor() override
    {
        if (Form5)
            Form5->SpeedButton4->setEnabled(true);
    }
    bool OpcionEnviarMyeQSL() override { return Form1 && Form1->EnviarMyeQSL1->isChecked(); }
    void MostrarEspera() override
    {
        if (!Form43)
            return;
        // Centres the wait window on the main one. With the main window at 100,100 and 801x601 in
        // size, its centre is 500,400; a 201x101 wait window has its own centre at 100,50 and so
        // moves to 400,350.
        if (Form1)
            Form43->move(Form1->geometry().center() - Form43->rect().center());
        // show() does not block: the caller carries on with its work and must end the wait with
        // CerrarEspera.
        Form43->show();
        Form43->raise();
    }
    void CerrarEspera() override
    {
        if (Form43)
            Form43->close();
    }
    void MensajeTray(QSystemTrayIcon *icono, const QString &titulo, const QString &mensaje) override
    {
        if (Form1)
            Form1->MensajeTray(icono, titulo, mensaje);
    }
    QWidget *Ventana() override { return Form1; }
};

// Lives as long as the program and adds no data of its own, so installing and removing it only
// changes the registered pointer.
MainWindowEqslHost g_host;

} // namespace

void InstalarAnfitrionEqsl(bool instalar)
{
    SetEqslHostPrograma(instalar ? &g_host : nullptr);
}

// Needs the Servicios1 menu with its Nimbalog entry in place. The two new actions are created
// before the table at the end, which reads their pointers when it is built.
void TForm1::ConectarComandosEQSL()
{
    Memo2 = new QPlainTextEdit(centralWidget());
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setVisible(false);
    connect(Memo2, &QPlainTextEdit::textChanged, this, &TForm1::Memo2Change);

    // The MyeQSL login window and manager, after the Nimbalog settings.
    const QList<QAction *> servicios = Servicios1->actions();
    const qsizetype tras = servicios.indexOf(Nimbalog);
    // The action the new entries go in front of. With Nimbalog at index 2 of 5 that is index 3;
    // when Nimbalog is last (4 + 1 is not below 5) or absent (-1) it is null, and insertActions
    // then appends at the end.
    QAction *antes = tras >= 0 && tras + 1 < servicios.size() ? servicios.at(tras + 1) : nullptr;
    AccesoaMyeQSL1 = new QAction(QStringLiteral("Acceso a MyeQSL"), Servicios1);
    AccesoaMyeQSL1->setObjectName(QStringLiteral("AccesoaMyeQSL1"));
    GestindeMyeQSL1 = new QAction(QStringLiteral("Gestión de MyeQSL"), Servicios1);
    GestindeMyeQSL1->setObjectName(QStringLiteral("GestindeMyeQSL1"));
    Servicios1->insertActions(antes, {AccesoaMyeQSL1, GestindeMyeQSL1});

    ConectarAcciones({
        {EnviarleeQSL1, &TForm1::EnviarleeQSL1Click},
        {EnviarleMyeQSL1, &TForm1::EnviarleMyeQSL1Click},
        {eQSLEnviada1, &TForm1::eQSLEnviada1Click},
        {eQSLRecibida1, &TForm1::eQSLRecibida1Click},
        {Nimbalog, &TForm1::NimbalogClick},
        {AccesoaMyeQSL1, &TForm1::AccesoaMyeQSL1Click},
        {GestindeMyeQSL1, &TForm1::GestindeMyeQSL1Click},
    });
}

void TForm1::EnviarleeQSL1Click()
{
    ::EnviarleeQSL1Proc(StringGrid1.Row(), QString());
    // The counts are refreshed whatever came of the send, since its outcome is not looked at here.
    ActualizarConfirmados();
}

void TForm1::EnviarleMyeQSL1Click()
{
    ::EnviarLeMYEQSL(StringGrid1.Row(), QString());
    ActualizarConfirmados();
}

// MarcaQSL works on the selected row: it writes "Y" in the given column, saves the log, and puts
// the old value back if the save fails.
void TForm1::eQSLEnviada1Click()
{
    MarcaQSL(kColEqslEn);
}

void TForm1::eQSLRecibida1Click()
{
    MarcaQSL(kColEqslRc);
}

void TForm1::NimbalogClick()
{
    MostrarModal(Form58);
}

void TForm1::GestindeMyeQSL1Click()
{
    MostrarModal(Form31);
}

void TForm1::Memo2Change()
{
    ::Memo2Change(Memo2->toPlainText());
}

// ---- The add's hand-offs ---------------------------------------------------------

void TServiciosPrograma::EnviarleeQSL1Proc(int fila)
{
    ::EnviarleeQSL1Proc(fila, Form25 ? Form25->Edit3->text() : AccesoEQSL().comentario);
}

// Works without the settings window: while Form58 does not exist the values come from
// AjustesNimbalog() instead of its boxes.
void TServiciosPrograma::EnviarQSONimbalog(const TEnvioNimbalog &e)
{
    // The settings window's boxes, as the operator last left them.
    const TAjustesNimbalog a =
        Form58 ? TAjustesNimbalog{Form58->Edit1->text(), Form58->Edit2->text(), Form58->Edit3->text()}
               : AjustesNimbalog();
    // Copied out of e so that the callback holds its own function and stays valid even if it runs
    // after e is gone.
    const auto alExito = e.alExito;
    const auto alError = e.alError;
    ::EnviarQSONimbalog(
        a.url, a.usuario, a.clave, e.indicativo, e.banda, e.modo, e.fecha, e.hora, e.senal, e.referencia,
        [alExito](const QString &) {
            // Calling an empty std::function throws, so a request without a success handler is
            // allowed for here. The reply text is dropped.
            if (alExito)
                alExito();
        },
        alError);
}
