// A main window on its own (no start-up sequence) in a temporary program
// folder, with the shipped reference tables, a small log book and the
// services of other subsystems recorded.
#pragma once

#include "orv_test.h"

#include "logcore/callsign_lookup.h"
#include "logcore/log_save.h"
#include "logcore/reference_tables.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/grid_commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "platform/settings_store.h"
#include "platform/watchdog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, as QString lives in the global
// namespace, so a failed comparison prints the quoted text instead of a list of character codes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The flags are answers that a test sets beforehand; the lists and counters collect what the
// window hands over, in call order. PanelTest owns one and installs it for the life of each
// window.
struct ServiciosPanel : TServiciosPrograma {
    bool rig = false, esclavo = false, sincro = false, concurso = false, enlace = false;
    QStringList tumbas, vistos, cola;
    int recalculos = 0;
    QList<TDatosEditor> editados;
    QList<int> filasEditadas;
    // Stays at -1 until EditarContacto has been called.
    int estadoEditorDurante = -1;
    QString tituloQSOs;
    QList<QStringList> filasQSOs;

    bool RigConectado() override { return rig; }
    bool EsEsclavo() override { return esclavo; }
    bool SincronizacionActiva() override { return sincro; }
    bool EnlaceSincroActivo() override { return enlace; }
    void AnotarTumba(const QString &k) override { tumbas << k; }
    void AnotarMensajeVisto(const QString &k) override { vistos << k; }
    void SincroEncolar(const QString &m) override { cola << m; }
    bool ConcursoVisible() override { return concurso; }
    void RecalcularConcursoDesdeLog() override { ++recalculos; }
    void EditarContacto(const TDatosEditor &d, int fila) override;
    void MostrarQSOsCon(const QString &titulo, const QList<QStringList> &filas) override
    {
        tituloQSOs = titulo;
        filasQSOs = filas;
    }
};

inline void ServiciosPanel::EditarContacto(const TDatosEditor &d, int fila)
{
    // Sampled inside the call, because the state that matters is the one in force while the editor
    // is being asked for, not the one after it returns.
    estadoEditorDurante = EstadoEditor();
    editados << d;
    filasEditadas << fila;
}

// One contact: callsign, band, mode and, optionally, more columns.
struct Contacto {
    const char *call;
    const char *banda;
    const char *modo;
    std::initializer_list<std::pair<int, const char *>> mas = {};
};

class PanelTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    ServiciosPanel serv;
    // Declared after serv and home, so that even without TearDown the window is destroyed before
    // the services and the folder it works with.
    std::unique_ptr<TForm1> form;

    static void SetUpTestSuite()
    {
        InstalarTablasReferencia(TReferenceTables::LoadFromFolder(orvtest::BinDir()));
    }
    static void TearDownTestSuite() { InstalarTablasReferencia(nullptr); }

    // The services go in before the window is built, so its constructor already meets the
    // recorder. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        SetServiciosForTests(&serv);
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        // Background saves get up to 5 seconds to finish while the window and its folder still
        // exist. The services are withdrawn last, after the window's destructor.
        EsperarGuardadosPendientes(5000);
        form.reset();
        SetServiciosForTests(nullptr);
    }

    // The log book: titles, the contacts numbered from 1 and an entry row.
    void Libro(std::initializer_list<Contacto> contactos)
    {
        TStringGrid &g = form->StringGrid1;
        PrepararRejillaLog(g);
        // Two rows more than the contacts: titles in row 0 and the entry row at the end. Three
        // contacts give five rows, with contacts in 1 to 3 and the entry row at 4.
        g.SetRowCount(int(contactos.size()) + 2);
        int r = 1;
        for (const Contacto &c : contactos) {
            // Pads with zeros to five digits, so row 7 is numbered 00007.
            g.SetCell(kColNumeral, r, QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0')));
            g.SetCell(kColDistintivo, r, QString::fromUtf8(c.call));
            g.SetCell(kColBanda, r, QString::fromUtf8(c.banda));
            g.SetCell(kColModo, r, QString::fromUtf8(c.modo));
            // Written after the fixed columns, so an extra that names one of them replaces its
            // value.
            for (const auto &[col, texto] : c.mas)
                g.SetCell(col, r, QString::fromUtf8(texto));
            ++r;
        }
        g.SetCell(kColNumeral, g.RowCount() - 1, QStringLiteral(">>"));
    }

    void Banda(const QString &b)
    {
        const int i = form->ComboBox1->findText(b);
        form->ComboBox1->setCurrentIndex(i);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted by hand. A text that isn't in the list gives index -1, which clears the
        // selection and is passed on as such.
        emit form->ComboBox1->activated(i);
    }
    void Modo(const QString &m)
    {
        const int i = form->ComboBox2->findText(m);
        form->ComboBox2->setCurrentIndex(i);
        emit form->ComboBox2->activated(i);
    }
    // Types into the callsign field as the operator does, from empty.
    void Teclear(const QString &texto)
    {
        form->Edit1->setFocus();
        form->Edit1->clear();
        // Sends one key press and release per character, so the field's handlers run on every
        // partial callsign, as in real typing.
        QTest::keyClicks(form->Edit1, texto);
    }
    void Enfocar(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    bool Dupe() const { return form->SpeedButton1->text() == QLatin1String("DUPE!"); }
    QStringList Lista() const;
    QString Clave(const QString &k) const { return leekey(RutaConfig(), k); }
};

inline QStringList PanelTest::Lista() const
{
    return form->ListBox1->Textos();
}
