/*
 * Gathers the service login windows in one tabbed dialog and runs a separate HamQTH login form.
 * TFormServicios moves existing windows into its tabs the first time it is shown, filters their
 * close and Escape events while they are there, and releases those it does not own when it is
 * destroyed. TForm42 passes its login result through a hidden text box: conecta writes the reply
 * into Memo1, whose change signal runs decodifica at once. Both report through the callbook host,
 * which may be null.
 */
#include "services/callbook/services_dialog.h"

#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_host.h"
#include "services/callbook/callbook_windows.h"
#include "services/club/club_login_window.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

// Form42 and FormServicios start null; nothing here assigns them.
TFormServicios *FormServicios = nullptr;
TForm42 *Form42 = nullptr;

namespace
{

// Adds an empty page that the tab widget owns. FormShow later places a login window in it.
QWidget *Pestana(QTabWidget *paginas, const char *nombre, const QString &titulo)
{
    auto *w = new QWidget(paginas);
    w->setObjectName(QLatin1String(nombre));
    paginas->addTab(w, titulo);
    return w;
}

} // namespace

// ---- TFormServicios ----------------------------------------------------------------

TFormServicios::TFormServicios(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormServicios"));
    setWindowTitle(QStringLiteral("Servicios externos"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(340, 300);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 324, 249);
    TabOrv = Pestana(PageControl1, "TabOrv", QStringLiteral("Orv"));
    TabEQSL = Pestana(PageControl1, "TabEQSL", QStringLiteral("eQSL"));
    TabQRZ = Pestana(PageControl1, "TabQRZ", QRZWebName());
    TabHamQTH = Pestana(PageControl1, "TabHamQTH", QStringLiteral("HamQTH"));
    PageControl1->setCurrentIndex(0);

    ButtonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    ButtonCerrar->setObjectName(QStringLiteral("ButtonCerrar"));
    ButtonCerrar->setGeometry(340 - 8 - 90, 300 - 8 - 28, 90, 28);
    connect(ButtonCerrar, &QPushButton::clicked, this, &TFormServicios::ButtonCerrarClick);
    FormCreate();
}

TFormServicios::~TFormServicios()
{
    // The windows placed in the tabs belong to the program, not to this
    // dialog (the HamQTH window excepted): they leave before it goes.
    for (QWidget *w : std::as_const(colocadas_)) {
        // The HamQTH window stays in its tab and is deleted with it. A null entry is a window that
        // has already gone.
        if (!w || w == FormHamQTH)
            continue;
        w->removeEventFilter(this);
        w->hide();
        // Detaching has to happen in this body: Qt deletes child widgets right after it, and a
        // window still in a tab would be deleted too.
        w->setParent(nullptr);
    }
}

void TFormServicios::FormCreate()
{
    // Creates the HamQTH window only if there is none yet. It starts hidden and is placed in its
    // tab by FormShow.
    if (!FormHamQTH) {
        FormHamQTH = new TFormHamQTH(this);
        FormHamQTH->hide();
        // Clears the global when the window is deleted with its dialog, so the next TFormServicios
        // builds a new one instead of using a dangling pointer.
        connect(FormHamQTH, &QObject::destroyed, [] { FormHamQTH = nullptr; });
    }
}

void TFormServicios::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The first show places the windows and adapts them to the tabs; later shows only make them
// visible again. Placing waits until now because the other windows are created elsewhere and may
// not exist when this dialog is constructed.
void TFormServicios::FormShow()
{
    CallbookHost *host = AnfitrionCallbook();
    QWidget *eqsl = host ? host->VentanaAccesoEQSL() : nullptr;
    if (!FEmbebido) {
        // Set before placing, so the height added to Form21 below is added once and not at every
        // show.
        FEmbebido = true;
        const struct {
            QWidget *ventana;
            QWidget *pestana;
        } lugares[] = {{Form21, TabOrv}, {eqsl, TabEQSL}, {Form20, TabQRZ}, {FormHamQTH, TabHamQTH}};
        for (const auto &l : lugares) {
            // A window that does not exist at this first show leaves its tab empty, and later
            // shows do not look for it again.
            if (!l.ventana)
                continue;
            l.ventana->installEventFilter(this);
            colocadas_ << l.ventana;
            Colocar(l.ventana, l.pestana);
        }
        if (Form21) {
            Form21->SpeedButton2->hide();
            Form21->Memo1->hide();
            // Room under the buttons for the status line.
            Form21->setFixedHeight(Form21->height() + Form21->Label6->sizeHint().height() + 4);
            Form21->Label6->adjustSize();
            Form21->Label6->move(5, Form21->height() - Form21->Label6->height() - 4);
            Form21->Label6->setVisible(true);
        }
        if (eqsl)
            if (auto *cerrar = eqsl->findChild<QPushButton *>(QStringLiteral("SpeedButton1")))
                cerrar->hide();
        return;
    }
    for (QWidget *w : std::as_const(colocadas_))
        if (w)
            w->show();
}

void TFormServicios::Colocar(QWidget *ventana, QWidget *pestana)
{
    // The Qt::Widget flag turns a top-level window into an ordinary child of the page. setParent
    // also hides it, hence the show() below.
    ventana->setParent(pestana, Qt::Widget);
    ventana->move(ventana->x(), 12);
    ventana->show();
    // Measured after show(), which can still adjust a size. A 220-wide window in a 320-wide page
    // goes to x = 50; one that is wider than the page would give a negative value and is held at
    // 8.
    const int izquierda = std::max(8, (pestana->width() - ventana->width()) / 2);
    ventana->move(izquierda, 12);
}

bool TFormServicios::eventFilter(QObject *watched, QEvent *event)
{
    if (colocadas_.contains(qobject_cast<QWidget *>(watched))) {
        // A placed window that closes itself stays in its tab, except while
        // the program ends.
        if (event->type() == QEvent::Close && !QCoreApplication::closingDown()) {
            // Returning true is not enough: close() looks at the event's accepted flag, which
            // starts set, and would hide the window anyway.
            event->ignore();
            return true;
        }
        // Escape would hide a placed dialog: it is not its own window.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormServicios::ButtonCerrarClick()
{
    close();
}

// ---- TForm42 ----------------------------------------------------------------------------

TForm42::TForm42(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form42"));
    setWindowTitle(QStringLiteral("Servicios Externos"));
    setFixedSize(462, 396);

    // Makes a group box of fixed width; only its top and height vary. The widgets made by both
    // helpers belong to their parent.
    const auto caja = [this](const char *nombre, const QString &titulo, int y, int alto) {
        auto *g = new QGroupBox(titulo, this);
        g->setObjectName(QLatin1String(nombre));
        g->setGeometry(8, y, 446, alto);
        return g;
    };
    const auto campo = [](QWidget *padre, const char *nombre, int x, int y) {
        auto *e = new QLineEdit(padre);
        e->setObjectName(QLatin1String(nombre));
        e->setGeometry(x, y, 200, 22);
        return e;
    };
    GroupBox1 = caja("GroupBox1", QStringLiteral("Acceso a Orv"), 8, 60);
    Edit1 = campo(GroupBox1, "Edit1", 10, 26);
    Edit2 = campo(GroupBox1, "Edit2", 230, 26);
    Edit2->setEchoMode(QLineEdit::Password);
    // textEdited fires for typing but not for setText, so writing the capitals back does not call
    // this handler again.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t != t.toUpper())
            Edit1->setText(t.toUpper());
    });
    GroupBox2 = caja("GroupBox2", QStringLiteral("Acceso a ") + QRZWebName(), 74, 60);
    Edit3 = campo(GroupBox2, "Edit3", 10, 26);
    Edit4 = campo(GroupBox2, "Edit4", 230, 26);
    Edit4->setEchoMode(QLineEdit::Password);
    GroupBox2->hide();
    GroupBox3 = caja("GroupBox3", QStringLiteral("Acceso a myeqsl.net"), 140, 90);
    Edit5 = campo(GroupBox3, "Edit5", 10, 26);
    Edit6 = campo(GroupBox3, "Edit6", 230, 26);
    Edit6->setEchoMode(QLineEdit::Password);
    Edit9 = campo(GroupBox3, "Edit9", 10, 56);
    Edit9->setMaxLength(31);
    Edit9->setText(QStringLiteral("Gracias por el QSO, 73..."));
    GroupBox3->hide();
    GroupBox4 = caja("GroupBox4", QStringLiteral("Acceso a www.eqsl.cc"), 236, 90);
    Edit7 = campo(GroupBox4, "Edit7", 10, 26);
    Edit8 = campo(GroupBox4, "Edit8", 230, 26);
    Edit8->setEchoMode(QLineEdit::Password);
    Edit10 = campo(GroupBox4, "Edit10", 10, 56);
    Edit10->setMaxLength(31);
    Edit10->setText(QStringLiteral("Gracias por el QSO, 73..."));

    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(462 - 8 - 90, 396 - 8 - 28, 90, 28);
    // Serves as a hidden channel between conecta and decodifica, not as something the operator
    // reads.
    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 336, 100, 40);
    Memo1->hide();

    connect(Button1, &QPushButton::clicked, this, &TForm42::Button1Click);
    // Connected after the initial text is in place, so constructing the form does not start
    // decodifica.
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm42::Memo1Change);
}

