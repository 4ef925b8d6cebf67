// The contact entry panel: the handlers of its fields, boxes, timers and add
// options, the duplicate mark and call lists over the log, and the parking
// of the panel while a contact from elsewhere goes through the add button.
// Nothing here pumps the event loop: a keystroke's work runs to its end.
#include "mainwindow/entry_panel.h"

#include "logbooks/log_header.h"
#include "logcore/callsign_lookup.h"
#include "logcore/number_parse.h"
#include "mainwindow/add_contact.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/station_info.h"
#include "mainwindow/status_bar.h"
#include "platform/clock.h"
#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "platform/watchdog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace
{

bool EsModoDeTonos(const QString &modo)
{
    return modo == QLatin1String("PSK") || modo == QLatin1String("RTTY") || modo == QLatin1String("CW");
}

// A report nobody typed for this contact: one of the defaults, or nothing.
bool EsInformePorDefecto(const QString &r)
{
    return r.isEmpty() || r == QLatin1String("59") || r == QLatin1String("599") || r == QLatin1String("+00");
}

// Upper case as it is typed: the text reaches the field (and its change
// handler) already in capitals, so a keystroke is handled once.
class TValidadorMayusculas : public QValidator
{
  public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = orv::MayusculasCp1252(input);
        return Acceptable;
    }
};

// VCL-style key press: the typed character, Enter as CR, Backspace, Tab and
// Escape as their control characters; 0 for keys that type nothing.
QChar CaracterDeTecla(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(u'\r');
    case Qt::Key_Backspace:
        return QChar(u'\b');
    case Qt::Key_Tab:
        return QChar(u'\t');
    case Qt::Key_Escape:
        return QChar(u'\x1b');
    default:
        return e->text().isEmpty() ? QChar() : e->text().at(0);
    }
}

// Focus changes that are the operator moving between controls, not the
// window losing or regaining the desktop's focus or a menu opening.
bool CambioDeFocoPropio(const QFocusEvent *e)
{
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

void PonerTextoCombo(QComboBox *combo, const QString &texto)
{
    const int i = combo->findText(texto);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->isEditable())
        combo->setEditText(texto);
    else
        combo->setCurrentIndex(-1);
}

void LeerSeleccion(const QLineEdit *e, int &inicio, int &largo)
{
    if (e->hasSelectedText()) {
        inicio = e->selectionStart();
        largo = int(e->selectedText().size());
    } else {
        inicio = e->cursorPosition();
        largo = 0;
    }
}

// The text, then the selection start clamped to the text and the length to
// what is left after it (negative values count as 0).
void PonerTextoYSeleccion(QLineEdit *e, const QString &texto, int inicio, int largo)
{
    e->setText(texto);
    const int n = int(e->text().size());
    inicio = std::clamp(inicio, 0, n);
    largo = std::clamp(largo, 0, n - inicio);
    if (largo > 0)
        e->setSelection(inicio, largo);
    else
        e->setCursorPosition(inicio);
}

void PonerColorLinea(QFrame *linea, const QColor &color)
{
    if (!linea)
        return;
    QPalette p = linea->palette();
    p.setColor(QPalette::Window, color);
    linea->setPalette(p);
}

} // namespace

bool EsModoFT(const QString &modo)
{
    return modo == QLatin1String("FT8") || modo == QLatin1String("FT4") || modo == QLatin1String("FT2");
}

// ------------------------------------------------------------------ Tables

const QStringList &ListaModosPanel()
{
    // The log books' mode list, with the name the window is built with.
    static const QStringList modos = [] {
        QStringList l = ModosEstandar();
        l.replace(l.indexOf(QStringLiteral("DIGITALVOICE")), QStringLiteral("DVOICE"));
        return l;
    }();
    return modos;
}

ResultadoFrecuencia BandaDeTextoFrecuencia(const QString &texto)
{
    ResultadoFrecuencia r;
    if (texto.trimmed().isEmpty())
        return r;
    const double mhz = ParseLooseFloatDef(texto, -1);
    if (mhz < 0)
        return r;
    r.banda = NombreBandaDeMhz(mhz);
    r.tipo = r.banda.isEmpty() ? ResultadoFrecuencia::FueraDeBanda : ResultadoFrecuencia::Banda;
    return r;
}

QString TextoFrecuenciaFueraDeBanda()
{
    return QStringLiteral("La frecuencia debe de tener los MHZ separados del resto por un punto\r\n"
                          "y debe estar dentro de las asignadas para el uso por radioaficionados.\r\n"
                          "Ejemplo: 7.000 MHZ");
}

