// The add button of the main window end to end: guards, validation,
// numbering, the row, the fan-out through the services, the UDP datagram on
// loopback, the reception report and the background save to disk.
#include "add_fixture.h"
#include "orv_test.h"

#include "logbooks/log_book_host.h"
#include "logbooks/log_header.h"
#include "logbooks/settings_dialog.h"
#include "logcore/added_journal.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/reference_tables.h"
#include "mainwindow/add_contact.h"
#include "mainwindow/log_save_watch.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "services/reception_report.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace
{

// Records what the add hands to the other parts of the program.
struct ServiciosAlta : TServiciosPrograma {
    QStringList llamadas;
    QStringList sincro;
    QList<TEnvioNimbalog> nimbalog;
    bool internet = true, esclavo = false, buzonLleno = false;
    bool digitalExiste = false, digitalMostrando = false, reportesActivos = true, concurso = false;
    TContactoModosDigitales digital;
    QString fallaEn; // a call that throws

    void Anotar(const QString &n)
    {
        llamadas << n;
        if (n.startsWith(fallaEn) && !fallaEn.isEmpty())
            throw std::runtime_error("fallo en " + n.toStdString());
    }
    void SincroEncolar(const QString &m) override
    {
        sincro << m;
        Anotar(QStringLiteral("SincroEncolar"));
    }
    void QuitarTumbaFila(int fila) override { Anotar(QStringLiteral("QuitarTumba:%1").arg(fila)); }
    bool IsInternetConnected() override { return internet; }
    bool BuzonLleno() override { return buzonLleno; }
    void EnviarQSONimbalog(const TEnvioNimbalog &e) override
    {
        nimbalog << e;
        Anotar(QStringLiteral("Nimbalog"));
    }
    void EnviarleeQSL1Proc(int fila) override { Anotar(QStringLiteral("eQSL:%1").arg(fila)); }
    bool EnviarSpotDxCluster(bool marcada, const QString &banda, const QString &indicativo) override
    {
        Anotar(QStringLiteral("Spot:%1:%2:%3").arg(int(marcada)).arg(banda, indicativo));
        return false;
    }
    void DameDatosRemotos(int fila, const QString &id) override
    {
        Anotar(QStringLiteral("DatosRemotos:%1:%2").arg(fila).arg(id));
    }
    bool ModosDigitalesExiste() override { return digitalExiste; }
    bool ModosDigitalesMostrandose() override { return digitalMostrando; }
    bool ReporteRecepcionActivado() override { return reportesActivos; }
    TContactoModosDigitales ContactoModosDigitales() override { return digital; }
    void VaciarContactoModosDigitales() override { Anotar(QStringLiteral("VaciarModosDigitales")); }
    bool concursoPropio = false; // the program's own contest calls
    bool ConcursoVisible() override
    {
        return concursoPropio ? TServiciosPrograma::ConcursoVisible() : concurso;
    }
    void GuardarTablaConcurso() override
    {
        Anotar(QStringLiteral("GuardarTablaConcurso"));
        if (concursoPropio)
            TServiciosPrograma::GuardarTablaConcurso();
    }
    bool EsEsclavo() override { return esclavo; }
    void RecalcularConcursoDesdeLog() override
    {
        Anotar(QStringLiteral("Recalcular"));
        if (concursoPropio)
            TServiciosPrograma::RecalcularConcursoDesdeLog();
    }

    QStringList Con(const QString &prefijos) const
    {
        return llamadas.filter(QRegularExpression("^(?:" + prefijos + ")"));
    }
};

class AltaTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    orv::ManualClock reloj;
    ServiciosAlta serv;
    orv::DialogRecorder rec{orv::BtnOk};
    std::unique_ptr<TForm1> w;

    void SetUp() override
    {
        orv::SetClockForTests(&reloj);
        SetServiciosForTests(&serv);
        // Typing a callsign fills the "Contacto Actual" labels from the
        // shipped tables, as in the program.
        InstalarTablasReferencia(TReferenceTables::LoadFromFolder(orvtest::BinDir()));
        QDir(home.path()).mkdir(QStringLiteral("logs"));
        NuevaVentana();
    }
    // A main window with a log book open and the entry panel filled in.
    void NuevaVentana()
    {
        w.reset();
        w = std::make_unique<TForm1>();
        PrepararVentanaAlta(*w, home);
        w->Label22->setText(QStringLiteral("281"));
        w->Label5->setText(QStringLiteral("EU"));
        w->Label4->setText(QStringLiteral("14"));
        w->Label3->setText(QStringLiteral("37"));
    }
    void TearDown() override
    {
        w.reset();
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        SetServiciosForTests(nullptr);
        orv::SetClockForTests(nullptr);
        SetReporterSeenCallsignForTests(nullptr);
        InstalarTablasReferencia(nullptr);
    }

    // Types a callsign and presses the button, 2 s after the last press.
    void Anadir(const QString &call)
    {
        reloj.Advance(2000);
        w->Edit1->setText(call);
        w->SpeedButton1->click();
    }
    // A peer station's contact, as the station link hands it over.
    void DePar(const QString &call)
    {
        w->FProcesandoRemoto = true;
        TEntregaAlta e;
        e.indicativo = call;
        w->AltaContactoEntregado(e);
        w->FProcesandoRemoto = false;
    }
    int Contactos() const { return w->StringGrid1.RowCount() - 2; }
    QString Celda(int col, int fila) const { return w->StringGrid1.Cells(col, fila); }
    // The diagnostic logs are Windows-1252.
    QString Log(const char *nombre) const
    {
        return orv::FromCp1252(orvtest::ReadAll(home.file(QLatin1String(nombre))));
    }
    QString TrazaQso() const { return Log("Orv_qso.log"); }
    QString TrazaErrores() const { return Log("Orv_error.log"); }
    QString TrazaRutinas() const { return Log("Orv_trazas.log"); }
    void Sincronizar(bool on)
    {
        w->Sincronizar1->menuAction()->setCheckable(true);
        w->Sincronizar1->menuAction()->setChecked(on);
    }
};