void TForm42::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm42::FormShow()
{
    Button1->setEnabled(true);
}

void TForm42::Button1Click()
{
    // The login runs once this handler has returned, on the UI thread.
    QMetaObject::invokeMethod(this, &TForm42::conecta, Qt::QueuedConnection);
}

void TForm42::Memo1Change()
{
    decodifica();
}

// Sends the login and leaves the outcome in Memo1. Each setPlainText runs decodifica before it
// returns, so host calls that should come first must stand above it.
void TForm42::conecta()
{
    CallbookHost *host = AnfitrionCallbook();
    if (!HasHamQTHCredentials()) {
        // This text has no session tag, so decodifica treats it as an error and reports "BD:
        // error".
        Memo1->setPlainText(QStringLiteral("Sin credenciales de HamQTH"));
        if (host)
            host->SetConexionQrz(0);
        return;
    }
    const TRespuestaCallbook r = PeticionLoginHamQTH(GetHamQTHUser(), GetHamQTHPass());
    if (!r.ok) {
        if (host) {
            host->EstadoPanel(1, QStringLiteral("BD: OFF"));
            host->SetConexionQrz(1);
        }
        Memo1->setPlainText(QStringLiteral("Imposible"));
        return;
    }
    // Put in capitals so that the tags match however the server wrote them.
    Memo1->setPlainText(r.texto.toUpper());
}

