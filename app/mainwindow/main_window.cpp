// The main window's layout: menus, toolbar with the sort selectors, entry
// panel, "Contacto Actual" panel, log grid, contest panel and status bar,
// built in code with the controls' names.
#include "mainwindow/main_window.h"
#include "mainwindow/hosts.h"

#include "logbooks/log_header.h"
#include "logcore/log_grid_view.h"
#include "logcore/log_order.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/log_save_watch.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "platform/diagnostics.h"
#include "platform/watchdog.h"
#include "platform/write_lock.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// The current main window, for code that has no reference to one. The constructor sets it first of
// all, and the destructor clears it only if it still points to the window being destroyed, so a
// later window that took its place stays reachable.
TForm1 *Form1 = nullptr;

namespace
{

// A toolbar glyph: a rounded tile in the button's colour with a short mark.
QImage DibujarGlifo(const QColor &color, const QString &marca)
{
    // The format has an alpha channel and the image is filled with transparent before painting,
    // because a new QImage holds undefined pixels; the corners outside the rounded tile then let
    // the toolbar show through.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(140));
    // The tile runs from 1.5 to 30.5, so the one-pixel border drawn along its edge covers 1 to 31
    // and stays inside the 32-pixel image with its antialiasing.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QFont f = p.font();
    f.setBold(true);
    // The type shrinks for longer marks so they stay within the tile: "OP" has two characters and
    // is drawn at 13 pixels, "LOG" has three and is drawn at 10.
    f.setPixelSize(marca.size() > 2 ? 10 : 13);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, marca);
    return img;
}

// The toolbar wraps the button in an action of its own when it is added, and buttons appear in the
// order of these calls. The object name repeats the member's name, so the button can be found by
// it.
QToolButton *NuevoBotonBarra(QToolBar *bar, const char *nombre, const QString &pista, const QImage &glifo)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(nombre));
    b->setToolTip(pista);
    b->setIcon(QIcon(QPixmap::fromImage(glifo)));
    b->setIconSize(QSize(32, 32));
    bar->addWidget(b);
    return b;
}

// A `maximo` of 0 sets no limit and leaves Qt's own default length. Fields that do get a limit
// here also have a sample text in AjustarAnchosCampos, which gives them their width.
QLineEdit *NuevoCampo(QWidget *padre, const char *nombre, int maximo = 0)
{
    auto *e = new QLineEdit(padre);
    e->setObjectName(QLatin1String(nombre));
    if (maximo > 0)
        e->setMaxLength(maximo);
    return e;
}

// The width a line edit needs to show `muestra` whole in its own font, with
// the frame and margins its style draws around the text.
int AnchoCampoPara(const QLineEdit *e, const QString &muestra)
{
    const QMargins tm = e->textMargins();
    // 2 pixels of margin on each side of the text and 1 for the cursor.
    const int texto = e->fontMetrics().horizontalAdvance(muestra) + 2 * 2 + 1 + tm.left() + tm.right();
    // The option is filled in by hand to match what the line edit gives its style when drawing
    // itself. Only then does sizeFromContents add the same frame the field will really have,
    // whatever style is in use.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    // A field without a frame must count 0 here, or the style would add room for a border that is
    // not drawn.
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return e->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(texto, e->sizeHint().height()), e)
        .width();
}

// The widest character a callsign can hold, in a given font.
QChar CaracterIndicativoMasAncho(const QFontMetrics &fm)
{
    // The search starts at W and moves only to a strictly wider character, so W stays on a tie. In
    // a font where W takes 14 pixels and M takes 15, the result is M; the digits and the slash
    // compete too.
    QChar mas = QLatin1Char('W');
    for (QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/"))
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(mas))
            mas = c;
    return mas;
}

// A plain label, whose size follows its text. Values that change while the operator works and must
// not move the layout use TEtiquetaValor instead.
QLabel *NuevaEtiqueta(QWidget *padre, const char *nombre, const QString &texto)
{
    auto *l = new QLabel(texto, padre);
    l->setObjectName(QLatin1String(nombre));
    return l;
}

// A value of the "Contacto Actual" and statistics panels. Its room is set
// by a sample text, not by what it shows, so a long entity name never
// widens the panel (and with it the window) nor moves the entry panel
// beside it: a longer text is cut with "…" and shown whole in the tooltip.
class TEtiquetaValor : public QLabel
{
  public:
    TEtiquetaValor(const QString &muestra, QWidget *padre)
        : QLabel(QStringLiteral("--"), padre), muestra_(muestra)
    {
    }

    // The width is that of the sample plus the margins, whatever text is set, while the height is
    // still QLabel's own. With the sample "00000 km", the value "--" and a long entity name ask
    // the layout for the same room.
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(muestra_) + m.left() + m.right() + 2 * margin(),
                QLabel::sizeHint().height()};
    }
    // QLabel's own minimum grows with its text, and a layout does not go below a minimum. Without
    // this override a long value would still widen the panel, even with sizeHint fixed.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // Paints the shortened text in place of QLabel's drawing, with the label's own frame,
    // alignment, palette and enabled state. text() is left untouched, so code that reads the label
    // back gets the whole value and not the cut one.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawFrame(&p);
        style()->drawItemText(&p, contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                              int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                              isEnabled(), Visible(), foregroundRole());
    }
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::ToolTip)
            return QLabel::event(e);
        // The tooltip appears only when the drawn text differs from the real one, that is, when it
        // was cut. Otherwise one left from another widget or an earlier value is hidden. The event
        // ends here in both cases, so a text given with setToolTip to such a label is not shown.
        if (Visible() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }

  private:
    QString Visible() const
    {
        // Worked out again at each call from the present width, so painting and tooltip agree
        // after a resize or a change of text. The margin is taken off twice, once for each side,
        // as in the rectangle paintEvent draws in.
        return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
    }
    QString muestra_;
};

// One row of a panel. `label` is the address of the window's member pointer, not the pointer
// itself, because the label does not exist yet: LlenarPanelEtiquetas creates it and stores it
// there. `titulo` is read as UTF-8.
struct EtiquetaPanel {
    QLabel **label;
    const char *nombre;
    const char *titulo;
};

// A panel of "title: value" pairs, `filas` pairs per column from grid
// column `col0` and row `fila0` on; the values start as "--" and keep the
// room of `muestra` whatever they show.
void LlenarPanelEtiquetas(QWidget *padre, QGridLayout *g, int filas,
                          std::initializer_list<EtiquetaPanel> campos, const QString &muestra, int col0 = 0,
                          int fila0 = 0)
{
    int i = 0;
    for (const EtiquetaPanel &c : campos) {
        *c.label = new TEtiquetaValor(muestra, padre);
        (*c.label)->setObjectName(QLatin1String(c.nombre));
        // The fields go down first and then across, two grid columns per pair. With `filas` 5,
        // `col0` 0 and `fila0` 1, the fifth field (i = 4) lands on row 5, column 0, with its value
        // in column 1; a sixth would start again on row 1, column 2. `filas` must not be 0, as it
        // divides.
        const int fila = fila0 + i % filas, col = col0 + (i / filas) * 2;
        g->addWidget(new QLabel(QString::fromUtf8(c.titulo), padre), fila, col);
        g->addWidget(*c.label, fila, col + 1);
        ++i;
    }
}

