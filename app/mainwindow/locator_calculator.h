// "Locator Calculator 1.0": two points, each as latitude/longitude and as
// locator, converted either way, with the distance and the azimuth from
// point 1 to point 2. Shown modally from the main window's menu.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm54 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm54(QWidget *parent = nullptr);

    // Point 1: latitude, longitude, locator; point 2 the same.
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
    QLabel *Label8; // distance
    QLabel *Label9; // azimuth
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;

    void FormShow();
    void Button1Click(); // locator of point 1
    void Button2Click(); // coordinates of point 1
    void Button4Click(); // locator of point 2
    void Button5Click(); // coordinates of point 2

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void LocatorDe(QLineEdit *lat, QLineEdit *lon, QLineEdit *loc, QLineEdit *otherLat, QLineEdit *otherLon);
    void CoordenadasDe(QLineEdit *lat, QLineEdit *lon, QLineEdit *loc, QLineEdit *otherLat,
                       QLineEdit *otherLon);
    void ActualizarResultado(QLineEdit *otherLat, QLineEdit *otherLon);
};
