// The decode list: the worked-before index over a fixture log grid under
// each scope of the marks, the lookup caches, and one decode pass of
// canned text turned into rows and flags.
#include "ft8_fixture.h"

#include "ft8window/ft8_host.h"
#include "ft8window/ft8_lista_dibujo.h"
#include "ft8window/ft8_lista_rx.h"
#include "platform/clock.h"

#include <QEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QMap>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

namespace
{

// A log grid: row 0 the titles, then contacts, then the empty entry row.
struct RejillaFalsa : TAnfitrionFT8 {
    // call, band, mode, dxcc, continent
    QList<QStringList> contactos;
    uint64_t revision = 1;
    int FilasRejilla() const override { return int(contactos.size()) + 2; }
    QString CeldaRejilla(int col, int fila) const override
    {
        if (fila < 1 || fila > contactos.size())
            return QString();
        const QStringList &c = contactos[fila - 1];
        switch (col) {
        case 1:
            return c[0];
        case 4:
            return c[1];
        case 5:
            return c[2];
        case 8:
            return c[3];
        case 9:
            return c[4];
        default:
            return QString();
        }
    }
    uint64_t RevisionRejilla() const override { return revision; }
};

QList<QStringList> ContactosFijos()
{
    return {{"q1aaa", "40M", "FT8", "281", "EU"}, {"Q3CCC", "11M-B", "SSB", "005", "SA"}};
}

TEST(Ft8IndiceTrabajados, ScopesOfTheIndex)
{
    RejillaFalsa r;
    r.contactos = ContactosFijos();
    TIndiceTrabajados ind;
    ind.Reconstruir(r.FilasRejilla(), [&](int c, int f) { return r.CeldaRejilla(c, f); });
    EXPECT_TRUE(ind.DxccTrabajado("281", "", ""));
    EXPECT_TRUE(ind.DxccTrabajado("281", "40m", ""));
    EXPECT_FALSE(ind.DxccTrabajado("281", "20M", ""));
    EXPECT_TRUE(ind.DxccTrabajado("281", "", "FT8"));
    EXPECT_FALSE(ind.DxccTrabajado("281", "", "FT4"));
    EXPECT_TRUE(ind.DxccTrabajado("281", "40M", "FT8"));
    EXPECT_FALSE(ind.DxccTrabajado("281", "40M", "FT4"));
    EXPECT_TRUE(ind.ContinenteTrabajado("eu", "", "FT8"));
    EXPECT_TRUE(ind.IndicativoTrabajado(" Q1AAA ", "40M", "FT8"));
    EXPECT_FALSE(ind.IndicativoTrabajado("", "", ""));
    // The second CB band counts as the first, on both sides.
    EXPECT_TRUE(ind.IndicativoTrabajado("Q3CCC", "11M", ""));
    EXPECT_TRUE(ind.IndicativoTrabajado("Q3CCC", "11M-B", "SSB"));
}

// Every query against the plain reading of the log (a value is worked in
// a scope when some contact has it with that band and mode, blanks and
// case aside), over a log with missing bands and modes, a second
// rebuild over a smaller log, and values, bands and modes it never holds.
TEST(Ft8IndiceTrabajados, AnswersAsAScanOfTheLogDoes)
{
    const QStringList bandas{"40M", " 20m", "11M-B", "11M", ""}, modos{"FT8", "ft4 ", "", "SSB"};
    RejillaFalsa r;
    for (int i = 0; i < 240; ++i)
        r.contactos << QStringList{QStringLiteral("Q%1X%2").arg(i % 7).arg(i % 53), bandas[i % 5],
                                   modos[(i / 5) % 4], i % 11 == 0 ? QString() : QString::number(i % 13),
                                   QStringList{"EU", "na", ""}[i % 3]};
    auto trabajado = [&](int col, const QString &v, const QString &b, const QString &m) {
        auto norm = [](const QString &t) { return BandaDeIndice(t); };
        if (v.trimmed().isEmpty())
            return false;
        for (int f = 1; f < r.FilasRejilla(); ++f)
            if (r.CeldaRejilla(col, f).trimmed().toUpper() == v.trimmed().toUpper() &&
                (b.trimmed().isEmpty() || norm(r.CeldaRejilla(4, f)) == norm(b)) &&
                (m.trimmed().isEmpty() || r.CeldaRejilla(5, f).trimmed().toUpper() == m.trimmed().toUpper()))
                return true;
        return false;
    };
    TIndiceTrabajados ind;
    for (int pasada = 0; pasada < 2; ++pasada) {
        if (pasada == 1)
            r.contactos = r.contactos.mid(100, 60);
        ind.Reconstruir(r.FilasRejilla(), [&](int c, int f) { return r.CeldaRejilla(c, f); });
        for (const QString b : {"", "40m", "20M", "11M", "11M-B", "80M"})
            for (const QString m : {"", "FT8", "FT4", "SSB", "CW"}) {
                for (int n = 0; n < 15; ++n)
                    ASSERT_EQ(ind.DxccTrabajado(QString::number(n), b, m),
                              trabajado(8, QString::number(n), b, m))
                        << n << " " << b.toStdString() << " " << m.toStdString();
                for (const QString c : {"eu", "NA", "AF", ""})
                    ASSERT_EQ(ind.ContinenteTrabajado(c, b, m), trabajado(9, c, b, m));
                for (int n = 0; n < 60; ++n) {
                    const QString call = QStringLiteral("q%1x%2").arg(n % 8).arg(n);
                    ASSERT_EQ(ind.IndicativoTrabajado(call, b, m), trabajado(1, call, b, m))
                        << call.toStdString();
                }
            }
    }
}

TEST(Ft8IndiceTrabajados, CacheKeepsAtMost801LinesAndForgetsFailures)
{
    TCachePais cache;
    int llamadas = 0;
    const TPaisFunc consulta = [&](const QString &c) {
        ++llamadas;
        return c + QStringLiteral("-pais");
    };
    for (int i = 0; i < 801; ++i)
        cache.Buscar(QStringLiteral("C%1").arg(i), consulta);
    EXPECT_EQ(cache.Lineas(), 801);
    EXPECT_EQ(cache.Buscar(QStringLiteral("C5"), consulta), "C5-pais");
    EXPECT_EQ(llamadas, 801);
    cache.Buscar(QStringLiteral("NUEVO"), consulta);
    EXPECT_EQ(cache.Lineas(), 1);

    int fallos = 0;
    const TPaisFunc rota = [&](const QString &) -> QString {
        if (++fallos == 1)
            throw std::runtime_error("tabla no cargada");
        return QStringLiteral("Utopia");
    };
    EXPECT_EQ(cache.Buscar(QStringLiteral("Q9ZZZ"), rota), "");
    EXPECT_EQ(cache.Buscar(QStringLiteral("Q9ZZZ"), rota), "Utopia");
}

// ------------------------------------------------------------ the window

class Ft8ListaTest : public Ft8Test
{
  protected:
    RejillaFalsa rejilla;
    QMap<QString, QStringList> entidades; // call -> dxcc, country, continent