TEST_F(AltaTest, GuardTableThroughTheButton)
{
    enum Origen { Tecleado, Par, Ft8 };
    const struct {
        uint32_t espera;
        Origen origen;
        const char *call;
        bool aceptada;
        const char *traza; // the line the press ends with
    } pasos[] = {
        {0, Tecleado, "EA3AAA", true, "OK fila=1 call=EA3AAA"},
        {1000, Tecleado, "EA3AAA", false, "alta ignorada: doble clic (menos de 1,5 s)"}, // the same again
        {0, Tecleado, "EA3BBB", true, "OK fila=2 call=EA3BBB"}, // another contact is no double press
        {0, Par, "EA3CCC", true, "OK fila=3 call=EA3CCC"},      // a peer is never held back...
        {600, Tecleado, "EA3BBB", false, "alta ignorada: doble clic (menos de 1,5 s)"}, // ...nor counts
        {1000, Ft8, "EA3EEE", true, "OK fila=4 call=EA3EEE"},
        {500, Ft8, "EA3EEE", false, "alta ignorada: doble clic (menos de 1,5 s)"},
        {2000, Tecleado, "", false, "RECHAZO: indicativo vacío; no se inserta"},
        {0, Tecleado, "EA3FFF", true, "OK fila=5 call=EA3FFF"}, // a refused add records no tick
    };
    int esperados = 0;
    for (const auto &p : pasos) {
        reloj.Advance(p.espera);
        const QString call = QLatin1String(p.call);
        switch (p.origen) {
        case Tecleado:
            w->Edit1->setText(call);
            w->SpeedButton1Click();
            break;
        case Par:
            DePar(call);
            break;
        case Ft8: {
            // The FT8/FT4 window learns whether the row was added and why not.
            TResultadoEntrega r;
            EXPECT_EQ(w->AltaQSODesdeFT8(call, "20M", "FT8", "-10", "-05", "14.074", "2024/03/05", "14:06",
                                         "", "", &r),
                      p.aceptada)
                << p.call;
            EXPECT_EQ(r.anadido, p.aceptada);
            EXPECT_EQ(r.dobleClic, QString::fromUtf8(p.traza).contains("doble clic"));
            if (!p.aceptada) {
                EXPECT_EQ(r.motivo, QString::fromUtf8(p.traza));
            }
            break;
        }
        }
        esperados += p.aceptada ? 1 : 0;
        EXPECT_EQ(Contactos(), esperados) << p.call;
        const QStringList lineas = TrazaQso().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lineas.isEmpty());
        EXPECT_TRUE(lineas.last().contains(QString::fromUtf8(p.traza))) << lineas.last().toStdString();
        EXPECT_FALSE(w->FAltaEnCurso);
    }
}

TEST_F(AltaTest, ValidationRefusesAndMarksTheField)
{
    const struct {
        const char *intercambio, *edit5, *modo, *rstR, *rstE;
        const char *rechazo; // empty: accepted
        QLineEdit *TForm1::*campo;
    } casos[] = {
        {"", "", "SSB", "5", "57",
         "RECHAZO: RST recibido vacío o corto (Edit2=\"5\", modo=SSB); no se inserta", &TForm1::Edit2},
        {"", "", "SSB", "59", "", "RECHAZO: RST enviado vacío o corto (Edit3=\"\", modo=SSB); no se inserta",
         &TForm1::Edit3},
        {"", "", "ROS", "", "5", "", nullptr},
        {"numeral", " ", "SSB", "59", "57",
         "RECHAZO: intercambio activo (numeral) y Edit5 vacío; no se inserta", &TForm1::Edit5},
        {"", "", "CW", "599", "599", "", nullptr},
    };
    int esperados = 0;
    for (const auto &c : casos) {
        w->intercambio = QLatin1String(c.intercambio);
        w->Edit5->setText(QLatin1String(c.edit5));
        w->ComboBox2->setCurrentText(QLatin1String(c.modo));
        w->Edit2->setText(QLatin1String(c.rstR));
        w->Edit3->setText(QLatin1String(c.rstE));
        Anadir(QStringLiteral("EA3XYZ"));
        const QString rechazo = QString::fromUtf8(c.rechazo);
        if (rechazo.isEmpty()) {
            ++esperados;
            EXPECT_TRUE(w->Edit1->text().isEmpty()) << c.modo;
        } else {
            EXPECT_TRUE(TrazaQso().trimmed().endsWith(rechazo)) << c.rechazo;
            QLineEdit *campo = w.get()->*c.campo;
            EXPECT_EQ(campo->palette().color(QPalette::Base), QColor(Qt::red)) << c.rechazo;
            EXPECT_EQ(w->Edit1->text(), "EA3XYZ") << "a refused contact stays in the panel";
            campo->setPalette(QPalette());
        }
        EXPECT_EQ(Contactos(), esperados) << c.rechazo;
    }
}

// A callsign that cannot be one is refused on every road into the log,
// with the reason: typed in the panel (the field is marked and the
// operator told), handed over by another window, or from a peer station.
// "|" is the station link's key separator.
TEST_F(AltaTest, CallsignsThatCannotBeOneAreRefusedOnEveryRoad)
{
    const struct {
        QString call;
        const char *motivo;
    } casos[] = {
        {QStringLiteral("EA5|PIPE"),
         "el indicativo EA5|PIPE tiene el carácter «|», que no puede ir en un indicativo"},
        {QStringLiteral("EA5\x01"
                        "AB"),
         "el indicativo EA5[U+0001]AB tiene un carácter de control (U+0001), que no puede ir en un "
         "indicativo"},
        {QStringLiteral("EA5ABCDEFGHIJKLMNOP"),
         "el indicativo EA5ABCDEFGHIJKLMNOP tiene 19 caracteres; un indicativo tiene como mucho 13"},
        {QStringLiteral("EA5<AB>"),
         "el indicativo EA5<AB> tiene el carácter «<», que no puede ir en un indicativo"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.motivo);
        const QString motivo = QString::fromUtf8(c.motivo);
        rec.requests.clear();
        Anadir(c.call);
        EXPECT_EQ(Contactos(), 0);
        EXPECT_EQ(rec.texts(),
                  QStringList{QStringLiteral("No se añade el QSO: ") + motivo + QLatin1Char('.')});
        EXPECT_EQ(w->Edit1->palette().color(QPalette::Base), QColor(Qt::red));
        EXPECT_EQ(w->Edit1->text(), c.call) << "the typed contact stays in the panel";
        w->Edit1->setPalette(QPalette());

        // Handed over: no box, the reason in the status bar and the trace.
        rec.requests.clear();
        reloj.Advance(2000);
        TResultadoEntrega detalle;
        EXPECT_FALSE(w->AltaQSODesdeFT8(c.call, "20M", "FT8", "-10", "-05", "14.074", "2024/03/05", "14:06",
                                        "", "", &detalle));
        EXPECT_EQ(Contactos(), 0);
        EXPECT_TRUE(rec.requests.isEmpty());
        EXPECT_TRUE(w->PanelTexto(4).contains(motivo)) << w->PanelTexto(4).toStdString();
        EXPECT_TRUE(TrazaQso().trimmed().endsWith(QStringLiteral("RECHAZO: ") + motivo + "; no se inserta"));

        reloj.Advance(2000);
        DePar(c.call);
        EXPECT_EQ(Contactos(), 0);
    }
    // Portable and CB callsigns are callsigns.
    for (const QString call : {"VP2E/EA4ABC/P", "30AT123", "EA4ABC/MM"}) {
        Anadir(call);
        EXPECT_TRUE(rec.requests.isEmpty()) << call.toStdString() << rec.texts().join('|').toStdString();
    }
    EXPECT_EQ(Contactos(), 3);
}

