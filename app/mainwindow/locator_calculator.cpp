/*
 * Converts each of two points between coordinates and locator, then shows the distance and azimuth
 * from the first to the second. The four conversion buttons lead into LocatorDe or CoordenadasDe,
 * which take the fields to read and write plus the other point's coordinate fields. A successful
 * conversion ends in ActualizarResultado, which reads both points back from the edit fields. Those
 * fields are the state the calculation depends on, and they are emptied each time the window is
 * shown.
 */
#include "mainwindow/locator_calculator.h"

#include "logcore/geodesy.h"
#include "logcore/number_parse.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Typing stops at six characters; texts the window writes itself (a
// longitude such as -123.460) are shown whole.
QLineEdit *SixCharEdit(QWidget *parent)
{
    // A validator checks what the user types but not setText, whereas a maximum length would also
    // cut the texts the window writes. The edit owns the validator, so both are deleted together.
    auto *e = new QLineEdit(parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,6}")), e));
    return e;
}

} // namespace

// Qt's parent chain owns every widget made here, so the member pointers are valid for the dialog's
// lifetime and must not be deleted by hand.
TForm54::TForm54(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form54"));
    setWindowTitle(QStringLiteral("Locator Calculator 1.0"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    Edit1 = SixCharEdit(this);
    Edit2 = SixCharEdit(this);
    Edit3 = SixCharEdit(this);
    Edit4 = SixCharEdit(this);
    Edit5 = SixCharEdit(this);
    Edit6 = SixCharEdit(this);
    Button1 = new QPushButton(QStringLiteral("Locator"), this);
    Button2 = new QPushButton(QStringLiteral("Coordenadas"), this);
    Button4 = new QPushButton(QStringLiteral("Locator"), this);
    Button5 = new QPushButton(QStringLiteral("Coordenadas"), this);
    Button3 = new QPushButton(QStringLiteral("Cerrar"), this);
    Label8 = new QLabel(QStringLiteral("0 Km"), this);
    Label9 = new QLabel(QStringLiteral("0\u00BA"), this);

    auto *points = new QGridLayout;
    points->addWidget(new QLabel(QStringLiteral("Latitud 1:"), this), 0, 0);
    points->addWidget(Edit1, 0, 1);
    points->addWidget(new QLabel(QStringLiteral("Longitud 1:"), this), 1, 0);
    points->addWidget(Edit2, 1, 1);
    points->addWidget(new QLabel(QStringLiteral("Locator:"), this), 2, 0);
    points->addWidget(Edit3, 2, 1);
    points->addWidget(Button1, 3, 0);
    points->addWidget(Button2, 3, 1);
    points->addWidget(new QLabel(QStringLiteral("Latitud 2:"), this), 0, 2);
    points->addWidget(Edit4, 0, 3);
    points->addWidget(new QLabel(QStringLiteral("Longitud 2:"), this), 1, 2);
    points->addWidget(Edit5, 1, 3);
    points->addWidget(new QLabel(QStringLiteral("Locator:"), this), 2, 2);
    points->addWidget(Edit6, 2, 3);
    points->addWidget(Button4, 3, 2);
    points->addWidget(Button5, 3, 3);

    auto *group = new QGroupBox(QStringLiteral("C\u00E1lculos 1<-->2"), this);
    auto *results = new QGridLayout(group);
    results->addWidget(new QLabel(QStringLiteral("Distancia:"), group), 0, 0);
    // Adding the label to the group's layout moves it from the dialog to the group box, which then
    // owns it.
    results->addWidget(Label8, 0, 1);
    results->addWidget(new QLabel(QStringLiteral("Azimut:"), group), 1, 0);
    results->addWidget(Label9, 1, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button3);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(points);
    layout->addWidget(group);
    layout->addLayout(bottom);
    // The dialog keeps to the layout's size hint, so the user cannot resize it and it can still
    // grow for a longer result text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TForm54::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm54::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm54::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm54::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::close);
}

// The reset hangs on the show event, so a dialog object that is shown again does not bring back
// the previous points.
void TForm54::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm54::FormShow()
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6})
        e->clear();
    Label8->setText(QStringLiteral("0 Km"));
    Label9->setText(QStringLiteral("0\u00BA"));
}