QString InformePorDefectoDeModo(int posicion, const QString &modo)
{
    QString r =
        (posicion == 1 || posicion == 4 || posicion == 5) ? QStringLiteral("599") : QStringLiteral("59");
    if (EsModoFT(modo))
        r = QStringLiteral("+00");
    return r;
}

void InformesAlEntrarIndicativo(int posicion, const QString &modo, bool contactoEnCurso, QString &rstRec,
                                QString &rstEnv)
{
    QString *const campos[] = {&rstRec, &rstEnv};
    const bool fonia = posicion == 0 || posicion == 2 || posicion == 3;
    if (!contactoEnCurso) {
        if (fonia && (rstRec == QLatin1String("599") || rstEnv == QLatin1String("599")))
            rstRec = rstEnv = QStringLiteral("59");
        if (EsModoDeTonos(modo))
            rstRec = rstEnv = QStringLiteral("599");
        if (EsModoFT(modo))
            rstRec = rstEnv = QStringLiteral("+00");
        return;
    }
    for (QString *c : campos) {
        if (!EsInformePorDefecto(*c))
            continue;
        if (fonia && *c == QLatin1String("599"))
            *c = QStringLiteral("59");
        if (EsModoDeTonos(modo))
            *c = QStringLiteral("599");
        if (EsModoFT(modo))
            *c = QStringLiteral("+00");
    }
}

QString HoraUTC()
{
    const QTime t = orv::NowUtc().toUTC().time();
    return QStringLiteral("%1:%2")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString FechaUTC()
{
    const QDate d = orv::NowUtc().toUTC().date();
    return QStringLiteral("%1/%2/%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString QuitarBlancos(const QString &texto)
{
    if (!texto.contains(QLatin1Char(' ')))
        return texto;
    QString r = texto;
    r.remove(QLatin1Char(' '));
    return r;
}

// ------------------------------------------------------------ Field colours

QColor ColorCampo(const QWidget *campo)
{
    return campo->palette().color(QPalette::Base);
}

void PonerColorCampo(QWidget *campo, const QColor &color)
{
    if (ColorCampo(campo) == color)
        return;
    QPalette p = campo->palette();
    p.setColor(QPalette::Base, color);
    campo->setPalette(p);
}

void ColorNormalCampo(QWidget *campo)
{
    PonerColorCampo(campo, QApplication::palette(campo).color(QPalette::Base));
}

// ------------------------------------------------------------ The handlers

namespace
{

// Key presses and focus changes of the panel's fields, handed to the
// window's handlers under their VCL names.
class TFiltroPanelEntrada : public QObject
{
  public:
    TFiltroPanelEntrada(TForm1 *form) : QObject(form), f_(form) {}

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(ev);
            QChar key = CaracterDeTecla(k);
            if (key.isNull())
                return false;
            const QChar antes = key;
            if (obj == f_->Edit1)
                f_->Edit1KeyPress(key);
            else if (obj == f_->Edit2)
                f_->Edit2KeyPress(key);
            else if (obj == f_->Edit3)
                f_->Edit3KeyPress(key);
            else if (obj == f_->Edit4)
                f_->Edit4KeyPress(key);
            else if (obj == f_->Edit5)
                f_->Edit5KeyPress(key);
            return key != antes;
        }
        case QEvent::FocusIn:
            if (!CambioDeFocoPropio(static_cast<QFocusEvent *>(ev)))
                return false;
            if (obj == f_->Edit1)
                f_->Edit1Enter();
            else if (obj == f_->Edit6)
                f_->Edit6Enter();
            return false;
        case QEvent::FocusOut:
            if (obj == f_->Edit4 && CambioDeFocoPropio(static_cast<QFocusEvent *>(ev)))
                f_->Edit4Exit();
            return false;
        default:
            return false;
        }
    }

  private:
    TForm1 *f_;
};

} // namespace

