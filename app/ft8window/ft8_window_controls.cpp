// TForm59's face: the control tree with its names and captions, the split
// of the left column, the bottom panel and the legend applied to the
// widgets, the restored bounds, the fonts, the theme and the bold group
// captions. The arithmetic lives in ft8_layout.cpp.
#include "ft8window/ft8_layout.h"
#include "ft8window/ft8_settings.h"
#include "ft8window/ft8_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace
{

// The platform's fonts of the design, by their Linux equivalents.
const QString kFuenteGeneral = QStringLiteral("DejaVu Sans");
// The QSO pane is the widget set in this fixed-pitch face; the other fonts named in these
// functions use kFuenteGeneral.
const QString kFuenteFija = QStringLiteral("DejaVu Sans Mono");

// Builds a T from the remaining arguments and gives it its object name. setObjectName receives a
// QString made from the bytes, so a name built in a temporary, as in the Tx loop, may die right
// after the call. A widget made without a parent argument stays parentless until a layout adopts
// it or setParent is called.
template <typename T, typename... A> T *Crear(const char *nombre, A &&...args)
{
    T *w = new T(std::forward<A>(args)...);
    w->setObjectName(QLatin1String(nombre));
    return w;
}

QGroupBox *Grupo(const char *nombre, const QString &titulo)
{
    return Crear<QGroupBox>(nombre, titulo);
}

// A panel without bevel.
QWidget *Panel(const char *nombre)
{
    return Crear<QWidget>(nombre);
}

// For fixed captions that nothing needs to reach later: no object name and no member. The caller's
// addWidget gives the label its place and, through the layout, its parent.
QLabel *Etiqueta(const QString &texto)
{
    return new QLabel(texto);
}

// The same colour goes into three roles because labels draw with WindowText, buttons with
// ButtonText and edits with Text. setColor without a colour group writes the active, inactive and
// disabled groups alike, so a disabled widget keeps this colour too.
void Colorear(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Starts from the widget's current font and changes only the weight, so family and size stay as
// they were.
void Negrita(QWidget *w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// Returned without a parent: the caller either adds it to a layout or calls setParent. marcas is
// the distance between ticks in slider units, so 0 to 100 with 10 gives 11 ticks and -30 to 30
// with 5 gives 13.
QSlider *Deslizador(const char *nombre, int desde, int hasta, int marcas)
{
    auto *s = Crear<QSlider>(nombre, Qt::Horizontal);
    s->setRange(desde, hasta);
    s->setTickInterval(marcas);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

// Inner layouts of the groups: tight, as the design's pixel sizes are.
template <typename L> L *Ajustado(L *l, int margen = 4, int espacio = 3)
{
    // The pointer comes back with its concrete type, so a group's layout can be created, tightened
    // and filled in one expression, and a grid still offers its row and column calls.
    l->setContentsMargins(margen, margen, margen, margen);
    l->setSpacing(espacio);
    return l;
}

const QColor kGris(128, 128, 128);

} // namespace

// ------------------------------------------------------------ the controls

void TForm59::ConstruirControles()
{
    // Set on the window so that children inherit family and size once they are adopted, except
    // where a widget is given a font of its own.
    setFont(QFont(kFuenteGeneral, 8));
    // The design's smallest window is 1120 x 740 with its frame.
    setMinimumSize(1120, 700);
    resize(1120, 700);
    // There may be no screen at all, and then the window stays where the platform puts it. With a
    // 1920 x 1040 work area at the origin the centre is (959, 519), so a 1120 x 700 window moves
    // to (399, 169).
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    // The three panels come first because the layouts below adopt them and ConectarControles, at
    // the end, uses widgets from each one. They are created parentless and belong to the window
    // only once its layouts take them.
    ConstruirPanelInferior();
    ConstruirPanelDerecha();
    ConstruirPanelIzquierda();

    layoutCentro_ = new QHBoxLayout;
    layoutCentro_->setContentsMargins(0, 0, 0, 0);
    layoutCentro_->setSpacing(0);
    // Only the left panel stretches; the right one has a fixed width. At 1120 pixels with no
    // margins or spacing the left gets 1120 - 380 = 740, and extra window width goes to it.
    layoutCentro_->addWidget(PanelIzquierda, 1);
    layoutCentro_->addWidget(PanelDerecha);

    layoutVentana_ = new QVBoxLayout(this);
    layoutVentana_->setContentsMargins(0, 0, 0, 0);
    layoutVentana_->setSpacing(0);
    // The window's own size rules; the zones follow it on every resize.
    layoutVentana_->setSizeConstraint(QLayout::SetNoConstraint);
    // This nesting also makes the window the parent of both side panels. The stretch of 1 gives
    // spare height to the centre, since the bottom panel's height is fixed.
    layoutVentana_->addLayout(layoutCentro_, 1);
    layoutVentana_->addWidget(PanelInferior);

    // The timers belong to the window and are only prepared here, not started. Intervals are in
    // milliseconds: twice a second for Timer1, twenty times a second for TimerTX and every 30
    // seconds for FTimerPSK.
    Timer1 = Crear<QTimer>("Timer1", this);
    Timer1->setInterval(500);
    TimerTX = Crear<QTimer>("TimerTX", this);
    TimerTX->setInterval(50);
    // No interval is given here, so it has to be set before the timer starts: a QTimer left at 0
    // fires on every pass of the event loop.
    FTimerCAT = Crear<QTimer>("FTimerCAT", this);
    FTimerPSK = Crear<QTimer>("FTimerPSK", this);
    FTimerPSK->setInterval(30000);

    // Connecting comes last because each connect needs a living sender. It also means that texts
    // given in constructors, such as the "0.00" of EditDesfaseUTC, do not reach the change
    // handlers.
    ConectarControles();
}

void TForm59::ConstruirPanelInferior()
{
    // GroupAudio and GroupSincro get no layout: their children are created with the group as
    // parent and placed by RepartirPanelInferior. A control added to either group must be placed
    // there too. GroupEstado does use a layout.
    PanelInferior = Panel("PanelInferior");
    PanelInferior->setFixedHeight(88);

    GroupAudio = Grupo("GroupAudio", QStringLiteral("Audio"));
    ButtonIniciar = Crear<QPushButton>("ButtonIniciar", QStringLiteral("RX ON"), GroupAudio);
    ButtonParar = Crear<QPushButton>("ButtonParar", QStringLiteral("RX OFF"), GroupAudio);
    for (QPushButton *b : {ButtonIniciar, ButtonParar})
        b->resize(58, 25);
    LabelModo = Crear<QLabel>("LabelModo", QStringLiteral("Modo:"), GroupAudio);
    ComboBoxModo = Crear<QComboBox>("ComboBoxModo", GroupAudio);
    // The width has to be set here because RepartirPanelInferior only moves this list. The same
    // holds for the size of the two RX buttons above.
    ComboBoxModo->resize(52, ComboBoxModo->sizeHint().height());
    LabelEntrada = Crear<QLabel>("LabelEntrada", QStringLiteral("Entrada:"), GroupAudio);
    ComboBoxDispositivo = Crear<QComboBox>("ComboBoxDispositivo", GroupAudio);
    LabelSalida = Crear<QLabel>("LabelSalida", QStringLiteral("Salida:"), GroupAudio);
    ComboBoxSalida = Crear<QComboBox>("ComboBoxSalida", GroupAudio);
    PaintBoxNivel = Crear<TPaintBox>("PaintBoxNivel", GroupAudio);
    // A starting position only; RepartirPanelInferior replaces it with the computed meter
    // rectangle.
    PaintBoxNivel->setGeometry(8, 47, 90, 16);
    LabelNivel = Crear<QLabel>("LabelNivel", QStringLiteral("NIVEL RX"), GroupAudio);
    LabelNivel->setFont(QFont(kFuenteGeneral, 6));
    Colorear(LabelNivel, kGris);
    LabelVolRX = Crear<QLabel>("LabelVolRX", QStringLiteral("RX"), GroupAudio);
    TrackBarRX = Deslizador("TrackBarRX", 0, 100, 10);
    // Deslizador takes no parent and GroupAudio has no layout to adopt the slider. Without this
    // call it would be a top-level window of its own.
    TrackBarRX->setParent(GroupAudio);
    LabelVolTX = Crear<QLabel>("LabelVolTX", QStringLiteral("TX"), GroupAudio);
    TrackBarTX = Deslizador("TrackBarTX", 0, 100, 10);
    TrackBarTX->setParent(GroupAudio);
    // Without a layout nobody else sizes these labels. RepartirPanelInferior only moves them, and
    // it reads the widths of LabelEntrada and LabelSalida to keep their lists clear of the text.
    for (QLabel *l : {LabelModo, LabelEntrada, LabelSalida, LabelNivel, LabelVolRX, LabelVolTX})
        l->adjustSize();

    GroupEstado = Grupo("GroupEstado", QStringLiteral("Estado"));
    LabelEstadoGlobal = Crear<QLabel>("LabelEstadoGlobal", QStringLiteral("--"));
    LabelEstadoGlobal->setAlignment(Qt::AlignCenter);
    LabelEstadoGlobal->setFont(QFont(kFuenteGeneral, 12, QFont::Bold));
    LabelIntentos = Crear<QLabel>("LabelIntentos");
    LabelIntentos->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    Colorear(LabelIntentos, kGris);
    auto *estado = Ajustado(new QVBoxLayout(GroupEstado), 2, 0);
    estado->addWidget(LabelEstadoGlobal, 1);
    estado->addWidget(LabelIntentos);

    GroupSincro = Grupo("GroupSincro", QStringLiteral("Sincro"));
    LabelUTC = Crear<TEtiquetaEstado>("LabelUTC", QStringLiteral("UTC --:--:--"), GroupSincro);
    LabelUTC->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBarRanura = Crear<QProgressBar>("ProgressBarRanura", GroupSincro);
    ProgressBarRanura->setTextVisible(false);
    // Only the height matters here: RepartirPanelInferior passes ProgressBarRanura->height() to
    // the layout arithmetic, which returns the bar's full rectangle.
    ProgressBarRanura->resize(ProgressBarRanura->width(), 16);

    layoutInferior_ = new QHBoxLayout(PanelInferior);
    layoutInferior_->setContentsMargins(0, 0, 0, 0);
    layoutInferior_->setSpacing(0);
    // The audio group takes what the other two leave: 1120 - 224 - 224 = 672 at the smallest width
    // without margins. The two widths of 224 are starting values that RepartirPanelInferior
    // replaces.
    layoutInferior_->addWidget(GroupAudio, 1);
    layoutInferior_->addWidget(GroupEstado);
    layoutInferior_->addWidget(GroupSincro);
    GroupEstado->setFixedWidth(224);
    GroupSincro->setFixedWidth(224);
}

void TForm59::ConstruirPanelDerecha()
{
    PanelDerecha = Panel("PanelDerecha");
    // AjustarTamanosAFuentes repeats this 380 as its lower bound and may widen the panel, so the
    // two numbers must change together.
    PanelDerecha->setFixedWidth(380);

    GroupEstacion = Grupo("GroupEstacion", QStringLiteral("Estación"));
    EditMiCall = Crear<QLineEdit>("EditMiCall");
    EditMiGrid = Crear<QLineEdit>("EditMiGrid");
    EditDX = Crear<QLineEdit>("EditDX");
    LabelDXGrid = Crear<QLabel>("LabelDXGrid");
    LabelDXSNR = Crear<QLabel>("LabelDXSNR");
    LabelDXPais = Crear<QLabel>("LabelDXPais");
    Colorear(LabelDXPais, QColor(128, 0, 0));
    Negrita(LabelDXPais);
    // The edits and labels above were created without a parent. This layout is installed on
    // GroupEstacion, so each addWidget makes the group their parent and owner.
    auto *estacion = Ajustado(new QGridLayout(GroupEstacion));
    estacion->addWidget(Etiqueta(QStringLiteral("Mi call:")), 0, 0);
    estacion->addWidget(EditMiCall, 0, 1);
    estacion->addWidget(Etiqueta(QStringLiteral("Mi grid:")), 0, 2);
    estacion->addWidget(EditMiGrid, 0, 3);
    estacion->addWidget(Etiqueta(QStringLiteral("DX:")), 0, 4);
    estacion->addWidget(EditDX, 0, 5);
    estacion->addWidget(Etiqueta(QStringLiteral("Loc DX:")), 1, 0);
    estacion->addWidget(LabelDXGrid, 1, 1);
    estacion->addWidget(Etiqueta(QStringLiteral("SNR:")), 1, 2);
    estacion->addWidget(LabelDXSNR, 1, 3);
    estacion->addWidget(LabelDXPais, 1, 4, 1, 2);

    GroupSecuencia = Grupo("GroupSecuencia", QStringLiteral("Secuencia de TX"));
    auto *secuencia = Ajustado(new QGridLayout(GroupSecuencia), 4, 2);
    // These tables hold the addresses of the members, so the loop can create six rows and store
    // each widget in its own member. There are only five label entries because the sixth row
    // carries the free-text edit instead.
    TIndicador **formas[] = {&ShapeTx1, &ShapeTx2, &ShapeTx3, &ShapeTx4, &ShapeTx5, &ShapeTx6};
    QCheckBox **casillas[] = {&CheckTx1, &CheckTx2, &CheckTx3, &CheckTx4, &CheckTx5, &CheckTx6};
    QLabel **etiquetas[] = {&LabelTx1, &LabelTx2, &LabelTx3, &LabelTx4, &LabelTx5};
    QPushButton **botones[] = {&ButtonTx1, &ButtonTx2, &ButtonTx3, &ButtonTx4, &ButtonTx5, &ButtonTx6};
    for (int i = 0; i < 6; ++i) {
        // Names count from 1 while the index counts from 0: i = 0 builds ShapeTx1, CheckTx1 and
        // ButtonTx1. ConectarControles later passes the index from 0, not this number, to the
        // handlers.
        const QByteArray n = QByteArray::number(i + 1);
        *formas[i] = Crear<TIndicador>(("ShapeTx" + n).constData());
        (*formas[i])->setFixedSize(6, 17);
        *casillas[i] = Crear<QCheckBox>(("CheckTx" + n).constData());
        *botones[i] = Crear<QPushButton>(("ButtonTx" + n).constData(), QStringLiteral("Tx"));
        (*botones[i])->setFixedSize(36, 20);
        secuencia->addWidget(*formas[i], i, 0);
        secuencia->addWidget(*casillas[i], i, 1);
        // The test also guards etiquetas, which ends at index 4. Row 0 is captioned "CQ", rows 1
        // to 4 "Tx 2" to "Tx 5", and row 5 gets EditLibre in the same column.
        if (i < 5) {
            *etiquetas[i] =
                Crear<QLabel>(("LabelTx" + n).constData(),
                              i == 0 ? QStringLiteral("CQ") : QStringLiteral("Tx ") + QString::number(i + 1));
            (*etiquetas[i])->setMinimumHeight(20);
            secuencia->addWidget(*etiquetas[i], i, 2);
        } else {
            EditLibre = Crear<QLineEdit>("EditLibre");
            secuencia->addWidget(EditLibre, i, 2);
        }
        secuencia->addWidget(*botones[i], i, 3);
    }
    secuencia->setColumnStretch(2, 1);

    GroupControl = Grupo("GroupControl", QStringLiteral("Control de TX"));
    CheckBoxEnableTX = Crear<QCheckBox>("CheckBoxEnableTX", QStringLiteral("Enable TX"));
    Negrita(CheckBoxEnableTX);
    ButtonHalt = Crear<QPushButton>("ButtonHalt", QStringLiteral("STOP TX"));
    Negrita(ButtonHalt);
    Colorear(ButtonHalt, QColor(255, 0, 0));
    ComboBoxParidad = Crear<QComboBox>("ComboBoxParidad");
    LabelPTT = Crear<TEtiquetaEstado>("LabelPTT", QStringLiteral("PTT: --"));
    Colorear(LabelPTT, kGris);
    LabelEstadoTX = Crear<TEtiquetaEstado>("LabelEstadoTX", QStringLiteral("TX listo"));
    // The two rows are filled while they belong to no widget. Their controls get GroupControl as
    // parent when control->addLayout takes the rows further down.
    auto *fila1 = new QHBoxLayout;
    fila1->setSpacing(6);
    fila1->addWidget(CheckBoxEnableTX);
    fila1->addWidget(ButtonHalt);
    fila1->addSpacing(6);
    fila1->addWidget(Etiqueta(QStringLiteral("Paridad:")));
    fila1->addWidget(ComboBoxParidad);
    fila1->addStretch(1);
    auto *fila2 = new QHBoxLayout;
    fila2->addWidget(LabelPTT);
    fila2->addSpacing(12);
    fila2->addWidget(LabelEstadoTX, 1);

    GroupInformeFreq = Grupo("GroupInformeFreq", QStringLiteral("Informe y frecuencia"));
    EditReporte = Crear<QLineEdit>("EditReporte");
    EditFreq = Crear<QLineEdit>("EditFreq");
    EditDesfaseUTC = Crear<QLineEdit>("EditDesfaseUTC", QStringLiteral("0.00"));
    for (QLineEdit *e : {EditReporte, EditFreq, EditDesfaseUTC})
        e->setFixedWidth(52);
    CheckBoxFijarTX = Crear<QCheckBox>("CheckBoxFijarTX", QStringLiteral("Fijar frec. TX"));
    UpDownDesfase = Crear<TUpDown>("UpDownDesfase");
    auto *informe = Ajustado(new QGridLayout(GroupInformeFreq));
    informe->addWidget(Etiqueta(QStringLiteral("Informe:")), 0, 0);
    informe->addWidget(EditReporte, 0, 1);
    // The row is a layout of its own inside one grid cell, so caption, edit and "Hz" stay together
    // and the stretch absorbs the spare width to their right.
    auto *freq = new QHBoxLayout;
    freq->addWidget(Etiqueta(QStringLiteral("Freq TX:")));
    freq->addWidget(EditFreq);
    freq->addWidget(Etiqueta(QStringLiteral("Hz")));
    freq->addStretch(1);
    informe->addLayout(freq, 0, 2);
    informe->addWidget(CheckBoxFijarTX, 1, 0, 1, 2);
    auto *desfase = new QHBoxLayout;
    desfase->setSpacing(2);
    desfase->addWidget(Etiqueta(QStringLiteral("Desfase UTC:")));
    desfase->addWidget(EditDesfaseUTC);
    desfase->addWidget(UpDownDesfase);
    desfase->addStretch(1);
    informe->addLayout(desfase, 1, 2);
    informe->setColumnStretch(2, 1);

    GroupAutomatico = Grupo("GroupAutomatico", QStringLiteral("Automático"));
    CheckBoxAutoRespuesta = Crear<QCheckBox>("CheckBoxAutoRespuesta", QStringLiteral("Auto respuesta a CQ"));
    CheckBoxSecuenciaEstandar =
        Crear<QCheckBox>("CheckBoxSecuenciaEstandar", QStringLiteral("Secuencia estándar"));
    CheckBoxSecuenciaEstandar->setToolTip(
        QStringLiteral("Marcado: secuencia estándar (grid primero). Desmarcado: secuencia rápida."));
    CheckBoxNoDetenerDX =
        Crear<QCheckBox>("CheckBoxNoDetenerDX", QStringLiteral("No detener TX si el DX contesta a otro"));
    CheckBoxTXInmediato = Crear<QCheckBox>("CheckBoxTXInmediato", QStringLiteral("TX inmediato"));
    auto *automatico = Ajustado(new QGridLayout(GroupAutomatico), 4, 2);
    automatico->addWidget(CheckBoxAutoRespuesta, 0, 0);
    automatico->addWidget(CheckBoxSecuenciaEstandar, 0, 1);
    automatico->addWidget(CheckBoxNoDetenerDX, 1, 0, 1, 2);
    automatico->addWidget(CheckBoxTXInmediato, 2, 0);

    // GroupInformeFreq and GroupAutomatico are placed inside GroupControl, so group boxes nest
    // here. TitulosGruposNegrita depends on its walk order to handle that.
    auto *control = Ajustado(new QVBoxLayout(GroupControl), 4, 3);
    control->addLayout(fila1);
    control->addLayout(fila2);
    control->addWidget(GroupInformeFreq);
    control->addWidget(GroupAutomatico);

    GroupGuardar = Grupo("GroupGuardar", QStringLiteral("Guardar"));
    CheckBoxComentSNR = Crear<QCheckBox>("CheckBoxComentSNR", QStringLiteral("SNR en comentario"));
    CheckBoxPreguntarQSO =
        Crear<QCheckBox>("CheckBoxPreguntarQSO", QStringLiteral("Preguntar antes de guardar el QSO"));
    auto *guardar = Ajustado(new QHBoxLayout(GroupGuardar), 4, 12);
    guardar->addWidget(CheckBoxComentSNR);
    guardar->addWidget(CheckBoxPreguntarQSO);
    guardar->addStretch(1);

    GroupRegistro = Grupo("GroupRegistro", QStringLiteral("Registro"));
    MemoLog = Crear<QPlainTextEdit>("MemoLog");
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setMaximumBlockCount(300);
    MemoLog->setMinimumHeight(48);
    MemoLog->setFont(QFont(kFuenteGeneral, 7));
    Ajustado(new QVBoxLayout(GroupRegistro), 4, 0)->addWidget(MemoLog);

    layoutDerecha_ = new QVBoxLayout(PanelDerecha);
    layoutDerecha_->setContentsMargins(0, 0, 0, 0);
    layoutDerecha_->setSpacing(0);
    for (QWidget *g : {GroupEstacion, GroupSecuencia, GroupControl, GroupGuardar})
        layoutDerecha_->addWidget(g);
    // The log is the only stretching row of this column. It takes spare height and gives it back
    // down to the 48-pixel minimum of MemoLog.
    layoutDerecha_->addWidget(GroupRegistro, 1);
}

void TForm59::ConstruirPanelIzquierda()
{
    PanelIzquierda = Panel("PanelIzquierda");

    GroupFrecuencia = Grupo("GroupFrecuencia", QStringLiteral("Banda y frecuencia"));
    // This height and the 76 of PanelRXBar are fixed because RepartirPanelIzquierdo subtracts both
    // before it shares out the rest.
    GroupFrecuencia->setFixedHeight(46);
    ComboBoxBanda = Crear<QComboBox>("ComboBoxBanda");
    ComboBoxBanda->setMinimumWidth(90);
    ButtonTune = Crear<QPushButton>("ButtonTune", QStringLiteral("TUNE"));
    Negrita(ButtonTune);
    LabelFreqInfo = Crear<TEtiquetaEstado>("LabelFreqInfo", QStringLiteral("CAT desconectado"));
    Colorear(LabelFreqInfo, kGris);
    ButtonAyuda = Crear<QPushButton>("ButtonAyuda", QStringLiteral("Ayuda"));
    // The casts give the braced list a single element type; a list that mixes QComboBox and
    // QPushButton pointers would not compile.
    for (QWidget *c : {static_cast<QWidget *>(ComboBoxBanda), static_cast<QWidget *>(ButtonTune),
                       static_cast<QWidget *>(ButtonAyuda)})
        c->setFixedHeight(20);
    auto *frecuencia = Ajustado(new QHBoxLayout(GroupFrecuencia), 4, 6);
    // Replaces the even 4-pixel margins that Ajustado has just set, leaving more of the 46-pixel
    // height for the controls, which are 20 pixels high. The spacing of 6 stays.
    frecuencia->setContentsMargins(4, 1, 4, 2);
    frecuencia->addWidget(Etiqueta(QStringLiteral("Banda:")));
    frecuencia->addWidget(ComboBoxBanda);
    frecuencia->addWidget(ButtonTune);
    frecuencia->addWidget(LabelFreqInfo, 1);
    frecuencia->addWidget(ButtonAyuda);

    PanelRXBar = Panel("PanelRXBar");
    PanelRXBar->setFixedHeight(76);
    GroupVentanaRX = Grupo("GroupVentanaRX", QStringLiteral("Ventana RX"));
    CheckSoloCQ = Crear<QCheckBox>("CheckSoloCQ", QStringLiteral("Solo CQ (estaciones llamando)"));
    ComboBoxLetraRX = Crear<QComboBox>("ComboBoxLetraRX");
    auto *ventana = Ajustado(new QVBoxLayout(GroupVentanaRX), 3);
    ventana->addWidget(CheckSoloCQ);
    auto *letra = new QHBoxLayout;
    letra->addWidget(Etiqueta(QStringLiteral("Letra RX:")));
    letra->addWidget(ComboBoxLetraRX);
    letra->addStretch(1);
    ventana->addLayout(letra);
    GroupMotor = Grupo("GroupMotor", QStringLiteral("Motor"));
    CheckBoxMotorProfundo =
        Crear<QCheckBox>("CheckBoxMotorProfundo", QStringLiteral("Modo profundo (más CPU)"));
    Ajustado(new QVBoxLayout(GroupMotor), 3)->addWidget(CheckBoxMotorProfundo);
    GroupFiltros = Grupo("GroupFiltros", QStringLiteral("Filtros"));
    CheckMarcarDXCC = Crear<QCheckBox>("CheckMarcarDXCC", QStringLiteral("DXCC"));
    CheckMarcarContinente = Crear<QCheckBox>("CheckMarcarContinente", QStringLiteral("Continente"));
    CheckMarcarModo = Crear<QCheckBox>("CheckMarcarModo", QStringLiteral("Solo modo"));
    CheckMarcarPais = Crear<QCheckBox>("CheckMarcarPais", QStringLiteral("País"));
    CheckMarcarBanda = Crear<QCheckBox>("CheckMarcarBanda", QStringLiteral("Solo banda"));
    auto *filtros = Ajustado(new QGridLayout(GroupFiltros), 3, 2);
    filtros->setHorizontalSpacing(6);
    filtros->addWidget(CheckMarcarDXCC, 0, 0);
    filtros->addWidget(CheckMarcarContinente, 0, 1);
    filtros->addWidget(CheckMarcarModo, 0, 2);
    filtros->addWidget(CheckMarcarPais, 1, 0);
    filtros->addWidget(CheckMarcarBanda, 1, 1);
    GroupServicios = Grupo("GroupServicios", QStringLiteral("Servicios"));
    CheckBoxMiravel = Crear<QCheckBox>("CheckBoxMiravel", QStringLiteral("Miravel"));
    Ajustado(new QVBoxLayout(GroupServicios), 3)->addWidget(CheckBoxMiravel);
    auto *barra = new QHBoxLayout(PanelRXBar);
    barra->setContentsMargins(0, 0, 0, 0);
    barra->setSpacing(4);
    barra->addWidget(GroupVentanaRX);
    barra->addWidget(GroupMotor);
    barra->addWidget(GroupFiltros, 1);
    barra->addWidget(GroupServicios);

    ListView1 = Crear<QTreeView>("ListView1");
    ModeloLista = new TModeloListaRX(ListView1);
    ListView1->setModel(ModeloLista);
    // These settings turn the tree view into a flat list: no branch column and nothing to expand.
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    // Lets the view take one row's height for the whole list instead of measuring each row. It
    // holds only while the model gives every row the same height.
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list takes focus by a click but is passed over by the Tab key.
    ListView1->setFocusPolicy(Qt::ClickFocus);
    ListView1->header()->setStretchLastSection(false);
    // The model must already be set, because a header ignores a width for a column it does not
    // have. The eight widths add up to 765 pixels, and the last column keeps its own since it is
    // not stretched.
    const int anchos[] = {60, 45, 45, 55, 250, 110, 120, 80};
    for (int i = 0; i < 8; ++i)
        ListView1->setColumnWidth(i, anchos[i]);

    PanelAguaZona = Panel("PanelAguaZona");
    // A starting height, like the 149 of PanelQSOZona below. RepartirPanelIzquierdo replaces both
    // as soon as it gets a result for the panel's height.
    PanelAguaZona->setFixedHeight(200);
    GroupAgua = Grupo("GroupAgua", QStringLiteral("Muro de agua"));
    PaintWaterfall = Crear<TPaintBox>("PaintWaterfall");
    PaintEscala = Crear<TPaintBox>("PaintEscala");
    PaintEscala->setFixedHeight(14);
    GroupOpcionesMuro = Grupo("GroupOpcionesMuro", QStringLiteral("Opciones muro"));
    GroupOpcionesMuro->setFixedWidth(122);
    LabelAguaFreq = Crear<QLabel>("LabelAguaFreq", QStringLiteral("TX: 1000 Hz"));
    TrackBarWF = Deslizador("TrackBarWF", -30, 30, 5);
    ComboBoxCalidadMuro = Crear<QComboBox>("ComboBoxCalidadMuro");
    ComboBoxPaleta = Crear<QComboBox>("ComboBoxPaleta");
    ComboBoxSlots = Crear<QComboBox>("ComboBoxSlots");
    CheckBoxCongelar = Crear<QCheckBox>("CheckBoxCongelar", QStringLiteral("Congelar"));
    ButtonCaptura = Crear<QPushButton>("ButtonCaptura", QStringLiteral("Captura muro"));
    for (QWidget *c : {static_cast<QWidget *>(ComboBoxCalidadMuro), static_cast<QWidget *>(ComboBoxPaleta),
                       static_cast<QWidget *>(ComboBoxSlots), static_cast<QWidget *>(ButtonCaptura)})
        c->setFixedHeight(20);
    TrackBarWF->setMinimumWidth(40);
    auto *opciones = Ajustado(new QGridLayout(GroupOpcionesMuro), 3, 1);
    opciones->addWidget(LabelAguaFreq, 0, 0, 1, 2);
    opciones->addWidget(Etiqueta(QStringLiteral("Ganancia:")), 1, 0);
    opciones->addWidget(TrackBarWF, 1, 1);
    opciones->addWidget(Etiqueta(QStringLiteral("Calidad")), 2, 0);
    opciones->addWidget(ComboBoxCalidadMuro, 2, 1);
    opciones->addWidget(ComboBoxPaleta, 3, 0, 1, 2);
    opciones->addWidget(ComboBoxSlots, 4, 0, 1, 2);
    opciones->addWidget(CheckBoxCongelar, 5, 0, 1, 2);
    opciones->addWidget(ButtonCaptura, 6, 0, 1, 2);
    // Row 7 holds no widget; its stretch takes the spare height so the seven rows above stay
    // packed at the top.
    opciones->setRowStretch(7, 1);
    auto *pintura = new QVBoxLayout;
    pintura->setSpacing(0);
    pintura->addWidget(PaintWaterfall, 1);
    pintura->addWidget(PaintEscala);
    auto *agua = Ajustado(new QHBoxLayout(GroupAgua), 4, 4);
    agua->addLayout(pintura, 1);
    agua->addWidget(GroupOpcionesMuro);
    auto *zonaAgua = new QVBoxLayout(PanelAguaZona);
    zonaAgua->setContentsMargins(0, 0, 0, 0);
    zonaAgua->addWidget(GroupAgua);

    PanelQSOZona = Panel("PanelQSOZona");
    PanelQSOZona->setFixedHeight(149);
    GroupQSO = Grupo("GroupQSO", QStringLiteral("Mi TX y respuestas"));
    MemoQSO = Crear<QTextEdit>("MemoQSO");
    MemoQSO->setReadOnly(true);
    MemoQSO->setAcceptRichText(true);
    MemoQSO->setLineWrapMode(QTextEdit::NoWrap);
    MemoQSO->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The size of 8 is provisional: LlenarCombosLetra sets the point size from the saved setting
    // and keeps the family.
    MemoQSO->setFont(QFont(kFuenteFija, 8));
    PanelQSOBoton = Panel("PanelQSOBoton");
    PanelQSOBoton->setFixedWidth(100);
    ComboBoxLetraQSO = Crear<QComboBox>("ComboBoxLetraQSO");
    ButtonLimpiarTX = Crear<QPushButton>("ButtonLimpiarTX", QStringLiteral("Limpiar TX"));
    ButtonLimpiarRX = Crear<QPushButton>("ButtonLimpiarRX", QStringLiteral("Limpiar RX"));
    ButtonLimpiarQSO = Crear<QPushButton>("ButtonLimpiarQSO", QStringLiteral("Limpiar QSO"));
    ButtonGuardarQSO = Crear<QPushButton>("ButtonGuardarQSO", QStringLiteral("Guardar QSO"));
    ButtonCopiarTX = Crear<QPushButton>("ButtonCopiarTX", QStringLiteral("Copiar TX"));
    auto *botonesQSO = Ajustado(new QVBoxLayout(PanelQSOBoton), 0, 1);
    auto *letraQSO = new QHBoxLayout;
    letraQSO->addWidget(Etiqueta(QStringLiteral("Letra")));
    letraQSO->addWidget(ComboBoxLetraQSO, 1);
    botonesQSO->addLayout(letraQSO);
    for (QPushButton *b :
         {ButtonLimpiarTX, ButtonLimpiarRX, ButtonLimpiarQSO, ButtonGuardarQSO, ButtonCopiarTX}) {
        b->setFixedHeight(19);
        botonesQSO->addWidget(b);
    }
    botonesQSO->addStretch(1);
    ComboBoxLetraQSO->setFixedHeight(20);
    auto *qso = Ajustado(new QHBoxLayout(GroupQSO), 3, 4);
    qso->addWidget(MemoQSO, 1);
    qso->addWidget(PanelQSOBoton);
    // This panel gets no layout. CrearLeyenda puts its two groups in and ColocarLeyenda sets their
    // rectangles.
    PanelLeyenda = Panel("PanelLeyenda");
    PanelLeyenda->setFixedWidth(195);
    auto *zonaQSO = new QHBoxLayout(PanelQSOZona);
    zonaQSO->setContentsMargins(0, 0, 0, 0);
    zonaQSO->setSpacing(0);
    zonaQSO->addWidget(GroupQSO, 1);
    zonaQSO->addWidget(PanelLeyenda);

    layoutIzquierda_ = new QVBoxLayout(PanelIzquierda);
    layoutIzquierda_->setContentsMargins(0, 0, 0, 0);
    layoutIzquierda_->setSpacing(0);
    layoutIzquierda_->addWidget(GroupFrecuencia);
    layoutIzquierda_->addWidget(PanelRXBar);
    // The only stretching row of the left column, so the list gets whatever height the four fixed
    // zones leave.
    layoutIzquierda_->addWidget(ListView1, 1);
    layoutIzquierda_->addWidget(PanelAguaZona);
    layoutIzquierda_->addWidget(PanelQSOZona);
}

void TForm59::ConectarControles()
{
    // The lambdas drop the checked flag that clicked carries, so the handlers need no argument.
    // Passing this as context ends each connection when the window is destroyed.
    connect(ButtonIniciar, &QPushButton::clicked, this, [this] { ButtonIniciarClick(); });
    connect(ButtonParar, &QPushButton::clicked, this, [this] { ButtonPararClick(); });
    connect(ButtonHalt, &QPushButton::clicked, this, [this] { ButtonHaltClick(); });
    connect(ButtonTune, &QPushButton::clicked, this, [this] { ButtonTuneClick(); });
    connect(ButtonAyuda, &QPushButton::clicked, this, [this] { ButtonAyudaClick(); });
    // Each box is paired with its handler, and the five CheckMarcar boxes share CheckMarcasClick.
    // The signal used is clicked, which setChecked does not emit, so setting a box from code does
    // not run its handler.
    const std::pair<QCheckBox *, void (TForm59::*)()> casillas[] = {
        {CheckBoxComentSNR, &TForm59::CheckBoxComentSNRClick},
        {CheckBoxAutoRespuesta, &TForm59::CheckBoxAutoRespuestaClick},
        {CheckBoxSecuenciaEstandar, &TForm59::CheckBoxSecuenciaEstandarClick},
        {CheckBoxTXInmediato, &TForm59::CheckBoxTXInmediatoClick},
        {CheckBoxPreguntarQSO, &TForm59::CheckBoxPreguntarQSOClick},
        {CheckBoxMiravel, &TForm59::CheckBoxMiravelClick},
        {CheckSoloCQ, &TForm59::CheckSoloCQClick},
        {CheckBoxMotorProfundo, &TForm59::CheckBoxMotorProfundoClick},
        {CheckMarcarDXCC, &TForm59::CheckMarcasClick},
        {CheckMarcarPais, &TForm59::CheckMarcasClick},
        {CheckMarcarContinente, &TForm59::CheckMarcasClick},
        {CheckMarcarBanda, &TForm59::CheckMarcasClick},
        {CheckMarcarModo, &TForm59::CheckMarcasClick},
    };
    for (const auto &c : casillas) {
        // Copied so that the lambda holds the member pointer by value; casillas is a local table
        // that is gone when the first click arrives.
        const auto manejador = c.second;
        connect(c.first, &QCheckBox::clicked, this, [this, manejador] { (this->*manejador)(); });
    }
    // activated fires only on a choice by the user. LlenarCombosLetra can therefore clear, fill
    // and select without triggering the change handlers, which would write the setting again.
    connect(ComboBoxLetraRX, &QComboBox::activated, this, [this] { ComboBoxLetraRXChange(); });
    connect(ComboBoxLetraQSO, &QComboBox::activated, this, [this] { ComboBoxLetraQSOChange(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(TimerTX, &QTimer::timeout, this, [this] { TimerTXTimer(); });
    connect(FTimerCAT, &QTimer::timeout, this, [this] { TimerCATTimer(); });
    connect(FTimerPSK, &QTimer::timeout, this, [this] { TimerPSKTimer(); });
    connect(UpDownDesfase, &TUpDown::Click, this, [this](bool arriba) { UpDownDesfaseClick(arriba); });
    // textChanged, unlike the clicked signals, also fires when code calls setText with a different
    // text, so EditDesfaseUTCChange must expect calls that do not come from typing. The same
    // applies to EditLibre below.
    connect(EditDesfaseUTC, &QLineEdit::textChanged, this, [this] { EditDesfaseUTCChange(); });
    connect(ButtonLimpiarRX, &QPushButton::clicked, this, [this] { ButtonLimpiarRXClick(); });
    connect(EditLibre, &QLineEdit::textChanged, this, [this] { EditLibreChange(); });
    QPushButton *botonesTx[] = {ButtonTx1, ButtonTx2, ButtonTx3, ButtonTx4, ButtonTx5, ButtonTx6};
    QCheckBox *casillasTx[] = {CheckTx1, CheckTx2, CheckTx3, CheckTx4, CheckTx5, CheckTx6};
    // The handlers receive a slot index from 0: ButtonTx1 and CheckTx1 pass 0, ButtonTx6 and
    // CheckTx6 pass 5. tag is captured by value, so each connection keeps its own number.
    for (int tag = 0; tag < 6; ++tag) {
        connect(botonesTx[tag], &QPushButton::clicked, this, [this, tag] { ButtonTxClick(tag); });
        connect(casillasTx[tag], &QCheckBox::clicked, this, [this, tag] { CheckTxClick(tag); });
    }
    connect(CheckBoxEnableTX, &QCheckBox::clicked, this, [this] { CheckBoxEnableTXClick(); });
    connect(ButtonLimpiarQSO, &QPushButton::clicked, this, [this] { ButtonLimpiarQSOClick(); });
    connect(ButtonLimpiarTX, &QPushButton::clicked, this, [this] { ButtonLimpiarTXClick(); });
    connect(ButtonGuardarQSO, &QPushButton::clicked, this, [this] { ButtonGuardarQSOClick(); });
    connect(ButtonCopiarTX, &QPushButton::clicked, this, [this] { ButtonCopiarTXClick(); });
    ConectarControlesTX();
    // The pane shows neither caret nor selection; a double click answers
    // the line under the mouse (eventFilter).
    MemoQSO->setTextInteractionFlags(Qt::NoTextInteraction);
    InstalarDelegadoLista();
}

void TForm59::FuerzaColoresPropios()
{
    // The slot buttons and labels take the colours the sequencer gives
    // them in every visual style.
    QStyle *propio = QStyleFactory::create(QStringLiteral("Fusion"));
    // One style object serves the six buttons. setStyle does not take ownership, so the window
    // becomes its parent. If the factory returns null, the buttons keep the current style and only
    // the background filling is applied.
    if (propio)
        propio->setParent(this);
    for (QPushButton *b : {ButtonTx1, ButtonTx2, ButtonTx3, ButtonTx4, ButtonTx5, ButtonTx6}) {
        if (propio)
            b->setStyle(propio);
        b->setAutoFillBackground(true);
    }
    // A label normally lets its parent show through; with this set, the background colour of its
    // palette is painted.
    for (QLabel *l : {LabelTx1, LabelTx2, LabelTx3, LabelTx4, LabelTx5})
        l->setAutoFillBackground(true);
}

// ------------------------------------------------------------ the layout

void TForm59::RepartirPanelIzquierdo()
{
    // The layout can be asked for before the panels exist. GroupFrecuencia and PanelRXBar need no
    // test of their own because ConstruirPanelIzquierda creates them before the two zones tested
    // here.
    if (!PanelIzquierda || !PanelQSOZona || !PanelAguaZona)
        return;
    // The height shared by the list, the waterfall and the QSO zone. In the light theme a
    // 700-pixel window leaves 700 - 12 - 4 - 88 = 596 for the panel, and 596 - 46 - 76 - 16 = 458
    // remain here.
    const int disponible =
        PanelIzquierda->height() - GroupFrecuencia->height() - PanelRXBar->height() - margenesIzquierda_;
    const std::optional<TRepartoZonas> r = RepartoPanelIzquierdo(disponible);
    // With no result the zones keep their present heights, and the legend and the bottom panel are
    // not rearranged either.
    if (!r)
        return;
    // height() shows what the layout has applied and minimumHeight() what was last asked for; the
    // zone is left alone only if both agree. Skipping a needless setFixedHeight spares a new
    // layout pass on every resize.
    if (PanelQSOZona->height() != r->qso || PanelQSOZona->minimumHeight() != r->qso)
        PanelQSOZona->setFixedHeight(r->qso);
    if (PanelAguaZona->height() != r->agua || PanelAguaZona->minimumHeight() != r->agua)
        PanelAguaZona->setFixedHeight(r->agua);
    // The legend sits beside the QSO group in PanelQSOZona, so its room changes with that zone's
    // height.
    ColocarLeyenda();
    RepartirPanelInferior();
}

namespace
{

// The Sincro line at its longest is read whole: a font too wide for the
// label (another system's metrics) steps down until that line fits; the
// label's ellipsis is the last resort.
void AjustarLetraSincro(QLabel *l)
{
    // The width of this text decides the font size, so it must stay at least as long as the
    // longest line LabelUTC can show.
    static const QString kMasLarga = QStringLiteral("UTC 00:00:00 | 15 s | TX 15/45 I");
    QFont f = l->font();
    // Steps down by half a point and stops at 6: a font of 8 goes through 7.5, 7 and 6.5 to 6 at
    // the latest. The search starts from the label's current font, so it only ever reduces. A font
    // sized in pixels reports -1 points and is left alone.
    while (QFontMetrics(f).horizontalAdvance(kMasLarga) > l->contentsRect().width() && f.pointSizeF() > 6.0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    if (f != l->font())
        l->setFont(f);
}

} // namespace

void TForm59::RepartirPanelInferior()
{
    if (!PanelInferior || !GroupAudio || !GroupEstado || !GroupSincro)
        return;
    // The label's preferred height and the bar's present height go in, so the Sincro rectangles
    // follow the real font. An empty result leaves the panel as it is.
    const std::optional<TRepartoInferior> r =
        RepartoPanelInferior(PanelInferior->contentsRect().width(), GroupSincro->height(),
                             LabelUTC->sizeHint().height(), ProgressBarRanura->height());
    if (!r)
        return;
    // As with the zones' heights, both the applied and the requested width must match before the
    // call is skipped.
    if (GroupEstado->width() != r->anchoEstado || GroupEstado->minimumWidth() != r->anchoEstado)
        GroupEstado->setFixedWidth(r->anchoEstado);
    if (GroupSincro->width() != r->anchoSincro || GroupSincro->minimumWidth() != r->anchoSincro)
        GroupSincro->setFixedWidth(r->anchoSincro);
    // The widths of the two groups are applied even when the result holds no positions for the
    // controls; in that case the children stay where they were.
    if (!r->controles)
        return;
    // The rectangle must be set before AjustarLetraSincro runs, because that function measures the
    // text against the label's current width.
    LabelUTC->setGeometry(r->labelUTC);
    AjustarLetraSincro(LabelUTC);
    ProgressBarRanura->setGeometry(r->barraRanura);
    // From here the buttons, labels and mode list are only moved; their sizes come from
    // ConstruirPanelInferior. LabelEntrada and LabelSalida must be in place before the loop below,
    // which reads their x.
    ButtonIniciar->move(r->botonIniciar);
    ButtonParar->move(r->botonParar);
    LabelModo->move(r->labelModo);
    ComboBoxModo->move(r->comboModo);
    LabelEntrada->move(r->labelEntrada);
    LabelSalida->move(r->labelSalida);
    LabelVolRX->move(r->labelVolRX);
    LabelVolTX->move(r->labelVolTX);
    // A caption wider in our font than in the design's keeps a small gap
    // before its list.
    QRect entrada = r->comboEntrada, salida = r->comboSalida;
    // setLeft keeps the right edge, so the list gets narrower instead of sliding. With a caption
    // at x = 150 and 60 wide, a list planned at 205 starts at 214 and loses 9 pixels.
    for (const auto &[etiqueta, lista] :
         {std::pair<QLabel *, QRect *>{LabelEntrada, &entrada}, {LabelSalida, &salida}})
        lista->setLeft(std::max(lista->left(), etiqueta->x() + etiqueta->width() + 4));
    const std::pair<QWidget *, QRect> anchos[] = {{ComboBoxDispositivo, entrada},
                                                  {ComboBoxSalida, salida},
                                                  {TrackBarRX, r->trackRX},
                                                  {TrackBarTX, r->trackTX}};
    // Position and width come from the computed rectangles, but the height is the widget's own
    // size hint, so a list or slider is as tall as the style wants it.
    for (const auto &a : anchos)
        a.first->setGeometry(a.second.x(), a.second.y(), a.second.width(), a.first->sizeHint().height());
    PaintBoxNivel->setGeometry(r->nivel);
    // QRect::bottom() is the last row inside the rectangle, so the 1 puts the caption directly
    // below. A meter at y = 47 and 16 high has bottom 62, and the caption starts at 63.
    LabelNivel->move(r->nivel.x(), r->nivel.bottom() + 1);
}

void TForm59::CrearLeyenda()
{
    // The theme is read once and its colours are fixed into the widgets made here. Each call
    // creates two new groups and points the members at them, so it should run once, after
    // PanelLeyenda exists.
    const bool oscuro = TemaOscuro();
    PanelLeyenda->setAutoFillBackground(true);
    QPalette fondo = PanelLeyenda->palette();
    fondo.setColor(QPalette::Window,
                   oscuro ? QColor(32, 32, 32) : QApplication::palette().color(QPalette::Button));
    PanelLeyenda->setPalette(fondo);
    leyendaListaRX_ = Crear<TGrupoLeyenda>("GroupLeyendaListaRX", QStringLiteral("Lista RX"), PanelLeyenda);
    leyendaMiTX_ =
        Crear<TGrupoLeyenda>("GroupLeyendaMiTX", QStringLiteral("Mi TX y respuestas"), PanelLeyenda);
    const QColor texto = oscuro ? Qt::white : Qt::black;
    for (const TFilaLeyenda &f : FilasLeyenda(oscuro)) {
        // Group 0 belongs to the received list; any other number goes to the group of own
        // transmissions. Dots and text become children of that group, so the positions are
        // relative to it.
        QGroupBox *g = f.grupo == 0 ? leyendaListaRX_ : leyendaMiTX_;
        // A row may show several dots, placed 10 pixels apart: three colours starting at x = 8
        // land at 8, 18 and 28. The caption has its own position and does not shift with the
        // number of dots.
        int x = f.punto.x();
        for (const QColor &c : f.colores) {
            auto *p = new TPunto(c, g);
            p->move(x, f.punto.y());
            x += 10;
        }
        auto *l = new QLabel(f.texto, g);
        l->setFont(QFont(kFuenteGeneral, 8));
        Colorear(l, texto);
        // Needed after the font is set and because no layout sizes the label; otherwise the text
        // could be cut.
        l->adjustSize();
        l->move(f.etiqueta);
    }
    ColocarLeyenda();
}

void TForm59::ColocarLeyenda()
{
    // RepartirPanelIzquierdo calls this on its own schedule, perhaps before CrearLeyenda has made
    // the two groups. CrearLeyenda ends with a call of its own, so they are placed in either
    // order.
    if (!PanelLeyenda || !leyendaListaRX_ || !leyendaMiTX_)
        return;
    const std::optional<TColocacionLeyenda> c =
        ColocacionLeyenda(PanelLeyenda->width(), PanelLeyenda->height());
    if (!c)
        return;
    leyendaListaRX_->setGeometry(c->listaRX);
    leyendaMiTX_->setGeometry(c->miTX);
}

void TForm59::RestaurarGeometria()
{
    // In these states the window system decides the bounds, so saved ones are not applied over
    // them.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // The current bounds go in together with the four saved texts, and GeometriaGuardada decides
    // whether a usable rectangle results. pos() counts the frame while size() does not, which
    // matches what move and resize expect below.
    const std::optional<QRect> g =
        GeometriaGuardada(QRect(pos(), size()), LeerAjuste(QStringLiteral("FT8Left"), QStringLiteral("0")),
                          LeerAjuste(QStringLiteral("FT8Top"), QStringLiteral("0")),
                          LeerAjuste(QStringLiteral("FT8Width"), QString()),
                          LeerAjuste(QStringLiteral("FT8Height"), QString()));
    if (!g)
        return;
    resize(g->size());
    move(g->topLeft());
}

void TForm59::AjustarAAreaTrabajo()
{
    QScreen *pantalla = QGuiApplication::primaryScreen();
    if (!pantalla)
        return;
    const QRect area = pantalla->availableGeometry();
    if (!area.isValid())
        return;
    // extra is what the frame adds around the contents. The area is compared with the framed size,
    // but resize wants the inner one: with a frame of 1136 x 739 around 1120 x 700, extra is 16 x
    // 39, and a fitted 1136 x 720 would ask for 1120 x 681.
    const QRect marco = frameGeometry();
    const QSize extra = marco.size() - size();
    const QSize tamano = AjustarTamanoAArea(marco.size(), area);
    if (tamano != marco.size())
        resize(tamano - extra);
    // The window may refuse to be smaller than its minimum.
    const QPoint pos = AjustarPosicionAArea(QRect(marco.topLeft(), size() + extra), area);
    // The local pos hides QWidget::pos() in this block. Moving only on a difference leaves a
    // window that already fits where it is.
    if (pos != marco.topLeft())
        move(pos);
}

void TForm59::AjustarRellenoTema()
{
    // The dark theme runs its panels to the window's edge; the light one leaves 6 pixels on each
    // side, which reduces the height RepartirPanelIzquierdo has to share.
    const int relleno = TemaOscuro() ? 0 : 6;
    layoutVentana_->setContentsMargins(relleno, relleno, relleno, relleno);
}

void TForm59::AjustarMargenesTema()
{
    // The dark theme keeps the zero spacing set by the builders, and margenesIzquierda_ is left as
    // it was.
    if (TemaOscuro())
        return;
    layoutIzquierda_->setSpacing(4);
    layoutDerecha_->setSpacing(4);
    layoutCentro_->setSpacing(4);
    layoutVentana_->setSpacing(4);
    layoutInferior_->setSpacing(4);
    // Band group and receive bar below, waterfall and QSO zones above.
    margenesIzquierda_ = 4 * 4;
}

void TForm59::AjustarTamanosAFuentes()
{
    // The design's pixel sizes were made for its own fonts. Where ours need
    // more room, a panel or the window grows instead of cutting a text.
    const std::pair<QWidget *, int> anchos[] = {
        {PanelDerecha, 380}, {GroupOpcionesMuro, 122}, {PanelQSOBoton, 100}, {PanelLeyenda, 195}};
    // The design width is the lower bound: if the right panel needs 402 pixels it gets 402, if it
    // needs 365 it stays at 380. PanelLeyenda has no layout and so no valid minimum hint, which
    // leaves it at 195.
    for (const auto &[w, diseno] : anchos)
        w->setFixedWidth(std::max(diseno, w->minimumSizeHint().width()));
    // Asked for after the widths are settled, since it includes them. The window's layout is set
    // not to constrain its size, so the minimum has to be passed on by hand.
    const QSize contenido = layoutVentana_->minimumSize();
    setMinimumSize(contenido.expandedTo(QSize(1120, 700)));
    // Grows the window up to the new minimum but does not shrink one that is already larger.
    resize(size().expandedTo(minimumSize()));
}

void TForm59::QuitarFuentePadre(QWidget *w)
{
    // The font's values do not change. Marking every property as set on the widget itself stops a
    // later font change in its parent from flowing into it.
    QFont f = w->font();
    f.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(f);
}

void TForm59::TitulosGruposNegrita()
{
    const std::function<void(QWidget *)> recorrer = [&recorrer](QWidget *padre) {
        // children() also returns layouts and timers, which the cast filters out. Plain widgets
        // are still descended into, since the groups sit several panels deep.
        for (QObject *o : padre->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w)
                continue;
            if (auto *g = qobject_cast<QGroupBox *>(w)) {
                // The contents must be detached before the group turns bold, or they would inherit
                // the weight along with the title. A nested group such as GroupInformeFreq is
                // first detached as plain by GroupControl, then made bold when the walk reaches
                // it, after its own contents are detached in turn.
                for (QWidget *dentro : g->findChildren<QWidget *>())
                    QuitarFuentePadre(dentro);
                QFont f = g->font();
                f.setBold(true);
                g->setFont(f);
            }
            recorrer(w);
        }
    };
    recorrer(this);
}

// ----------------------------------------------------------- fonts, theme

void TForm59::LlenarCombosLetra()
{
    // Clearing first lets the function run again without doubling the entries.
    ComboBoxLetraRX->clear();
    ComboBoxLetraRX->addItems(LetrasRX());
    const int rx = AjusteLetraRX(LeerAjuste(QStringLiteral("FT8LetraRX"), QStringLiteral("9")));
    int i = ComboBoxLetraRX->findText(QString::number(rx));
    // findText returns -1 when the saved size is not among the entries; the list then falls back
    // to 9. FLetraRX is read back from the list, so the font used is the one shown.
    ComboBoxLetraRX->setCurrentIndex(i >= 0 ? i : ComboBoxLetraRX->findText(QStringLiteral("9")));
    FLetraRX = ComboBoxLetraRX->currentText().toInt();
    QFont lista = ListView1->font();
    lista.setPointSize(FLetraRX);
    ListView1->setFont(lista);

    ComboBoxLetraQSO->clear();
    ComboBoxLetraQSO->addItems(LetrasQSO());
    const int qso = AjusteLetraQSO(LeerAjuste(QStringLiteral("FT8LetraQSO"), QStringLiteral("9")));
    i = ComboBoxLetraQSO->findText(QString::number(qso));
    // Same fallback as for the received list. The size goes into a copy of the pane's own font, so
    // the fixed-pitch family is kept.
    ComboBoxLetraQSO->setCurrentIndex(i >= 0 ? i : ComboBoxLetraQSO->findText(QStringLiteral("9")));
    QFont memo = MemoQSO->font();
    memo.setPointSize(ComboBoxLetraQSO->currentText().toInt());
    MemoQSO->setFont(memo);
}

void TForm59::ComboBoxLetraRXChange()
{
    // The size is held between 7 and 11, so a 12 would be used and saved as 11.
    FLetraRX = std::clamp(LeerEnteroFT8(ComboBoxLetraRX->currentText(), 9), 7, 11);
    QFont f = ListView1->font();
    f.setPointSize(FLetraRX);
    ListView1->setFont(f);
    // The column widths are adjusted after the new font is in place, and the rows are painted on
    // the viewport, so that is the widget to refresh.
    AjustarColumnasLista();
    ListView1->viewport()->update();
    GuardarAjuste(QStringLiteral("FT8LetraRX"), QString::number(FLetraRX));
}

void TForm59::ComboBoxLetraQSOChange()
{
    // The pane allows a wider range than the list, 6 to 20, and the limited value is what gets
    // saved.
    const int v = std::clamp(LeerEnteroFT8(ComboBoxLetraQSO->currentText(), 9), 6, 20);
    QFont f = MemoQSO->font();
    f.setPointSize(v);
    MemoQSO->setFont(f);
    GuardarAjuste(QStringLiteral("FT8LetraQSO"), QString::number(v));
}

void TForm59::ColorearMemoQSO()
{
    // FColorTextoMemo keeps the plain text colour that matches the background chosen here, so the
    // two must be set together.
    const bool oscuro = TemaOscuro();
    FColorTextoMemo = oscuro ? QColor(Qt::white) : QColor(Qt::black);
    QPalette p = MemoQSO->palette();
    p.setColor(QPalette::Base, oscuro ? QColor(32, 32, 32) : QColor(Qt::white));
    p.setColor(QPalette::Text, FColorTextoMemo);
    MemoQSO->setPalette(p);
    // The palette colours text that has no colour of its own, while setTextColor affects what is
    // inserted from now on. Text already in the pane with an explicit colour keeps it.
    MemoQSO->setTextColor(FColorTextoMemo);
}