    void SetUp() override
    {
        Ft8Test::SetUp();
        rejilla.contactos = ContactosFijos();
        SetAnfitrionFT8(&rejilla);
        entidades = {{"Q1AAA", {"281", "Utopia", "EU"}},
                     {"Q2BBB", {"281", "Utopia", "EU"}},
                     {"Q4DDD", {"291", "Ruritania", "NA"}},
                     {"Q5EEE", {"291", "Ruritania", "NA"}},
                     {"Q7GGG", {"291", "Ruritania", "NA"}}};
    }
    void TearDown() override
    {
        Ft8Test::TearDown();
        SetAnfitrionFT8(nullptr);
    }
    VentanaPrueba &AbrirConLookups()
    {
        VentanaPrueba &w = Abrir();
        auto campo = [this](int i) {
            return [this, i](const QString &c) { return entidades.value(c.trimmed().toUpper()).value(i); };
        };
        w.DxccDeIndicativo = campo(0);
        w.PaisDeIndicativo = campo(1);
        w.ContinenteDeIndicativo = campo(2);
        w.ComboBoxBanda->clear();
        w.ComboBoxBanda->addItems({QStringLiteral("40M"), QStringLiteral("20M"), QStringLiteral("11M-B")});
        w.ComboBoxBanda->setCurrentIndex(1);
        w.EditMiCall->setText(QStringLiteral("EA1AB"));
        w.EditMiGrid->setText(QStringLiteral("IN73"));
        return w;
    }
    static QString Fila(const TFilaRX &f)
    {
        QStringList t{f.hora};
        for (const QString &s : f.sub)
            t << s;
        return t.join(QLatin1Char('|')) + QStringLiteral("|0x") + QString::number(f.flags, 16);
    }
    static void Marcas(TForm59 &w, bool banda, bool modo)
    {
        w.CheckMarcarBanda->setChecked(banda);
        w.CheckMarcarModo->setChecked(modo);
    }
};

const QDateTime kRanura(QDate(2026, 5, 1), QTime(12, 0, 15), Qt::UTC);

const char *const kPasada = "-12.0\t+0.30\t 1200\tCQ Q2BBB IN80\r\n"
                            "  3.0\t-0.20\t  850\tCQ DX Q4DDD FN42\n"
                            "-5.0\t+0.10\t 1500\tQ1AAA Q2BBB -05\n"
                            "-8.0\t+0.00\t 2000\tEA1AB Q5EEE R-10\n"
                            "linea rota\n"
                            "x\t0.1\t1000\tCQ Q6FFF\n"
                            "-3.0\t0.1\tabc\tCQ Q6FFF\n"
                            "\n"
                            "-1.0\t+0.00\t 1000\tCQ EA1AB IN73\n"
                            "-2.0\t+0.00\t 1100\tQ1AAA EA1AB -05\n"
                            "-9.0\t+0.50\t  700\tEA1ABC Q7GGG -03\n"
                            "-10.0\t+0.20\t  900\tCQ Q1AAA <#A1B2C3>\n";

// A decode pass of thirty CQs, their calls marked with the slot number.
QString PasadaDeTreinta(int ranura)
{
    QString t;
    for (int i = 0; i < 30; ++i)
        t += QStringLiteral("-3.0\t0.1\t %1\tCQ K%2%3%4 FN42\n")
                 .arg(300 + 50 * i)
                 .arg(ranura)
                 .arg(QChar('A' + i / 26))
                 .arg(QChar('A' + i % 26));
    return t;
}

TEST_F(Ft8ListaTest, CannedPassGivesRowsAndFlags)
{
    VentanaPrueba &w = AbrirConLookups();
    w.MostrarDecodes(QString::fromLatin1(kPasada), kRanura, 0.5);
    QStringList filas;
    for (const TFilaRX &f : w.ModeloLista->Filas())
        filas << Fila(f);
    const QStringList esperado = {
        // DXCC and continent worked on 40M FT8: global and mode bits.
        "12:00:15|-12|-0.20| 1200|CQ Q2BBB IN80|281|Utopia|EU|0x2001f8",
        "12:00:15|+03|-0.70|  850|CQ DX Q4DDD FN42|291|Ruritania|NA|0x200000",
        // Not a CQ: no worked bits whatever the log holds.
        "12:00:15|-05|-0.40| 1500|Q1AAA Q2BBB -05|281|Utopia|EU|0x0",
        "12:00:15|-08|-0.50| 2000|EA1AB Q5EEE R-10|291|Ruritania|NA|0x0",
        "12:00:15|-09|0.00|  700|EA1ABC Q7GGG -03|291|Ruritania|NA|0x0",
        // The call itself worked on 40M FT8 too.
        "12:00:15|-10|-0.30|  900|CQ Q1AAA <...>|281|Utopia|EU|0x20a1f8",
    };
    EXPECT_EQ(filas, esperado);
    // Three unreadable lines counted in the log; the empty line is not.
    EXPECT_TRUE(Registro().contains("Decodes: 3 lineas ilegibles descartadas"));
    // Only the message to the own call (whole word) reached the QSO pane.
    const QString pane = w.MemoQSO->toPlainText();
    EXPECT_TRUE(pane.contains(QStringLiteral("RX > EA1AB Q5EEE R-10")));
    EXPECT_FALSE(pane.contains(QStringLiteral("EA1ABC")));
    EXPECT_EQ(w.FItemSeleccionado, -1);
}

TEST_F(Ft8ListaTest, FreeTextCqWithACallGetsItsEntityAndMark)
{
    // A call shaped like a six-character locator is still the caller of a
    // CQ, as a call of any other shape is.
    entidades[QStringLiteral("EA81IC")] = {"029", "Canarias", "AF"};
    entidades[QStringLiteral("HB97TEB")] = {"287", "Suiza", "EU"};
    VentanaPrueba &w = AbrirConLookups();
    w.MostrarDecodes(QStringLiteral("-5.0\t+0.10\t 1500\tCQ EA81IC\n-6.0\t+0.10\t 1600\tCQ HB97TEB\n"),
                     kRanura, 0);
    ASSERT_EQ(w.ModeloLista->Filas().size(), 2u);
    const QStringList entidad[] = {{"029", "Canarias", "AF"}, {"287", "Suiza", "EU"}};
    for (int i = 0; i < 2; ++i) {
        const TFilaRX &f = w.ModeloLista->Filas()[size_t(i)];
        EXPECT_EQ((QStringList{f.sub[4], f.sub[5], f.sub[6]}), entidad[i]) << f.Mensaje().toStdString();
        EXPECT_NE(f.flags & kBitDxccConocido, 0) << f.Mensaje().toStdString();
        // Nothing of the entity worked: the CQ is marked as needed.
        EXPECT_TRUE(w.FilaPendiente(i)) << f.Mensaje().toStdString();
    }
}

TEST_F(Ft8ListaTest, MarksFollowTheScopeAndNeverANonCqRow)
{
    VentanaPrueba &w = AbrirConLookups();
    w.MostrarDecodes(QString::fromLatin1(kPasada), kRanura, 0);
    // Row 0: DXCC 281 worked on 40M in FT8, never on 20M.
    struct Caso {
        bool banda, modo, pendiente;
    };
    for (const Caso c : {Caso{false, false, false}, Caso{true, false, true}, Caso{false, true, false},
                         Caso{true, true, true}}) {
        Marcas(w, c.banda, c.modo);
        EXPECT_EQ(w.MarcaPendiente(0, kRXDxcc), c.pendiente) << c.banda << c.modo;
        EXPECT_EQ(w.MarcaPendiente(0, kRXPais), c.pendiente) << c.banda << c.modo;
        EXPECT_EQ(w.MarcaPendiente(0, kRXCont), c.pendiente) << c.banda << c.modo;
        // Row 1: nothing of Ruritania or NA worked: needed in every scope.
        EXPECT_TRUE(w.FilaPendiente(1));
        // Row 2 is not a CQ: never marked.
        EXPECT_FALSE(w.FilaPendiente(2));
    }
    w.CheckMarcarPais->setChecked(false);
    EXPECT_TRUE(w.MarcaPendiente(1, kRXDxcc));
    EXPECT_FALSE(w.MarcaPendiente(1, kRXPais));
}

TEST_F(Ft8ListaTest, IndexFollowsEditsThatKeepTheRowCount)
{
    VentanaPrueba &w = AbrirConLookups();
    Marcas(w, true, false);
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1000\tCQ Q4DDD FN42\n"), kRanura, 0);
    EXPECT_TRUE(w.FilaPendiente(0));
    // The Q3CCC contact is edited into a 20M Ruritania contact: same rows.
    rejilla.contactos[1] = QStringList{"Q3CCC", "20M", "FT8", "291", "NA"};
    ++rejilla.revision;
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1000\tCQ Q4DDD FN42\n"), kRanura.addSecs(15), 0);
    EXPECT_FALSE(w.FilaPendiente(1));
}

TEST_F(Ft8ListaTest, DeepPassAddsOnlyWhatTheSlotMissed)
{
    VentanaPrueba &w = AbrirConLookups();
    w.MostrarDecodes(QStringLiteral("-12.0\t+0.30\t 1200\tCQ Q2BBB IN80\n"), kRanura, 0.5);
    w.FusionarDecodesExtra(QStringLiteral("-12.0\t+0.30\t 1200\tCQ Q2BBB IN80\n"
                                          "-20.0\t+1.25\t 1700\tCQ Q4DDD FN42\n"
                                          "-20.0\t+1.25\t 1700\tCQ Q4DDD FN42\n"),
                           kRanura, 900);
    ASSERT_EQ(w.ModeloLista->rowCount(), 2);
    EXPECT_EQ(w.ModeloLista->Filas()[1].sub[1], "1.25");
    EXPECT_TRUE(Registro().contains("Extra (profundo): 1 decodes nuevos (900 ms)"));
}

TEST_F(Ft8ListaTest, WatchingAStationMarksItsRows)
{
    VentanaPrueba &w = AbrirConLookups();
    w.MostrarDecodes(QString::fromLatin1(kPasada), kRanura, 0);
    // Row 2 is "Q1AAA Q2BBB -05": an exchange between two other stations.
    w.ListView1RightClick(2);
    EXPECT_TRUE(w.EsVigilada(QStringLiteral("q2bbb")));
    EXPECT_NE(w.ModeloLista->Filas()[0].flags & kBitVigilada, 0);
    EXPECT_NE(w.ModeloLista->Filas()[2].flags & kBitVigilada, 0);
    EXPECT_EQ(w.ModeloLista->Filas()[1].flags & kBitVigilada, 0);
    // The CQ alert is written once for the same call and slot time.
    const QDateTime t = kRanura;
    EXPECT_TRUE(w.AvisoVigiladaCQ(QStringLiteral("Q2BBB"), QStringLiteral("CQ Q2BBB IN80"), "-12", t));
    EXPECT_FALSE(w.AvisoVigiladaCQ(QStringLiteral("Q2BBB"), QStringLiteral("CQ Q2BBB IN80"), "-12", t));
    w.ListView1RightClick(2);
    EXPECT_FALSE(w.EsVigilada(QStringLiteral("Q2BBB")));
    EXPECT_EQ(w.ModeloLista->Filas()[0].flags & kBitVigilada, 0);
}

TEST_F(Ft8ListaTest, ClickKeepsOrSetsTheDxFrequency)
{
    VentanaPrueba &w = AbrirConLookups();
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t  150\tCQ Q4DDD FN42\n-3.0\t0.1\t 1500\tCQ Q5EEE FN42\n"),
                     kRanura, 0);
    w.FDXFreq = 1000;
    w.ListView1SelectItem(0);
    EXPECT_EQ(w.FDXFreq, 1000);
    EXPECT_EQ(w.FItemSeleccionado, 0);
    w.ListView1SelectItem(1);
    EXPECT_EQ(w.FDXFreq, 1500);
}

