// Status bar panels, tray balloons, version and name texts, the grey
// toolbar glyphs, the two visual styles and the station logo.
#include "mainwindow/status_bar.h"

#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHostAddress>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

namespace
{

// Read through EstiloActivo() and written only by AplicarEstiloVisual(), so it says "Windows"
// until that has run.
QString g_estilo = QStringLiteral("Windows");

} // namespace

// ---------------------------------------------------------------- TStatusBar

namespace
{

// A panel asks for its designed width (more when its text is wider) and
// gives way when the window is narrower than all the panels together.
class TPanel : public QLabel
{
  public:
    explicit TPanel(int ancho, QWidget *parent) : QLabel(parent), ancho_(ancho)
    {
        // Qt takes a minimum of 0 as none set, so the layout asks minimumSizeHint() instead. That
        // is why it is overridden with width 0: QLabel's own hint would stop the panel from
        // shrinking below its text.
        setMinimumWidth(0);
        // Maximum lets the panel shrink below sizeHint() but not grow past it, which leaves the
        // spare width to panel 4.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    void FijarAncho(int ancho)
    {
        ancho_ = ancho;
        // The layout keeps its last answer from sizeHint() until told that it changed.
        updateGeometry();
    }
    // The designed width, or more when the text needs it: a value is
    // always shown whole, and panel 4 gives up what the others take.
    QSize sizeHint() const override
    {
        // A panel designed for 70 whose text needs 96 asks for 96; with a text of 40 it still asks
        // for 70.
        const QSize texto = QLabel::sizeHint();
        return {std::max(ancho_, texto.width()), texto.height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  private:
    int ancho_;
};

} // namespace

const QVector<int> &TStatusBar::AnchosDiseno()
{
    // The constructor reads one entry for each panel, so this list must hold at least kPaneles
    // widths, in panel order.
    static const QVector<int> anchos = {70, 105, 80, 170, 150, 70, 65, 100, 100, 175};
    return anchos;
}

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < kPaneles; ++i) {
        auto *l = new TPanel(AnchosDiseno()[i], this);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        if (i == 4) {
            // Messages take what the other panels leave, at least 190
            // pixels; the layout keeps that as the bar resizes.
            l->setMinimumWidth(190);
            // Replaces TPanel's Maximum policy, which would hold the panel to its hint. The
            // stretch of 1 against the others' 0 then hands it the spare width.
            l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(l, 1);
        } else {
            addWidget(l);
        }
        // Added in order, so the index in paneles_ is the panel number the other methods take.
        paneles_.push_back(l);
    }
}

QString TStatusBar::PanelText(int i) const
{
    // A number out of range reads as an empty text, and SetPanelText() ignores one in the same
    // way.
    return i >= 0 && i < paneles_.size() ? paneles_[i]->text() : QString();
}

void TStatusBar::SetPanelText(int i, const QString &texto)
{
    if (i >= 0 && i < paneles_.size())
        paneles_[i]->setText(texto);
}

int TStatusBar::PanelWidth(int i) const
{
    return i >= 0 && i < paneles_.size() ? paneles_[i]->width() : 0;
}

void TStatusBar::SetPanelWidth(int i, int ancho)
{
    // The cast holds because the constructor puts nothing but TPanel objects in paneles_. Panel 4
    // is refused since its width belongs to the layout.
    if (i >= 0 && i < paneles_.size() && i != 4)
        static_cast<TPanel *>(paneles_[i])->FijarAncho(ancho);
}

QVector<int> TStatusBar::PanelWidths() const
{
    QVector<int> r;
    // These are the widths laid out now, which differ from AnchosDiseno() where a text needed more
    // or the window gave less.
    for (const QLabel *l : paneles_)
        r.push_back(l->width());
    return r;
}

void TStatusBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The signal carries no panel number: a listener can't tell from it where on the bar the click
    // fell.
    QStatusBar::mouseDoubleClickEvent(event);
    emit DobleClic();
}