// With "En Tiempo Real" unticked the operator types the moment: one that
// cannot be is refused in words that name what was typed, and the field at
// fault is marked, as an impossible callsign is.
TEST_F(AltaTest, ImpossibleTypedDateOrTimeIsRefusedInWordsWithItsFieldMarked)
{
    const QString hora = QStringLiteral("hh:mm, de 00:00 a 23:59"), fecha = QStringLiteral("aaaa/mm/dd");
    const struct {
        const char *fecha, *hora;
        QString motivo;
        bool fechaMal, horaMal;
    } casos[] = {
        {"2024/03/05", "25:99", "la hora 25:99 no es una hora válida (" + hora + ")", false, true},
        {"2024/02/30", "14:07", "la fecha 2024/02/30 no es una fecha válida (" + fecha + ")", true, false},
        {"2024/13/05", "24:00",
         "la fecha 2024/13/05 no es una fecha válida (" + fecha +
             ") y la hora 24:00 no es una hora válida (" + hora + ")",
         true, true},
        // A field left blank holds only its separators.
        {"2024/03/05", "", "la hora está vacía", false, true},
        {"", "14:07", "la fecha está vacía", true, false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.motivo.toStdString());
        w->MaskEdit2->setText(QLatin1String(c.fecha));
        w->MaskEdit1->setText(QLatin1String(c.hora));
        rec.requests.clear();
        Anadir(QStringLiteral("EA3XYZ"));
        EXPECT_EQ(Contactos(), 0);
        EXPECT_EQ(rec.texts(),
                  QStringList{QStringLiteral("No se añade el QSO: ") + c.motivo + QLatin1Char('.')});
        EXPECT_EQ(w->MaskEdit2->palette().color(QPalette::Base) == QColor(Qt::red), c.fechaMal);
        EXPECT_EQ(w->MaskEdit1->palette().color(QPalette::Base) == QColor(Qt::red), c.horaMal);
        EXPECT_EQ(w->Edit1->text(), "EA3XYZ") << "the typed contact stays in the panel";
    }
}

// The mark of a refused time or date goes once the field is corrected, by
// typing or by the clock of "En Tiempo Real", and the contact then goes in.
TEST_F(AltaTest, TheMarksOfTimeAndDateGoOnceCorrected)
{
    const auto rojo = [](const QLineEdit *e) {
        return e->palette().color(QPalette::Base) == QColor(Qt::red);
    };
    for (const bool reloj : {false, true}) {
        SCOPED_TRACE(reloj ? "clock" : "typed");
        w->MaskEdit2->setText("2024/13/05");
        w->MaskEdit1->setText("25:99");
        Anadir(QStringLiteral("EA3XYZ"));
        ASSERT_TRUE(rojo(w->MaskEdit1));
        ASSERT_TRUE(rojo(w->MaskEdit2));
        if (reloj) {
            w->CheckBox1->setChecked(true);
            w->MostrarHoraUTC();
        } else {
            w->MaskEdit1->setText("14:07");
            EXPECT_FALSE(rojo(w->MaskEdit1));
            EXPECT_TRUE(rojo(w->MaskEdit2));
            w->MaskEdit2->setText("2024/03/05");
        }
        EXPECT_FALSE(rojo(w->MaskEdit1));
        EXPECT_FALSE(rojo(w->MaskEdit2));
        const int antes = Contactos();
        Anadir(QStringLiteral("EA3XYZ"));
        EXPECT_EQ(Contactos(), antes + 1);
        w->CheckBox1->setChecked(false);
    }
}

TEST_F(AltaTest, ConsecutiveNumbersAndACompleteRow)
{
    for (const char *call : {"EA3AAA", "EA 3BBB", "EA3CCC"})
        Anadir(QLatin1String(call));
    ASSERT_EQ(Contactos(), 3);
    EXPECT_EQ(Celda(kColNumeral, 1), "00001");
    EXPECT_EQ(Celda(kColNumeral, 2), "00002");
    EXPECT_EQ(Celda(kColNumeral, 3), "00003");
    EXPECT_EQ(Celda(kColDistintivo, 2), "EA3BBB") << "blanks are removed from the callsign";
    EXPECT_EQ(Celda(kColNumeral, 4), ">>");
    EXPECT_EQ(w->StringGrid1.Row(), 3);
    EXPECT_EQ(w->progresivo, 4) << "the serial the fourth contact will send";
    EXPECT_EQ(
        QStringList(w->StringGrid1.RowCells(1)),
        (QStringList{"00001", "EA3AAA", "14:07",  "2024/03/05", "40M", "SSB", "57", "59", "281", "EU",
                     "14",    "37",     "EA1ABC", "1709647620", "N",   "N",   "",   "N",  "N",   "",
                     "",      "",       "",       "",           "",    "",    "",   "",   "",    "7.042"}));
    EXPECT_EQ(w->StringGrid1.ColWidths(kColUnix), 0) << "the first contact hides the Unix column";
    EXPECT_EQ(w->Label39->text(), "QSO Añadido");
    EXPECT_FALSE(w->Label39->isHidden());
    EXPECT_TRUE(w->Timer2->isActive());
    EXPECT_EQ(w->PanelTexto(4), "QSO: EA3CCC");
    EXPECT_EQ(w->Label37->text(), "3") << "statistics refreshed";
}

