/*
 * Turns clicks into asynchronous requests and feeds each reply to a handler that judges it and
 * takes the next step. A login reply goes through the hidden Memo1 of TForm30, whose change signal
 * unlocks the buttons of TForm31; a list reply fills StringGrid1; a card takes two requests, first
 * the picture's address and then the picture itself. Failed requests from both windows end in
 * TForm31::Timer1Timer, which is also the watchdog's handler, so a flow that starts Timer1 has to
 * stop it on success. The windows reach one another through the global pointers.
 */
#include "services/eqsl/myeqsl_windows.h"

#include "logcore/log_grid_view.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/storable_text.h"
#include "services/eqsl/card_views.h"
#include "services/eqsl/eqsl_access.h"
#include "services/eqsl/eqsl_host.h"
#include "services/eqsl/eqsl_windows.h"
#include "services/eqsl/myeqsl.h"
#include "services/service_worker.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TForm30 *Form30 = nullptr;
TForm31 *Form31 = nullptr;
TForm32 *Form32 = nullptr;

namespace
{

// Milliseconds. Serves both as the interval of Timer1 and as the time-out given to each request,
// so a single request and the watchdog started with it run out at about the same moment.
constexpr int kVigilancia = 10000;

void SinConfigurar(QWidget *padre)
{
    orv::ShowWarning(MensajeMyeQSLNoConfigurado(), padre);
}

} // namespace

using tarjetas::Boton;
using tarjetas::Etiqueta;

// ---- TForm30 ------------------------------------------------------------------

TForm30::TForm30(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form30"));
    setWindowTitle(QStringLiteral("Conexión con MyeQSL"));
    auto *g = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ForzarMayusculas(Edit1);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // What the operator types is at most 25 characters; the default
    // comment is one longer and is kept whole.
    Edit3->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,25}")), Edit3));
    Edit3->setText(QString::fromUtf8(kComentarioMyeQSLPorDefecto));
    Edit3->setMinimumWidth(230);
    SpeedButton1 = Boton(QStringLiteral("&Conectar"), this, "SpeedButton1");
    Label4 = Etiqueta(QStringLiteral("Ya estás conectado..."), this, "Label4");
    Label4->setStyleSheet(QStringLiteral("color: green;"));
    Label4->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
    g->addWidget(Etiqueta(QStringLiteral("Usuario"), this, "Label1"), 0, 0);
    g->addWidget(Edit1, 1, 0);
    g->addWidget(Etiqueta(QStringLiteral("Contraseña"), this, "Label2"), 2, 0);
    g->addWidget(Edit2, 3, 0);
    g->addWidget(Etiqueta(QStringLiteral("Comentario QSL por defecto"), this, "Label3"), 4, 0);
    g->addWidget(Edit3, 5, 0);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(Label4);
    abajo->addStretch(1);
    abajo->addWidget(SpeedButton1);
    g->addLayout(abajo, 6, 0);

    // A QLineEdit has no clicked signal; the filter is what lets a mouse press reach Edit1Click
    // and Edit2Click.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm30::SpeedButton1Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm30::Memo1Change);

    // Runs last because it fills boxes that must already exist. The stored comment replaces the
    // default text set above.
    FormCreate();
}

void TForm30::FormCreate()
{
    const TAccesoServicio a = AccesoMyeQSLGuardado();
    Edit2->setText(a.clave);
    Edit1->setText(a.usuario.toUpper());
    Edit3->setText(a.comentario);
}

void TForm30::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Only watches: the event goes on to the base class, so the press still places the cursor in the
// box.
bool TForm30::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == Edit1)
            Edit1Click();
        else if (watched == Edit2)
            Edit2Click();
    }
    return QDialog::eventFilter(watched, event);
}

