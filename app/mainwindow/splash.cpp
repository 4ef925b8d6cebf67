/*
 * Paints its own background and titles on a frameless, translucent 700 by 300 window and lays two
 * labels and a progress bar over the picture. A show event fills in the version text and the bar's
 * colours through FormShow. Progreso then reports each step by moving the bar and, if given,
 * changing the status text.
 */
#include "mainwindow/splash.h"

#include "mainwindow/status_bar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

TForm36 *Form36 = nullptr;

TForm36::TForm36() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form36"));
    // Leaves the area outside the painted round corners see-through; an opaque window would show
    // them as square.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(700, 300);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    Label2 = new QLabel(QStringLiteral("Version --"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont f2 = Label2->font();
    f2.setWeight(QFont::DemiBold);
    f2.setPointSize(f2.pointSize() + 1);
    Label2->setFont(f2);
    Label2->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    Label2->setGeometry(40, 200, 620, 22);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f1 = Label1->font();
    // pointSize() is -1 for a font sized in pixels, so the floor of 7 also keeps the size valid: 9
    // gives 8, -1 gives 7.
    f1.setPointSize(qMax(7, f1.pointSize() - 1));
    Label1->setFont(f1);
    Label1->setStyleSheet(QStringLiteral("color: silver; background: transparent;"));
    Label1->setGeometry(40, 228, 620, 18);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 30);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(40, 254, 620, 8);
}

void TForm36::FormShow()
{
    Label2->setText(QStringLiteral("Version ") + GetAppVersion().mid(1) + QStringLiteral("  |  64 bits"));
    // Without the platform theme the bar takes exactly these colours.
    ProgressBar1->setStyleSheet(QStringLiteral("QProgressBar { background: rgb(8, 20, 36); border: none; }"
                                               "QProgressBar::chunk { background: rgb(212, 175, 55); }"));
}

void TForm36::Progreso(int posicion, const QString &texto)
{
    // QProgressBar ignores a value outside its range, so a position of 45 is cut to 30 instead of
    // leaving the bar where it was.
    ProgressBar1->setValue(qBound(ProgressBar1->minimum(), posicion, ProgressBar1->maximum()));
    // Tests for null, not empty: the default argument keeps the old text, while "" clears it.
    if (!texto.isNull())
        Label1->setText(texto);
}

void TForm36::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm36::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fondo(0, 0, 0, height());
    fondo.setColorAt(0, QColor(18, 38, 66));
    fondo.setColorAt(1, QColor(8, 20, 36));
    p.setBrush(fondo);
    p.setPen(QColor(212, 175, 55));
    // The half-pixel inset centres the one-pixel border inside the window; at 0 half of it would
    // be clipped.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 18, 18);
    QFont t = font();
    t.setPixelSize(54);
    t.setBold(true);
    p.setFont(t);
    p.setPen(Qt::white);
    p.drawText(QRect(40, 50, 620, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orv Desktop"));
    t.setPixelSize(20);
    t.setBold(false);
    p.setFont(t);
    p.setPen(QColor(212, 175, 55));
    p.drawText(QRect(44, 130, 620, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Libro de guardia para radioaficionados"));
}