TEST_F(Ft8ListaTest, RowsStayUnderThePointerWhileDecodesArrive)
{
    // The operator aims at a row and double clicks it while new decodes
    // come in: the list does not scroll under the pointer, the double
    // click answers the station aimed at (though the pass dropped the
    // chosen row), and the list catches up once the pointer leaves.
    VentanaPrueba &w = AbrirConLookups();
    w.resize(1200, 700);
    w.MostrarDecodes(PasadaDeTreinta(1), kRanura, 0);
    QWidget *vista = w.ListView1->viewport();
    ASSERT_GT(w.ListView1->verticalScrollBar()->maximum(), 0);
    const QPoint punto(vista->width() / 2, vista->height() / 2);
    QEnterEvent entra(punto, vista->mapToGlobal(punto), vista->mapToGlobal(punto));
    QCoreApplication::sendEvent(vista, &entra);
    const QModelIndex apuntada = w.ListView1->indexAt(punto);
    ASSERT_TRUE(apuntada.isValid());
    const QString mensaje = w.ModeloLista->Fila(apuntada.row())->Mensaje();

    QTest::mouseClick(vista, Qt::LeftButton, {}, punto);
    w.MostrarDecodes(PasadaDeTreinta(2), kRanura.addSecs(15), 0);
    EXPECT_EQ(w.ListView1->indexAt(punto), apuntada);
    EXPECT_EQ(w.FItemSeleccionado, -1);
    QTest::mouseDClick(vista, Qt::LeftButton, {}, punto);
    EXPECT_EQ(QStringLiteral("CQ ") + w.EditDX->text() + QStringLiteral(" FN42"), mensaje);

    QEvent sale(QEvent::Leave);
    QCoreApplication::sendEvent(vista, &sale);
    const QModelIndex ultima = w.ModeloLista->index(w.ModeloLista->rowCount() - 1, 0);
    EXPECT_TRUE(vista->rect().contains(w.ListView1->visualRect(ultima)));
    // With the pointer away, a new pass scrolls as always.
    w.MostrarDecodes(PasadaDeTreinta(3), kRanura.addSecs(30), 0);
    const QModelIndex nueva = w.ModeloLista->index(w.ModeloLista->rowCount() - 1, 0);
    EXPECT_TRUE(vista->rect().contains(w.ListView1->visualRect(nueva)));
}