// Takes a 32-character reply left in Memo1 as the sign of a login and then disables the button. A
// press on either box enables it again, which is how a second login with other credentials is
// started.
void TForm30::FormShow()
{
    const bool conectado = Memo1->toPlainText().size() == 32;
    Label4->setVisible(conectado);
    SpeedButton1->setEnabled(!conectado);
}

void TForm30::Edit1Click()
{
    SpeedButton1->setEnabled(true);
}

void TForm30::Edit2Click()
{
    SpeedButton1->setEnabled(true);
}

void TForm30::SpeedButton1Click()
{
    // What logs in is stored: refused here, before the login is sent.
    if (!orv::CamposGuardablesEnConfig({{QStringLiteral("Usuario"), Edit1->text(), Edit1},
                                        {QStringLiteral("Comentario QSL por defecto"), Edit3->text(), Edit3}},
                                       this))
        return;
    // Tentrada: the login runs once this handler has returned.
    QMetaObject::invokeMethod(this, &TForm30::entrada, Qt::QueuedConnection);
}

void TForm30::Cancelar()
{
    peticion_.Cancelar();
}

void TForm30::entrada()
{
    const QString base = MyeQSLUrl();
    if (base.isEmpty()) {
        SinConfigurar(this);
        return;
    }
    // Started before the request so that it covers the whole wait. If it fires first, Timer1Timer
    // calls Cancelar on this window.
    if (Form31)
        Form31->Timer1->start();
    peticion_.Pedir(this, UrlLoginMyeQSL(base, Edit1->text(), Edit2->text()), OpcionesMyeQSL(kVigilancia),
                    [this](const HttpsRespuesta &r) {
                        if (!r.Correcta()) {
                            // The watchdog's report, without waiting for it.
                            if (Form31)
                                Form31->Timer1Timer();
                            return;
                        }
                        // Setting the text emits textChanged, which runs Memo1Change directly: the
                        // reply has been judged, and on a login the window closed, before the next
                        // statement runs.
                        Memo1->setPlainText(TextoDeRespuesta(r.cuerpo));
                        if (Form31)
                            Form31->Timer1->stop();
                    });
}

// TomarLoginMyeQSL sets or clears the token first, and the rest follows its answer. On success the
// list buttons are unlocked, the credentials stored and the window closed; otherwise the buttons
// are locked, since there is no session left to ask with.
void TForm30::Memo1Change()
{
    const QString respuesta = Memo1->toPlainText();
    EqslHost *host = AnfitrionEqsl();
    if (TomarLoginMyeQSL(respuesta)) {
        if (host)
            host->HabilitarDescargaMyeQSLEditor();
        if (Form31) {
            Form31->SpeedButton1->setEnabled(true);
            Form31->SpeedButton2->setEnabled(true);
            Form31->Label2->setText(Edit1->text().toUpper());
            Form31->Timer1->stop();
        }
        // What logged in is what the next start fills the boxes with.
        GuardarAccesoMyeQSL({Edit1->text(), Edit2->text(), Edit3->text()});
        close();
        return;
    }
    if (Form31) {
        // Stopped before the message goes up, so that the watchdog cannot report the same login a
        // second time while the message is open.
        Form31->Timer1->stop();
        Form31->SpeedButton1->setEnabled(false);
        Form31->SpeedButton2->setEnabled(false);
    }
    orv::ShowMessage(MensajeLoginMyeQSLFallido(), this);
    Label4->hide();
    if (host)
        host->SetErrorConexionServicios(1);
}

void TForm30::FormCloseQuery()
{
    if (Form31)
        Form31->Timer1->stop();
}

// QDialog sends accept, reject and the closing of a visible dialog through here, so the watchdog
// is stopped whichever way the window closes.
void TForm30::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

// ---- TForm31 ------------------------------------------------------------------