void TForm1::ConectarPanelEntrada()
{
    indiceIndicativos_ = std::make_unique<TIndiceIndicativos>(&StringGrid1);

    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit5, Edit6})
        e->setValidator(new TValidadorMayusculas(e));
    ComboBox1->setValidator(new TValidadorMayusculas(ComboBox1));

    auto *filtro = new TFiltroPanelEntrada(this);
    filtro->setObjectName(QStringLiteral("FiltroPanelEntrada"));
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6})
        e->installEventFilter(filtro);

    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm1::Edit2Change);
    connect(Edit3, &QLineEdit::textChanged, this, &TForm1::Edit3Change);
    connect(Edit4, &QLineEdit::textChanged, this, &TForm1::Edit4Change);
    connect(Edit6, &QLineEdit::textChanged, this, &TForm1::Edit6Change);
    // A time or date marked by a refused add loses its mark once it
    // changes: typed again, or following the clock again.
    for (QLineEdit *e : {MaskEdit1, MaskEdit2})
        connect(e, &QLineEdit::textChanged, this, [e] { ColorNormalCampo(e); });

    // The operator's choices run the change handlers; a band or mode set by
    // code (the frequency, the rig, a parked panel put back) only brings the
    // duplicate mark up to date.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox1Change);
    connect(ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Change);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm1::MarcarComboCambiado);
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &TForm1::MarcarComboCambiado);

    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);

    ConectarAcciones({
        {EnviarNimbalog1, &TForm1::EnviarNimbalog1Click},
        {EnviareQSL1, &TForm1::EnviareQSL1Click},
        {EnviarMyeQSL1, &TForm1::EnviarMyeQSL1Click},
        {EnviaralDXClster1, &TForm1::EnviaralDXClster1Click},
        {ActivarComentario1, &TForm1::ActivarComentario1Click},
    });

    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    temporizadorFrecuencia_ = new QTimer(this);
    temporizadorFrecuencia_->setSingleShot(true);
    temporizadorFrecuencia_->setInterval(1000);
    connect(temporizadorFrecuencia_, &QTimer::timeout, this, &TForm1::GuardarUltimaFrecuencia);

    // "DUPE!" is shorter than the add caption: the button keeps its width
    // so the mark never moves the panel's layout.
    SpeedButton1->setMinimumWidth(SpeedButton1->sizeHint().width());

    CheckBox2Click();
    ReiniciarBotonAnadir();
    // The first tick arms the UI heartbeat; the creation itself does not.
    // The clock is filled at once, not a tick later.
    MostrarHoraUTC();
    Timer1->start();
}

void TForm1::SoltarPanelEntrada()
{
    // The window is going: its fields lose the focus as they are hidden,
    // and those events must no longer reach the window's handlers.
    delete findChild<QObject *>(QStringLiteral("FiltroPanelEntrada"), Qt::FindDirectChildrenOnly);
    // A frequency typed in the last second still reaches config.ini.
    GuardarUltimaFrecuencia();
}

void TForm1::MarcarComboCambiado()
{
    if (!Edit1->text().trimmed().isEmpty())
        compruebapartereves(Edit1->text());
}

void TForm1::Edit1Change()
{
    const QString indi = Edit1->text();
    if (indi.isEmpty()) {
        // Nothing typed: no list and no mark left over from the last call.
        compruebapartereves(indi);
    } else {
        // The typed call is no logged row: the panel uses the entity's own
        // position, never the locator of whatever row is selected.
        try {
            MostrarContactoActual(::damedatos(indi, ComboBox1->currentText()));
        } catch (...) {
        }
        compruebapartereves(indi);
    }
    ColorNormalCampo(Edit1);
}

void TForm1::Edit1Enter()
{
    Edit6->clear();
    QString rec = Edit2->text(), env = Edit3->text();
    InformesAlEntrarIndicativo(ComboBox2->currentIndex(), ComboBox2->currentText(),
                               !Edit1->text().trimmed().isEmpty(), rec, env);
    if (rec != Edit2->text())
        Edit2->setText(rec);
    if (env != Edit3->text())
        Edit3->setText(env);
}

void TForm1::Edit1KeyPress(QChar &Key)
{
    if (Key != QChar(u'\r'))
        return;
    Key = QChar();
    if (CheckBox2->isChecked())
        SpeedButton1->click();
    else if (Edit5->isEnabled())
        Edit5->setFocus(Qt::TabFocusReason);
    else
        Edit2->setFocus(Qt::TabFocusReason);
}

void TForm1::Edit2Change()
{
    ColorNormalCampo(Edit2);
}

void TForm1::Edit2KeyPress(QChar &Key)
{
    if (Key != QChar(u'\r'))
        return;
    Key = QChar();
    Edit3->setFocus(Qt::TabFocusReason);
}

void TForm1::Edit3Change()
{
    ColorNormalCampo(Edit3);
}

void TForm1::Edit3KeyPress(QChar &Key)
{
    if (Key != QChar(u'\r'))
        return;
    Key = QChar();
    SpeedButton1->click();
}