TEST_F(Ft8ListaTest, APointerRestingOverTheListHoldsItAFewSecondsAtMost)
{
    // A pointer forgotten over the list does not hold it for good: once it
    // has rested a few seconds the list catches up (at the half-second
    // timer), and a pass then scrolls at once; moving it holds the list
    // again.
    orv::ManualClock reloj;
    reloj.utc = kRanura.addSecs(14);
    orv::SetClockForTests(&reloj);
    VentanaPrueba &w = AbrirConLookups();
    w.resize(1200, 700);
    QWidget *vista = w.ListView1->viewport();
    auto ultimaALaVista = [&] {
        const QModelIndex ultima = w.ModeloLista->index(w.ModeloLista->rowCount() - 1, 0);
        return vista->rect().contains(w.ListView1->visualRect(ultima));
    };
    w.MostrarDecodes(PasadaDeTreinta(1), kRanura, 0);
    const QPoint punto(vista->width() / 2, vista->height() / 2);
    QEnterEvent entra(punto, vista->mapToGlobal(punto), vista->mapToGlobal(punto));
    QCoreApplication::sendEvent(vista, &entra);

    reloj.Advance(1000);
    w.MostrarDecodes(PasadaDeTreinta(2), kRanura.addSecs(15), 0);
    EXPECT_FALSE(ultimaALaVista()) << "held under a pointer just moved";
    w.Timer1Timer();
    EXPECT_FALSE(ultimaALaVista());

    reloj.Advance(w.kListaQuietaMs);
    w.Timer1Timer();
    EXPECT_TRUE(ultimaALaVista()) << "caught up under a resting pointer";
    w.MostrarDecodes(PasadaDeTreinta(3), kRanura.addSecs(30), 0);
    EXPECT_TRUE(ultimaALaVista()) << "a resting pointer does not hold a new pass";

    QMouseEvent mueve(QEvent::MouseMove, punto + QPoint(0, 5), vista->mapToGlobal(punto + QPoint(0, 5)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vista, &mueve);
    w.MostrarDecodes(PasadaDeTreinta(4), kRanura.addSecs(45), 0);
    EXPECT_FALSE(ultimaALaVista()) << "held again once the pointer moves";
    orv::SetClockForTests(nullptr);
}

TEST_F(Ft8ListaTest, ContinentColumnKeepsSixtyPixels)
{
    VentanaPrueba &w = AbrirConLookups();
    w.ListView1->resize(200, 200);
    w.AjustarColumnasLista();
    EXPECT_EQ(w.ListView1->columnWidth(kRXCont), 60);
}

TEST_F(Ft8ListaTest, OwnMessagesAreNotListed)
{
    VentanaPrueba &w = AbrirConLookups();
    w.EditDX->setText(QStringLiteral("Q2BBB"));
    w.FReporte = QStringLiteral("-07");
    w.ConstruirMensajes();
    EXPECT_EQ(w.FMensajes[1], "Q2BBB EA1AB -07");
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1000\tQ2BBB EA1AB -07\n-3.0\t0.1\t1000\tCQ EA1AB IN73\n"),
                     kRanura, 0);
    EXPECT_EQ(w.ModeloLista->rowCount(), 0);
}

