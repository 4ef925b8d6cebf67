/*
 * Passes values for the entry fields, reads of the log grid, tray messages and requests to raise
 * the main window through one replaceable link object. EnlaceVentanaPrincipal picks the target at
 * each call: the link installed with SetEnlaceVentanaPrincipal, else a built-in one over Form1
 * while that exists, else null. EnlaceMensajeTray and EnlaceTraerVentanaPrincipal cope with that
 * null by running the same defaults as the base class, so their callers need no check.
 */
#include "logcore/rig_entry_link.h"

#include "logcore/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QWidget>

namespace
{
// Not owned: whoever installs a link must keep it alive until it is replaced or set back to null.
TEnlaceVentanaPrincipal *g_enlace = nullptr;

void MensajeTrayPorDefecto(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje)
{
    if (!icon)
        return;
    // Qt shows no balloon for a hidden tray icon, so the icon is made visible first; 5000 is in
    // milliseconds.
    icon->show();
    icon->showMessage(titulo, mensaje, QSystemTrayIcon::Information, 5000);
}

void TraerPorDefecto()
{
    // Searched by object name and not through Form1, so it needs no link; without such a window
    // nothing happens.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("Form1")) {
            w->showMaximized();
            w->raise();
            w->activateWindow();
            return;
        }
    }
}
// The program's own main window. A text is only written when it changes,
// so the 100 ms poll does not wake the entry panel's change handling with
// the same frequency again and again.
class TEnlaceForm1 : public TEnlaceVentanaPrincipal
{
  public:
    void PonerFrecuenciaEntrada(const QString &mhz) override
    {
        if (Form1 && Form1->Edit4 && Form1->Edit4->text() != mhz)
            Form1->Edit4->setText(mhz);
    }
    void PonerBandaEntrada(const QString &banda) override
    {
        // On a combo that is not editable, setCurrentText selects the item with that text and
        // changes nothing when there is none.
        if (Form1 && Form1->ComboBox1 && Form1->ComboBox1->currentText() != banda)
            Form1->ComboBox1->setCurrentText(banda);
    }
    void PonerIndicativoEntrada(const QString &indicativo) override
    {
        if (Form1 && Form1->Edit1)
            Form1->Edit1->setText(indicativo);
    }
    void HabilitarFrecuenciaYBanda(bool habilitar) override
    {
        if (!Form1)
            return;
        if (Form1->Edit4)
            Form1->Edit4->setEnabled(habilitar);
        if (Form1->ComboBox1)
            Form1->ComboBox1->setEnabled(habilitar);
    }
    // With no main window the log counts 0 rows, so a loop over it does not start.
    int FilasLog() const override { return Form1 ? Form1->StringGrid1.RowCount() : 0; }
    QString CeldaLog(int col, int row) const override
    {
        return Form1 ? Form1->StringGrid1.Cells(col, row) : QString();
    }
    void MensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje) override
    {
        if (Form1)
            Form1->MensajeTray(icon, titulo, mensaje);
        else
            TEnlaceVentanaPrincipal::MensajeTray(icon, titulo, mensaje);
    }
};
} // namespace

TEnlaceVentanaPrincipal *EnlaceVentanaPrincipal()
{
    // Holds no pointer of its own: its methods test Form1 when they run.
    static TEnlaceForm1 principal;
    if (g_enlace)
        return g_enlace;
    return Form1 ? &principal : nullptr;
}

void SetEnlaceVentanaPrincipal(TEnlaceVentanaPrincipal *enlace)
{
    g_enlace = enlace;
}

void TEnlaceVentanaPrincipal::MensajeTray(QSystemTrayIcon *icon, const QString &titulo,
                                          const QString &mensaje)
{
    MensajeTrayPorDefecto(icon, titulo, mensaje);
}

void TEnlaceVentanaPrincipal::TraerVentanaPrincipal()
{
    TraerPorDefecto();
}

void EnlaceMensajeTray(QSystemTrayIcon *icon, const QString &titulo, const QString &mensaje)
{
    if (TEnlaceVentanaPrincipal *e = EnlaceVentanaPrincipal())
        e->MensajeTray(icon, titulo, mensaje);
    else
        MensajeTrayPorDefecto(icon, titulo, mensaje);
}

void EnlaceTraerVentanaPrincipal()
{
    if (TEnlaceVentanaPrincipal *e = EnlaceVentanaPrincipal())
        e->TraerVentanaPrincipal();
    else
        TraerPorDefecto();
}