TForm31::TForm31(QWidget *parent) : QDialog(parent), StringGrid1(kColumnasTarjeta, 1)
{
    setObjectName(QStringLiteral("Form31"));
    setWindowTitle(QStringLiteral("Gestión de MyeQSL"));
    // The grid is put in its empty state before PonerLista attaches a view to it.
    VaciarListaTarjetas(StringGrid1);

    auto *v = new QVBoxLayout(this);
    auto *fila1 = new QHBoxLayout;
    SpeedButton1 = Boton(QStringLiteral("Ver &Buzon de Entrada"), this, "SpeedButton1");
    SpeedButton2 = Boton(QStringLiteral("Ver &Salidas"), this, "SpeedButton2");
    SpeedButton3 = Boton(QStringLiteral("&Conectar"), this, "SpeedButton3");
    SpeedButton3->hide();
    fila1->addWidget(SpeedButton1);
    fila1->addWidget(SpeedButton2);
    fila1->addSpacing(16);
    fila1->addWidget(Etiqueta(QStringLiteral("Logueado como: "), this));
    Label2 = Etiqueta(QString(), this, "Label2");
    fila1->addWidget(Label2);
    fila1->addStretch(1);
    Label14 = Etiqueta(QStringLiteral("Descargando MyeQSL..."), this, "Label14");
    Label14->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    Label14->hide();
    fila1->addWidget(Label14);
    v->addLayout(fila1);

    const tarjetas::TLista lista = tarjetas::PonerLista(this, v, StringGrid1);
    StringGrid1View = lista.vista;
    PopupMenu1 = lista.menu;
    DescargarTarjeta1 = lista.descargar;
    MarcarRecibida1 = lista.marcar;

    // Both timers are only prepared here. They repeat by default, so each handler stops its own
    // timer to act once per start.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kVigilancia);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(5000);
    TrayIcon1 = new QSystemTrayIcon(this);

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm31::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm31::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TForm31::SpeedButton3Click);
    connect(StringGrid1View, &QAbstractItemView::doubleClicked, this, &TForm31::StringGrid1DblClick);
    connect(StringGrid1View, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        tarjetas::AbrirMenu(StringGrid1, {StringGrid1View, PopupMenu1, DescargarTarjeta1, MarcarRecibida1},
                            pos);
    });
    connect(DescargarTarjeta1, &QAction::triggered, this, &TForm31::DescargarTarjeta1Click);
    connect(MarcarRecibida1, &QAction::triggered, this, &TForm31::MarcarRecibida1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm31::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm31::Timer2Timer);
}

void TForm31::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Read again at each showing, so a login or a lost session since the last one is reflected in the
// buttons.
void TForm31::FormShow()
{
    const bool sesion = !TokenMyeQSL.isEmpty();
    SpeedButton1->setEnabled(sesion);
    SpeedButton2->setEnabled(sesion);
}

void TForm31::SpeedButton1Click()
{
    PedirLista(true);
}

void TForm31::SpeedButton2Click()
{
    PedirLista(false);
}

void TForm31::SpeedButton3Click()
{
    MostrarModal(Form30);
}

// The one way out for list, card and picture requests. A picture may come from a plain http
// address and may be up to 8 MiB (8388608 bytes); the other requests keep the limits of
// OpcionesMyeQSL. The time-out is 10 s for all of them.
void TForm31::Pedir(const QString &url, std::function<void(const HttpsRespuesta &)> alTerminar, bool imagen)
{
    HttpsOpciones op = OpcionesMyeQSL(kVigilancia);
    if (imagen) {
        op.permitirHttp = true;
        op.maximo = kImagenMyeQSLMaxima;
    }
    peticion_.Pedir(this, url, op, std::move(alTerminar));
}