// ------------------------------------------------------------ the drawing

TEST_F(Ft8ListaTest, RenderShowsNeededBackgroundAndSlotLetterOnFirstRowOnly)
{
    VentanaPrueba &w = AbrirConLookups();
    Marcas(w, false, false);
    w.ListView1->resize(900, 300);
    // Slot 12:00:15 (odd): a needed CQ and a plain message; then 12:00:30.
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1000\tCQ Q4DDD FN42\n-3.0\t0.1\t1200\tQ1AAA Q2BBB -05\n"),
                     kRanura, 0);
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1000\tQ1AAA Q2BBB RR73\n"), kRanura.addSecs(15), 0);
    ASSERT_FALSE(w.TemaOscuro());
    const QImage img = w.ListView1->viewport()->grab().toImage();
    auto rect = [&](int fila, int col) { return w.ListView1->visualRect(w.ModeloLista->index(fila, col)); };

    // The needed row's background, inside the message column's empty part.
    const QRect mensaje = rect(0, kRXMensaje);
    EXPECT_EQ(QColor(img.pixel(mensaje.right() - 40, mensaje.top() + 2)), QColor(224, 255, 224));
    // The plain row of the odd slot and the even slot's row.
    const QRect otra = rect(1, kRXMensaje);
    EXPECT_EQ(QColor(img.pixel(otra.right() - 4, otra.top() + 3)), QColor(255, 248, 240));
    const QRect par = rect(2, kRXMensaje);
    EXPECT_EQ(QColor(img.pixel(par.right() - 4, par.top() + 3)), QColor(240, 248, 255));

    auto cuenta = [&](const QRect &r, const QColor &c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(img.pixel(x, y)) == c)
                    ++n;
        return n;
    };
    EXPECT_GT(cuenta(rect(0, kRXHora), kColorLetraImpar), 0);
    EXPECT_EQ(cuenta(rect(1, kRXHora), kColorLetraImpar), 0);
    EXPECT_EQ(cuenta(rect(1, kRXHora), kColorLetraPar), 0);
    EXPECT_GT(cuenta(rect(2, kRXHora), kColorLetraPar), 0);
    // A separator only where the caption changes.
    EXPECT_EQ(QColor(img.pixel(rect(2, kRXMensaje).left() + 50, rect(2, 0).top())), QColor(128, 128, 128));
    EXPECT_NE(QColor(img.pixel(rect(1, kRXMensaje).left() + 50, rect(1, 0).top())), QColor(128, 128, 128));
    // The green dot of a needed DXCC cell.
    EXPECT_GT(cuenta(rect(0, kRXDxcc), QColor(0, 128, 0)), 0);
}