// A full disk with no room even for the journal: the contact is in memory
// only, and the add does not say "QSO Añadido" but that it is not on disk,
// until a write holds it: the journal's once there is room for it, the
// book's once there is room for the book.
TEST_F(AltaTest, AContactOnNoDiskIsNotConfirmedAsAddedUntilAWriteHoldsIt)
{
    struct Vuelta {
        ~Vuelta()
        {
            orv::SetAtomicWriteFaultForTests(nullptr);
            SetLogSaveSleepForTests(nullptr);
            SetIntervaloReintentoGuardadoForTests(0);
        }
    } vuelta;
    SetIntervaloReintentoGuardadoForTests(20);
    SetLogSaveSleepForTests([](int) {});
    NuevaVentana();
    const QString lbk = w->ArchivoLogActual;
    // 2: no room at all; 1: room for the small journal, none for the book.
    std::atomic<int> lleno{2};
    orv::SetAtomicWriteFaultForTests(
        [&](const QString &ruta) { return lleno.load() == 2 || (lleno.load() == 1 && ruta == lbk); });
    const auto enLibro = [&](const QString &call) {
        TStringGrid g;
        if (!ReadLbkFile(lbk, g).ok)
            return false;
        for (int r = 1; r <= g.RowCount() - 2; ++r)
            if (g.Cells(kColDistintivo, r) == call)
                return true;
        return false;
    };
    const auto enMemoria = [&] {
        return w->Label39->isVisibleTo(w.get()) && w->Label39->text() != "QSO Añadido" &&
               w->Label39->text().contains("solo en memoria") &&
               w->Label39->text().contains("no en el disco");
    };

    Anadir(QStringLiteral("EA3AAA"));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_TRUE(enMemoria()) << w->Label39->text().toStdString();
    EXPECT_FALSE(w->Timer2->isActive()) << "the label stays while the contact is on no disk";
    EXPECT_TRUE(w->PanelTexto(4).contains("EA3AAA solo en memoria")) << w->PanelTexto(4).toStdString();
    // The failed saves go on, and say it too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->PanelTexto(4).contains("QSO solo en memoria, aún no en el disco: EA3AAA"); }, 5000))
        << w->PanelTexto(4).toStdString();
    EXPECT_TRUE(enMemoria());
    EXPECT_FALSE(TrazaQso().contains("ya en el disco"));

    // Room for the journal: the next try writes it, and that is said.
    lleno = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Label39->text() == "QSO Añadido"; }, 5000))
        << w->Label39->text().toStdString();
    EXPECT_EQ(QStringList{LeerDiarioAltas(lbk).value(0).value(kColDistintivo)}, QStringList{"EA3AAA"});
    EXPECT_FALSE(enLibro("EA3AAA"));
    EXPECT_TRUE(TrazaQso().contains("QSO de EA3AAA ya en el disco, en el diario del log PRUEBA.lbk"));

    // No room again; a second contact, then room for everything: the book's
    // save holds both.
    lleno = 2;
    Anadir(QStringLiteral("EA3BBB"));
    ASSERT_EQ(Contactos(), 2);
    EXPECT_TRUE(enMemoria());
    EXPECT_TRUE(w->PanelTexto(4).contains("EA3BBB solo en memoria")) << w->PanelTexto(4).toStdString();
    EXPECT_FALSE(w->PanelTexto(4).contains("EA3AAA")) << "the journal holds that one";
    lleno = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return enLibro("EA3AAA") && enLibro("EA3BBB"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Label39->text() == "QSO Añadido"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(RutaDiarioAltas(lbk)); }, 5000));
    EXPECT_TRUE(TrazaQso().contains("QSO de EA3BBB ya en el disco"));
}

// The row's entity is the logged callsign's own, looked up at the add on
// the row's band, whatever log row the "Contacto Actual" labels show.
TEST_F(AltaTest, EntityComesFromTheLoggedCallsignNotFromTheRowShown)
{
    Anadir(QStringLiteral("DL1ABC"));
    Anadir(QStringLiteral("EA3AAA")); // the selected row after an add
    ASSERT_EQ(Contactos(), 2);
    const QStringList alemania = {"230", "EU", "14", "28"};
    const auto entidad = [this](int fila) {
        return QStringList{Celda(kColDxcc, fila), Celda(kColCont, fila), Celda(kColCq, fila),
                           Celda(kColItu, fila)};
    };
    ASSERT_EQ(entidad(1), alemania);

    const struct {
        const char *que;
        bool ft8;
        const char *call;
        const char *banda; // typed: the panel's band at the add; FT8/FT4: the band handed over
        QStringList esperada;
    } casos[] = {
        {"typed, then a DL row clicked", false, "W1AW", "40M", {"291", "NA", "5", "8"}},
        {"typed, then the band turned to 11M", false, "30AT001", "11M", {"30", "EU", "14", "37"}},
        {"FT8/FT4 hand-over with a DL row shown", true, "W1AW", "20M", {"291", "NA", "5", "8"}},
        {"FT8/FT4 hand-over on 11M, panel on 40M", true, "30AT001", "11M", {"30", "EU", "14", "37"}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.que);
        w->ComboBox1->setCurrentText(QStringLiteral("40M"));
        reloj.Advance(2000);
        if (c.ft8) {
            w->StringGrid1.SetRow(1);
            ASSERT_EQ(w->Label22->text(), "230");
            w->AltaQSODesdeFT8(c.call, c.banda, "FT8", "-10", "-05", "14.074", "2024/03/05", "14:06", "", "");
        } else {
            w->Edit1->setText(QLatin1String(c.call));
            w->StringGrid1.SetRow(1);
            ASSERT_EQ(w->Label22->text(), "230") << "the labels show the clicked row";
            w->ComboBox1->setCurrentText(QLatin1String(c.banda));
            w->SpeedButton1->click();
        }
        const int fila = Contactos();
        ASSERT_EQ(Celda(kColDistintivo, fila), QLatin1String(c.call));
        EXPECT_EQ(entidad(fila), c.esperada);
    }
}

TEST_F(AltaTest, ContestSerialsInTheRow)
{
    w->intercambio = QStringLiteral("numeral");
    w->Edit5->setEnabled(true);
    w->Edit5->setText(QStringLiteral("7"));
    Anadir(QStringLiteral("EA3AAA"));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_EQ(Celda(kColRstE, 1), "57 001");
    EXPECT_EQ(Celda(kColRstR, 1), "59 007");
    EXPECT_EQ(w->progresivo, 2);
}

TEST_F(AltaTest, SyncMessageOfATypedAdd)
{
    Sincronizar(true);
    Anadir(QStringLiteral("EA3XYZ"));
    ASSERT_EQ(serv.sincro.size(), 1);
    EXPECT_EQ(serv.sincro[0],
              "<COMMAND:3>Log <parameters:181><BAND:3>40M <CALL:6>EA3XYZ <FREQ:5>7.042 <MODE:3>SSB "
              "<QSO_DATE:8>20240305 <TIME_ON:4>1407 <RST_SENT:2>57 <RST_RCVD:2>59 <GRIDSQUARE:0> "
              "<OPERATOR:6>EA1ABC <MATRI:0> <COMMENT:0> <EOR> ");
    EXPECT_TRUE(TrazaQso().contains(QStringLiteral("[MSG] id=-  construido desde fila 1 call=EA3XYZ band=40M "
                                                   "mode=SSB freq=7.042 (combos: 40M/SSB/7,042)")));
    EXPECT_EQ(serv.Con("QuitarTumba"), QStringList{"QuitarTumba:1"});

    // A peer's contact is not sent back, but it lifts its tombstone here too: a contact
    // deleted and logged again elsewhere must not be erased by this station's next merge.
    reloj.Advance(2000);
    DePar(QStringLiteral("EA3PEE"));
    EXPECT_EQ(Contactos(), 2);
    EXPECT_EQ(serv.sincro.size(), 1);
    EXPECT_EQ(serv.Con("QuitarTumba"), (QStringList{"QuitarTumba:1", "QuitarTumba:2"}));

    Sincronizar(false);
    Anadir(QStringLiteral("EA3OFF"));
    EXPECT_EQ(serv.sincro.size(), 1);
}