// The wait notice opened here is closed by AplicarLista when the reply is taken and by Timer1Timer
// when it fails. The check for a configured host comes first, so that an early return leaves
// neither the notice nor the watchdog behind.
void TForm31::PedirLista(bool entrada)
{
    const QString base = MyeQSLUrl();
    if (base.isEmpty()) {
        SinConfigurar(this);
        return;
    }
    EqslHost *host = AnfitrionEqsl();
    if (host)
        host->MostrarEspera();
    Timer1->start();
    // Remembered beyond this request: AplicarLista reads the reply with it, and PedirTarjeta later
    // uses it to ask for a card of the list on show.
    entrada_ = entrada;
    // The name in the login box at this moment goes with the token; the stored one serves only
    // when there is no Form30.
    const QString usuario = Form30 ? Form30->Edit1->text() : AccesoMyeQSL().usuario;
    Pedir(UrlListaMyeQSL(base, usuario, TokenMyeQSL, entrada, CodigoClienteMyeQSL()),
          [this, entrada](const HttpsRespuesta &r) {
              if (!r.Correcta()) {
                  Timer1Timer();
                  return;
              }
              Timer1->stop();
              const QString texto = TextoDeRespuesta(r.cuerpo);
              if (entrada)
                  Memo1Change(texto);
              else
                  Memo2Change(texto);
          });
}

void TForm31::Memo1Change(const QString &respuesta)
{
    AplicarLista(respuesta);
}

void TForm31::Memo2Change(const QString &respuesta)
{
    AplicarLista(respuesta);
}

// Only a malformed reply is handled as a failed request. With an invalid session the grid keeps
// its former rows and the wait notice is closed just as after a list that was read.
void TForm31::AplicarLista(const QString &respuesta)
{
    if (LeerListaMyeQSL(respuesta, entrada_, StringGrid1) == ListaMyeQSL::Malformada) {
        Timer1Timer();
        return;
    }
    if (EqslHost *host = AnfitrionEqsl())
        host->CerrarEspera();
}

bool TForm31::TarjetaSeleccionada(QStringList &tarjeta) const
{
    return tarjetas::Seleccionada(StringGrid1, tarjeta);
}

void TForm31::StringGrid1DblClick()
{
    PedirTarjeta(true);
}

void TForm31::DescargarTarjeta1Click()
{
    PedirTarjeta(false);
}

// First half of showing a card: asks for the picture's address and leaves the second request to
// Memo3Change. Does nothing without a selected card. The double click and the menu entry differ
// only in that the double click also opens the wait notice.
void TForm31::PedirTarjeta(bool dobleClic)
{
    QStringList tarjeta;
    if (!TarjetaSeleccionada(tarjeta))
        return;
    const QString base = MyeQSLUrl();
    if (base.isEmpty()) {
        SinConfigurar(this);
        return;
    }
    EqslHost *host = AnfitrionEqsl();
    if (dobleClic && host)
        host->MostrarEspera();
    Label14->show();
    // Covers both requests and is not restarted between them: if the address takes 4 s, about 6 s
    // are left for the picture, although that request has a 10 s time-out of its own.
    Timer1->start();
    const QString usuario = Form30 ? Form30->Edit1->text() : AccesoMyeQSL().usuario;
    Pedir(UrlTarjetaMyeQSL(base, usuario, TokenMyeQSL, entrada_, tarjeta), [this](const HttpsRespuesta &r) {
        if (!r.Correcta()) {
            Timer1Timer();
            return;
        }
        Memo3Change(TextoDeRespuesta(r.cuerpo));
    });
}

// Second half of showing a card. The reply is plain text, so surrounding blanks and line ends are
// trimmed before the address is checked; one that is refused is never requested.
void TForm31::Memo3Change(const QString &respuesta)
{
    const QString direccion = respuesta.trimmed();
    if (!DireccionImagenMyeQSL(direccion)) {
        Timer1Timer();
        return;
    }
    Pedir(
        direccion,
        [this](const HttpsRespuesta &r) {
            // A failed request and bytes that are not a PNG both become a null image, so one test
            // handles the two.
            const QImage imagen = r.Correcta() ? ImagenPNG(r.cuerpo) : QImage();
            if (imagen.isNull()) {
                Timer1Timer();
                return;
            }
            if (!Form32)
                return;
            // The picture is in place and the wait notice closed before the modal window opens.
            // Timer1 is still running here; TForm32::FormShow stops it.
            Form32->PonerImagen(imagen);
            Label14->hide();
            if (EqslHost *host = AnfitrionEqsl())
                host->CerrarEspera();
            MostrarModal(Form32);
        },
        true);
}