// The dots of the message column from the right: the call worked in
// scope (red), a watched station calling CQ on a needed row (green), a
// watched station (blue).
TEST_F(Ft8ListaTest, RenderDrawsTheMessageDotsInTheirOrder)
{
    rejilla.contactos << QStringList{"Q8HHH", "20M", "SSB", "999", "AF"};
    entidades.insert("Q8HHH", {"301", "Atlantis", "OC"});
    VentanaPrueba &w = AbrirConLookups();
    Marcas(w, true, false);
    w.ListView1->resize(900, 300);
    w.AlternarVigilada(QStringLiteral("Q8HHH"));
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1000\tCQ Q8HHH FN42\n"), kRanura, 0);
    ASSERT_TRUE(w.FilaPendiente(0));
    const QImage img = w.ListView1->viewport()->grab().toImage();
    const QRect r = w.ListView1->visualRect(w.ModeloLista->index(0, kRXMensaje));
    const int y = (r.top() + r.bottom() - 9) / 2 + 4;
    QList<QColor> vistos;
    const QList<QColor> puntos{QColor(255, 0, 0), QColor(0, 200, 0), QColor(0, 160, 255)};
    for (int x = r.right(); x >= r.left(); --x) {
        const QColor c(img.pixel(x, y));
        if (puntos.contains(c) && (vistos.isEmpty() || vistos.last() != c))
            vistos << c;
    }
    EXPECT_EQ(vistos, puntos);
}