// ----------------------------------------------------------- Free functions

QString QuitarEtiquetas(const QString &texto)
{
    // Works on a copy, cutting one tag per turn: "a<b>c</b>d" becomes "ac</b>d" and then "acd".
    QString r = texto;
    int desde = 0;
    for (;;) {
        const int abre = r.indexOf(QLatin1Char('<'), desde);
        if (abre < 0)
            break;
        const int cierra = r.indexOf(QLatin1Char('>'), abre + 1);
        if (cierra < 0)
            break; // an unmatched "<" stays: nothing after it can close a tag
        r.remove(abre, cierra - abre + 1);
        // What stood after the tag has moved down to abre, so the search goes on from there;
        // everything before it is already free of "<".
        desde = abre;
    }
    return r;
}

QImage GlifoGris(const QImage &normal)
{
    // The loops read each pixel as a 32-bit QRgb, which holds only for a 32-bit format. A null
    // image has no rows, so it comes back null.
    const QImage src = normal.convertToFormat(QImage::Format_ARGB32);
    QImage gris(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(gris.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // The weights add up to 256, so the shift by 8 keeps luma within 0 to 255. Pure red
            // gives 77 * 255 >> 8 = 76, and then a grey of 76 * 140 / 255 + 60 = 101.
            const int luma = (77 * qRed(in[x]) + 150 * qGreen(in[x]) + 29 * qBlue(in[x])) >> 8;
            // Squeezes the range to 60 for black and 200 for white, so the glyph loses contrast as
            // well as colour.
            const int g = luma * 140 / 255 + 60;
            out[x] = qRgba(g, g, g, qAlpha(in[x]));
        }
    }
    return gris;
}

QStringList LocalIPAddresses()
{
    QStringList r;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback())
            continue;
        QHostAddress sinAmbito = a;
        // An IPv6 link-local address carries its interface as a scope ("%" and a name); clearing
        // it leaves the bare address in the text.
        sinAmbito.setScopeId(QString());
        const QString t = sinAmbito.toString().trimmed();
        if (!t.isEmpty())
            r << t;
    }
    return r;
}

QString LocalIPAddress()
{
    for (const QString &a : LocalIPAddresses())
        if (QHostAddress(a).protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return QStringLiteral("127.0.0.1");
}

void ShowTrayBalloon(QSystemTrayIcon *icon, const QString &titulo, const QString &texto, int flags,
                     int timeoutMs)
{
    if (!icon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Indexed by flags, so the order must stay none, information, warning, error. A value outside
    // 0 to 3 falls back to the entry without an icon.
    const QSystemTrayIcon::MessageIcon tipos[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                  QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    // Qt shows no message for a hidden icon, and Timer3Timer() hides them all, so the icon is made
    // visible first.
    icon->setVisible(true);
    icon->showMessage(titulo, texto, tipos[flags >= 0 && flags <= 3 ? flags : 0], timeoutMs);
}

QString EstiloActivo()
{
    return g_estilo;
}

void AplicarEstiloVisual(bool carbon)
{
    // Styles and palettes need a QApplication; under a plain QCoreApplication, or none, nothing
    // changes, the style name included.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Set before the palette, because the light branch takes its colours from the style now in
    // force. QApplication takes ownership of the new style object.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    if (!carbon) {
        g_estilo = QStringLiteral("Windows");
        // Setting the standard palette also undoes the dark colours if Carbon was in force before.
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    g_estilo = QStringLiteral("Carbon");
    QPalette p;
    const QColor ventana(45, 48, 53), base(30, 32, 36), texto(230, 230, 230), resalte(42, 130, 218);
    // Without a colour group, setColor() fills the active, inactive and disabled groups alike.
    p.setColor(QPalette::Window, ventana);
    p.setColor(QPalette::WindowText, texto);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, ventana);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, texto);
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Button, ventana);
    p.setColor(QPalette::ButtonText, texto);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(70, 74, 80));
    p.setColor(QPalette::Midlight, QColor(60, 63, 68));
    p.setColor(QPalette::Dark, QColor(20, 21, 24));
    p.setColor(QPalette::Mid, QColor(35, 37, 41));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, resalte);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5E, 0x66, 0xCC).lighter(140));
    // The disabled greys must come after the general colours, which would otherwise overwrite
    // them.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    QApplication::setPalette(p);
}

