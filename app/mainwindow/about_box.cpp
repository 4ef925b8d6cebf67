/*
 * Shows the about box and hands the club's web and mail addresses to the desktop. The TForm16
 * constructor builds the widgets and their layout once; FormShow, run from showEvent, sets what
 * may differ between showings: position, memo colours, version and link texts. A click on a link
 * asks for the address again, reports it if it is not configured, and otherwise goes through
 * TForm24::Open to AbrirEnSistema.
 */
#include "mainwindow/about_box.h"

#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm16 *Form16 = nullptr;
TForm24 *Form24 = nullptr;

namespace
{

// The parent owns the label. Its text is left empty here, since FormShow decides between a link
// and a plain notice.
QLabel *Enlace(QWidget *padre, const char *nombre)
{
    auto *l = new QLabel(padre);
    l->setObjectName(QLatin1String(nombre));
    l->setCursor(Qt::PointingHandCursor);
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x5E, 0x66, 0xCC));
    l->setPalette(p);
    return l;
}

// Drawn at run time, so no image file is needed; like any QPixmap it requires the application
// object to exist.
QPixmap LogoDelClub()
{
    QPixmap pm(96, 96);
    // A new pixmap has undefined contents; without this the corners outside the circle would show
    // them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(8, 20, 36));
    p.setPen(QPen(QColor(212, 175, 55), 3));
    // The 3-pixel pen is centred on the edge of the ellipse, so the ring reaches from 2.5 to 93.5
    // and is not cut off by the 96-pixel pixmap.
    p.drawEllipse(QRectF(4, 4, 88, 88));
    QFont f = p.font();
    // Sized in pixels, not points, so the letters keep their proportion to the pixmap at any
    // screen resolution.
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(212, 175, 55));
    p.drawText(QRect(0, 0, 96, 96), Qt::AlignCenter, QStringLiteral("GRM"));
    return pm;
}

} // namespace

// The parent is only used to place the notice over; the web address itself opens outside the
// program.
void AbrirWebDelClub(QWidget *padre)
{
    const QString web = WebDelClub();
    if (web.isEmpty()) {
        orv::ShowMessage(QStringLiteral("La web del club no está configurada."), padre);
        return;
    }
    TForm24::Open(web);
}

// Created without a parent, so Qt does not delete it along with another window.
TForm16::TForm16()
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("Orv Desktop"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(LogoDelClub());
    Label1 = new QLabel(QStringLiteral("Grupo Radio Mirtel"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Orv Desktop"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont f = Label2->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    Label2->setFont(f);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setPlainText(
        QStringLiteral("Libro de guardia para radioaficionados y operadores de CB: registro de contactos, "
                       "concursos, DX clúster, control del transceptor, modos digitales y FT8/FT4, "
                       "confirmaciones QSL en papel y electrónicas."));
    Memo1->setFixedHeight(80);
    LinkLabel1 = Enlace(this, "LinkLabel1");
    LinkLabel2 = Enlace(this, "LinkLabel2");
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(Image1);
    auto *nombres = new QVBoxLayout;
    nombres->addWidget(Label2);
    nombres->addWidget(Label3);
    nombres->addWidget(Label1);
    cabecera->addLayout(nombres, 1);
    auto *v = new QVBoxLayout(this);
    v->addLayout(cabecera);
    v->addWidget(Memo1);
    v->addWidget(LinkLabel1);
    v->addWidget(LinkLabel2);
    auto *pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(Button1);
    v->addLayout(pie);
    // Must come after the layout is filled, because the size hint is taken from it. The larger of
    // each measure wins: a hint of 380x340 gives 420x340.
    setFixedSize(sizeHint().expandedTo(QSize(420, 300)));

    connect(Button1, &QPushButton::clicked, this, &TForm16::Button1Click);
    // Fires only for text with an anchor, so the "sin configurar" notices do not react to a click.
    // The href is dropped, as the handlers look up the address themselves.
    connect(LinkLabel1, &QLabel::linkActivated, this, [this] { LinkLabel1Click(); });
    connect(LinkLabel2, &QLabel::linkActivated, this, [this] { LinkLabel2Click(); });
}

// Also runs when the window system restores the box from minimised, so FormShow may run several
// times for one opening.
void TForm16::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm16::FormShow()
{
    // Centres the box over the main window: a centre at (960, 540) and a 420x300 box, whose own
    // centre is (209, 149), give the corner (751, 391). Without a main window the position is left
    // alone.
    if (Form1)
        move(Form1->geometry().center() - rect().center());
    QPalette p = Memo1->palette();
    const QPalette app = QApplication::palette();
    // Gives the memo colours that suit these two styles; under another style it keeps the palette
    // it already has.
    if (EstiloActivo().compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0) {
        p.setColor(QPalette::Base, app.color(QPalette::Button));
        p.setColor(QPalette::Text, app.color(QPalette::ButtonText));
    } else if (EstiloActivo().compare(QLatin1String("Carbon"), Qt::CaseInsensitive) == 0) {
        p.setColor(QPalette::Base, app.color(QPalette::Dark));
        p.setColor(QPalette::Text, Qt::white);
    }
    Memo1->setPalette(p);
    Label3->setText(QStringLiteral("Versión") + GetAppVersion() + QStringLiteral(" (Beta) - Torvelo"));
    const QString web = WebDelClub(), correo = CorreoDelClub();
    // The href is a fixed word that only makes the text clickable. The address is escaped so that
    // a character such as "&" is shown as typed and not read as markup.
    LinkLabel1->setText(web.isEmpty() ? QStringLiteral("Web del club sin configurar")
                                      : QStringLiteral("<a href=\"web\">%1</a>").arg(web.toHtmlEscaped()));
    LinkLabel2->setText(correo.isEmpty()
                            ? QStringLiteral("Correo del club sin configurar")
                            : QStringLiteral("<a href=\"mail\">%1</a>").arg(correo.toHtmlEscaped()));
}

void TForm16::Button1Click()
{
    // Closes the box without deleting it, so the same object can be shown again.
    accept();
}

void TForm16::LinkLabel1Click()
{
    AbrirWebDelClub(this);
}

void TForm16::LinkLabel2Click()
{
    const QString correo = CorreoDelClub();
    // Tested again although the label showed a link, because the address is fetched anew and may
    // have been emptied since.
    if (correo.isEmpty()) {
        orv::ShowMessage(QStringLiteral("El correo del club no está configurado."), this);
        return;
    }
    TForm24::Open(QStringLiteral("mailto:") + correo);
}

TForm24::TForm24()
{
    setObjectName(QStringLiteral("Form24"));
    setWindowTitle(QStringLiteral("Form24"));
}

// Static, so it works without a TForm24 object, even while Form24 is null.
void TForm24::Open(const QString &sCommand)
{
    AbrirEnSistema(sCommand);
}
