/*
 * Runs three dialogs: one edits the stored eQSL access, one lists the cards of a mailbox and one
 * shows a card's picture. In TForm26 a change of mailbox or date leads to Peticion, whose replies
 * pass through RespuestaBuzon and RespuestaFichero into StringGrid1; a chosen card goes through
 * PedirTarjeta, RespuestaTarjeta and RespuestaImagen to Form27. The replies share peticion_, the
 * watchdog Timer1, the notice Label14 and the host's wait window, so a path that ends must put
 * these back, through Terminar, Fallo or code of its own. The host may be absent and is tested
 * before most uses.
 */
#include "services/eqsl/eqsl_windows.h"

#include "logcore/log_grid_view.h"
#include "logcore/log_order.h"
#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/storable_text.h"
#include "services/eqsl/card_views.h"
#include "services/eqsl/eqsl_access.h"
#include "services/eqsl/eqsl_host.h"
#include "services/eqsl/eqsl_inbox.h"
#include "services/service_worker.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TForm25 *Form25 = nullptr;
TForm26 *Form26 = nullptr;
TForm27 *Form27 = nullptr;

namespace
{

// Both values are milliseconds. The interval set in Timer1 is also the timeout Pedir gives each
// request, so a change here moves both limits.
constexpr int kVigilanciaCorta = 20000;
constexpr int kVigilanciaSalida = 120000;
// A card picture is a few hundred kilobytes; anything far larger is not one.
constexpr qsizetype kImagenMaxima = 8 * 1024 * 1024;

void Caja(orv::DialogKind tipo, const QString &titulo, const QString &texto, QWidget *padre)
{
    orv::DialogRequest r;
    r.kind = tipo;
    r.title = titulo;
    r.text = texto;
    orv::AskDialog(r, padre);
}

void ErrorEQSL(const QString &texto, QWidget *padre)
{
    Caja(orv::DialogKind::Error, QStringLiteral("eQSL: error"), texto, padre);
}

} // namespace

using tarjetas::Boton;
using tarjetas::Etiqueta;

// ---- TForm25 ------------------------------------------------------------------

TForm25::TForm25(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form25"));
    setWindowTitle(QStringLiteral("Acceso a eQSL"));

    auto *g = new QGridLayout(this);
    g->setContentsMargins(8, 8, 8, 8);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setText(QString::fromUtf8(kComentarioEQSLPorDefecto));
    Edit3->setMinimumWidth(260);
    g->addWidget(Etiqueta(QStringLiteral("Indicativo de Acceso"), this, "Label1"), 0, 0, 1, 2);
    g->addWidget(Edit1, 1, 0, 1, 2);
    g->addWidget(Etiqueta(QStringLiteral("Contraseña"), this, "Label2"), 2, 0, 1, 2);
    g->addWidget(Edit2, 3, 0, 1, 2);
    g->addWidget(Etiqueta(QStringLiteral("Comentario por defecto en eQSL"), this, "Label3"), 4, 0, 1, 2);
    g->addWidget(Edit3, 5, 0, 1, 2);
    SpeedButton1 = Boton(QStringLiteral("&Cerrar"), this, "SpeedButton1");
    SpeedButton2 = Boton(QStringLiteral("&Guardar"), this, "SpeedButton2");
    g->addWidget(SpeedButton1, 6, 0);
    g->addWidget(SpeedButton2, 6, 1);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm25::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm25::SpeedButton2Click);
    // Its own size from the start: the services window places it in a tab
    // by its width.
    resize(sizeHint());

    FormCreate();
}

void TForm25::FormCreate()
{
    const TAccesoServicio a = AccesoEQSLGuardado();
    Edit2->setText(a.clave);
    Edit1->setText(a.usuario);
    Edit3->setText(a.comentario);
}

void TForm25::SpeedButton1Click()
{
    close();
}