void TForm1::Edit5KeyPress(QChar &Key)
{
    if (Key != QChar(u'\r'))
        return;
    Key = QChar();
    SpeedButton1->click();
}

void TForm1::Edit4KeyPress(QChar &Key)
{
    const char16_t c = Key.unicode();
    // Editing commands (control characters) pass; of the typed characters
    // only digits and the point.
    if (c < 0x20 || c == u'.' || (c >= u'0' && c <= u'9'))
        return;
    Key = QChar();
}

void TForm1::Edit4Change()
{
    // "LastFreq" follows the field, but config.ini is rewritten once the
    // field has been quiet for a second (or is left), not on every
    // keystroke or every step of the rig's dial.
    frecuenciaPendiente_ = Edit4->text();
    hayFrecuenciaPendiente_ = true;
    if (temporizadorFrecuencia_)
        temporizadorFrecuencia_->start();
}

void TForm1::GuardarUltimaFrecuencia()
{
    if (temporizadorFrecuencia_)
        temporizadorFrecuencia_->stop();
    if (!hayFrecuenciaPendiente_)
        return;
    hayFrecuenciaPendiente_ = false;
    const QString ini = RutaConfig();
    if (leekey(ini, QStringLiteral("LastFreq")) != frecuenciaPendiente_)
        grabakey(ini, QStringLiteral("LastFreq"), frecuenciaPendiente_);
}

void TForm1::Edit4Exit()
{
    GuardarUltimaFrecuencia();
    CambioBanda();
}

void TForm1::CambioBanda()
{
    const ResultadoFrecuencia r = BandaDeTextoFrecuencia(Edit4->text());
    switch (r.tipo) {
    case ResultadoFrecuencia::Nada:
        return;
    case ResultadoFrecuencia::Banda:
        PonerTextoCombo(ComboBox1, r.banda);
        return;
    case ResultadoFrecuencia::FueraDeBanda:
        orv::ShowMessage(TextoFrecuenciaFueraDeBanda(), this);
        Edit4->setFocus(Qt::OtherFocusReason);
        Edit4->selectAll();
        // Left through the focus, the field clears its selection once this
        // handler returns: select again right after.
        QTimer::singleShot(0, Edit4, [e = Edit4] {
            if (e->hasFocus())
                e->selectAll();
        });
        return;
    }
}

void TForm1::Edit6Change()
{
    compruebabuscar(Edit6->text());
}

void TForm1::Edit6Enter()
{
    Edit6->clear();
}

void TForm1::ComboBox1Change()
{
    compruebapartereves(Edit1->text());
    grabakey(RutaConfig(), QStringLiteral("LastBand"),
             QString::number(ComboBox1->findText(ComboBox1->currentText(),
                                                 Qt::MatchFixedString | Qt::MatchCaseSensitive)));
    if (Servicios().RigConectado())
        return;
    const QString f = FrecuenciaPorDefectoDeBanda(ComboBox1->currentText());
    if (!f.isEmpty())
        Edit4->setText(f);
}

void TForm1::ComboBox2Change()
{
    compruebapartereves(Edit1->text());
    PonerInformesDeModo();
}

void TForm1::PonerInformesDeModo()
{
    const QString r = InformePorDefectoDeModo(ComboBox2->currentIndex(), ComboBox2->currentText());
    Edit2->setText(r);
    Edit3->setText(r);
}

void TForm1::CheckBox1Click()
{
    const bool tiempoReal = CheckBox1->isChecked();
    MaskEdit1->setEnabled(!tiempoReal);
    MaskEdit2->setEnabled(!tiempoReal);
}

void TForm1::CheckBox2Click()
{
    // Green marks the path Enter takes from the callsign field: straight to
    // the add (Shape5..7) when ticked, through the reports (Shape2, 8, 9)
    // when not.
    const bool directo = CheckBox2->isChecked();
    for (QFrame *l : {Shape2, Shape8, Shape9})
        PonerColorLinea(l, directo ? QColor(Qt::red) : QColor(Qt::green));
    for (QFrame *l : {Shape5, Shape6, Shape7})
        PonerColorLinea(l, directo ? QColor(Qt::green) : QColor(Qt::red));
}

void TForm1::Timer1Timer()
{
    LatidoUI();
    MostrarHoraUTC();
}