// ------------------------------------------------------ Main window members

void TForm1::EstadoPanel(int APanel, const QString &Texto)
{
    if (!StatusBar1 || APanel < 0 || APanel >= StatusBar1->PanelCount())
        return;
    StatusBar1->SetPanelText(APanel, Texto);
    // Panels 1 to 3 also drive flags. Only the exact text sets one, and any other text in that
    // panel clears it, so rewording a message at its source means changing it here too.
    switch (APanel) {
    case 1:
        FHamQTHOn = Texto == QLatin1String("HamQTH: ON");
        break;
    case 2:
        FQRZOn = Texto == QLatin1String("QRZ: ON");
        break;
    case 3:
        FEQslError = Texto == QLatin1String("eQSL: error");
        break;
    default:
        break;
    }
}

QString TForm1::PanelTexto(int APanel) const
{
    return StatusBar1 ? StatusBar1->PanelText(APanel) : QString();
}

void TForm1::AjustarPanelEstado()
{
    if (!StatusBar1 || StatusBar1->PanelCount() < 8)
        return;
    // The bar's layout stretches panel 4 over what the fixed panels leave
    // (less the gaps between panels), never below 190.
    StatusBar1->updateGeometry();
}

void TForm1::MensajeTray(QSystemTrayIcon *TrayIcon, const QString &titulo, const QString &mensaje)
{
    ShowTrayBalloon(TrayIcon, titulo, mensaje, 1, 5000);
    // A running timer is left alone: starting it again would put off the hiding of the icons with
    // every new message.
    if (!Timer3->isActive())
        Timer3->start();
}

void TForm1::Timer3Timer()
{
    // Stopping it makes the timer fire once per start, and lets MensajeTray() see it as inactive
    // and start it for the next message.
    Timer3->stop();
    for (QSystemTrayIcon *t : {TrayIcon1, TrayIcon2, TrayIcon3, TrayIcon4})
        t->hide();
}

void TForm1::ActualizarBotonesLog()
{
    // The glyphs are taken once, before the loop below first replaces the icons. Taken again
    // later, a grey icon could be stored as the normal one. Until all three buttons exist nothing
    // is taken.
    if (!glifosHechos_ && SpeedButtonFT8 && SpeedButton5 && SpeedButton2) {
        FGlifoNormalFT8 = SpeedButtonFT8->icon().pixmap(32, 32).toImage();
        FGlifoNormalDigi = SpeedButton5->icon().pixmap(32, 32).toImage();
        FGlifoNormalEQSL = SpeedButton2->icon().pixmap(32, 32).toImage();
        FGlifoGrisFT8 = GlifoGris(FGlifoNormalFT8);
        FGlifoGrisDigi = GlifoGris(FGlifoNormalDigi);
        FGlifoGrisEQSL = GlifoGris(FGlifoNormalEQSL);
        glifosHechos_ = true;
    }
    const struct {
        QToolButton *boton;
        // References to the member images, not copies; the table lives only as long as this call.
        const QImage &normal;
        const QImage &gris;
    } botones[] = {{SpeedButtonFT8, FGlifoNormalFT8, FGlifoGrisFT8},
                   {SpeedButton5, FGlifoNormalDigi, FGlifoGrisDigi},
                   {SpeedButton2, FGlifoNormalEQSL, FGlifoGrisEQSL}};
    for (const auto &b : botones) {
        if (!b.boton)
            continue;
        const QImage &glifo = LogCargado() ? b.normal : b.gris;
        // A null glyph means it has not been taken yet or the button had no icon; the button then
        // keeps what it shows.
        if (!glifo.isNull())
            b.boton->setIcon(QIcon(QPixmap::fromImage(glifo)));
        // The button stays enabled with the grey glyph too, so the grey is only a look and clicks
        // still arrive.
        b.boton->setEnabled(true);
        b.boton->update();
    }
}

