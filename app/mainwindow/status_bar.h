// The main window's status bar with its ten panels, and the application's
// name, version, styles, tray balloons and small text helpers that go with
// it.
#pragma once

#include "logcore/app_info.h"

#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QVector>

class QSystemTrayIcon;

// Ten text panels, numbered from 0, each a fixed width except panel 4
// (messages), which takes what the others leave and at least 190 pixels.
class TStatusBar : public QStatusBar
{
    Q_OBJECT
  public:
    static constexpr int kPaneles = 10;
    static const QVector<int> &AnchosDiseno(); // 70 105 80 170 150 70 65 100 100 175

    explicit TStatusBar(QWidget *parent = nullptr);
    int PanelCount() const { return paneles_.size(); }
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString &texto);
    int PanelWidth(int i) const;
    void SetPanelWidth(int i, int ancho); // not panel 4
    QVector<int> PanelWidths() const;

  signals:
    void DobleClic();

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    QVector<QLabel *> paneles_;
};

// The text without markup: everything from a "<" through the next ">" is
// removed; a "<" that no ">" follows is kept with the rest of the text.
QString QuitarEtiquetas(const QString &texto);

// The grey copy of a toolbar glyph: luma = (77 r + 150 g + 29 b) >> 8,
// grey = luma * 140 / 255 + 60, alpha kept.
QImage GlifoGris(const QImage &normal);

// The machine's local IP address, and every one of them (trimmed, empty
// ones left out).
QString LocalIPAddress();
QStringList LocalIPAddresses();

// Shows a balloon on a tray icon (flags: 0 none, 1 information, 2 warning,
// 3 error). Nothing for a missing icon, nor where the desktop has no tray.
void ShowTrayBalloon(QSystemTrayIcon *icon, const QString &titulo, const QString &texto, int flags,
                     int timeoutMs);

// The two visual styles: "Windows" (the light system look) and "Carbon"
// (dark). EstiloActivo() names the one in force.
QString EstiloActivo();
void AplicarEstiloVisual(bool carbon);