TEST_F(AltaTest, UdpDatagramReachesTheListener)
{
    QUdpSocket escucha;
    ASSERT_TRUE(escucha.bind(QHostAddress::LocalHost, 0));
    w->EnvaUDP23341->trigger();
    EXPECT_EQ(w->PanelTexto(6), "UDP: ON");
    ASSERT_TRUE(w->IdUDPClient1.Activo());
    w->IdUDPClient1.SetDestino(QHostAddress::LocalHost, escucha.localPort());

    w->ComboBox2->setCurrentText(QStringLiteral("FT2"));
    Anadir(QStringLiteral("EA3XYZ"));
    ASSERT_TRUE(escucha.waitForReadyRead(3000));
    EXPECT_EQ(escucha.receiveDatagram().data(),
              QByteArray(
                  "<BAND:3>40M <CALL:6>EA3XYZ <FREQ:5>7.042 <MODE:4>MFSK <SUBMODE:3>FT2 <QSO_DATE:8>20240305 "
                  "<TIME_ON:6>140700 <RST_SENT:2>57 <RST_RCVD:2>59 <STATION_CALLSIGN:6>EA1ABC "
                  "<COMMENT:0> <EOR>"));

    w->EnvaUDP23341->trigger();
    EXPECT_FALSE(w->IdUDPClient1.Activo());
    EXPECT_EQ(w->PanelTexto(6), "UDP: OFF");
    Anadir(QStringLiteral("EA3ABC"));
    EXPECT_FALSE(escucha.waitForReadyRead(200)) << "nothing is sent while the option is off";
}

// A service that fails, or a datagram that cannot be sent, never leaves
// the contact in the entry row where the next add would overwrite it.
TEST_F(AltaTest, FailingFanOutKeepsTheContact)
{
    const struct {
        const char *falla;
        bool udpFalla;
    } casos[] = {{"", true}, {"SincroEncolar", false}, {"Nimbalog", false}, {"eQSL", false}};
    for (const auto &c : casos) {
        NuevaVentana();
        serv.llamadas.clear();
        serv.fallaEn = QLatin1String(c.falla);
        Sincronizar(true);
        w->EnviarNimbalog1->setChecked(true);
        w->EnviareQSL1->setChecked(true);
        if (c.udpFalla) {
            w->EnvaUDP23341->setChecked(true);
            w->EnvaUDP23341Click();
            w->IdUDPClient1.SetDestino(QHostAddress::LocalHostIPv6, 9);
        }
        Anadir(QStringLiteral("EA3AAA"));
        Anadir(QStringLiteral("EA3BBB"));
        ASSERT_EQ(Contactos(), 2) << c.falla;
        EXPECT_EQ(Celda(kColDistintivo, 1), "EA3AAA") << c.falla;
        EXPECT_EQ(Celda(kColDistintivo, 2), "EA3BBB") << c.falla;
        EXPECT_EQ(Celda(kColNumeral, 3), ">>") << c.falla;
        EXPECT_EQ(w->PanelTexto(4), "QSO: EA3BBB") << "the add ran to its end: " << c.falla;
        if (c.udpFalla)
            EXPECT_TRUE(TrazaQso().contains(QStringLiteral("UDP 9: envío fallido")));
        else
            EXPECT_TRUE(TrazaErrores().contains(QStringLiteral("fallo en ") + QLatin1String(c.falla)))
                << c.falla;
    }
}

TEST_F(AltaTest, ContactIsOnDiskAfterTheBackgroundSave)
{
    Anadir(QStringLiteral("EA3AAA"));
    Anadir(QStringLiteral("EA3BBB"));
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    TStringGrid leida;
    LoadStringGrid(leida, w->ArchivoLogActual, false);
    ASSERT_EQ(leida.RowCount(), 4);
    EXPECT_EQ(leida.RowCells(1), w->StringGrid1.RowCells(1));
    EXPECT_EQ(leida.Cells(kColDistintivo, 2), "EA3BBB");
    EXPECT_EQ(leida.Cells(kColNumeral, 3), ">>");
}

TEST_F(AltaTest, NoLogBookOpenIsRefusedNeverShownAsAdded)
{
    w->ArchivoLogActual.clear();
    Sincronizar(true);
    Anadir(QStringLiteral("EA3AAA"));
    EXPECT_EQ(Contactos(), 0);
    EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(kTextoSinLibroAbierto)});
    EXPECT_TRUE(w->Label39->isHidden());
    EXPECT_EQ(w->Edit1->text(), "EA3AAA") << "the typed contact is not lost";
    EXPECT_TRUE(serv.llamadas.isEmpty());
    EXPECT_TRUE(TrazaQso().contains(QStringLiteral("RECHAZO: no hay libro abierto")));

    // A contact handed over by another window or program: no box, the
    // status bar says it.
    rec.requests.clear();
    w->AltaQSODesdeFT8("EA3FT8", "20M", "FT8", "-10", "-05", "14.074", "2024/03/05", "14:06", "", "");
    EXPECT_EQ(Contactos(), 0);
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_EQ(w->PanelTexto(4), QString::fromUtf8(kTextoSinLibroAbierto));
}