// FT4 slots are 7.5 s long: a row captioned 12:00:07 is the slot that
// starts at 12:00:07.5, an odd one, and 12:00:15 starts an even one.
TEST_F(Ft8ListaTest, RenderGivesAnFt4RowAtSevenSecondsItsOddSlot)
{
    VentanaPrueba &w = AbrirConLookups();
    w.ComboBoxModo->setCurrentIndex(1);
    w.ListView1->resize(900, 300);
    const QDateTime t(QDate(2026, 5, 1), QTime(12, 0, 7, 500), Qt::UTC);
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1200\tQ1AAA Q2BBB -05\n"), t, 0);
    w.MostrarDecodes(QStringLiteral("-3.0\t0.1\t1200\tQ1AAA Q2BBB RR73\n"), t.addMSecs(7500), 0);
    ASSERT_EQ(w.ModeloLista->Filas()[0].hora, "12:00:07");
    const QImage img = w.ListView1->viewport()->grab().toImage();
    auto rect = [&](int fila, int col) { return w.ListView1->visualRect(w.ModeloLista->index(fila, col)); };
    auto cuenta = [&](const QRect &r, const QColor &c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += QColor(img.pixel(x, y)) == c ? 1 : 0;
        return n;
    };
    EXPECT_GT(cuenta(rect(0, kRXHora), kColorLetraImpar), 0);
    EXPECT_EQ(cuenta(rect(0, kRXHora), kColorLetraPar), 0);
    EXPECT_EQ(QColor(img.pixel(rect(0, kRXMensaje).right() - 4, rect(0, 0).top() + 3)),
              QColor(255, 248, 240));
    EXPECT_GT(cuenta(rect(1, kRXHora), kColorLetraPar), 0);
    EXPECT_EQ(QColor(img.pixel(rect(1, kRXMensaje).right() - 4, rect(1, 0).top() + 3)),
              QColor(240, 248, 255));
}

} // namespace