// The menu owns the action and appends it, so the order of the calls is the order the operator
// sees. A checkable action changes its own mark when clicked, before its triggered signal reaches
// the command.
QAction *NuevaAccion(QMenu *menu, const char *nombre, const QString &texto, bool marcable = false)
{
    QAction *a = menu->addAction(texto);
    a->setObjectName(QLatin1String(nombre));
    a->setCheckable(marcable);
    return a;
}

} // namespace

// Builds the window in stages that depend on each other: global pointer and hosts, watchdog, menus
// and toolbar, central panels, status bar, timers and tray icons, and last the signals and hooks.
// The Conectar... calls and the hooks use the controls made before them, so a new control has to
// be created above that last stage.
TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    // Set before any other step, so that code reached from the calls below through the global
    // finds this window. Most of its controls do not exist at that moment.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    InstalarAnfitriones(*this);
    // The heartbeat is armed by the entry panel's clock; until then the
    // watchdog only waits.
    DesarmarLatidoUI();
    // Started only after the heartbeat has been disarmed, so the time spent building the window is
    // not taken for a hang. The destructor stops it again.
    watchdog_ = std::make_unique<TWatchdogThread>();
    watchdog_->Start();
    setWindowTitle(NombreAplicacion());
    resize(1280, 800);

    ConstruirMenus();
    ConstruirBarraHerramientas();

    auto *central = new QWidget(this);
    auto *vbox = new QVBoxLayout(central);
    vbox->setContentsMargins(4, 4, 4, 4);
    // The entry panel and "Contacto Actual" across the top; the log grid
    // below with the station's logo and the statistics beside it, so every
    // field of the entry panel keeps its room on a 1280-pixel screen.
    auto *arriba = new QHBoxLayout;
    // The entry panel is added with no stretch and "Contacto Actual" with 1, so the width left
    // over on this line goes to the contact panel, whose value labels can use it for long names.
    arriba->addWidget(ConstruirPanelEntrada());
    arriba->addWidget(ConstruirPanelContacto(), 1);
    vbox->addLayout(arriba);

    auto *medio = new QHBoxLayout;
    // The view is given the address of StringGrid1, the grid data held in the window itself. Code
    // that needs the contents works on StringGrid1, and the view shows them. Both go by the same
    // object name, which belongs to the widget.
    StringGrid1View = new TStringGridView(&StringGrid1, central);
    StringGrid1View->setObjectName(QStringLiteral("StringGrid1"));
    medio->addWidget(StringGrid1View, 1);
    medio->addWidget(ConstruirPanelLateral(central));
    vbox->addLayout(medio, 1);

    vbox->addWidget(ConstruirPanelConcurso(central));

    Memo1 = new QPlainTextEdit(central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Hidden, and not added to the layout: it is only a child of the central widget. Making it
    // visible without placing it first would lay it over the other controls.
    Memo1->setVisible(false);
    setCentralWidget(central);

    ConstruirBarraEstado();

    // The three timers get their intervals here but none is started: setInterval on a stopped
    // timer leaves it stopped. Only Timer3 is connected at this point.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(5000);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(5000);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);

    // Each row holds the address of a member pointer, so one loop can create the five icons and
    // store them. They differ only in colour, which tells them apart in the tray. A
    // QSystemTrayIcon stays invisible until it is shown, and that does not happen here.
    const struct {
        QSystemTrayIcon **icono;
        const char *nombre;
        QColor color;
    } iconos[] = {{&TrayIcon1, "TrayIcon1", QColor(30, 120, 200)},
                  {&TrayIcon2, "TrayIcon2", QColor(40, 160, 70)},
                  {&TrayIcon3, "TrayIcon3", QColor(200, 140, 30)},
                  {&TrayIcon4, "TrayIcon4", QColor(190, 50, 50)},
                  {&MensajeBarraTareas, "MensajeBarraTareas", QColor(90, 90, 90)}};
    for (const auto &i : iconos) {
        *i.icono =
            new QSystemTrayIcon(QIcon(QPixmap::fromImage(DibujarGlifo(i.color, QStringLiteral("O")))), this);
        (*i.icono)->setObjectName(QLatin1String(i.nombre));
    }

    // From here on the controls are wired to their commands. This has to follow the building of
    // menus, panels and status bar, because a connect on a pointer that is still null fails with
    // no more than a runtime warning and leaves the command dead.
    ConectarComandos();
    ConectarPanelEntrada();
    ConectarComandosRejilla();
    ConectarComandosCallbook();
    ConectarComandosEQSL();
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(EnvaUDP23341, &QAction::triggered, this, &TForm1::EnvaUDP23341Click);
    // The function kept by the hook captures this window, so it must not outlive it; the
    // destructor removes it. When it is called it brings the log buttons up to date first and only
    // then opens FT8 if that was asked for.
    SetMarcarLogCargadoHook([this] {
        ActualizarBotonesLog();
        AbrirFT8SiSePidio();
    });
    VigilarGuardadosLog(*this);
    // The callsign, band, mode and frequency are read from the controls at each call and returned
    // by value, so the caller gets what the entry panel shows at that moment and not what it
    // showed when the provider was installed.
    SetEntryContextProvider([this] {
        return EntradaContexto{Edit1->text(), ComboBox1->currentText(), ComboBox2->currentText(),
                               Edit4->text()};
    });
    // A setting or secret that could not be stored is said where the
    // operator looks.
    orv::SetAvisoEscritura([this](const QString &texto) {
        // While a second window is being built Form1 already points to it, but the notice
        // installed by the first is still in place until this stage is reached. The comparison
        // makes the first window drop the message instead of writing it in its own status bar.
        if (Form1 == this)
            StatusBar1->SetPanelText(4, texto);
    });
}

// Takes down what reaches into the window before the window itself goes. The child widgets still
// exist while this body runs, since Qt deletes them later in the base destructor, so the entry
// panel is released and the watchdog stopped with the controls still there.
TForm1::~TForm1()
{
    SoltarPanelEntrada();
    if (watchdog_)
        watchdog_->Stop();
    // The hooks are global and hold the last window built. If window B was built while A was open,
    // destroying A must leave them alone, because they are B's by then. When this window is the
    // current one, all of them are emptied, so no later call runs a lambda with a dead pointer.
    if (Form1 == this) {
        SetMarcarLogCargadoHook(nullptr);
        SetEntryContextProvider(nullptr);
        orv::SetAvisoEscritura(nullptr);
        RetirarAnfitriones();
        Form1 = nullptr;
    }
}

