/*
 * Shows the card as it will be printed, saved or mailed, and carries out those three jobs.
 * PasarDiseno() builds the view state from the layout in use and the selected log row, after which
 * the small setters change single parts of that state and ask for a repaint. The window, the
 * printer and the pictures draw from this same state, so what is seen is what goes out. Mailing
 * runs in the background: enviando_ bars a second send until the callback has put the cursor and
 * button back.
 */
#include "qslprint/card_preview.h"

#include "logcore/log_grid.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "qslprint/mail_confirm.h"
#include "qslprint/mail_settings.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QApplication>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

#include <cmath>

TForm45 *Form45 = nullptr;

namespace
{

// Two buttons share the strip below the card, so each gets half its height.
constexpr int kAltoBoton = kAltoBotones / 2;

} // namespace

TForm45::TForm45(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form45"));
    setWindowTitle(QStringLiteral("Vista Previa Kartelo"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // Without tracking, move events would arrive only while a mouse button is held, and passing
    // over the window would not bring the picture back.
    setMouseTracking(true);

    SpeedButton1 = new QPushButton(QStringLiteral("Guardar QSL Digital"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("Enviar y Confirmar por Email"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm45::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm45::SpeedButton2Click);

    // Gives the window the size of a default layout, so the card area can be measured before
    // PasarDiseno() has run.
    vista_.exterior = TamanoVentanaVista(propio_, Ppp());
    AplicarTamano();
}

TForm45::~TForm45()
{
    // A send still under way ends without this window: its busy cursor goes.
    if (enviando_)
        QApplication::restoreOverrideCursor();
}

// Keeps the pointer and not a copy: the layout must live as long as it is in use here. Null goes
// back to the window's own layout. Nothing is redrawn until PasarDiseno() runs.
void TForm45::UsarDiseno(const TDisenoTarjeta *d)
{
    diseno_ = d ? d : &propio_;
}

int TForm45::Ppp() const
{
    // At least 1, because ImprimirEn() divides by it.
    return std::max(1, logicalDpiY());
}

QSize TForm45::TamanoTarjeta() const
{
    return AreaTarjeta(vista_.exterior);
}

void TForm45::AplicarTamano()
{
    const QSize cliente = AreaCliente(vista_.exterior);
    // The size is set only when it differs, but the buttons are placed and the card repainted in
    // either case, as the content may have changed at the same size.
    if (size() != cliente)
        setFixedSize(cliente);
    ColocarBotones();
    update();
}

void TForm45::ColocarBotones()
{
    const int ancho = width();
    SpeedButton1->setGeometry(0, height() - kAltoBotones, ancho, kAltoBoton);
    SpeedButton2->setGeometry(0, height() - kAltoBoton, ancho, kAltoBoton);
}

TDatosContacto TForm45::DatosActuales() const
{
    TQslHost *host = QslHost();
    // Without a host or a grid the row is -1 and the contact is asked for with a null grid.
    TStringGrid *rejilla = host ? host->RejillaLog() : nullptr;
    return DatosDeFila(rejilla, rejilla ? rejilla->Row() : -1, host ? host->IndicativoPropio() : QString());
}

// The work is done by the free function of the same name, called with a leading :: because the
// method hides it. The size is applied afterwards, since the layout may have changed the card
// size.
QString TForm45::PasarDiseno(bool avisar)
{
    QString error;
    ::PasarDiseno(vista_, *diseno_, DatosActuales(), Ppp(), &error);
    AplicarTamano();
    if (!error.isEmpty()) {
        // The error is logged in both cases; avisar decides only whether a message box appears as
        // well.
        TrazaError(QStringLiteral("Vista previa QSL: ") + error);
        if (avisar)
            orv::ShowWarning(error, this);
    }
    return error;
}

// Like the setters below, changes the view state and not the layout, so the caller has to keep its
// layout in step.
void TForm45::MoverElemento(ElementoTarjeta e, int x, int y)
{
    vista_.elementos[e].x = x;
    vista_.elementos[e].y = y;
    update();
}

void TForm45::TamanoLetraElemento(ElementoTarjeta e, int puntos)
{
    vista_.elementos[e].tamano = puntos;
    update();
}

void TForm45::TextoElemento(ElementoTarjeta e, const QString &texto)
{
    vista_.elementos[e].texto = texto;
    update();
}

void TForm45::VisibleElemento(ElementoTarjeta e, bool visible)
{
    vista_.elementos[e].visible = visible;
    update();
}

void TForm45::RefrescarDato(ElementoTarjeta e)
{
    // Items after ePSE are left alone, so this test depends on the order of the enumeration.
    if (e > ePSE)
        return;
    vista_.elementos[e].texto = TextoDato(e, DatosActuales());
    update();
}

void TForm45::TipoLetra(int indice)
{
    // An index of -1, no selection, keeps the typeface in use; ColorLetra() does the same with the
    // colour.
    if (indice >= 0 && indice < 3)
        vista_.familia = QLatin1String(kTiposLetra[indice]);
    update();
}

void TForm45::ColorLetra(int indice)
{
    // Must stay in the order of kColoresLetra: black, white, red.
    static const QColor colores[3] = {QColor(Qt::black), QColor(Qt::white), QColor(Qt::red)};
    if (indice >= 0 && indice < 3)
        vista_.color = colores[indice];
    update();
}

void TForm45::Negrita(bool negrita)
{
    vista_.negrita = negrita;
    update();
}

void TForm45::AnchoNota(ElementoTarjeta e, int ancho)
{
    if (e == eNota1)
        vista_.anchoNota1 = ancho;
    else if (e == eNota2)
        vista_.anchoNota2 = ancho;
    update();
}

// Takes the vertical offset first; both are plain ints, so swapped arguments would compile.
void TForm45::DesplazarImagen(int y, int x)
{
    vista_.imagenY = y;
    vista_.imagenX = x;
    update();
}

void TForm45::MostrarImagen(bool visible)
{
    // Each mouse move over the window calls this, and leaving early avoids a repaint each time.
    if (vista_.imagenVisible == visible)
        return;
    vista_.imagenVisible = visible;
    update();
}

QImage TForm45::ImagenTarjeta(double escala)
{
    const QSize area = TamanoTarjeta();
    // Both sides are scaled and rounded: an area 500 wide at scale 1.5 gives a picture 750 wide.
    QImage imagen(QSize(int(std::lround(area.width() * escala)), int(std::lround(area.height() * escala))),
                  QImage::Format_RGB32);
    imagen.fill(Qt::white);
    // A picture with no area or no memory is null and cannot be painted on; the caller gets it
    // back as it is.
    if (imagen.isNull())
        return imagen;
    QPainter p(&imagen);
    p.scale(escala, escala);
    // Only the window's own painting: the buttons are no part of the card.
    render(&p, QPoint(), QRegion(QRect(QPoint(0, 0), area)), QWidget::DrawWindowBackground);
    p.end();
    return imagen;
}

bool TForm45::ImprimirEn(QPrinter &impresora, QString *error)
{
    QPainter p;
    if (!p.begin(&impresora)) {
        if (error)
            *error = QStringLiteral("No se ha podido empezar la impresión en \"") + impresora.printerName() +
                     QStringLiteral("\".");
        return false;
    }
    // The painter starts at the printable area's top-left corner. The card
    // is painted as the window paints it, scaled, so text stays text.
    p.scale(double(impresora.logicalDpiX()) / Ppp(), double(impresora.logicalDpiY()) / Ppp());
    // The painter is already scaled from screen to printer units, so the card is drawn with the
    // screen resolution. At 96 per inch on screen and 600 on the printer the factor is 6.25, and
    // an item at pixel 100 lands at dot 625.
    PintarTarjeta(p, vista_, Ppp());
    // Some printing failures show only when the job is closed, so success is reported after this
    // call.
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("La impresión de la QSL no ha terminado bien.");
        return false;
    }
    return true;
}

bool TForm45::GuardarQslDigital(const QString &ruta, QString *error)
{
    QString motivo;
    if (orv::WriteFileAtomic(ruta, ImagenJpeg(ImagenTarjeta(), 90), &motivo))
        return true;
    if (error)
        *error =
            QStringLiteral("No se ha podido guardar la QSL en \"") + ruta + QStringLiteral("\": ") + motivo;
    return false;
}

QByteArray TForm45::JpegCorreo(QSize *tamano)
{
    // Refills the view from the row selected now, without a message box, and then shows the
    // picture in case it was hidden.
    PasarDiseno(false);
    MostrarImagen(true);
    // Drawn big enough for the picture, so the text stays sharp.
    const QSize area = TamanoTarjeta();
    // An area 500 wide is drawn at about 3.3 times its size; one already wider than 1654 keeps
    // scale 1 and is not reduced here. The test for zero avoids a division by zero.
    const double escala = area.width() > 0 ? std::max(1.0, 1654.0 / area.width()) : 1.0;
    return JpegTarjeta(ImagenTarjeta(escala), 140, 90, 300, tamano);
}

void TForm45::SpeedButton1Click()
{
    // The file is made from the view state, so a hidden picture would be missing from it.
    MostrarImagen(true);
    const QString ruta =
        QslElegirArchivo(this, QStringLiteral("Guardar QSL Digital"),
                         QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("jpg"), true);
    if (ruta.isEmpty())
        return;
    if (QFileInfo::exists(ruta)) {
        orv::DialogRequest pregunta;
        pregunta.kind = orv::DialogKind::Warning;
        pregunta.text = QStringLiteral("¿Quieres sobreinscribir archivo?...");
        pregunta.buttons = orv::BtnYes | orv::BtnCancel;
        pregunta.defaultButton = orv::BtnCancel;
        // Any answer but Yes leaves the existing file alone, and Cancel is the default button.
        if (orv::AskDialog(pregunta, this) != orv::BtnYes)
            return;
    }
    QString error;
    if (!GuardarQslDigital(ruta, &error))
        orv::ShowWarning(error, this);
}

void TForm45::SpeedButton2Click()
{
    if (enviando_)
        return;
    TQslHost *host = QslHost();
    TStringGrid *rejilla = host ? host->RejillaLog() : nullptr;
    // Prepared before the busy state is set, so the error branch below can return with nothing to
    // undo.
    TConfirmacionCorreo c = PrepararConfirmacion(rejilla, rejilla ? rejilla->Row() : -1, LeerAjustesCorreo());
    if (!c.error.isEmpty()) {
        orv::ShowMessage(c.error, this);
        if (c.faltanAjustes) {
            // Uses the program's settings window if there is one, otherwise a local one that ends
            // with this block.
            if (Form55) {
                QslMostrarModal(Form55);
            } else {
                TForm55 ajustes;
                QslMostrarModal(&ajustes);
            }
        }
        emit EnvioTerminado(false, c.error);
        return;
    }

    // These three changes belong together, and the callback reverses them whether the send worked
    // or failed.
    enviando_ = true;
    SpeedButton2->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The picture is made for the contact being mailed, not the one the
    // preview happened to show.
    CompletarConfirmacion(c, JpegCorreo(), WebPie());
    // The callback runs after this method may have returned, so it takes copies of what it needs
    // from the local c.
    const QString distintivo = c.datos.distintivo;
    const TFilaCorreo fila = c.fila;
    EnviarSmtpEnSegundoPlano(c.envio, this, [this, distintivo, fila](const QString &error) {
        // The window is usable again before a message box opens, so the busy cursor does not stay
        // over it.
        QApplication::restoreOverrideCursor();
        SpeedButton2->setEnabled(true);
        enviando_ = false;
        if (!error.isEmpty()) {
            const QString texto = QStringLiteral("Error enviando correo: ") + error;
            orv::ShowWarning(texto, this);
            emit EnvioTerminado(false, texto);
            return;
        }
        // The host and grid are fetched again, because the log may have been closed or changed
        // during the send.
        TQslHost *h = QslHost();
        TStringGrid *g = h ? h->RejillaLog() : nullptr;
        QString texto =
            QStringLiteral("Correo enviado correctamente a ") + distintivo + QStringLiteral("...");
        // A negative result means the contact was not found; the log is then not saved and the
        // message says so.
        if (g && MarcarConfirmacion(*g, fila) >= 0) {
            h->GuardarLog();
            h->MarcarQslEnviadaEnEditor();
        } else {
            texto +=
                QStringLiteral("\nEl QSO ya no está en el log abierto: no se ha marcado como confirmado.");
        }
        orv::ShowMessage(texto, this);
        // Reports success even when the contact could not be marked, since the mail itself has
        // gone out.
        emit EnvioTerminado(true, texto);
    });
}

void TForm45::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PintarTarjeta(p, vista_, Ppp());
}

void TForm45::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // reloading then could repeat the same warning.
    if (!event->spontaneous())
        PasarDiseno(true);
}

void TForm45::mouseMoveEvent(QMouseEvent *event)
{
    MostrarImagen(true);
    QWidget::mouseMoveEvent(event);
}

void TForm45::mousePressEvent(QMouseEvent *event)
{
    MostrarImagen(true);
    QWidget::mousePressEvent(event);
}

void TForm45::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The buttons sit at the bottom edge by coordinates and not in a layout, so they must be
    // placed again after each resize.
    ColocarBotones();
}