TEST_F(AltaTest, NoContactIsLoggedUnderThePlaceholderCallsign)
{
    // A log book whose header named no station opened without rebuilding
    // it: the placeholder is its station callsign, its operator, or both.
    const struct {
        const char *estacion, *operador;
    } casos[] = {{"N0CALL", "N0CALL"}, {"EA1ABC", "N0CALL"}, {"n0call ", "EA1ABC"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.operador);
        w->Label40->setText(QLatin1String(c.estacion));
        w->ComboBox3->clear();
        w->ComboBox3->addItem(QLatin1String(c.operador));
        rec.requests.clear();
        reloj.Advance(2000);
        Anadir(QStringLiteral("EA3AAA"));
        EXPECT_EQ(Contactos(), 0);
        ASSERT_EQ(rec.requests.size(), 1);
        EXPECT_TRUE(
            rec.requests[0].text.startsWith("No se anota el QSO: este log no tiene el indicativo de la "
                                            "estación"))
            << rec.requests[0].text.toStdString();
        EXPECT_TRUE(rec.requests[0].text.contains("reconstruir su cabecera"));
        EXPECT_EQ(w->Edit1->text(), "EA3AAA") << "the typed contact is not lost";
        EXPECT_TRUE(
            TrazaQso().trimmed().endsWith("RECHAZO: log sin indicativo de estación (N0CALL); no se inserta"));

        // Handed over by another window or program: no box, the status bar.
        rec.requests.clear();
        reloj.Advance(2000);
        w->AltaQSODesdeFT8("EA3FT8", "20M", "FT8", "-10", "-05", "14.074", "2024/03/05", "14:06", "", "");
        EXPECT_EQ(Contactos(), 0);
        EXPECT_TRUE(rec.requests.isEmpty());
        EXPECT_TRUE(w->PanelTexto(4).contains("el log no tiene indicativo de estación"))
            << w->PanelTexto(4).toStdString();
    }

    // With the station's own callsign the same contact goes in.
    w->Label40->setText(QStringLiteral("EA1ABC"));
    w->ComboBox3->clear();
    w->ComboBox3->addItem(QStringLiteral("EA1ABC"));
    reloj.Advance(2000);
    Anadir(QStringLiteral("EA3AAA"));
    EXPECT_EQ(Contactos(), 1);
}

TEST_F(AltaTest, CharactersTheContactFileCannotHoldAreRefusedByName)
{
    // The contact file is Windows-1252: these would be stored as "?".
    w->esmgm = 1;
    serv.digital.operador = QStringLiteral("Łukasz");
    serv.digital.pais = QStringLiteral("Polska");
    Anadir(QStringLiteral("SP5ABC"));
    EXPECT_EQ(Contactos(), 0);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("El campo Nombre tiene caracteres que el log no puede "
                                                      "guardar: Ł. Cámbialos y vuelve a añadir el QSO; no se "
                                                      "ha añadido.")});
    EXPECT_EQ(w->Edit1->text(), "SP5ABC") << "the typed contact is not lost";
    EXPECT_TRUE(serv.llamadas.isEmpty()) << "nothing leaves the station";
    // (The trace file is Windows-1252 too: the character shows as "?" there.)
    EXPECT_TRUE(
        TrazaQso().trimmed().endsWith(QStringLiteral("RECHAZO: caracteres no guardables en Nombre (?); "
                                                     "no se inserta")));

    // Every column counts: a permanent comment in Cyrillic.
    rec.requests.clear();
    serv.digital.operador = QStringLiteral("Lukasz");
    w->Permanente = QStringLiteral("1");
    w->ComentarioPermanente = QStringLiteral("Привет 73");
    Anadir(QStringLiteral("SP5ABC"));
    EXPECT_EQ(Contactos(), 0);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts()[0].startsWith(
        QStringLiteral("El campo Comentarios tiene caracteres que el log no puede guardar: П р и в е т.")));

    // Spanish names fit and are stored as typed.
    rec.requests.clear();
    w->Permanente.clear();
    serv.digital.operador = QStringLiteral("María José Núñez");
    Anadir(QStringLiteral("EA4ABC"));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_EQ(Celda(kColNombre, 1), QStringLiteral("María José Núñez"));
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    TStringGrid leida;
    LoadStringGrid(leida, w->ArchivoLogActual, false);
    EXPECT_EQ(leida.Cells(kColNombre, 1), QStringLiteral("María José Núñez"));

    // A contact handed over by another window (or program, or station) is
    // not lost for a character: it is kept, and the loss traced.
    w->esmgm = 0;
    reloj.Advance(2000);
    w->AltaQSODesdeFT8("JA1ABC", "20M", "FT8", "-10", "-05", "14.074", "2024/03/05", "14:06", "PM95",
                       "山田さん 73");
    ASSERT_EQ(Contactos(), 2);
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_TRUE(TrazaQso().contains(
        QStringLiteral("AVISO: caracteres no guardables en Comentarios (? ? ? ?); se guardan como ?")));
}

TEST_F(AltaTest, Ft8HandOverLeavesThePanelAndLogsItsOwnValues)
{
    Sincronizar(true);
    w->Permanente = QStringLiteral("1");
    w->ComentarioPermanente = QStringLiteral("Activación");
    w->intercambio = QStringLiteral("numeral");
    w->Edit5->setEnabled(true);
    w->Edit5->setText(QStringLiteral("12"));
    w->Edit1->setText(QStringLiteral("EA3TYP"));
    reloj.Advance(2000);
    w->AltaQSODesdeFT8("EA3FT8", "20M", "FT8", "-10", "-05", "14.074", "2024/03/04", "09:30", "JN11",
                       "73 FT8");

    ASSERT_EQ(Contactos(), 1);
    EXPECT_EQ(QStringList(w->StringGrid1.RowCells(1)),
              (QStringList{"00001", "EA3FT8", "09:30", "2024/03/04", "20M",    "FT8",        "-10", "-05",
                           "281",   "EU",     "14",    "37",         "EA1ABC", "1709544600", "N",   "N",
                           "",      "N",      "N",     "",           "",       "",           "",    "",
                           "JN11",  "",       "",      "73 FT8",     "",       "14.074"}));
    // The operator's half-typed contact is still there, untouched.
    EXPECT_EQ(w->Edit1->text(), "EA3TYP");
    EXPECT_EQ(w->Edit5->text(), "12");
    EXPECT_EQ(w->ComboBox1->currentText(), "40M");
    // Peers and other programs get the contact as logged, not the panel.
    ASSERT_EQ(serv.sincro.size(), 1);
    EXPECT_TRUE(
        serv.sincro[0].contains(QStringLiteral("<BAND:3>20M <CALL:6>EA3FT8 <FREQ:6>14.074 <MODE:3>FT8 "
                                               "<QSO_DATE:8>20240304 <TIME_ON:4>0930 <RST_SENT:3>-10 "
                                               "<RST_RCVD:3>-05 <GRIDSQUARE:4>JN11")))
        << serv.sincro[0].toStdString();
    EXPECT_TRUE(serv.sincro[0].contains(QStringLiteral("<MATRI:0> <COMMENT:6>73 FT8")))
        << serv.sincro[0].toStdString();
    EXPECT_EQ(w->ComentarioPermanente, "Activación");
    EXPECT_EQ(w->intercambio, "numeral");
    EXPECT_TRUE(w->Edit5->isEnabled());
    EXPECT_FALSE(w->FAltaRemota);

    // The same contact handed over again within 1.5 s is refused, and its
    // values do not reach the operator's next contact.
    reloj.Advance(500);
    w->AltaQSODesdeFT8("EA3FT8", "20M", "FT8", "-10", "-05", "14.074", "2024/03/04", "09:30", "JN12", "otro");
    EXPECT_EQ(Contactos(), 1);
    w->intercambio.clear();
    w->Edit5->setEnabled(false);
    Anadir(QStringLiteral("EA3TYP"));
    ASSERT_EQ(Contactos(), 2);
    EXPECT_EQ(Celda(kColBanda, 2), "40M");
    EXPECT_EQ(Celda(kColUtc, 2), "14:07");
    EXPECT_EQ(Celda(kColComentarios, 2), "Activación");

    // A hand-over the log cannot take is refused in the status bar: there
    // is no field of the operator's to mark.
    reloj.Advance(2000);
    w->AltaQSODesdeFT8("EA3BAD", "20M", "FT8", "-10", "-05", "14.074", "2024/02/30", "09:30", "", "");
    EXPECT_EQ(Contactos(), 2);
    EXPECT_TRUE(w->PanelTexto(4).startsWith("QSO de EA3BAD no añadido: fecha u hora no válida"))
        << w->PanelTexto(4).toStdString();
}