// Creates the menus with their names and starting states only; what each action does is connected
// by the constructor's last stage. An action disabled or hidden here stays so until other code
// changes it, so a command that does not respond may simply not have been enabled yet.
void TForm1::ConstruirMenus()
{
    QMenuBar *mb = menuBar();
    General1 = mb->addMenu(QStringLiteral("&General"));
    General1->setObjectName(QStringLiteral("General1"));
    Nuevo1 = NuevaAccion(General1, "Nuevo1", QStringLiteral("&Nuevo"));
    Abrir1 = NuevaAccion(General1, "Abrir1", QStringLiteral("&Abrir"));
    Guardar1 = NuevaAccion(General1, "Guardar1", QStringLiteral("&Guardar"));
    N1 = General1->addSeparator();
    // These four exist as members but are not shown. The separator is hidden with the three
    // actions, so the menu the operator sees begins at Expedicin1, "Abrir/Crear".
    for (QAction *a : {Nuevo1, Abrir1, Guardar1, N1})
        a->setVisible(false);
    Expedicin1 = NuevaAccion(General1, "Expedicin1", QStringLiteral("&Abrir/Crear"));
    Estacin1 = NuevaAccion(General1, "Estacin1", QStringLiteral("&Estación"));
    ServiciosExternos1 = NuevaAccion(General1, "ServiciosExternos1", QStringLiteral("Servicios externos"));
    Correo1 = NuevaAccion(General1, "Correo1", QStringLiteral("&Correo"));
    General1->addSeparator();
    ImportarADIF2 = NuevaAccion(General1, "ImportarADIF2", QStringLiteral("Importar &ADIF"));
    ImpoertarCabrillo1 = NuevaAccion(General1, "ImpoertarCabrillo1", QStringLiteral("I&mportar Cabrillo"));
    ExpotarADIF1 = NuevaAccion(General1, "ExpotarADIF1", QStringLiteral("&Exportar Log"));
    ImprimirLog1 = NuevaAccion(General1, "ImprimirLog1", QStringLiteral("Imprimir &Log"));
    General1->addSeparator();
    QMenu *estilos = General1->addMenu(QStringLiteral("Estilo"));
    estilos->setObjectName(QStringLiteral("Estilo1"));
    // The two style entries carry a mark but share no action group, and neither starts checked.
    // Clicking one does not clear the other by itself: the code that applies a style has to set
    // both marks.
    EstiloNormal1 = NuevaAccion(estilos, "EstiloNormal1", QStringLiteral("Modo Normal"), true);
    EstiloOscuro1 = NuevaAccion(estilos, "EstiloOscuro1", QStringLiteral("Alto Contraste"), true);
    General1->addSeparator();
    Salir1 = NuevaAccion(General1, "Salir1", QStringLiteral("&Salir"));

    IntercambiodeLog1 = mb->addMenu(QStringLiteral("&Procesar Log"));
    IntercambiodeLog1->setObjectName(QStringLiteral("IntercambiodeLog1"));
    RecalcularPuntos1 =
        NuevaAccion(IntercambiodeLog1, "RecalcularPuntos1", QStringLiteral("Recalcular Puntos"));
    ReEnumerarlog1 = NuevaAccion(IntercambiodeLog1, "ReEnumerarlog1", QStringLiteral("Re-Enumerar log"));
    IntercambiodeLog1->addSeparator();
    ControldeEntidadesDXCC1 = NuevaAccion(IntercambiodeLog1, "ControldeEntidadesDXCC1",
                                          QStringLiteral("Control de Entidades DXCC"));
    ControlDivisionesCB1 =
        NuevaAccion(IntercambiodeLog1, "ControlDivisionesCB1", QStringLiteral("Control de Divisiones CB"));
    IntercambiodeLog1->addSeparator();
    DescargaMasivadesdeHamQTHcom1 = NuevaAccion(IntercambiodeLog1, "DescargaMasivadesdeHamQTHcom1",
                                                QStringLiteral("Descarga Masiva de DB"));
    DescargaMasivadeQRZ1 =
        NuevaAccion(IntercambiodeLog1, "DescargaMasivadeQRZ1", QStringLiteral("Descarga Masiva de QRZ"));
    DescargaMasivadeQRZ1->setVisible(false);
    DescargaMasivadeQRZ1->setEnabled(false);
    // The actions are added first and the menu is disabled as a whole. Disabling a QMenu also
    // greys its title in the menu bar, so none of these commands can be reached from it until the
    // menu is enabled.
    IntercambiodeLog1->setEnabled(false);

    ModosDigitales1 = mb->addMenu(QStringLiteral("&Modos Digitales"));
    ModosDigitales1->setObjectName(QStringLiteral("ModosDigitales1"));
    Mostar1 = NuevaAccion(ModosDigitales1, "Mostar1", QStringLiteral("&Mostrar"));
    Macros1 = NuevaAccion(ModosDigitales1, "Macros1", QStringLiteral("M&acros"));
    Configuracin1 = NuevaAccion(ModosDigitales1, "Configuracin1", QStringLiteral("&Configuración"));
    ModosDigitales1->addSeparator();
    FT8FT41 = NuevaAccion(ModosDigitales1, "FT8FT41", QStringLiteral("FT8 / FT4"));
    ModosDigitales1->addSeparator();
    ConfigurarCAT1 = NuevaAccion(ModosDigitales1, "ConfigurarCAT1", QStringLiteral("&Configurar CAT"));

    Sincronizar1 = mb->addMenu(QStringLiteral("Sincronizar"));
    Sincronizar1->setObjectName(QStringLiteral("Sincronizar1"));
    // Master, Esclavo and Desactivado are checkable but not grouped, unlike the two code entries
    // of PromocinRadio1. None starts checked, and the marks have to be kept exclusive by the code
    // that changes the mode.
    Master1 = NuevaAccion(Sincronizar1, "Master1", QStringLiteral("Master"), true);
    Esclavo1 = NuevaAccion(Sincronizar1, "Esclavo1", QStringLiteral("Esclavo"), true);
    Desactivado1 = NuevaAccion(Sincronizar1, "Desactivado1", QStringLiteral("Desactivado"), true);
    Sincronizar1->addSeparator();
    PermitirQSOExterno1 =
        NuevaAccion(Sincronizar1, "PermitirQSOExterno1", QStringLiteral("Permitir acceso API"), true);
    PermitirQSOExterno1->setEnabled(false);
    EnvaUDP23341 = NuevaAccion(Sincronizar1, "EnvaUDP23341", QStringLiteral("Envía UDP (2334)"), true);
    ImportardesdeMaster1 =
        NuevaAccion(Sincronizar1, "ImportardesdeMaster1", QStringLiteral("Importar desde Master"));
    ImportardesdeMaster1->setVisible(false);

    PromocinRadio1 = mb->addMenu(QStringLiteral("Promoción Radio"));
    PromocinRadio1->setObjectName(QStringLiteral("PromocinRadio1"));
    Control1 = NuevaAccion(PromocinRadio1, "Control1", QStringLiteral("&Control"));
    Pantalla1 = NuevaAccion(PromocinRadio1, "Pantalla1", QStringLiteral("&Pantalla"));
    PromocinRadio1->addSeparator();
    UsarCdigoICAO1 = NuevaAccion(PromocinRadio1, "UsarCdigoICAO1", QStringLiteral("Usar Código ICAO"), true);
    UsarCdigoColoquial1 =
        NuevaAccion(PromocinRadio1, "UsarCdigoColoquial1", QStringLiteral("Usar Código Coloquial"), true);
    // An action group is exclusive by default, so checking one code clears the other and one of
    // them stays marked. The group only links the actions, which still belong to their menu. ICAO
    // is checked after both have joined, as the starting choice.
    auto *codigos = new QActionGroup(this);
    codigos->addAction(UsarCdigoICAO1);
    codigos->addAction(UsarCdigoColoquial1);
    UsarCdigoICAO1->setChecked(true);
    PromocinRadio1->setEnabled(false);

    Etiquetas1 = mb->addMenu(QStringLiteral("QSL y Etiquetas"));
    Etiquetas1->setObjectName(QStringLiteral("Etiquetas1"));
    Kartelo1 = NuevaAccion(Etiquetas1, "Kartelo1", QStringLiteral("Confirmar/Kartelo"));
    Etiquetas1->addSeparator();
    GeneraretiquetasdeQSL1 =
        NuevaAccion(Etiquetas1, "GeneraretiquetasdeQSL1", QStringLiteral("&Generar etiquetas de QSL"));
    GeneraretiquetasdeQSL1->setVisible(false);
    EtiquetartodoelLibroActual1 = NuevaAccion(Etiquetas1, "EtiquetartodoelLibroActual1",
                                              QStringLiteral("&Etiquetar todo el Libro Actual"));
    AbrirEtiquetado1 = NuevaAccion(Etiquetas1, "AbrirEtiquetado1", QStringLiteral("&Abrir Etiquetado"));
    LimipiarColadeImpresin1 =
        NuevaAccion(Etiquetas1, "LimipiarColadeImpresin1", QStringLiteral("&Limipar Cola de Impresión"));

    Servicios1 = mb->addMenu(QStringLiteral("Servicios"));
    Servicios1->setObjectName(QStringLiteral("Servicios1"));
    DXCLster1 = NuevaAccion(Servicios1, "DXCLster1", QStringLiteral("DX Spider CLúster"));
    QRZ1 = NuevaAccion(Servicios1, "QRZ1", QStringLiteral("QRZ"));
    Nimbalog = NuevaAccion(Servicios1, "Nimbalog", QStringLiteral("Nimbalog 2.0"));
    Servicios1->addSeparator();
    LocatorCalculator1 = NuevaAccion(Servicios1, "LocatorCalculator1", QStringLiteral("Locator Calculator"));

    Herramientas1 = mb->addMenu(QStringLiteral("&Herramientas"));
    Herramientas1->setObjectName(QStringLiteral("Herramientas1"));
    QMenu *nube = Herramientas1->addMenu(QStringLiteral("Copias de Seguridad en la Nube"));
    nube->setObjectName(QStringLiteral("CopiasdeSeguridadenlaNube1"));
    N10 = NuevaAccion(nube, "N10", QStringLiteral("Guardar Copia de Seguridad en Servidor Orv"));
    DescargarcopiadeSeguridaddelServidordelOrv1 =
        NuevaAccion(nube, "DescargarcopiadeSeguridaddelServidordelOrv1",
                    QStringLiteral("&Descargar copia de Seguridad del Servidor del Orv"));
    QMenu *disco = Herramientas1->addMenu(QStringLiteral("Copia de Seguridad en Disco"));
    disco->setObjectName(QStringLiteral("CopiadeSeguridadenDisco1"));
    CrearCopiadeSeguridaddetodo1 =
        NuevaAccion(disco, "CrearCopiadeSeguridaddetodo1", QStringLiteral("Crear Copia de Seguridad"));
    RecuperarCopiadeSeguridad1 =
        NuevaAccion(disco, "RecuperarCopiadeSeguridad1", QStringLiteral("Recuperar Copia de Seguridad"));

    Ayuda1 = mb->addMenu(QStringLiteral("&Ayuda"));
    Ayuda1->setObjectName(QStringLiteral("Ayuda1"));
    ElOrv1 = NuevaAccion(Ayuda1, "ElOrv1", QStringLiteral("El Orv"));
    Acercade1 = NuevaAccion(Ayuda1, "Acercade1", QStringLiteral("&Acerca de..."));

    // Row menu of the log grid.
    PopupMenu1 = new QMenu(this);
    // This menu hangs from the window only for its lifetime and is not part of the menu bar, so it
    // appears only where code opens it.
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The names of these two actions do not match what they offer: ImportarADIF1 is "Editar QSO"
    // and ImportarCabrillo1 is "Eliminar QSO". The imports are ImportarADIF2 and
    // ImpoertarCabrillo1 in the General menu. A connection made by name alone could put an import
    // behind the delete entry.
    ImportarADIF1 = NuevaAccion(PopupMenu1, "ImportarADIF1", QStringLiteral("&Editar QSO"));
    ImportarCabrillo1 = NuevaAccion(PopupMenu1, "ImportarCabrillo1", QStringLiteral("Eli&minar QSO"));
    PopupMenu1->addSeparator();
    DescargarInfoQRZcom1 =
        NuevaAccion(PopupMenu1, "DescargarInfoQRZcom1", QStringLiteral("Descargar Info QRZ.com"));
    DescargarInfo1 = NuevaAccion(PopupMenu1, "DescargarInfo1", QStringLiteral("Descargar Info HamQTH"));
    PopupMenu1->addSeparator();
    EnviarleeQSL1 = NuevaAccion(PopupMenu1, "EnviarleeQSL1", QStringLiteral("Enviarle e&QSL"));
    EnviarleMyeQSL1 = NuevaAccion(PopupMenu1, "EnviarleMyeQSL1", QStringLiteral("Enviarle &MyeQSL"));
    eQSLEnviada1 = NuevaAccion(PopupMenu1, "eQSLEnviada1", QStringLiteral("eQSL Enviada"));
    eQSLRecibida1 = NuevaAccion(PopupMenu1, "eQSLRecibida1", QStringLiteral("eQSL Recibida"));
    PopupMenu1->addSeparator();
    QSLEnviada1 = NuevaAccion(PopupMenu1, "QSLEnviada1", QStringLiteral("QSL Enviada"));
    QSLRecibida1 = NuevaAccion(PopupMenu1, "QSLRecibida1", QStringLiteral("QSL Recibida"));
    VerenContactoActual1 =
        NuevaAccion(PopupMenu1, "VerenContactoActual1", QStringLiteral("&Ver en \"Contacto Actual\""));
    VerenContactoActual1->setVisible(false);
    VerenContactoActual1->setEnabled(false);
    PopupMenu1->addSeparator();
    EnviaraColadeImpresin1 =
        NuevaAccion(PopupMenu1, "EnviaraColadeImpresin1", QStringLiteral("Enviar a Cola de &Impresión"));
    ImprimirQSL1 = NuevaAccion(PopupMenu1, "ImprimirQSL1", QStringLiteral("Confirmar/Imprimir QSL"));
    PopupMenu1->addSeparator();
    QRZcom1 = NuevaAccion(PopupMenu1, "QRZcom1", QStringLiteral("Ver en QR&Z.com"));
    HamQTHcom1 = NuevaAccion(PopupMenu1, "HamQTHcom1", QStringLiteral("Ver en &HamQTH.com"));
    VerenMyeQSL1 = NuevaAccion(PopupMenu1, "VerenMyeQSL1", QStringLiteral("Ver en M&yeQSL"));
    // These nine start greyed out, while editing, deleting and the two downloads start enabled. A
    // new row command that must wait for some condition belongs in this list.
    for (QAction *a : {EnviarleeQSL1, EnviarleMyeQSL1, eQSLEnviada1, eQSLRecibida1, QSLEnviada1, QSLRecibida1,
                       QRZcom1, HamQTHcom1, VerenMyeQSL1})
        a->setEnabled(false);
    PopupMenu1->addSeparator();
    amaoLog1 = PopupMenu1->addMenu(QStringLiteral("Tamaño Log"));
    // The submenu is left empty here; its size entries are not created with the rest of the menu.
    // Its name is set by hand, as addMenu gives none.
    amaoLog1->setObjectName(QStringLiteral("amaoLog1"));
    VerColumnasenelLog1 =
        NuevaAccion(PopupMenu1, "VerColumnasenelLog1", QStringLiteral("Ver &Columnas en el Log"));

    // Add options.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    EnviarNimbalog1 = NuevaAccion(PopupMenu2, "EnviarNimbalog1", QStringLiteral("Enviar &Nimbalog"), true);
    EnviareQSL1 = NuevaAccion(PopupMenu2, "EnviareQSL1", QStringLiteral("Enviar &eQSL"), true);
    EnviarMyeQSL1 = NuevaAccion(PopupMenu2, "EnviarMyeQSL1", QStringLiteral("Enviar &MyeQSL (11M)"), true);
    EnviarMyeQSL1->setVisible(false);
    // The number matters here too: DatosdeQRZcom2 is the QRZ.com option, and DatosdeQRZcom1, in
    // spite of its name, is the HamQTH one.
    DatosdeQRZcom2 = NuevaAccion(PopupMenu2, "DatosdeQRZcom2", QStringLiteral("Datos de &QRZ.com"), true);
    DatosdeQRZcom1 = NuevaAccion(PopupMenu2, "DatosdeQRZcom1", QStringLiteral("Datos de &HamQTH"), true);
    DatosdeMyeQSL1 =
        NuevaAccion(PopupMenu2, "DatosdeMyeQSL1", QStringLiteral("Datos de M&yeQSL (11M)"), true);
    DatosdeMyeQSL1->setEnabled(false);
    ActivarComentario1 =
        NuevaAccion(PopupMenu2, "ActivarComentario1", QStringLiteral("Activar Comentario"), true);
    EnviaralDXClster1 =
        NuevaAccion(PopupMenu2, "EnviaralDXClster1", QStringLiteral("Enviar al &DX Clúster"), true);
    EnviaralDXClster1->setVisible(false);
    PopupMenu2->addSeparator();
    // The only entry of this menu without a mark: the ones above are options that stay on or off,
    // and this one is a plain command.
    PSKRTTY1 = NuevaAccion(PopupMenu2, "PSKRTTY1", QStringLiteral("PSK/RTTY"));

    // Label queue.
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    // Offers the same thing as EtiquetartodoelLibroActual1 in the QSL menu, but it is a separate
    // action. Connecting, disabling or renaming one has no effect on the other.
    Etiquetartodoellibroactual2 = NuevaAccion(PopupMenu3, "Etiquetartodoellibroactual2",
                                              QStringLiteral("&Etiquetar todo el libro actual"));
    AbrirColadeImpresin1 =
        NuevaAccion(PopupMenu3, "AbrirColadeImpresin1", QStringLiteral("&Abrir Cola de Impresión"));
}