// Point 1 is converted; the fields of point 2 are passed along just to tell whether a result can
// be calculated.
void TForm54::Button1Click()
{
    LocatorDe(Edit1, Edit2, Edit3, Edit4, Edit5);
}

void TForm54::Button2Click()
{
    CoordenadasDe(Edit1, Edit2, Edit3, Edit4, Edit5);
}

void TForm54::Button4Click()
{
    LocatorDe(Edit4, Edit5, Edit6, Edit1, Edit2);
}

void TForm54::Button5Click()
{
    CoordenadasDe(Edit4, Edit5, Edit6, Edit1, Edit2);
}

// An empty coordinate brings a message box, while text that is not a number is only written to the
// error log. Either way the locator and the result labels stay as they were.
void TForm54::LocatorDe(QLineEdit *lat, QLineEdit *lon, QLineEdit *loc, QLineEdit *otherLat,
                        QLineEdit *otherLon)
{
    if (lat->text().isEmpty() || lon->text().isEmpty()) {
        orv::ShowMessage(QStringLiteral("Las coordenadas no son correctas..."), this);
        return;
    }
    double la = 0, lo = 0;
    if (!StrictParseFloat(lat->text(), la) || !StrictParseFloat(lon->text(), lo)) {
        TrazaError(QStringLiteral("Form54: coordenadas no legibles '") + lat->text() + QStringLiteral("' '") +
                   lon->text() + QLatin1Char('\''));
        return;
    }
    loc->setText(LatLonToLocator(la, lo));
    ActualizarResultado(otherLat, otherLon);
}

void TForm54::CoordenadasDe(QLineEdit *lat, QLineEdit *lon, QLineEdit *loc, QLineEdit *otherLat,
                            QLineEdit *otherLon)
{
    // Only a 4- or 6-character locator names a square; five characters
    // would otherwise come out as 0, 0.
    if (loc->text().size() != 4 && loc->text().size() != 6) {
        orv::ShowMessage(QStringLiteral("Introduce un Locator correcto..."), this);
        return;
    }
    // Cleared before decoding, so a locator that is refused does not stay beside coordinates of an
    // earlier one.
    lat->clear();
    lon->clear();
    double la = 0, lo = 0;
    if (!maidenhead_to_latlong(loc->text(), la, lo)) {
        TrazaError(QStringLiteral("Form54: locator no valido '") + loc->text() + QLatin1Char('\''));
        return;
    }
    lat->setText(CoordText(la));
    lon->setText(CoordText(lo));
    ActualizarResultado(otherLat, otherLon);
}

// Only the other point is tested for emptiness, because the caller has just read or filled its
// own. With one point missing, the labels go back to zero.
void TForm54::ActualizarResultado(QLineEdit *otherLat, QLineEdit *otherLon)
{
    if (otherLat->text().isEmpty() || otherLon->text().isEmpty()) {
        Label8->setText(QStringLiteral("0 Km"));
        Label9->setText(QStringLiteral("0\u00BA"));
        return;
    }
    // Both points are read from the fields in fixed order, so the azimuth runs from point 1 to
    // point 2 whichever button was pressed, and the result follows the displayed text.
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    if (!StrictParseFloat(Edit1->text(), lat1) || !StrictParseFloat(Edit2->text(), lon1) ||
        !StrictParseFloat(Edit4->text(), lat2) || !StrictParseFloat(Edit5->text(), lon2)) {
        // An unreadable field abandons the calculation; the labels stay.
        TrazaError(QStringLiteral("Form54: coordenadas no legibles"));
        return;
    }
    double azim = 0;
    const double km = distVincenty(lat1, lon1, lat2, lon2, azim) / 1000;
    // The azimuth arrives in radians and may be negative. Adding a full turn before the modulo
    // brings it into 0 to 360 degrees: -pi/2 becomes 3*pi/2, shown as 270.00.
    const double deg = FloatModulo(azim + 2 * kPi, 2 * kPi) * 57.29577951308232;
    Label8->setText(FormatGeneral(RoundHalfEven(km)) + QStringLiteral(" Km"));
    Label9->setText(QString::number(deg, 'f', 2) + QStringLiteral("\u00BA"));
}