// Reads the outcome from Memo1 and reports it. It also writes to Memo1, which calls it again from
// inside itself; the tests for empty text and "CONECTADO" end that second call.
void TForm42::decodifica()
{
    CallbookHost *host = AnfitrionCallbook();
    const QString texto = Memo1->toPlainText();
    if (texto == QLatin1String("Imposible")) {
        // Clearing triggers a nested call that returns at the empty-text test, before the host is
        // updated below.
        Memo1->clear();
        if (host) {
            host->SetConexionQrz(0);
            host->SetConexionOrv(0);
        }
        return;
    }
    if (texto.isEmpty() || texto == QLatin1String("CONECTADO"))
        return;
    const QString mayus = texto.toUpper();
    const QString abre = QStringLiteral("<SESSION_ID>");
    const QString cierra = QStringLiteral("</SESSION_ID>");
    const qsizetype a = mayus.indexOf(abre);
    const qsizetype c = mayus.indexOf(cierra);
    // Takes the text between the tags. In "<SESSION_ID>AB12</SESSION_ID>" a is 0, c is 16 and the
    // opening tag has 12 characters, giving 4 characters from position 12: "AB12". An empty pair
    // puts c at 12, not above it, and so counts as no session.
    const QString sesion =
        a >= 0 && c > a + abre.size() ? mayus.mid(a + abre.size(), c - a - abre.size()) : QString();
    // Without a session in it the text is no success, whatever it says.
    if (mayus.contains(QLatin1String("<ERROR>")) || sesion.isEmpty()) {
        if (host) {
            host->EstadoPanel(1, QStringLiteral("BD: error"));
            host->EstadoEditor(QStringLiteral("BD: error"), false);
        }
        return;
    }
    sesion_ = sesion;
    if (host) {
        host->EstadoPanel(1, QStringLiteral("BD: ON"));
        host->EstadoEditor(QStringLiteral("QRZ: ") + Edit1->text().toUpper(), true);
    }
    // Replaces the reply with a marker, so the session text does not remain in the box.
    Memo1->setPlainText(QStringLiteral("CONECTADO"));
}