// Builds the toolbar from left to right in the order of the calls, which is not the order of the
// SpeedButton numbers. Two of the buttons are created and then hidden, so their member pointers
// remain valid for the code that uses them.
void TForm1::ConstruirBarraHerramientas()
{
    ToolBar1 = addToolBar(QStringLiteral("Herramientas"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    SpeedButton3 = NuevoBotonBarra(ToolBar1, "SpeedButton3", QStringLiteral("Seleccionar libro de guardia"),
                                   DibujarGlifo(QColor(46, 110, 180), QStringLiteral("LOG")));
    SpeedButton4 = NuevoBotonBarra(ToolBar1, "SpeedButton4", QStringLiteral("Configuración del Operador"),
                                   DibujarGlifo(QColor(90, 90, 110), QStringLiteral("OP")));
    ToolBar1->addSeparator();
    SpeedButton5 = NuevoBotonBarra(ToolBar1, "SpeedButton5", QStringLiteral("Modos Digitales"),
                                   DibujarGlifo(QColor(30, 150, 130), QStringLiteral("DIG")));
    SpeedButtonFT8 = NuevoBotonBarra(ToolBar1, "SpeedButtonFT8", QStringLiteral("FT8 / FT4"),
                                     DibujarGlifo(QColor(200, 90, 30), QStringLiteral("FT8")));
    SpeedButton2 = NuevoBotonBarra(ToolBar1, "SpeedButton2", QStringLiteral("Gestión de eQSL.cc"),
                                   DibujarGlifo(QColor(170, 40, 120), QStringLiteral("eQ")));
    ToolBar1->addSeparator();
    SpeedButton6 = NuevoBotonBarra(ToolBar1, "SpeedButton6", QStringLiteral("Control del Transceptor"),
                                   DibujarGlifo(QColor(60, 60, 60), QStringLiteral("CAT")));
    SpeedButton9 = NuevoBotonBarra(ToolBar1, "SpeedButton9", QStringLiteral("Cola Impresión de etiquetas"),
                                   DibujarGlifo(QColor(120, 100, 40), QStringLiteral("ET")));
    SpeedButton11 = NuevoBotonBarra(ToolBar1, "SpeedButton11", QStringLiteral("DX Spider Clúster"),
                                    DibujarGlifo(QColor(40, 80, 160), QStringLiteral("DX")));
    SpeedButton7 = NuevoBotonBarra(ToolBar1, "SpeedButton7", QStringLiteral("Gestión de MyeQSL"),
                                   DibujarGlifo(QColor(120, 60, 160), QStringLiteral("My")));
    SpeedButton12 =
        NuevoBotonBarra(ToolBar1, "SpeedButton12", QStringLiteral("Conectar todos los servicios externos"),
                        DibujarGlifo(QColor(30, 30, 30), QStringLiteral("ALL")));
    // QToolBar hides widgets through their actions.
    for (QAction *a : ToolBar1->actions()) {
        // The action is found by comparing widgets, because NuevoBotonBarra returns the button and
        // not its action. Calling setVisible on the button would not last, since the toolbar's
        // layout decides from the action. Separators match neither button and are left as they
        // are.
        QWidget *w = ToolBar1->widgetForAction(a);
        if (w == SpeedButton7 || w == SpeedButton12)
            a->setVisible(false);
    }

    ToolBar1->addSeparator();
    ToolBar1->addWidget(new QLabel(QStringLiteral(" Ordenar Log por... "), ToolBar1));
    ComboBox4 = new QComboBox(ToolBar1);
    ComboBox4->setObjectName(QStringLiteral("ComboBox4"));
    // Keeps room for at least 18 characters even when the entries are shorter. The next line lets
    // the list open up to 13 entries before it needs a scroll bar.
    ComboBox4->setMinimumContentsLength(18);
    ComboBox4->setMaxVisibleItems(13);
    ComboBox5 = new QComboBox(ToolBar1);
    ComboBox5->setObjectName(QStringLiteral("ComboBox5"));
    PrepararCombosOrden(ComboBox4, ComboBox5);
    // Nothing to sort until a log book with two contacts is open.
    ComboBox4->setEnabled(false);
    ComboBox5->setEnabled(false);
    ToolBar1->addWidget(ComboBox4);
    ToolBar1->addWidget(ComboBox5);
}

QWidget *TForm1::ConstruirPanelEntrada()
{
    // The controls are all created first and then placed on a grid of eight columns and six rows:
    // titles, fields, guide lines, second titles, second fields, and the list of callsigns with
    // the added notice. The order of creation also gives the Tab order, so moving a constructor
    // changes how the keyboard walks the panel.
    auto *caja = new QGroupBox(QStringLiteral("Entrada de QSO"), this);
    caja->setObjectName(QStringLiteral("Panel3"));
    Panel3 = caja;
    auto *g = new QGridLayout(caja);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(3);

    Edit1 = NuevoCampo(caja, "Edit1");
    // The length limits go with the samples of AjustarAnchosCampos: 6 characters for the reports
    // ("000000") and 9 for the frequency ("0000.0000"). Raising a limit without lengthening its
    // sample would let the operator type more than the field can show.
    Edit2 = NuevoCampo(caja, "Edit2", 6);
    Edit3 = NuevoCampo(caja, "Edit3", 6);
    Edit4 = NuevoCampo(caja, "Edit4", 9);
    Edit5 = NuevoCampo(caja, "Edit5");
    Edit6 = NuevoCampo(caja, "Edit6");
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6})
        ForzarMayusculas(e);
    Edit2->setText(QStringLiteral("59"));
    Edit3->setText(QStringLiteral("59"));
    Edit4->setText(QStringLiteral("00000"));
    Edit5->setToolTip(QStringLiteral("Intercambio"));
    Edit5->setEnabled(false);
    QFont grande = Edit1->font();
    // The callsign's larger bold font has to be set before the widths are worked out further down,
    // because they are measured in each field's own font.
    grande.setPointSize(grande.pointSize() + 5);
    grande.setBold(true);
    Edit1->setFont(grande);

    ComboBox1 = new QComboBox(caja);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Only the band accepts typed text, so its currentText may be something that is not in the
    // list. The mode selector is not editable and gives one of its own entries.
    ComboBox1->setEditable(true);
    ComboBox1->addItems(BandasEstandar());
    // The index counts from 0, so the panel starts on the fourth entry of BandasEstandar. Adding a
    // band before it in that list changes the starting band.
    ComboBox1->setCurrentIndex(3);
    ComboBox2 = new QComboBox(caja);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(ListaModosPanel());
    ComboBox2->setMaxVisibleItems(20);
    ComboBox2->setCurrentIndex(0);
    ComboBox3 = new QComboBox(caja);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));

    MaskEdit1 = NuevoCampo(caja, "MaskEdit1");
    // The mask takes digits only and shows "_" in each blank position. The separators remain part
    // of text() even when nothing was typed, so an untouched field reads ":" and isEmpty() does
    // not detect it. The date below behaves the same way with its two slashes, year first.
    MaskEdit1->setInputMask(QStringLiteral("99:99;_"));
    MaskEdit1->setEnabled(false);
    MaskEdit2 = NuevoCampo(caja, "MaskEdit2");
    MaskEdit2->setInputMask(QStringLiteral("9999/99/99;_"));
    MaskEdit2->setEnabled(false);
    // Called once the six fields it measures exist and Edit1 has its final font. Any earlier and
    // it would use pointers to fields that have not been created.
    AjustarAnchosCampos();
    CheckBox1 = new QCheckBox(QStringLiteral("En Tiempo Real"), caja);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(caja);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));

    SpeedButton1 = new QPushButton(QStringLiteral("&Añadir QSO"), caja);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(QStringLiteral("Añadir. Usa ENTER para automatizar las entradas"));
    QFont negrita = SpeedButton1->font();
    negrita.setBold(true);
    SpeedButton1->setFont(negrita);
    SpeedButton1->setMinimumHeight(34);
    SpeedButton8 = new QToolButton(caja);
    SpeedButton8->setObjectName(QStringLiteral("SpeedButton8"));
    SpeedButton8->setText(QStringLiteral("۸ - Adicional"));
    SpeedButton10 = new QToolButton(caja);
    SpeedButton10->setObjectName(QStringLiteral("SpeedButton10"));
    SpeedButton10->setText(QStringLiteral("QRZ"));
    Label33 = NuevaEtiqueta(caja, "Label33", QStringLiteral("00:00"));
    QFont reloj = Label33->font();
    reloj.setPointSize(reloj.pointSize() + 6);
    reloj.setBold(true);
    Label33->setFont(reloj);
    Label39 = NuevaEtiqueta(caja, "Label39", QStringLiteral("QSO Añadido"));
    // The notice starts hidden. Its text is not fixed: while an added contact is in memory only,
    // MostrarAltasSoloEnMemoria puts its own warning in this label in place of "QSO Añadido".
    Label39->setVisible(false);
    ListBox1 = new TListaIndicativos(caja);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setMaximumHeight(70);
    // Guide lines under the fields: the path Enter takes from the callsign.
    const struct {
        QFrame **linea;
        const char *nombre;
    } lineas[] = {{&Shape2, "Shape2"}, {&Shape5, "Shape5"}, {&Shape6, "Shape6"},
                  {&Shape7, "Shape7"}, {&Shape8, "Shape8"}, {&Shape9, "Shape9"}};
    // A QFrame with no shape draws nothing of its own; what is seen is the background that
    // autoFillBackground paints from the palette. The colour of a guide line is therefore changed
    // through its palette. The fixed height of 3 keeps the grid row thin.
    for (const auto &l : lineas) {
        *l.linea = new QFrame(caja);
        (*l.linea)->setObjectName(QLatin1String(l.nombre));
        (*l.linea)->setFixedHeight(3);
        (*l.linea)->setAutoFillBackground(true);
    }

    // `fila` is the current grid row and goes up after each group, so a new row can be put in
    // between without renumbering those below it.
    int fila = 0;
    g->addWidget(new QLabel(QStringLiteral("Distintivo"), caja), fila, 0);
    g->addWidget(new QLabel(QStringLiteral("RST Rec."), caja), fila, 1);
    g->addWidget(new QLabel(QStringLiteral("RST Env."), caja), fila, 2);
    g->addWidget(new QLabel(QStringLiteral("Inter."), caja), fila, 3);
    g->addWidget(new QLabel(QStringLiteral("Frecuencia"), caja), fila, 4);
    g->addWidget(new QLabel(QStringLiteral("Banda"), caja), fila, 5);
    g->addWidget(new QLabel(QStringLiteral("Modo"), caja), fila, 6);
    // The clock covers rows 0 and 1 of column 7, so that cell of the field row is taken and the
    // fields have to end at column 6.
    g->addWidget(Label33, fila, 7, 2, 1, Qt::AlignCenter);
    ++fila;
    g->addWidget(Edit1, fila, 0);
    g->addWidget(Edit2, fila, 1);
    g->addWidget(Edit3, fila, 2);
    g->addWidget(Edit5, fila, 3);
    // The frequency and its unit share one grid cell through a small layout, so "MHz" stays beside
    // the field and takes no column from the rows below.
    auto *freq = new QHBoxLayout;
    freq->addWidget(Edit4);
    freq->addWidget(new QLabel(QStringLiteral("MHz"), caja));
    g->addLayout(freq, fila, 4);
    g->addWidget(ComboBox1, fila, 5);
    g->addWidget(ComboBox2, fila, 6);
    ++fila;
    // Enter from the callsign: Shape2, 8 and 9 under the reports and the
    // exchange (step by step), Shape5 under the callsign and Shape6 and 7
    // beside the add button (straight to the add).
    g->addWidget(Shape5, fila, 0);
    g->addWidget(Shape2, fila, 1);
    g->addWidget(Shape8, fila, 2);
    g->addWidget(Shape9, fila, 3);
    ++fila;
    g->addWidget(new QLabel(QStringLiteral("Operador"), caja), fila, 0);
    g->addWidget(new QLabel(QStringLiteral("Hora"), caja), fila, 1);
    g->addWidget(new QLabel(QStringLiteral("Fecha"), caja), fila, 2);
    Label68 = NuevaEtiqueta(caja, "Label68", QStringLiteral("Buscar Indicativo:"));
    g->addWidget(Label68, fila, 4);
    ++fila;
    g->addWidget(ComboBox3, fila, 0);
    g->addWidget(MaskEdit1, fila, 1);
    g->addWidget(MaskEdit2, fila, 2);
    g->addWidget(CheckBox1, fila, 3);
    g->addWidget(Edit6, fila, 4);
    auto *botones = new QHBoxLayout;
    // The grid's spacing differs across and down, so this row would get
    // none of its own and the box would run into the add button's frame.
    botones->setSpacing(6);
    botones->addWidget(CheckBox2);
    auto *atajo = new QVBoxLayout;
    atajo->addWidget(Shape6);
    atajo->addWidget(Shape7);
    botones->addLayout(atajo);
    botones->addWidget(SpeedButton1, 1);
    botones->addWidget(SpeedButton8);
    botones->addWidget(SpeedButton10);
    // The buttons cover columns 5 to 7, under the band, the mode and the clock, so their widths do
    // not push any single one of those columns.
    g->addLayout(botones, fila, 5, 1, 3);
    ++fila;
    g->addWidget(ListBox1, fila, 0, 1, 5);
    g->addWidget(Label39, fila, 5, 1, 3, Qt::AlignCenter);
    // Spare width is shared between the callsign column and the frequency column, 3 to 2: of 50
    // extra pixels the first gets 30 and the second 20. The frequency field itself has a fixed
    // width, so what grows in column 4 is the callsign search below it.
    g->setColumnStretch(0, 3);
    g->setColumnStretch(4, 2);
    return caja;
}