// Typed, handed over by the FT8/FT4 window, or received from a peer
// station: the same contact composes the same row, and the same message
// leaves for the other stations.
TEST_F(AltaTest, EveryRoadComposesTheSameContact)
{
    Sincronizar(true);
    w->Edit4->setText(QStringLiteral("14,074"));
    w->ComboBox1->setCurrentText(QStringLiteral("20M"));
    w->ComboBox2->setCurrentText(QStringLiteral("FT8"));
    w->Edit2->setText(QStringLiteral("-05"));
    w->Edit3->setText(QStringLiteral("-10"));
    Anadir(QStringLiteral("EA3XYZ"));
    reloj.Advance(2000);
    w->AltaQSODesdeFT8("EA3XYZ", "20M", "FT8", "-10", "-05", "14.074", "2024/03/05", "14:07", "", "");
    reloj.Advance(2000);
    w->FProcesandoRemoto = true;
    TEntregaAlta par;
    par.indicativo = QStringLiteral("EA3XYZ");
    par.banda = QStringLiteral("20M");
    par.modo = QStringLiteral("FT8");
    par.rstEnviado = QStringLiteral("-10");
    par.rstRecibido = QStringLiteral("-05");
    par.frecuencia = QStringLiteral("14.074");
    par.fecha = QStringLiteral("2024/03/05");
    par.hora = QStringLiteral("14:07");
    w->AltaContactoEntregado(par);
    w->FProcesandoRemoto = false;

    ASSERT_EQ(Contactos(), 3);
    const auto sinNumero = [this](int fila) { return QStringList(w->StringGrid1.RowCells(fila)).mid(1); };
    EXPECT_EQ(sinNumero(1),
              (QStringList{"EA3XYZ", "14:07",  "2024/03/05", "20M", "FT8", "-10", "-05", "281", "EU",    "14",
                           "37",     "EA1ABC", "1709647620", "N",   "N",   "",    "N",   "N",   "",      "",
                           "",       "",       "",           "",    "",    "",    "",    "",    "14.074"}));
    EXPECT_EQ(sinNumero(2), sinNumero(1));
    EXPECT_EQ(sinNumero(3), sinNumero(1));
    // The peer's contact is not sent back; the other two send one text.
    ASSERT_EQ(serv.sincro.size(), 2);
    EXPECT_EQ(serv.sincro[1], serv.sincro[0]);
}

TEST_F(AltaTest, ReceptionReportNamesTheWorkedStation)
{
    struct Llamada {
        QString remota, local;
        uint32_t flags;
    };
    QList<Llamada> reportes;
    SetReporterSeenCallsignForTests([&](const QString &r, const QString &l, uint32_t f) {
        reportes << Llamada{r, l, f};
        return -1; // the result is not looked at
    });
    auto lista = [](QStringList partes) { return partes.join(QChar(0)) + QChar(0) + QChar(0); };
    grabakey(RutaConfig(), QStringLiteral("Callsign"), QStringLiteral("EA1CFG"));
    grabakey(RutaConfig(), QStringLiteral("Locator"), QStringLiteral("IN73DM"));
    grabakey(RutaConfig(), QStringLiteral("Antena"), QStringLiteral("Dipolo"));

    const struct {
        bool existe, mostrando, activo;
        const char *operador;
        const char *propio; // empty: no report
    } casos[] = {
        {true, true, true, "EA1ABC", "EA1ABC"}, {true, true, true, "", "EA1CFG"},
        {true, true, false, "EA1ABC", ""},      {true, false, true, "EA1ABC", ""},
        {false, false, true, "EA1ABC", ""},
    };
    for (const auto &c : casos) {
        serv.digitalExiste = c.existe;
        serv.digitalMostrando = c.mostrando;
        serv.reportesActivos = c.activo;
        w->ComboBox3->setCurrentText(QLatin1String(c.operador));
        if (!*c.operador)
            w->ComboBox3->setCurrentIndex(-1);
        reportes.clear();
        Anadir(QStringLiteral("EA3XYZ"));
        if (!*c.propio) {
            EXPECT_TRUE(reportes.isEmpty()) << c.existe << c.mostrando << c.activo;
            continue;
        }
        ASSERT_EQ(reportes.size(), 1);
        EXPECT_EQ(reportes[0].remota, lista({"call", "EA3XYZ", "mode", "SSB", "freq", "7042000"}));
        QStringList local{"station_callsign", c.propio, "my_gridsquare", "IN73DM", "programid", "OrvDesktop"};
        if (!GetAppVersion().isEmpty())
            local << "programversion" << GetAppVersion();
        EXPECT_EQ(reportes[0].local, lista(local + QStringList{"my_antenna", "Dipolo"}));
        EXPECT_EQ(reportes[0].flags, 1u);
        EXPECT_TRUE(serv.Con("VaciarModosDigitales").size() > 0) << "the window's fields are emptied";
    }
}