// Checks that the user name and the comment can be stored before anything is saved; on refusal the
// dialog stays open with its values. The password is not in that check, as it goes to the
// credential store. If saving fails the operator is only warned: the new values still reach Form26
// and the host, and the dialog closes.
void TForm25::SpeedButton2Click()
{
    if (!orv::CamposGuardablesEnConfig(
            {{QStringLiteral("Indicativo de Acceso"), Edit1->text(), Edit1},
             {QStringLiteral("Comentario por defecto en eQSL"), Edit3->text(), Edit3}},
            this))
        return;
    const TAccesoServicio a{Edit1->text(), Edit2->text(), Edit3->text()};
    if (!GuardarAccesoEQSL(a))
        orv::ShowWarning(
            QStringLiteral("No se ha podido guardar la contraseña de eQSL en el almacén de credenciales."),
            this);
    if (Form26)
        Form26->Label2->setText(a.usuario);
    if (EqslHost *host = AnfitrionEqsl())
        host->CopiarAccesoEQSL(a.usuario, a.clave, a.comentario);
    close();
}

// ---- TForm26 ------------------------------------------------------------------

TForm26::TForm26(QWidget *parent) : QDialog(parent), StringGrid1(kColumnasTarjeta, 1)
{
    setObjectName(QStringLiteral("Form26"));
    setWindowTitle(QStringLiteral("Panel de eQSL"));
    VaciarListaTarjetas(StringGrid1);

    auto *v = new QVBoxLayout(this);
    auto *fila1 = new QHBoxLayout;
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->addItems({QStringLiteral("Entrada"), QStringLiteral("Salida"), QStringLiteral("Confirmadas")});
    ComboBox2->setMinimumContentsLength(12);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    // Both pickers share one range and one event filter; QDateEdit keeps its date inside the
    // range, so a date before 2020 cannot be asked for.
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setMinimumDate(QDate(2020, 1, 1));
        d->setMaximumDate(QDate(2099, 12, 31));
        d->installEventFilter(this);
    }
    // A date far ahead leaves the upper end open in practice, so new cards are not cut off until
    // the operator picks an earlier one.
    DateTimePicker2->setDate(QDate(2040, 12, 31));
    Button1 = Boton(QStringLiteral("Marcar Todas las Recibidas"), this, "Button1");
    Button1->setEnabled(false);
    fila1->addWidget(Etiqueta(QStringLiteral("Buzón"), this));
    fila1->addWidget(ComboBox2);
    fila1->addSpacing(12);
    fila1->addWidget(Etiqueta(QStringLiteral("Desde"), this));
    fila1->addWidget(DateTimePicker1);
    fila1->addWidget(Etiqueta(QStringLiteral("Hasta"), this));
    fila1->addWidget(DateTimePicker2);
    fila1->addStretch(1);
    fila1->addWidget(Button1);
    v->addLayout(fila1);

    auto *fila2 = new QHBoxLayout;
    fila2->addWidget(Etiqueta(QStringLiteral("Logueado como: "), this));
    Label2 = Etiqueta(QString(), this, "Label2");
    fila2->addWidget(Label2);
    fila2->addStretch(1);
    Label14 = Etiqueta(QString(), this, "Label14");
    Label14->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    Label14->hide();
    fila2->addWidget(Label14);
    v->addLayout(fila2);

    const tarjetas::TLista lista = tarjetas::PonerLista(this, v, StringGrid1);
    StringGrid1View = lista.vista;
    PopupMenu1 = lista.menu;
    DescargarTarjeta1 = lista.descargar;
    MarcarRecibida1 = lista.marcar;

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kVigilanciaCorta);

    // An item chosen, or a text typed and left: typing itself asks nothing.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TForm26::ComboBox2Change);
    connect(ComboBox2->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Choosing an item has already run Peticion, which stored the text in buzonPedido_.
        // Without this comparison, leaving the box afterwards would send the same request again.
        if (ComboBox2->currentText() != buzonPedido_)
            ComboBox2Change();
    });
    connect(Button1, &QPushButton::clicked, this, &TForm26::Button1Click);
    connect(StringGrid1View, &QAbstractItemView::doubleClicked, this, &TForm26::StringGrid1DblClick);
    connect(StringGrid1View, &QWidget::customContextMenuRequested, this, &TForm26::StringGrid1MouseUp);
    connect(DescargarTarjeta1, &QAction::triggered, this, &TForm26::DescargarTarjeta1Click);
    connect(MarcarRecibida1, &QAction::triggered, this, &TForm26::MarcarRecibida1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm26::Timer1Timer);

    FormCreate();
}

// The "from" date starts on 1 January of last year: a program started on 10 May 2025 gets 1
// January 2024. It is set once, so a date the operator picks survives closing and reopening the
// panel.
void TForm26::FormCreate()
{
    const QDate hoy = QDate::currentDate();
    DateTimePicker1->setDate(QDate(hoy.year() - 1, 1, 1));
}