// Measures again from the fonts and style in force, and replaces the widths set before, so it can
// run any number of times and fields can get narrower as well as wider.
void TForm1::AjustarAnchosCampos()
{
    // Every field keeps room for its longest value: a 13-character
    // callsign; the reports, the frequency, the time and the date, whose
    // length is bounded, take just that room and leave the rest of the
    // line to the "Contacto Actual" panel.
    Edit1->setMinimumWidth(AnchoCampoPara(
        Edit1, QString(kLargoIndicativoVisible, CaracterIndicativoMasAncho(Edit1->fontMetrics()))));
    // The fields listed here get a fixed width, while the callsign above only gets a minimum and
    // may grow with its column. Each sample has as many characters as its field can hold, with
    // zeros standing for digits.
    const struct {
        QLineEdit *campo;
        QString muestra;
    } fijos[] = {{Edit2, QStringLiteral("000000")},
                 {Edit3, QStringLiteral("000000")},
                 {Edit4, QStringLiteral("0000.0000")},
                 {MaskEdit1, QStringLiteral("00:00")},
                 {MaskEdit2, QStringLiteral("0000/00/00")}};
    for (const auto &f : fijos)
        f.campo->setFixedWidth(AnchoCampoPara(f.campo, f.muestra));
}

// Keeps the field widths right when the look changes while the program runs. MaskEdit2 is the last
// of the measured fields to be created, so testing it alone tells that they all exist; a style or
// font event that arrives during construction is passed to the base and otherwise ignored.
void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Another style or font draws the fields with other widths.
    if (MaskEdit2 && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        AjustarAnchosCampos();
}