void TForm1::ActualizarMarcasEstilo()
{
    // Both marks are cleared first, so a mark that the click itself toggled does not stay beside
    // the right one.
    EstiloNormal1->setChecked(false);
    EstiloOscuro1->setChecked(false);
    if (EstiloActivo().compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0)
        EstiloNormal1->setChecked(true);
    else if (EstiloActivo().compare(QLatin1String("Carbon"), Qt::CaseInsensitive) == 0)
        EstiloOscuro1->setChecked(true);
}

void TForm1::MostrarServiciosExternosEQSL()
{
    MostrarServiciosExternos();
    // The dialog's parts are looked up by object name. If either name is not found, the services
    // window is left on whatever page it has.
    auto *paginas = FormServicios->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QWidget *pagina = FormServicios->findChild<QWidget *>(QStringLiteral("TabEQSL"));
    // A widget found by name need not be a page of this tab widget, so its index is checked before
    // switching.
    if (paginas && pagina && paginas->indexOf(pagina) >= 0) {
        paginas->setCurrentWidget(pagina);
        FormServicios->raise();
        if (Form25)
            Form25->show();
    }
}

void TForm1::StatusBar1DblClick()
{
    // FEQslError follows the text of panel 3 (see EstadoPanel), so a double click does nothing
    // unless that panel reports the eQSL error.
    if (FEQslError)
        orv::ShowMessage(QuitarEtiquetas(Memo1->toPlainText()), this);
}

bool TForm1::CargarLogo(const QString &ruta)
{
    QPixmap p;
    if (!p.load(ruta))
        return false;
    // Scaled once to the label's present size, keeping the proportions: a 400 x 200 image in a 100
    // x 100 label becomes 100 x 50.
    Image1->setPixmap(p.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}

void TForm1::Image1DblClick()
{
    const QString ruta =
        ElegirArchivoAbrir(this, QStringLiteral("Logo"), QStringLiteral("Imagen PNG (*.png)"));
    // An empty path means the dialog was cancelled. The path is checked before it is written, and
    // a refusal leaves both setting and logo as they were.
    if (ruta.isEmpty() || !orv::CamposGuardablesEnConfig({{QStringLiteral("Logo"), ruta}}, this))
        return;
    grabakey(RutaConfig(), QStringLiteral("Logo"), ruta);
    // Read back, so the logo comes from what the settings really hold and a path altered in
    // storage shows up at once.
    const QString guardada = leekey(RutaConfig(), QStringLiteral("Logo"));
    // The exception is only built to carry the message to AppException(); it is not thrown here.
    // The previous logo stays on screen.
    if (!CargarLogo(guardada))
        AppException(this, std::runtime_error(
                               (QStringLiteral("No se puede leer la imagen ") + guardada).toStdString()));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the delivery, so Image1 does not handle the double click itself.
    // Everything else goes on to the base class.
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace
{

void CambiarEstilo(TForm1 *form, const QString &valor)
{
    if (!orv::AskYesNo(QStringLiteral("El programa se cerrará y deberás de volver a ejecutarlo."), form))
        return;
    // Only stored, not applied: "0" is the normal style and "1" the dark one. The running program
    // keeps its style while it closes.
    grabakey(RutaConfig(), QStringLiteral("estilo"), valor);
    form->close();
}

} // namespace

void TForm1::EstiloNormal1Click()
{
    CambiarEstilo(this, QStringLiteral("0"));
    // The style in force has not changed, whatever the answer was, so this puts the marks back as
    // they were before the click.
    ActualizarMarcasEstilo();
}

void TForm1::EstiloOscuro1Click()
{
    CambiarEstilo(this, QStringLiteral("1"));
    ActualizarMarcasEstilo();
}