void TForm26::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Each show goes back to the inbox and asks for it anew, whatever mailbox was chosen before.
void TForm26::FormShow()
{
    {
        // With signals blocked, the change of index does not reach ComboBox2Change; otherwise one
        // show could send two requests, that one and the call below.
        const QSignalBlocker bloqueo(ComboBox2);
        ComboBox2->setCurrentIndex(kBuzonEntrada);
        // The text is set as well as the index, because Peticion picks the mailbox from the text.
        ComboBox2->setEditText(ComboBox2->itemText(kBuzonEntrada));
    }
    Peticion();
}

// Leaving either date picker runs the request. Enter does not ask by itself: it moves the focus to
// the list, and the FocusOut this causes does the asking, so one Enter gives one request.
bool TForm26::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DateTimePicker1 || watched == DateTimePicker2) {
        if (event->type() == QEvent::FocusOut) {
            DateTimePicker1Exit();
        } else if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                if (watched == DateTimePicker1)
                    DateTimePicker1KeyPress();
                else
                    DateTimePicker2KeyPress();
                // The key is consumed here; passed on, Enter could reach QDialog and press a
                // default button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm26::ComboBox2Change()
{
    Peticion();
}

void TForm26::DateTimePicker1Exit()
{
    Peticion();
}

void TForm26::DateTimePicker1KeyPress()
{
    // The list takes the focus; leaving the date runs the request.
    StringGrid1View->setFocus();
}

void TForm26::DateTimePicker2KeyPress()
{
    StringGrid1View->setFocus();
}

// Sends one request with the watchdog's current interval as its timeout, so a caller that needs
// another interval must set it first, as Peticion does for the outbox. Once that has happened the
// interval stays at 120000 ms for later requests too, card pages and pictures included.
void TForm26::Pedir(const QString &url, std::function<void(const HttpsRespuesta &)> alTerminar,
                    qsizetype maximo)
{
    HttpsOpciones op;
    op.timeoutMs = Timer1->interval();
    op.maximo = maximo;
    peticion_.Pedir(this, url, op, std::move(alTerminar));
}

// The quiet end of a mailbox request: it undoes the timer, notice and wait window that Peticion
// put up, without a message. Fallo is its counterpart for errors.
void TForm26::Terminar()
{
    Timer1->stop();
    Label14->hide();
    if (EqslHost *host = AnfitrionEqsl())
        host->CerrarEspera();
}

// Reads mailbox, dates and access afresh each time, so it can be called after any change. Any
// mailbox other than the outbox takes the inbox path; only the confirmed one also enables Button1.
// entrada_ is set here, before the reply, because RespuestaFichero hands it to the import to tell
// how the file is to be read.
void TForm26::Peticion()
{
    EqslHost *host = AnfitrionEqsl();
    Button1->setEnabled(false);
    // Kept so that the editingFinished handler can tell a newly typed text from one already asked
    // for.
    buzonPedido_ = ComboBox2->currentText();
    const int buzon = BuzonDeTexto(buzonPedido_);
    const TAccesoServicio acceso = AccesoEQSL();
    if (buzon == kBuzonSalida) {
        Label14->setText(QStringLiteral("Descargando OutBox..."));
        Label14->show();
        Timer1->setInterval(kVigilanciaSalida);
        Timer1->start();
        if (host)
            host->MostrarEspera();
        entrada_ = false;
    } else {
        if (buzon == kBuzonConfirmadas)
            Button1->setEnabled(true);
        if (host)
            host->MostrarEspera();
        Timer1->start();
        Label14->setText(QStringLiteral("Descargando Inbox..."));
        Label14->show();
        entrada_ = true;
    }
    Label2->setText(acceso.usuario);
    if (acceso.usuario.trimmed().isEmpty()) {
        // Nothing to ask for without a user name: its place is shown.
        peticion_.Cancelar();
        // The timer, notice and wait window were started above, before the user name was looked
        // at, so they have to be undone here.
        Terminar();
        if (entrada_ && host)
            host->MostrarServiciosExternosEQSL();
        return;
    }
    url_ = UrlBuzonEQSL(EQSLUrl(), acceso.usuario, acceso.clave, DateTimePicker1->date(),
                        DateTimePicker2->date(), buzon);
    Pedir(url_, [this](const HttpsRespuesta &r) { RespuestaBuzon(r); });
}

// First of two steps: the reply is a page, not the cards. When it links to a file, that file is
// fetched and goes on to RespuestaFichero; the other outcomes end the request here.
void TForm26::RespuestaBuzon(const HttpsRespuesta &r)
{
    if (!r.Correcta()) {
        FalloDe(r);
        return;
    }
    EqslHost *host = AnfitrionEqsl();
    const TPaginaBuzon pagina = AnalizarPaginaBuzon(TextoDeRespuesta(r.cuerpo));
    switch (pagina.tipo) {
    case PaginaBuzon::Rechazada:
        // Stopped before the box goes up, so that the watchdog cannot run out behind it and add a
        // connection error.
        Timer1->stop();
        ErrorEQSL(QStringLiteral("Error recibiendo desde eQSL.\nComprueba usuario y contraseña..."), this);
        Label14->hide();
        // A refused login closes the panel; the host then shows the external services, where the
        // access can be corrected.
        done(QDialog::Rejected);
        if (host) {
            host->CerrarEspera();
            host->MostrarServiciosExternosEQSL();
        }
        return;
    case PaginaBuzon::SinEntradas:
        Timer1->stop();
        Caja(orv::DialogKind::Information, windowTitle(),
             QStringLiteral(
                 "No se han encontrado QSOs.\nComprueba la fecha \"Desde\" de las opciones del buzón..."),
             this);
        Terminar();
        return;
    case PaginaBuzon::Fichero:
        // Timer1 is not restarted, so page and file share one watchdog period: if the page took 15
        // of the 20 seconds, 5 are left for the file.
        Pedir(
            UrlFicheroBuzon(EQSLUrl(), pagina.enlace),
            [this](const HttpsRespuesta &f) { RespuestaFichero(f); }, kAdifEQSLMaximo);
        return;
    case PaginaBuzon::Ajena:
        Fallo(MensajeRespuestaAjenaEQSL());
        return;
    }
}

// Second step of a mailbox request: reads the file into StringGrid1, with the log's grid at hand
// if there is a host. The list is sorted by date and time only after a complete import.
void TForm26::RespuestaFichero(const HttpsRespuesta &r)
{
    if (!r.Correcta()) {
        FalloDe(r);
        return;
    }
    EqslHost *host = AnfitrionEqsl();
    const QString texto = TextoDeRespuesta(r.cuerpo);
    const bool ok = ImportarAdifEQSL(texto, host ? host->RejillaLog() : nullptr, entrada_, StringGrid1);
    if (!ok) {
        // What was read stays listed; the file itself is not usable.
        Fallo(MensajeImportacionFallidaEQSL(texto));
        return;
    }
    Sortgrid(StringGrid1, kColTarjetaFechaHora, 0);
    Terminar();
}

bool TForm26::TarjetaSeleccionada(QStringList &tarjeta) const
{
    return tarjetas::Seleccionada(StringGrid1, tarjeta);
}

// Cards can be opened only while the confirmed mailbox is chosen; in the others a double click
// does nothing. The context menu and Button1 keep the same rule.
void TForm26::StringGrid1DblClick()
{
    if (BuzonDeTexto(ComboBox2->currentText()) == kBuzonConfirmadas)
        PedirTarjeta(true);
}

void TForm26::StringGrid1MouseUp(const QPoint &pos)
{
    if (BuzonDeTexto(ComboBox2->currentText()) != kBuzonConfirmadas)
        return;
    tarjetas::AbrirMenu(StringGrid1, {StringGrid1View, PopupMenu1, DescargarTarjeta1, MarcarRecibida1}, pos);
}

void TForm26::DescargarTarjeta1Click()
{
    PedirTarjeta(false);
}

// Starts the chain that ends with the picture in Form27. Double click and menu differ only in the
// wait window, which the double click puts up. The address stays in url_, because RespuestaTarjeta
// asks for it again when the service is overloaded.
void TForm26::PedirTarjeta(bool dobleClic)
{
    QStringList tarjeta;
    if (!TarjetaSeleccionada(tarjeta))
        return;
    EqslHost *host = AnfitrionEqsl();
    if (dobleClic && host)
        host->MostrarEspera();
    Label14->setText(QStringLiteral("Descargando eQSL..."));
    Label14->show();
    Timer1->start();
    const TAccesoServicio acceso = AccesoEQSL();
    url_ = UrlTarjetaEQSL(EQSLUrl(), acceso.usuario, acceso.clave, tarjeta);
    Pedir(url_, [this](const HttpsRespuesta &r) { RespuestaTarjeta(r, 0); });
}

// Handles the card's page, which names the picture but does not hold it. intentos counts the
// repeats already made: the first reply comes with 0, and each overloaded reply below 6 leads to
// another request, so a card is asked for at most seven times before the error is shown.
void TForm26::RespuestaTarjeta(const HttpsRespuesta &r, int intentos)
{
    if (!r.Correcta()) {
        FalloDe(r);
        return;
    }
    // The watchdog rests during the pause between attempts and while a message is up; each further
    // request starts it again with a full period.
    Timer1->stop();
    EqslHost *host = AnfitrionEqsl();
    const TPaginaTarjeta pagina = AnalizarPaginaTarjeta(TextoDeRespuesta(r.cuerpo));
    // Common end of the outcomes that show a message. It closes the wait window even if the menu
    // started the request and none was put up.
    const auto acabar = [this, host] {
        Label14->hide();
        if (host)
            host->CerrarEspera();
    };
    switch (pagina.tipo) {
    case PaginaTarjeta::Sobrecarga:
        if (intentos < 6) {
            peticion_.Esperar(this, PausaSobrecargaMs, [this, intentos] {
                Timer1->start();
                Pedir(url_, [this, intentos](const HttpsRespuesta &s) { RespuestaTarjeta(s, intentos + 1); });
            });
            return;
        }
        // Form27 stays on top of other windows, so it is closed first; left open it could cover
        // the message.
        if (Form27)
            Form27->close();
        ErrorEQSL(QStringLiteral(
                      "Error recibiendo desde eQSL, sobrecarga del servidor remoto, inténtelo más tarde..."),
                  this);
        acabar();
        return;
    case PaginaTarjeta::NoEncontrada:
        if (Form27)
            Form27->close();
        ErrorEQSL(QStringLiteral("Error desde eQSL, no se ha podido encontrar la entrada..."), this);
        acabar();
        return;
    case PaginaTarjeta::Rechazada:
        if (Form27)
            Form27->close();
        Caja(orv::DialogKind::Information, QStringLiteral("INFO eQSL"),
             QStringLiteral("Este QSO no ha sido aceptado por el destinatario..."), this);
        acabar();
        return;
    case PaginaTarjeta::Imagen:
        // A page recognised as a card but without a picture path cannot be followed, so it ends as
        // a connection failure.
        if (pagina.ruta.isEmpty()) {
            Fallo();
            return;
        }
        // The picture gets a watchdog period of its own, unlike the mailbox file.
        Timer1->start();
        Pedir(
            EQSLUrl() + pagina.ruta, [this](const HttpsRespuesta &s) { RespuestaImagen(s); }, kImagenMaxima);
        return;
    }
}

void TForm26::RespuestaImagen(const HttpsRespuesta &r)
{
    // A failed download and bytes that Qt cannot decode both give a null image, so one test covers
    // the two.
    const QImage imagen = r.Correcta() ? QImage::fromData(r.cuerpo) : QImage();
    if (imagen.isNull()) {
        Fallo();
        return;
    }
    Label14->hide();
    if (!Form27)
        return;
    Form27->PonerImagen(imagen);
    // Timer1 and the wait window are still active at this point; TForm27::FormShow ends both when
    // the picture appears.
    MostrarModal(Form27);
}

void TForm26::MarcarRecibida1Click()
{
    QStringList tarjeta;
    if (!TarjetaSeleccionada(tarjeta))
        return;
    EqslHost *host = AnfitrionEqsl();
    TStringGrid *log = host ? host->RejillaLog() : nullptr;
    MostrarMarcaRecibida(log ? MarcarRecibidaEQSL(*log, tarjeta) : TMarca{}, this);
}

// Only the NoEncontrada branch works without a host: the others use it untested, so a caller may
// pass their results only when a host supplied the log. A contact confirmed earlier still updates
// the editor, but the counts and the save are skipped.
void MostrarMarcaRecibida(const TMarca &m, QWidget *ventana)
{
    EqslHost *host = AnfitrionEqsl();
    switch (m.resultado) {
    case Marca::NoEncontrada:
        orv::ShowMessage(QStringLiteral("No se ha podido localizar el QSO..."), ventana);
        return;
    case Marca::YaConfirmada:
        host->MarcarEditorEqslRecibida();
        orv::ShowMessage(QStringLiteral("El QSO ya estaba confirmado..."), ventana);
        return;
    case Marca::Marcada:
        host->MarcarEditorEqslRecibida();
        host->ActualizarConfirmados();
        host->GuardarLogEnSegundoPlano();
        orv::ShowMessage(QStringLiteral("El QSO ha sido marcado como confirmado mediante eQSL..."), ventana);
        return;
    }
}

// Marks all listed cards in one pass and saves once for the whole batch. host needs no test inside
// the condition: nuevas can hold rows only if the host gave a log. The message comes in any case,
// also for 0 marked.
void TForm26::Button1Click()
{
    if (BuzonDeTexto(ComboBox2->currentText()) != kBuzonConfirmadas)
        return;
    EqslHost *host = AnfitrionEqsl();
    TStringGrid *log = host ? host->RejillaLog() : nullptr;
    const QList<int> nuevas = log ? MarcarTodasRecibidasEQSL(*log, StringGrid1) : QList<int>();
    if (!nuevas.isEmpty()) {
        host->MarcarEditorEqslRecibida();
        host->ActualizarConfirmados();
        host->GuardarLogEnSegundoPlano();
    }
    orv::ShowMessage(MensajeMarcadas(int(nuevas.size())), this);
}

// Everything is put back before the error box: request cancelled, watchdog stopped, notice hidden,
// picture and wait window closed. Nothing of the failed request is then still running while the
// operator reads the message. An empty mensaje stands for the connection message.
void TForm26::Fallo(const QString &mensaje)
{
    peticion_.Cancelar();
    Timer1->stop();
    Label14->hide();
    if (Form27)
        Form27->close();
    if (EqslHost *host = AnfitrionEqsl())
        host->CerrarEspera();
    ErrorEQSL(mensaje.isEmpty() ? MensajeConexionEQSL() : mensaje, this);
}

// Tells a reply that went over its size limit from other failures, which get the connection
// message.
void TForm26::FalloDe(const HttpsRespuesta &r)
{
    Fallo(r.excedida ? MensajeRespuestaGrandeEQSL() : QString());
}

void TForm26::Timer1Timer()
{
    Fallo();
}

void TForm26::FormCloseQuery()
{
    Timer1->stop();
}

// QDialog's accept, reject and the closing of the window come through here, so the watchdog and a
// pending request end however the panel is left. Without that, a late failure could raise an error
// box for a closed panel.
void TForm26::done(int result)
{
    FormCloseQuery();
    CancelarPeticionAlCerrar(peticion_, Label14);
    QDialog::done(result);
}

// ---- TForm27 ------------------------------------------------------------------

TForm27::TForm27(QWidget *parent)
    : TVisorTarjeta(QStringLiteral("Form27"), QStringLiteral("Ver eQSL"), parent)
{
    // Added to the existing flags, so that the window remains a dialog.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    Image1->setAlignment(Qt::AlignCenter);
    // This minimum is also the box PonerImagen scales into; changing it changes the size of the
    // picture on show.
    Image1->setMinimumSize(600, 400);
    v->addWidget(Image1, 1);
    auto *botones = new QHBoxLayout;
    PonerBotones(botones);
    v->addLayout(botones);
}

// Keeps the picture at full size in imagen_ and scales only the copy on show, keeping its
// proportions. A picture of 1200 by 600 is shown as 600 by 300, and one of 300 by 200 is enlarged
// to 600 by 400.
void TForm27::PonerImagen(const QImage &imagen)
{
    imagen_ = imagen;
    Image1->setPixmap(QPixmap::fromImage(
        imagen.scaled(Image1->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Completes what PedirTarjeta began: once the picture is up, the watchdog must not report a
// failure and the wait window has no more use.
void TForm27::FormShow()
{
    if (Form26) {
        Form26->Timer1->stop();
        Form26->Label14->hide();
    }
    if (EqslHost *host = AnfitrionEqsl())
        host->CerrarEspera();
}