void TForm1::MostrarHoraUTC()
{
    const QString hora = HoraUTC();
    if (Label33->text() != hora)
        Label33->setText(hora);
    if (!CheckBox1->isChecked())
        return;
    if (MaskEdit1->text() != hora)
        MaskEdit1->setText(hora);
    const QString fecha = FechaUTC();
    if (MaskEdit2->text() != fecha)
        MaskEdit2->setText(fecha);
}

void TForm1::Timer2Timer()
{
    Label39->setVisible(false);
    Timer2->stop();
}

void TForm1::EnviarNimbalog1Click()
{
    EstadoPanel(8, EnviarNimbalog1->isChecked() ? QStringLiteral("Nimbalog: ON")
                                                : QStringLiteral("Nimbalog: OFF"));
}

void TForm1::EnviareQSL1Click()
{
    const QString ini = RutaConfig();
    if (!EnviareQSL1->isChecked()) {
        grabakey(ini, QStringLiteral("SendeQSL"), QStringLiteral("FALSE"));
        EstadoPanel(3, QStringLiteral("eQSL: OFF"));
        return;
    }
    // The password lives in the credential store; an old config.ini that
    // still holds it in clear hands it over first.
    orv::MigrarSecretoDeConfig(QStringLiteral("eQSLPass"));
    const QString pass = orv::LeeSecreto(QStringLiteral("eQSLPass"));
    const QString user = leekey(ini, QStringLiteral("eQSLUser"));
    if (!pass.isEmpty() && !user.isEmpty()) {
        grabakey(ini, QStringLiteral("SendeQSL"), QStringLiteral("TRUE"));
        EstadoPanel(3, QStringLiteral("eQSL: ON"));
    } else {
        EstadoPanel(3, QStringLiteral("eQSL: sin configurar"));
        MostrarServiciosExternosEQSL();
    }
}