void TForm31::MarcarRecibida1Click()
{
    QStringList tarjeta;
    if (!TarjetaSeleccionada(tarjeta))
        return;
    EqslHost *host = AnfitrionEqsl();
    TStringGrid *log = host ? host->RejillaLog() : nullptr;
    // Without a host or a log grid a default TMarca is passed on, so the outcome is reported
    // through the same call in each case.
    MostrarMarcaRecibida(log ? MarcarRecibidaMyeQSL(*log, tarjeta) : TMarca{}, this);
}

// The common end of a failure, reached by the timer and called directly by the reply handlers. It
// cancels the requests of both windows, since it cannot tell which of them was waiting.
void TForm31::Timer1Timer()
{
    peticion_.Cancelar();
    if (Form30)
        Form30->Cancelar();
    Label14->hide();
    // Stopped before the dialog: the timer repeats, and while a dialog processes events it could
    // fire again and stack a second error on the first.
    Timer1->stop();
    orv::DialogRequest caja;
    caja.kind = orv::DialogKind::Error;
    caja.title = QStringLiteral("ERROR MyeQSL");
    caja.text = QStringLiteral("Error recibiendo desde MyeQSL, pruebe más tarde...");
    orv::AskDialog(caja, this);
    EqslHost *host = AnfitrionEqsl();
    if (host)
        host->MensajeTray(
            TrayIcon1, QStringLiteral("OrvDesktop (conexiones)"),
            QStringLiteral("Se ha perdido la conexión a MyeQSL, comprueba tu conexión a Internet..."));
    Timer2->start();
    // Also reached from a login or a menu download, which open no wait notice here, so
    // CerrarEspera has to bear a call with none open.
    if (host)
        host->CerrarEspera();
}

// Ends the tray message 5 s after Timer2 was started by the error path.
void TForm31::Timer2Timer()
{
    Timer2->stop();
    TrayIcon1->hide();
}

void TForm31::FormCloseQuery()
{
    Timer1->stop();
}

// The watchdog stops and the request on its way is cancelled before the base class closes the
// dialog, so neither is left working for a closed window.
void TForm31::done(int result)
{
    FormCloseQuery();
    CancelarPeticionAlCerrar(peticion_, Label14);
    QDialog::done(result);
}

// ---- TForm32 ------------------------------------------------------------------

TForm32::TForm32(QWidget *parent)
    : TVisorTarjeta(QStringLiteral("Form32"), QStringLiteral("Ver MyeQSL"), parent)
{
    auto *v = new QVBoxLayout(this);
    // Scaled contents stretch a picture to exactly 450 x 300 whatever its proportions. The label's
    // "half size" therefore holds for a picture of 900 x 600.
    Image1->setFixedSize(450, 300);
    Image1->setScaledContents(true);
    v->addWidget(Image1, 0, Qt::AlignHCenter);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(Etiqueta(QStringLiteral("Visión de la imagen a la mitad de su tamaño"), this, "Label1"));
    PonerBotones(abajo);
    v->addLayout(abajo);
}

// The label scales only what it paints; imagen_ keeps the picture with the pixels it came with.
void TForm32::PonerImagen(const QImage &imagen)
{
    imagen_ = imagen;
    Image1->setPixmap(QPixmap::fromImage(imagen));
}

// Ends the watchdog that PedirTarjeta started. Without this it would fire over the open picture
// and report an error for a download that succeeded.
void TForm32::FormShow()
{
    if (Form31)
        Form31->Timer1->stop();
}