QWidget *TForm1::ConstruirPanelContacto()
{
    auto *contacto = new QGroupBox(QStringLiteral("Contacto Actual"), this);
    contacto->setObjectName(QStringLiteral("GroupBox1"));
    auto *g = new QGridLayout(contacto);
    g->setVerticalSpacing(1);
    // The entity's name, the one long value, has the panel's whole width.
    const QString muestra = QStringLiteral("00000 km");
    LlenarPanelEtiquetas(contacto, g, 1, {{&Label2, "Label2", "Nombre:"}}, muestra);
    // LlenarPanelEtiquetas placed the name in column 1 only. The label is taken out of the layout,
    // which does not delete it, and put back over columns 1 to 3; adding it again without removing
    // it would leave it in the layout twice.
    g->removeWidget(Label2);
    g->addWidget(Label2, 0, 1, 1, 3);
    LlenarPanelEtiquetas(contacto, g, 5,
                         {{&Label1, "Label1", "Prefijo:"},
                          {&Label22, "Label22", "DXCC:"},
                          {&Label5, "Label5", "Continente:"},
                          {&Label4, "Label4", "Zona CQ:"},
                          {&Label3, "Label3", "Zona ITU:"}},
                         muestra, 0, 1);
    // Both groups start on row 1, below the name: the first fills columns 0 and 1 down to row 5,
    // this one columns 2 and 3 down to row 6. Moving either start could make the pairs overlap, as
    // the grid does not refuse two widgets in a cell.
    LlenarPanelEtiquetas(contacto, g, 6,
                         {{&Label28, "Label28", "Hora Local:"},
                          {&Label6, "Label6", "Locator:"},
                          {&Label7, "Label7", "Distancia:"},
                          {&Label8, "Label8", "Or. Inicial:"},
                          {&Label24, "Label24", "Or. Final:"},
                          {&Label26, "Label26", "Or. Media:"}},
                         muestra, 2, 1);
    // The two value columns share the spare width equally and the title columns keep to their
    // text, so a wider window shows more of a long value before it is cut.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return contacto;
}