void TForm1::EnviarMyeQSL1Click()
{
    grabakey(RutaConfig(), QStringLiteral("PonerMyeQSL"),
             EnviarMyeQSL1->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TForm1::EnviaralDXClster1Click()
{
    const bool marcado = EnviaralDXClster1->isChecked();
    grabakey(RutaConfig(), QStringLiteral("EnviarCluster"),
             marcado ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    if (marcado && !Servicios().RigConectado()) {
        EnviaralDXClster1->setChecked(false);
        orv::ShowMessage(
            QStringLiteral(
                "Para enviar un spot tienes que estar conectado a uno y el CAT en funcionamiento..."),
            this);
    }
}

void TForm1::ActivarComentario1Click()
{
    const QString ini = RutaConfig();
    if (ActivarComentario1->isChecked()) {
        Permanente = QStringLiteral("1");
        EstadoPanel(7, QStringLiteral("Comentario: ON"));
        if (Form3)
            Form3->CheckBox1->setChecked(true);
        grabakey(ini, QStringLiteral("Mantener"), QStringLiteral("1"));
    } else {
        grabakey(ini, QStringLiteral("Mantener"), QStringLiteral("0"));
        Permanente = QStringLiteral("0");
        if (Form3)
            Form3->CheckBox1->setChecked(false);
        EstadoPanel(7, QStringLiteral("Comentario: OFF"));
    }
}

// ------------------------------------------------------ Duplicates, lists

void TForm1::ReiniciarBotonAnadir()
{
    QPalette p = SpeedButton1->palette();
    const QString estilo = EstiloActivo();
    if (estilo.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0)
        p.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::WindowText));
    else if (estilo.compare(QLatin1String("Carbon"), Qt::CaseInsensitive) == 0)
        p.setColor(QPalette::ButtonText, Qt::white);
    if (p != SpeedButton1->palette())
        SpeedButton1->setPalette(p);
    if (!SpeedButton1->font().bold()) {
        QFont f = SpeedButton1->font();
        f.setBold(true);
        SpeedButton1->setFont(f);
    }
    if (SpeedButton1->text() != QLatin1String("&Añadir QSO"))
        SpeedButton1->setText(QStringLiteral("&Añadir QSO"));
}

void TForm1::compruebapartereves(const QString &indi)
{
    ReiniciarBotonAnadir();
    const QString llamada = QuitarBlancos(indi);
    if (llamada.size() < 2) {
        ListBox1->clear();
        return;
    }
    // The mark tells that this very call was worked on this band and mode;
    // a longer call that merely begins with what is typed is listed but
    // does not mark.
    const TIndiceIndicativos::Resultado r =
        indiceIndicativos_->Comprobar(llamada, ComboBox1->currentText(), ComboBox2->currentText());
    if (r.trabajado) {
        QPalette p = SpeedButton1->palette();
        p.setColor(QPalette::ButtonText, Qt::red);
        SpeedButton1->setPalette(p);
        SpeedButton1->setText(QStringLiteral("DUPE!"));
    }
    MostrarFilas(r.filas);
}

void TForm1::compruebabuscar(const QString &indi)
{
    const QString llamada = QuitarBlancos(indi);
    if (llamada.size() < 2) {
        ListBox1->clear();
        return;
    }
    MostrarFilas(indiceIndicativos_->Empiezan(llamada));
}

void TForm1::Busca(const QString &indi)
{
    MostrarFilas(indiceIndicativos_->Iguales(QuitarBlancos(indi)));
}

void TForm1::MostrarFilas(const std::vector<int> &filas)
{
    std::vector<QStringView> textos;
    textos.reserve(filas.size());
    for (int fila : filas)
        textos.push_back(indiceIndicativos_->Texto(fila));
    ListBox1->PonerTextos(textos);
}

// ------------------------------------------------------ The parked panel

void TForm1::GuardarEntradaQSO(TEntradaQSO &entrada, bool forzar)
{
    entrada = TEntradaQSO{};
    entrada.Activa = forzar || !Edit1->text().trimmed().isEmpty();
    if (!entrada.Activa)
        return;
    entrada.Call = Edit1->text();
    entrada.RstEnv = Edit2->text();
    entrada.RstRec = Edit3->text();
    entrada.Frec = Edit4->text();
    entrada.Matri = Edit5->text();
    entrada.Banda = ComboBox1->currentText();
    entrada.Modo = ComboBox2->currentText();
    entrada.Fecha = MaskEdit2->text();
    entrada.Hora = MaskEdit1->text();
    entrada.ColorEdit1 = ColorCampo(Edit1);
    entrada.ColorEdit5 = ColorCampo(Edit5);
    entrada.Foco = QApplication::focusWidget();
    LeerSeleccion(Edit1, entrada.Sel1, entrada.SelLen1);
    LeerSeleccion(Edit2, entrada.Sel2, entrada.SelLen2);
    LeerSeleccion(Edit3, entrada.Sel3, entrada.SelLen3);
    LeerSeleccion(Edit4, entrada.Sel4, entrada.SelLen4);
    LeerSeleccion(Edit5, entrada.Sel5, entrada.SelLen5);
    LeerSeleccion(MaskEdit1, entrada.SelM1, entrada.SelLenM1);
    LeerSeleccion(MaskEdit2, entrada.SelM2, entrada.SelLenM2);
}

void TForm1::RestaurarEntradaQSO(const TEntradaQSO &entrada)
{
    if (!entrada.Activa)
        return;
    PonerTextoCombo(ComboBox1, entrada.Banda);
    PonerTextoCombo(ComboBox2, entrada.Modo);
    PonerTextoYSeleccion(Edit2, entrada.RstEnv, entrada.Sel2, entrada.SelLen2);
    PonerTextoYSeleccion(Edit3, entrada.RstRec, entrada.Sel3, entrada.SelLen3);
    PonerTextoYSeleccion(Edit4, entrada.Frec, entrada.Sel4, entrada.SelLen4);
    PonerTextoYSeleccion(Edit5, entrada.Matri, entrada.Sel5, entrada.SelLen5);
    PonerTextoYSeleccion(MaskEdit2, entrada.Fecha, entrada.SelM2, entrada.SelLenM2);
    PonerTextoYSeleccion(MaskEdit1, entrada.Hora, entrada.SelM1, entrada.SelLenM1);
    // The callsign last: its change handling works out the "Contacto
    // Actual" panel and the mark again for the restored band and mode.
    const bool igual = Edit1->text() == entrada.Call;
    PonerTextoYSeleccion(Edit1, entrada.Call, entrada.Sel1, entrada.SelLen1);
    if (igual)
        Edit1Change();
    if (entrada.ColorEdit1.isValid())
        PonerColorCampo(Edit1, entrada.ColorEdit1);
    if (entrada.ColorEdit5.isValid())
        PonerColorCampo(Edit5, entrada.ColorEdit5);
    QWidget *foco = entrada.Foco.data();
    if (foco && foco->isEnabled() && foco->isVisible() && foco->focusPolicy() != Qt::NoFocus &&
        QApplication::activeWindow() == this && QApplication::focusWidget() != foco)
        foco->setFocus(Qt::OtherFocusReason);
}
