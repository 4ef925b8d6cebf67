// The main window's side of the digital modes window: the entry panel's
// fields the window feeds, the add button's caption, `esmgm`, whether a
// log book is open, the visual style and the macro setup window's <AUTO>
// time with the setup window itself and the values its tags insert; and
// --kalvi64, which shows the window and starts its engine.
#include "digimodes/digimodes_host.h"
#include "logbooks/log_book_host.h"
#include "logcore/app_info.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/station_info.h"
#include "mainwindow/status_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace
{

class TAnfitrionForm1 final : public TAnfitrionModosDigitales
{
  public:
    void PonerIndicativo(const QString &t) override
    {
        if (Form1 && Form1->Edit1)
            Form1->Edit1->setText(t);
    }
    void PonerReportes(const QString &t) override
    {
        if (!Form1)
            return;
        if (Form1->Edit2)
            Form1->Edit2->setText(t);
        if (Form1->Edit3)
            Form1->Edit3->setText(t);
    }
    void PonerBanda(const QString &t) override
    {
        if (Form1 && Form1->ComboBox1 && !t.isEmpty())
            Form1->ComboBox1->setCurrentText(t);
    }
    void PonerModo(const QString &t) override
    {
        if (Form1 && Form1->ComboBox2 && !t.isEmpty())
            Form1->ComboBox2->setCurrentText(t);
    }
    void PonerFrecuencia(const QString &t) override
    {
        if (Form1 && Form1->Edit4)
            Form1->Edit4->setText(t);
    }
    bool IntercambioHabilitado() const override { return Form1 && Form1->Edit5 && Form1->Edit5->isEnabled(); }
    void PonerIntercambio(const QString &t) override
    {
        if (Form1 && Form1->Edit5)
            Form1->Edit5->setText(t);
    }
    QString TextoBotonAnadir() const override
    {
        return Form1 && Form1->SpeedButton1 ? Form1->SpeedButton1->text() : QString();
    }
    void PonerEsmgm(int v) override
    {
        if (Form1)
            Form1->esmgm = v;
    }
    bool LogAbierto() const override
    {
        return Form1 && Form1->IntercambiodeLog1 && Form1->IntercambiodeLog1->menuAction()->isEnabled();
    }
    QString Estilo() const override { return EstiloActivo(); }
    QString TextoTiempoAuto() const override
    {
        return Form14 && Form14->Edit1 ? Form14->Edit1->text() : QString();
    }
    TForm14 *VentanaMacros() const override { return Form14; }
    orv::TMacroCampos CamposMacro() const override
    {
        orv::TMacroCampos c;
        auto texto = [](const QLineEdit *e) { return e ? e->text() : QString(); };
        if (Form4)
            c.miIndi = texto(Form4->Edit3);
        if (Form3) {
            c.locator = texto(Form3->Edit7);
            c.miNombre = texto(Form3->Edit1);
        }
        if (Form1) {
            c.referencia = Form1->Label49 ? Form1->Label49->text() : QString();
            c.frecuencia = texto(Form1->Edit4);
            // Only the selected part of the band field's text.
            if (Form1->ComboBox1 && Form1->ComboBox1->lineEdit())
                c.banda = Form1->ComboBox1->lineEdit()->selectedText();
        }
        c.version = GetAppVersion();
        if (const LogBookHost *libro = Anfitrion())
            c.numeral = QString::number(libro->Campos().progresivo);
        return c;
    }
};

TAnfitrionForm1 g_anfitrion;

} // namespace

void InstalarAnfitrionModosDigitales(bool instalar)
{
    SetAnfitrionModosDigitalesPrograma(instalar ? &g_anfitrion : nullptr);
}

void TServiciosPrograma::ArrancarModosDigitales()
{
    if (!Form11_64)
        return;
    Form11_64->show();
    // Down, then its click handler: the engine starts at once.
    Form11_64->BtnActive->setChecked(true);
    Form11_64->BtnActiveClick();
}