QWidget *TForm1::ConstruirPanelLateral(QWidget *padre)
{
    auto *lado = new QWidget(padre);
    auto *v = new QVBoxLayout(lado);
    v->setContentsMargins(0, 0, 0, 0);

    Image1 = NuevaEtiqueta(lado, "Image1", QString());
    Image1->setToolTip(QStringLiteral("Presiona dos veces para cambiar..."));
    Image1->setFixedSize(150, 110);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    // QLabel has no signal for a double click, so the window watches the label's events itself to
    // answer the one the tooltip invites.
    Image1->installEventFilter(this);
    // The log book's callsign, name and DME take the column's width and
    // never set it.
    Label40 = NuevaEtiqueta(lado, "Label40", QString());
    Label49 = NuevaEtiqueta(lado, "Label49", QString());
    // The book's name wraps onto more lines, so a long one grows downwards; with the width ignored
    // below, it could not ask for more room sideways.
    Label49->setWordWrap(true);
    QFont nombre = Label49->font();
    nombre.setBold(true);
    Label49->setFont(nombre);
    Label50 = NuevaEtiqueta(lado, "Label50", QString());
    for (QLabel *l : {Label40, Label49, Label50}) {
        l->setAlignment(Qt::AlignCenter);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    v->addWidget(Image1, 0, Qt::AlignHCenter);
    v->addWidget(Label40);
    v->addWidget(Label49);
    v->addWidget(Label50);

    auto *estad = new QGroupBox(QStringLiteral("Estadísticas"), lado);
    estad->setObjectName(QStringLiteral("GroupBox2"));
    auto *s = new QGridLayout(estad);
    s->setVerticalSpacing(1);
    LlenarPanelEtiquetas(estad, s, 5,
                         {{&Label37, "Label37", "Contactos:"},
                          {&Label34, "Label34", "DXCCs:"},
                          {&Label42, "Label42", "Continentes:"},
                          {&Label44, "Label44", "Zonas CQ:"},
                          {&Label46, "Label46", "Zonas ITU:"}},
                         QStringLiteral("000000"));
    // These six are two groups of three: sent and confirmed, each followed by its digital and card
    // counts. "Digital:" and "Tarjeta:" therefore appear twice, and only the member tells them
    // apart: Label64 and Label65 count sent, Label58 and Label59 confirmed.
    LlenarPanelEtiquetas(estad, s, 6,
                         {{&Label61, "Label61", "Enviados:"},
                          {&Label64, "Label64", "Digital:"},
                          {&Label65, "Label65", "Tarjeta:"},
                          {&Label57, "Label57", "Confirmados:"},
                          {&Label58, "Label58", "Digital:"},
                          {&Label59, "Label59", "Tarjeta:"}},
                         QStringLiteral("000000"), 2);
    // Created without a text, hidden and not placed in the grid, so it takes no room in the box.
    // It would need a cell before being shown.
    Button1 = new QPushButton(estad);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setVisible(false);
    v->addWidget(estad);
    // The stretch takes the height that is left, so logo, labels and statistics stay together at
    // the top beside the log grid.
    v->addStretch();
    return lado;
}

QWidget *TForm1::ConstruirPanelConcurso(QWidget *padre)
{
    Panel11 = new QFrame(padre);
    Panel11->setObjectName(QStringLiteral("Panel11"));
    Panel11->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(Panel11);
    h->setContentsMargins(4, 2, 4, 2);
    // The table has its 3 rows and 9 columns but no items yet, so item() returns null for a cell
    // until something has been put in it.
    StringGrid2 = new QTableWidget(3, 9, Panel11);
    StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
    StringGrid2->horizontalHeader()->setVisible(false);
    StringGrid2->verticalHeader()->setVisible(false);
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Gives each of the three rows one and a half times the font's height, plus 4 pixels in all.
    // The product is worked out before the division, in whole numbers: with a height of 17, 3 * 17
    // * 3 is 153, half of it 76, and the result 80.
    StringGrid2->setFixedHeight(3 * StringGrid2->fontMetrics().height() * 3 / 2 + 4);
    h->addWidget(StringGrid2, 1);
    Label67 = NuevaEtiqueta(Panel11, "Label67", QStringLiteral("000"));
    QFont puntos = Label67->font();
    puntos.setPointSize(puntos.pointSize() + 4);
    puntos.setBold(true);
    Label67->setFont(puntos);
    // Measured after the larger bold font is set, because the old one would give too little. The
    // room is for a total of seven digits with its title, so the label does not push the table as
    // the score grows from "000".
    Label67->setMinimumWidth(Label67->fontMetrics().horizontalAdvance(QStringLiteral("PUNTOS: 0000000")));
    Label67->setAlignment(Qt::AlignCenter);
    h->addWidget(Label67);
    // A hidden widget takes no room in the layout, so the log grid has this height to itself until
    // the panel is shown.
    Panel11->setVisible(false);
    return Panel11;
}

// The bar has to exist before the constructor installs the storage notice, which writes in one of
// its panels. setStatusBar makes the window its owner.
void TForm1::ConstruirBarraEstado()
{
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
}