TEST_F(AltaTest, ServicesAfterTheAddFollowTheContactsBand)
{
    // An error of the hour stays in the error log however many contacts
    // follow: what every add notes about its services goes to its own log.
    TrazaError(QStringLiteral("un error de la hora"));
    const QString errores = TrazaErrores();
    w->EnviareQSL1->setChecked(true);
    w->DatosdeQRZcom1->setChecked(true);
    Anadir(QStringLiteral("EA3XYZ"));
    EXPECT_EQ(serv.Con("eQSL|DatosRemotos|Spot"),
              (QStringList{"eQSL:1", "Spot:0:40M:EA3XYZ", "DatosRemotos:1:00001"}));
    EXPECT_TRUE(
        TrazaRutinas().contains(QStringLiteral("eQSL: Tras alta: activado=True banda=40M clienteActivo=False "
                                               "fila=1")));
    EXPECT_TRUE(
        TrazaRutinas().contains(QStringLiteral("AutoDatos: lanzado fila=1 id=00001 call=EA3XYZ "
                                               "checkQRZ=False checkHam=True FQRZOn=False FHamOn=False")));

    serv.llamadas.clear();
    w->ComboBox1->setCurrentText(QStringLiteral("11M"));
    Anadir(QStringLiteral("14AT001"));
    EXPECT_EQ(serv.Con("eQSL|DatosRemotos"), QStringList{});
    EXPECT_TRUE(TrazaRutinas().contains(QStringLiteral("AutoDatos: no lanzado, banda 11M")));

    serv.llamadas.clear();
    w->ComboBox1->setCurrentText(QStringLiteral("20M"));
    serv.esclavo = true;
    w->DatosdeQRZcom1->setChecked(false);
    Anadir(QStringLiteral("EA3ESC"));
    EXPECT_EQ(serv.Con("eQSL|DatosRemotos"), QStringList{}) << "a slave station does not upload to eQSL";
    EXPECT_TRUE(
        TrazaRutinas().contains(QStringLiteral("AutoDatos: no lanzado, casillas Adicional desmarcadas")));
    EXPECT_EQ(TrazaErrores(), errores);
}

TEST_F(AltaTest, NimbalogHandOver)
{
    w->EnviarNimbalog1->setChecked(true);
    Anadir(QStringLiteral("EA3XYZ"));
    ASSERT_EQ(serv.nimbalog.size(), 1);
    const TEnvioNimbalog &e = serv.nimbalog[0];
    EXPECT_EQ(QStringList({e.indicativo, e.banda, e.modo, e.fecha, e.hora, e.senal, e.referencia}),
              (QStringList{"EA3XYZ", "40M", "SSB", "2024-03-05", "14:07", "57", ""}));
    e.alExito();
    EXPECT_EQ(w->PanelTexto(4), "Añadido al Nimbalog (EA3XYZ)");
    e.alError("network");
    EXPECT_EQ(w->PanelTexto(4), "Nimbalog: network");

    // Offline: no upload; the add's own status text ends the add.
    serv.internet = false;
    Anadir(QStringLiteral("EA3OFF"));
    EXPECT_EQ(serv.nimbalog.size(), 1);
    EXPECT_EQ(w->PanelTexto(4), "QSO: EA3OFF");
}

// While the station link's outbox is full, its warning stays in panel 4
// through the add and the Nimbalog upload it starts.
TEST_F(AltaTest, AFullOutboxsWarningOutlastsTheNimbalogUpload)
{
    serv.buzonLleno = true;
    w->EnviarNimbalog1->setChecked(true);
    w->EstadoPanel(4, QStringLiteral("Buzón lleno"));
    Anadir(QStringLiteral("EA3XYZ"));
    ASSERT_EQ(serv.nimbalog.size(), 1);
    serv.nimbalog[0].alExito();
    EXPECT_EQ(w->PanelTexto(4), "Buzón lleno");
}

TEST_F(AltaTest, ContestPanelRecountsAfterTheAdd)
{
    serv.concurso = true;
    serv.digitalExiste = true;
    w->esmgm = 1;
    serv.digital = {QStringLiteral("EA3XYZ"), QStringLiteral("Juan"),  QStringLiteral("JN11"),
                    QStringLiteral("Girona"), QStringLiteral("Spain"), QString()};
    w->intercambio = QStringLiteral("numeral");
    w->Edit5->setEnabled(true);
    Anadir(QStringLiteral("EA3XYZ"));
    EXPECT_EQ(Contactos(), 0) << "no exchange received";
    EXPECT_EQ(w->Edit5->palette().color(QPalette::Base), QColor(Qt::red));
    w->Edit5->setText(QStringLiteral("12"));
    Anadir(QStringLiteral("EA3XYZ"));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_EQ(w->Edit5->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(Celda(kColRstR, 1), "59 012");
    EXPECT_EQ(Celda(kColNombre, 1), "Juan");
    EXPECT_EQ(Celda(kColLocator, 1), "JN11");
    EXPECT_TRUE(w->Edit5->text().isEmpty());
    // The score table is written after the recount, so the header keeps
    // the score with this contact.
    EXPECT_EQ(serv.Con("GuardarTablaConcurso|VaciarModosDigitales|Recalcular"),
              (QStringList{"VaciarModosDigitales", "Recalcular", "GuardarTablaConcurso"}));
}

// The log book's exchange and serial reach the add through the log-book
// side of the main window, and the score table, recounted with the new
// contact, lands in the header file.
TEST_F(AltaTest, ContestOfTheOpenLogBook)
{
    serv.concursoPropio = true;
    auto form4 = std::make_unique<TForm4>();
    const QString cabecera = home.file(QStringLiteral("logs/PRUEBA.lbh"));
    form4->Memo1 = CabeceraVacia();
    form4->Label6->setText(cabecera);
    ASSERT_NE(Anfitrion(), nullptr);
    CamposLibro campos = Anfitrion()->Campos();
    campos.intercambio = QStringLiteral("numeral");
    campos.progresivo = 1;
    campos.puntosea = campos.puntosdx = QStringLiteral("2");
    Anfitrion()->SetCampos(campos);
    Anfitrion()->SetIntercambioActivo(true);
    Anfitrion()->SetPanelConcurso(true);
    TablaPuntos tabla;
    VaciarTablaPuntos(tabla);
    // An old score, which the recount replaces.
    tabla.at(1, 0) = QStringLiteral("40M");
    tabla.at(1, 1) = QStringLiteral("9");
    tabla.at(8, 1) = QStringLiteral("9");
    Anfitrion()->SetTablaConcurso(tabla);

    w->Edit5->setText(QStringLiteral("5"));
    Anadir(QStringLiteral("EA3XYZ"));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_EQ(Celda(kColRstE, 1), "57 001");
    EXPECT_EQ(Celda(kColRstR, 1), "59 005");
    EXPECT_EQ(Anfitrion()->Campos().progresivo, 2);

    QStringList lineas;
    ASSERT_TRUE(LeerCabecera(cabecera, &lineas));
    const qsizetype columna = lineas.mid(26, 7).indexOf(QStringLiteral("40M"));
    ASSERT_GE(columna, 0);
    EXPECT_EQ(lineas.value(34 + int(columna)), "2");
    EXPECT_EQ(lineas.value(41), "2");
}

} // namespace
