// The waterfall (FFT, row rate, palettes, rows, labels, marks, the saved
// picture, the mouse) and the reception-report sender (message bytes, hold,
// batches, templates, sequence numbers, the size bound, the UDP output).
#include "ft8_fixture.h"

#include "ft8window/ft8_cascada.h"
#include "ft8window/ft8_informes.h"
#include "platform/clock.h"
#include "platform/modal.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <cmath>
#include <complex>
#include <random>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------- waterfall

TEST(MuroFFT, MatchesANaiveDft)
{
    // The twiddle tables hold n/2 + 1 entries, both ends included, with a negative angle: the
    // forward transform, the same sign the naive sum below uses. The naive sum costs n squared
    // terms, about a million at n = 1024, which limits the sizes worth testing.
    for (int n : {8, 64, 1024}) {
        std::vector<double> twr(static_cast<size_t>(n / 2 + 1)), twi(static_cast<size_t>(n / 2 + 1));
        for (int k = 0; k <= n / 2; ++k) {
            twr[size_t(k)] = std::cos(-2 * kPi * k / n);
            twi[size_t(k)] = std::sin(-2 * kPi * k / n);
        }
        // Seeding with n makes the noise the same on each run, so a failure can be repeated.
        std::mt19937 gen{uint32_t(n)};
        std::uniform_real_distribution<double> d(-1, 1);
        std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            re[size_t(i)] = d(gen);
            im[size_t(i)] = d(gen);
        }
        // CalcularFFT overwrites re and im with the spectrum, so the naive sum needs copies of the
        // input taken before the call.
        const std::vector<double> re0 = re, im0 = im;
        CalcularFFT(re.data(), im.data(), n, twr.data(), twi.data());
        double peor = 0;
        for (int k = 0; k < n; ++k) {
            std::complex<double> s;
            for (int i = 0; i < n; ++i)
                s += std::complex<double>(re0[size_t(i)], im0[size_t(i)]) *
                     std::polar(1.0, -2 * kPi * double(k) * i / n);
            peor = std::max(peor, std::abs(s - std::complex<double>(re[size_t(k)], im[size_t(k)])));
        }
        // The bound grows with n because rounding errors add up over the terms: 8e-9 for n = 8,
        // about 1e-6 for n = 1024.
        EXPECT_LT(peor, 1e-9 * n) << "N = " << n;
    }
}

TEST(MuroSalto, SlotsOverTheHeight)
{
    // The step is slots x period x 12000 samples / height, rounded to the nearest: 15 x 12000 / 97
    // = 1855.67 gives 1856, and 4 x 7.5 x 12000 / 97 = 3711.34 gives 3711. The last two cases are
    // the limits: a height of 2 gives 0 instead of 360000, and 90000 / 2000 = 45 is raised to 80.
    const struct {
        int ranuras;
        double periodo;
        int alto, salto;
    } casos[] = {{1, 15, 97, 1856}, {4, 7.5, 97, 3711}, {4, 15, 8, 90000}, {4, 15, 2, 0}, {1, 7.5, 2000, 80}};
    for (const auto &c : casos)
        EXPECT_EQ(SaltoMuro(c.ranuras, c.periodo, c.alto), c.salto)
            << c.ranuras << " " << c.periodo << " " << c.alto;
}

TEST(MuroPaleta, KnownEntries)
{
    // Entries 127 and 128 are the two sides of a joint in the ramp: red is at 254 when green
    // starts to rise, so a shift by one entry shows up here.
    const auto contraste = ConstruirPaleta(2);
    EXPECT_EQ(contraste[127], qRgb(254, 0, 0));
    EXPECT_EQ(contraste[128], qRgb(255, 2, 0));
    EXPECT_EQ(contraste[255], qRgb(255, 255, 255));
    const auto clasica = ConstruirPaleta(0);
    // The classic palette is still pure black at entry 30, which leaves weak levels invisible; a
    // plain grey ramp would already give 30, 30, 30.
    EXPECT_EQ(clasica[30], qRgb(0, 0, 0));
    EXPECT_EQ(clasica[255], qRgb(255, 255, 255));
    const auto gris = ConstruirPaleta(1);
    for (int i : {0, 77, 255})
        EXPECT_EQ(gris[size_t(i)], qRgb(i, i, i));
}

// A waterfall on a clock the test moves.
struct MuroPrueba {
    TMuroAgua muro;
    // One second into a slot, so that a label of 12:00:00 proves the row is named after the start
    // of its slot and not after the current time.
    qint64 ms = QDateTime(QDate(2024, 1, 1), QTime(12, 0, 1), Qt::UTC).toMSecsSinceEpoch();
    double periodo = 15;

    MuroPrueba(int ancho, int alto, int calidad = 0)
    {
        // Both callbacks capture this and read the members at each call. A test can thus change ms
        // or periodo between rows, but the object must not be copied or moved, or the callbacks
        // would still point at the old one.
        muro.ahoraMs = [this] { return ms; };
        muro.periodo = [this] { return periodo; };
        muro.CambiarCalidad(calidad);
        muro.Redimensionar(ancho, alto);
    }
    // One row's worth of samples (a sine of the amplitude at hz, or silence).
    void Fila(double amplitud = 0, double hz = 1000)
    {
        // Salto() samples complete exactly one row, which is why Alimentar has to return true
        // below. The clock does not advance by itself; a test that wants a new slot adds to ms.
        std::vector<int16_t> s(size_t(muro.Salto()));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t(std::lround(amplitud * 32767 * std::sin(2 * kPi * hz * double(i) / 12000)));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(muro.Alimentar(s.data(), int(s.size())));
    }
    // Siguiente() is the ring row to be written next, so the newest one lies just before it.
    // Adding Alto() - 1 instead of subtracting 1 keeps the result from going negative: with 10
    // rows and Siguiente() at 0 it gives 9.
    int Ultima() const { return (muro.Siguiente() + muro.Alto() - 1) % muro.Alto(); }
    QRgb Pixel(int fila, int x) const { return muro.Imagen().pixel(x, fila); }
};

TEST(MuroFilas, FirstRowAfterClearIsALabelledSeparatorAndSilenceIsBlack)
{
    MuroPrueba m(640, 40);
    m.muro.Limpiar();
    m.Fila();
    // The separator replaces the spectrum of the row that opens a slot; the second row of the same
    // slot shows the silence itself.
    EXPECT_TRUE(m.muro.EsSeparador(m.Ultima()));
    EXPECT_EQ(m.Pixel(m.Ultima(), 100), TMuroAgua::kSeparador);
    EXPECT_EQ(m.muro.EtiquetaDeFila(m.Ultima()), "12:00:00 P");
    m.Fila();
    EXPECT_FALSE(m.muro.EsSeparador(m.Ultima()));
    for (int x = 0; x < 640; x += 7)
        ASSERT_EQ(m.Pixel(m.Ultima(), x), qRgb(0, 0, 0)) << x;
    // The next slot (odd) starts with a separator again.
    m.ms += 15000;
    m.Fila();
    EXPECT_TRUE(m.muro.EsSeparador(m.Ultima()));
    EXPECT_EQ(m.muro.EtiquetaDeFila(m.Ultima()), "12:00:15 I");
}

TEST(MuroFilas, ASineStandsOutOfTheFloorAtItsColumn)
{
    MuroPrueba m(640, 40);
    m.Fila(); // separator
    m.Fila(0.3, 1000);
    m.Fila(0.3, 1000);
    // The column comes from the waterfall's own mapping, so the test does not depend on how many
    // hertz one pixel covers.
    const int c = m.muro.ColumnaDeFrecuencia(1000);
    // White is entry 255 in each of the palettes checked above, so the tone has to reach the top
    // of the scale while 2500 Hz, in the same row, stays at the floor.
    EXPECT_EQ(m.Pixel(m.Ultima(), c), qRgb(255, 255, 255));
    EXPECT_EQ(m.Pixel(m.Ultima(), m.muro.ColumnaDeFrecuencia(2500)), qRgb(0, 0, 0));
}

TEST(MuroFilas, RowsKeepTheirLabelsAcrossAModeChange)
{
    MuroPrueba m(64, 20);
    m.Fila();
    // The ring index is kept, not the label. Two rows in a ring of 20 cannot wrap, so this index
    // still names the first row at the end.
    const int ft8 = m.Ultima();
    m.periodo = 7.5;
    // The clock goes from 12:00:01 to 12:00:31. With 7.5 s slots that falls in the slot of
    // 12:00:30, number 30 / 7.5 = 4 of the minute, hence even and marked P.
    m.ms += 30000;
    m.Fila();
    // The old row must not be relabelled with the new period: the label belongs to the moment at
    // which the row was drawn.
    EXPECT_EQ(m.muro.EtiquetaDeFila(ft8), "12:00:00 P");
    EXPECT_EQ(m.muro.EtiquetaDeFila(m.Ultima()), "12:00:30 P");
}

TEST(MuroFilas, MarksAreNotDrawnWhileFrozen)
{
    MuroPrueba m(640, 20);
    m.Fila();
    // The first row is a separator in its own colour; the second is black, so the marks can be
    // told from the background.
    m.Fila();
    const int c = m.muro.ColumnaDeFrecuencia(1500);
    m.muro.FijarCongelado(true);
    m.muro.MarcarMuro(1500, qRgb(0, 255, 0));
    // The frozen mark is dropped rather than postponed: the pixel is still black, and the call has
    // to be repeated after unfreezing to show anything.
    EXPECT_EQ(m.Pixel(m.Ultima(), c), qRgb(0, 0, 0));
    m.muro.FijarCongelado(false);
    m.muro.MarcarMuro(1500, qRgb(0, 255, 0));
    // A mark is five pixels wide, centred on the column of its frequency; the neighbour at c + 3
    // proves that it ends there.
    for (int x = c - 2; x <= c + 2; ++x)
        EXPECT_EQ(m.Pixel(m.Ultima(), x), qRgb(0, 255, 0));
    EXPECT_EQ(m.Pixel(m.Ultima(), c + 3), qRgb(0, 0, 0));
}

TEST(MuroFilas, SavedPictureIsInScreenOrder)
{
    MuroPrueba m(32, 10);
    // 13 rows into a 10-row ring; the last one is the separator of a new
    // slot and so must be the bottom row of the picture.
    for (int i = 0; i < 12; ++i)
        m.Fila();
    m.ms += 15000;
    m.Fila();
    const QImage orden = m.muro.ImagenEnOrden();
    ASSERT_EQ(orden.height(), 10);
    EXPECT_EQ(orden.pixel(5, 9), TMuroAgua::kSeparador);
    EXPECT_EQ(orden.pixel(5, 8), qRgb(0, 0, 0));
    // Picture row i is ring row (Siguiente() + i) modulo the height, from oldest to newest. At i =
    // 9 that is the row before Siguiente(), the same one Ultima() gives.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(orden.pixel(5, i), m.Pixel((m.muro.Siguiente() + i) % 10, 5)) << i;
    // The screen draws the same order.
    QImage pantalla(32, 10, QImage::Format_RGB32);
    QPainter p(&pantalla);
    m.muro.Dibujar(p, 0, 0, 0, 3000, false);
    // The painter is ended before the image is read, so that no drawing is still open on it.
    p.end();
    // Just the left 20 of the 32 columns are compared; the rest of the drawn picture is left out
    // of the check.
    EXPECT_EQ(pantalla.copy(0, 0, 20, 10), orden.copy(0, 0, 20, 10));
}

// ----------------------------------------------------- the window's side

class MuroVentanaTest : public Ft8Test
{
};

// Records the transmit-frequency picks of the mouse.
class VentanaRaton : public VentanaPrueba
{
  public:
    // One entry per call, in order: the value of rearmar the mouse handler passed. The override
    // then calls the base method, so the window behaves as usual while it is being recorded.
    std::vector<bool> rearmes;
    void FijarFrecuenciaTXDesdeMuro(int x, bool rearmar) override
    {
        rearmes.push_back(rearmar);
        VentanaPrueba::FijarFrecuenciaTXDesdeMuro(x, rearmar);
    }
};

TEST_F(MuroVentanaTest, SettingsChooseQualitySlotsAndPalette)
{
    // The settings are stored before the window is opened, since the test checks what it takes
    // from them on opening.
    GuardarAjusteFT8(QStringLiteral("FT8WFCalidad"), QStringLiteral("7"));
    GuardarAjusteFT8(QStringLiteral("FT8WFSlots"), QStringLiteral("4"));
    GuardarAjusteFT8(QStringLiteral("FT8WFPal"), QStringLiteral("2"));
    VentanaPrueba &w = Abrir();
    // Quality 7 ends up as a transform of 16384 points, which is 2 to the 14th.
    EXPECT_EQ(w.FMuro.N(), 16384);
    EXPECT_EQ(w.FMuro.Ranuras(), 4);
    EXPECT_EQ(w.FMuro.Paleta(), 2);
    ASSERT_TRUE(w.FMuro.TieneImagen());
    EXPECT_EQ(w.FMuro.Ancho(), w.PaintWaterfall->width());
    // Four slots of 15 s must fit the real height of the control, whatever the layout made of it;
    // hence the comparison with SaltoMuro instead of a fixed number.
    EXPECT_EQ(w.FMuro.Salto(), SaltoMuro(4, 15, w.PaintWaterfall->height()));
    // The operator's choice is stored at once.
    w.ComboBoxSlots->setCurrentIndex(1);
    w.ComboBoxSlotsChange();
    // The setting holds the number of slots and not the index of the box: index 1 is stored as 2.
    EXPECT_EQ(Ajuste(QStringLiteral("FT8WFSlots")), "2");
}

TEST_F(MuroVentanaTest, MouseSetsDxAndTxAndReArmsOnceOnRelease)
{
    // The window is built here and not by Abrir(), because its class has to be the recording one.
    // Moving the pointer into v hands over the ownership without moving the window, so the
    // reference w stays good.
    auto propia = std::make_unique<VentanaRaton>();
    VentanaRaton &w = *propia;
    v = std::move(propia);
    w.show();
    ASSERT_TRUE(w.FMuro.TieneImagen());
    const int y = w.PaintWaterfall->height() / 2;
    w.CheckBoxFijarTX->setChecked(false);
    QTest::mouseClick(w.PaintWaterfall, Qt::LeftButton, {}, QPoint(w.FMuro.ColumnaDeFrecuencia(1234), y));
    // A click on the column of 1234 Hz sets 1230: the picked frequency is coarser than the
    // request. The later picks use round values, which come out unchanged.
    EXPECT_EQ(w.FDXFreq, 1230);
    EXPECT_EQ(w.EditFreq->text(), "1230");

    w.FEstadoTX = txEsperando;
    const QPoint desde(w.FMuro.ColumnaDeFrecuencia(800), y), hasta(w.FMuro.ColumnaDeFrecuencia(1600), y);
    QTest::mousePress(w.PaintWaterfall, Qt::RightButton, {}, desde);
    // The move event is made by hand because QTest::mouseMove cannot say which buttons are held. A
    // move has no button of its own, so the first button argument is NoButton, and the right one
    // goes in the set of pressed buttons.
    QMouseEvent mover(QEvent::MouseMove, QPointF(hasta), w.PaintWaterfall->mapToGlobal(QPointF(hasta)),
                      Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w.PaintWaterfall, &mover);
    // While dragging, the box follows the mouse but the waiting transmission is left alone;
    // re-arming at each move would schedule it again for every pixel.
    EXPECT_EQ(w.EditFreq->text(), "1600");
    EXPECT_EQ(w.FEstadoTX, txEsperando);
    QTest::mouseRelease(w.PaintWaterfall, Qt::RightButton, {}, hasta);
    // One entry each for the press, the move and the release; the release alone asks for
    // re-arming.
    EXPECT_EQ(w.rearmes, (std::vector<bool>{false, false, true}));
    // Re-armed: the waiting transmission was dropped and scheduled again;
    // arming puts the TX frequency back on the DX's while it is not fixed.
    EXPECT_EQ(w.FEstadoTX, txEsperando);
    EXPECT_EQ(w.FDXFreq, 1230);
    EXPECT_EQ(w.EditFreq->text(), "1230");
    EXPECT_TRUE(Registro().contains("(1230 Hz, FT8)"));
    EXPECT_EQ(w.LabelAguaFreq->text(), "TX: 1230 Hz (sigue al DX)");
    EXPECT_FALSE(w.FTXFreqFuera);
    // Fixed, the picked frequency is encoded; outside the recommended zone
    // the marker and the box turn to the warning colour.
    w.CheckBoxFijarTX->setChecked(true);
    // A click is a press plus a release, so this one goes through the re-arming too and logs the
    // new frequency.
    QTest::mouseClick(w.PaintWaterfall, Qt::RightButton, {}, QPoint(w.FMuro.ColumnaDeFrecuencia(2600), y));
    EXPECT_EQ(w.EditFreq->text(), "2600");
    EXPECT_EQ(w.FrecuenciaTX(), 2600);
    EXPECT_TRUE(Registro().contains("(2600 Hz, FT8)"));
    EXPECT_EQ(w.LabelAguaFreq->text(), "TX: 2600 Hz (fijada)");
    EXPECT_TRUE(w.FTXFreqFuera);
    EXPECT_EQ(w.EditFreq->palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST_F(MuroVentanaTest, CaptureWritesTheScreenOrderPicture)
{
    VentanaPrueba &w = Abrir();
    // Three rows of silence: the picture then holds a separator and black rows, so an upside-down
    // or unrotated file would differ.
    std::vector<int16_t> silencio(size_t(w.FMuro.Salto()) * 3, 0);
    w.AlimentarMuro(silencio.data(), int(silencio.size()));
    const QString ruta = home.file(QStringLiteral("captura.png"));
    QString filtro;
    // The hook takes the place of the file dialog, which would block the test. It captures locals
    // by reference, so it has to be removed before they go out of scope.
    SetFileDialogHookForTests([&](const QString &, const QString &f, bool) {
        filtro = f;
        return ruta;
    });
    w.ButtonCapturaClick();
    SetFileDialogHookForTests(nullptr);
    EXPECT_EQ(filtro, "Imagen PNG (*.png)");
    EXPECT_EQ(w.LabelEstadoTX->text(), "Muro guardado: captura.png");
    QImage leida(ruta);
    ASSERT_FALSE(leida.isNull());
    // Equality of QImage takes the pixel format into account, and a loaded PNG may come in another
    // one; hence the conversion first.
    EXPECT_EQ(leida.convertToFormat(QImage::Format_RGB32), w.FMuro.ImagenEnOrden());
}

TEST_F(MuroVentanaTest, DecodedLinesAreQueuedWithTheirModeAndMarked)
{
    ConfigIni("[section 1]\r\nCallsign=EA1ABC\r\nLocator=IN53\r\n");
    // The collector stays on this machine.
    GuardarAjusteFT8(QStringLiteral("FT8InformesHost"), QStringLiteral("127.0.0.1"));
    VentanaPrueba &w = Abrir();
    ASSERT_TRUE(w.FInformes);
    // The dial frequency in Hz. Each report adds the audio offset of its line to it: 14074000 +
    // 1200 = 14075200.
    w.FUltimaFrecuenciaCAT = 14074000;
    std::vector<int16_t> silencio(size_t(w.FMuro.Salto()) * 2, 0);
    // Marks are drawn on the newest row, so there has to be one. The second row is needed as well,
    // because the first is a separator.
    w.AlimentarMuro(silencio.data(), int(silencio.size()));
    const QDateTime ranura(QDate(2026, 5, 1), QTime(12, 0, 15), Qt::UTC);
    // In a message between two stations the second call is the one transmitting, so W9XYZ and
    // Q5EEE are queued and not the stations they address. The free text on the last line has no
    // station to report.
    w.MostrarDecodes(QStringLiteral("-12\t0.3\t1200\tCQ K1ABC FN42\n"
                                    "-5\t0.1\t1500\tEA1ABC W9XYZ -05\n"
                                    "-8\t0.0\t2000\tQ1AAA Q5EEE R-10\n"
                                    "-1\t0.0\t2500\tTNX 73 GL\n"),
                     ranura, 0);
    // The mode changes between two batches of lines: the three reports already queued must stay
    // FT8, and the new one must be FT4.
    w.ComboBoxModo->setCurrentIndex(1);
    w.MostrarDecodes(QStringLiteral("-3\t0.1\t700\tCQ W1AW FN31\n"), ranura.addSecs(15), 0);
    const std::vector<TMIRVeport> &cola = w.FInformes->Cola();
    QStringList vistos;
    for (const TMIRVeport &r : cola)
        vistos << r.Call + QLatin1Char(' ') + r.Grid + QLatin1Char(' ') + QString::number(r.Freq) +
                      QLatin1Char(' ') + r.Modo;
    // The double space after W9XYZ and Q5EEE is the empty locator: their messages end in a signal
    // report and carry none.
    EXPECT_EQ(vistos, (QStringList{"K1ABC FN42 14075200 FT8", "W9XYZ  14075500 FT8", "Q5EEE  14076000 FT8",
                                   "W1AW FN31 14074700 FT4"}));
    // CQ lime, to me yellow, others silver.
    const int fila = (w.FMuro.Siguiente() + w.FMuro.Alto() - 1) % w.FMuro.Alto();
    const auto pixel = [&](int hz) { return w.FMuro.Imagen().pixel(w.FMuro.ColumnaDeFrecuencia(hz), fila); };
    EXPECT_EQ(pixel(1200), qRgb(0, 255, 0));
    EXPECT_EQ(pixel(1500), qRgb(255, 255, 0));
    EXPECT_EQ(pixel(2000), qRgb(192, 192, 192));

    // Switching reports off drops the queue.
    w.CheckBoxMiravel->click();
    EXPECT_TRUE(w.FInformes->Cola().empty());
    EXPECT_EQ(Ajuste(QStringLiteral("FT8Miravel")), "0");
}

// ------------------------------------------------------ report messages

// Datagrams as the sender hands them over; it fails while told to.
struct SalidaGrabada : TSalidaInformes {
    // The pointers lead to members of the test. The sender owns this object and destroys it, while
    // the recorded datagrams outlive it and the failure switch can be thrown from outside.
    SalidaGrabada(std::vector<QByteArray> *e, bool *f) : enviados(e), fallar(f) {}
    std::vector<QByteArray> *enviados;
    bool *fallar;
    bool Enviar(const QByteArray &d, QString *error) override
    {
        // A refused datagram is not recorded, so enviados holds just what went out.
        if (*fallar) {
            *error = QStringLiteral("red caída");
            return false;
        }
        enviados->push_back(d);
        return true;
    }
};

class InformesTest : public ::testing::Test
{
  protected:
    orv::ManualClock reloj;
    std::vector<QByteArray> enviados;
    bool fallar = false;
    QString miCall = QStringLiteral("EA1ABC"), miGrid = QStringLiteral("IN53");
    QStringList registro;
    std::unique_ptr<TEmisorInformes> e;

    void SetUp() override
    {
        // The manual clock is installed before the sender is built, and TearDown destroys the
        // sender before removing it: the sender spends its whole life on the simulated time.
        orv::SetClockForTests(&reloj);
        e = Nuevo(std::make_unique<SalidaGrabada>(&enviados, &fallar), 0);
    }
    void TearDown() override
    {
        e.reset();
        orv::SetClockForTests(nullptr);
    }
    // The environment reads the members at each call, so a test can change miCall or miGrid
    // halfway. The last argument is the identifier that goes in the header of each message; it is
    // fixed so the bytes can be compared.
    std::unique_ptr<TEmisorInformes> Nuevo(std::unique_ptr<TSalidaInformes> salida, uint32_t jitter)
    {
        TEmisorInformes::TEntorno en;
        en.ahoraUTC = [this] { return reloj.utc; };
        en.miCall = [this] { return miCall; };
        en.miGrid = [this] { return miGrid; };
        en.registro = [this](const QString &t) { registro << t; };
        return std::make_unique<TEmisorInformes>(std::move(en), std::move(salida), jitter, 0x01020304);
    }
    void Oir(const QString &call, const QString &grid = QStringLiteral("FN42"), int snr = -12,
             const QString &modo = QStringLiteral("FT8"))
    {
        // The reception time is the simulated present, and the frequency 14075500 Hz, which is
        // 00d6c66c in the expected bytes.
        e->AnadirInforme(call, grid, 14074000 + 1500, snr, reloj.utc, modo);
    }
    void Esperar(uint32_t ms) { reloj.Advance(ms); }
    // Pads to at least three digits: 7 gives EA007XY, and 1000 gives EA1000XY, so different
    // numbers give different calls.
    static QString Llamada(int i) { return QStringLiteral("EA%1XY").arg(i, 3, 10, QLatin1Char('0')); }
};

QByteArray Hex(const char *texto)
{
    return QByteArray::fromHex(QByteArray(texto));
}

TEST_F(InformesTest, WorkedExampleByteForByteOverLoopback)
{
    QUdpSocket colector;
    // Port 0 lets the system choose a free one, so parallel runs do not collide; localPort() tells
    // the sender which it was.
    ASSERT_TRUE(colector.bind(QHostAddress::LocalHost, 0));
    e->CambiarSalida(std::make_unique<TSalidaUDP>(QStringLiteral("127.0.0.1"), colector.localPort()));
    // The lower case and the trailing space are on purpose: the call must be cleaned before it is
    // queued.
    Oir(QStringLiteral("k1abc "), QStringLiteral("FN42"), -12);
    ASSERT_EQ(e->Cola().size(), 1u);
    EXPECT_EQ(e->Cola()[0].Call, "K1ABC");
    Esperar(300000);
    e->TimerPSKTimer();
    ASSERT_TRUE(colector.waitForReadyRead(5000));
    const QByteArray d = colector.receiveDatagram().data();

    const uint32_t ahora = uint32_t(reloj.utc.toSecsSinceEpoch());
    // The record carries the time at which the station was heard, 300 s before the export time in
    // the header.
    const uint32_t hora = ahora - 300;
    // Version 10, which is IPFIX, then the total length: 0x00b4 = 180 bytes. The loop adds the
    // export time, the sequence number and the domain to complete a header of 16 bytes.
    QByteArray esperado = Hex("000a00b4");
    for (uint32_t v : {ahora, 1u, 0x01020304u})
        esperado += Hex(QByteArray::number(v, 16).rightJustified(8, '0'));
    // The options template takes 0x24 = 36 bytes and the template 0x44 = 68, so the data start at
    // 16 + 36 + 68 = 120. In each field the high bit of the number announces an enterprise number
    // after the length, and a length of ffff means variable, sent with a length byte before the
    // text.
    esperado += Hex("00030024999200030001"
                    "8002ffff0000768f8004ffff0000768f8008ffff0000768f0000"
                    "0002004499930008"
                    "8001ffff0000768f800500040000768f800600010000768f800700010000768f"
                    "800affff0000768f800b00010000768f8003ffff0000768f00960004");
    // The literals are cut after each length byte because a hex escape takes every hex digit that
    // follows: joined to EA1ABC, \x06 would swallow the E and the A. The set is 4 + 7 + 5 + 12 =
    // 28 bytes, 0x1c.
    esperado += Hex("9992001c") + "\x06"
                                  "EA1ABC"
                                  "\x04"
                                  "IN53"
                                  "\x0b"
                                  "Orv Desktop";
    // The fields take 6 + 4 + 2 + 4 + 1 + 5 + 4 = 26 bytes. With the set header that is 30, so two
    // zero bytes fill it up to 32, 0x20, a multiple of four.
    esperado += Hex("99930020") +
                "\x05"
                "K1ABC" +
                Hex("00d6c66c") + Hex("f400") +
                "\x03"
                "FT8" +
                Hex("01") +
                "\x04"
                "FN42" +
                Hex(QByteArray::number(hora, 16).rightJustified(8, '0')) + Hex("0000");
    EXPECT_EQ(d.size(), 180);
    EXPECT_EQ(QString::fromLatin1(d.toHex()), QString::fromLatin1(esperado.toHex()));
    // The position of the SNR: templates and header 120, receiver set 28, set header 4, call 6,
    // frequency 4. As a signed byte, -12 is 256 - 12 = 244 = 0xF4.
    EXPECT_EQ(uint8_t(d[120 + 28 + 4 + 6 + 4]), 0xF4);
    EXPECT_TRUE(e->Cola().empty());
    EXPECT_EQ(registro.last(), "Miravel: enviados 1 registros (180 bytes)");
}

TEST_F(InformesTest, WhatIsNeverQueued)
{
    Oir(QStringLiteral("EA1ABC"));    // own call
    Oir(QStringLiteral("<#1A2B3C>")); // unresolved hashed call
    Oir(QStringLiteral("<...>"));
    Oir(QString());
    // A frequency of 0 is refused even though the call is good.
    e->AnadirInforme(QStringLiteral("K1ABC"), QString(), 0, 0, reloj.utc, QStringLiteral("FT8"));
    EXPECT_TRUE(e->Cola().empty());
    miGrid.clear();
    // Without its own locator the sender cannot fill in the receiver record, so nothing is queued.
    Oir(QStringLiteral("K1ABC"));
    EXPECT_TRUE(e->Cola().empty());
    miGrid = QStringLiteral("IN53");
    e->Activar(false);
    Oir(QStringLiteral("K1ABC"));
    EXPECT_TRUE(e->Cola().empty());
}

TEST_F(InformesTest, HoldOneReportPerStationAndTheModeItWasHeardIn)
{
    const QDateTime reportada = reloj.utc;
    Oir(QStringLiteral("K1ABC"), QStringLiteral("FN42"), -5, QStringLiteral("FT8"));
    Esperar(15000);
    Oir(QStringLiteral("K1ABC"), QStringLiteral("FN43"), 3, QStringLiteral("FT8"));
    Oir(QStringLiteral("W9XYZ"), QString(), 30, QStringLiteral("FT4"));
    ASSERT_EQ(e->Cola().size(), 2u);
    // The first report of a station stands while it waits: the second, 15 s later with another
    // locator and SNR, neither replaces it nor adds a new one.
    EXPECT_EQ(e->Cola()[0].SNR, -5);
    Esperar(300000);
    e->TimerPSKTimer();
    ASSERT_EQ(enviados.size(), 1u);
    const QByteArray d = enviados[0];
    // K1ABC's record keeps FT8, W9XYZ's FT4 with an empty locator and SNR 30.
    EXPECT_TRUE(d.contains(QByteArray("\x03"
                                      "FT8"
                                      "\x01"
                                      "\x04"
                                      "FN42")));
    // The length 8 is given because the text contains zero bytes, at which a QByteArray built from
    // a plain literal would stop. The final zero is the length of the empty locator.
    EXPECT_TRUE(d.contains(QByteArray("\x1e\x00\x03"
                                      "FT4"
                                      "\x01\x00",
                                      8)));
    // Heard again in a slot less than 300 s after the one reported: held;
    // 300 s after it: queued.
    e->AnadirInforme(QStringLiteral("K1ABC"), QString(), 14075000, 0, reportada.addSecs(299),
                     QStringLiteral("FT8"));
    EXPECT_TRUE(e->Cola().empty());
    e->AnadirInforme(QStringLiteral("K1ABC"), QString(), 14075000, 0, reportada.addSecs(300),
                     QStringLiteral("FT8"));
    EXPECT_EQ(e->Cola().size(), 1u);
    // Switching off drops the queue and the sent list.
    e->Activar(false);
    e->Activar(true);
    EXPECT_TRUE(e->Cola().empty());
    EXPECT_EQ(e->Enviados(), 0);
}

TEST_F(InformesTest, EightiethReportSendsAtOnceSplitToStayUnfragmented)
{
    // Portable callsigns make 80 reports (2400 bytes of records) larger
    // than one datagram may be.
    for (int i = 0; i < 79; ++i)
        Oir(Llamada(i) + QStringLiteral("/P"), QStringLiteral("IN53"));
    EXPECT_TRUE(enviados.empty());
    // The send happens inside this call: neither the clock nor the timer has moved.
    Oir(Llamada(79) + QStringLiteral("/P"), QStringLiteral("IN53"));
    ASSERT_EQ(enviados.size(), 2u);
    EXPECT_TRUE(e->Cola().empty());
    int registros = 0;
    uint32_t seq = 0;
    for (const QByteArray &d : enviados) {
        // A record is 10 + 4 + 2 + 4 + 1 + 5 + 4 = 30 bytes, which gives 2400 for the 80. Each
        // datagram must be complete in itself, with its own length and padding, and the numbers
        // run 1 and 2.
        EXPECT_LE(d.size(), kMaximoDatagrama);
        EXPECT_EQ(d.size() % 4, 0);
        EXPECT_EQ((uint8_t(d[2]) << 8 | uint8_t(d[3])), d.size());
        const uint32_t s =
            uint32_t(uint8_t(d[8])) << 24 | uint8_t(d[9]) << 16 | uint8_t(d[10]) << 8 | uint8_t(d[11]);
        EXPECT_EQ(s, ++seq);
        // Each report has one /P and the receiver's own call none, so counting them counts
        // records: none may be lost or repeated at the split.
        registros += int(d.count("/P"));
    }
    EXPECT_EQ(registros, 80);
    EXPECT_EQ(e->Enviados(), 80);
}

TEST_F(InformesTest, TemplatesSequenceAndFailures)
{
    // The templates, when present, come right after the 16-byte header, so the first four bytes
    // there tell whether the message has them.
    const auto plantillas = [](const QByteArray &d) { return d.mid(16, 4) == Hex("00030024"); };
    const auto seq = [](const QByteArray &d) {
        return uint32_t(uint8_t(d[8])) << 24 | uint8_t(d[9]) << 16 | uint8_t(d[10]) << 8 | uint8_t(d[11]);
    };
    std::vector<bool> conPlantillas;
    std::vector<uint32_t> numeros;
    const auto ronda = [&](bool falla) {
        const size_t antes = enviados.size();
        fallar = falla;
        // A success adds to numeros and a failure to registro, so the sum grows with each round
        // and the call is a new one, free of the hold on repeated stations.
        Oir(Llamada(int(numeros.size() + registro.size())));
        Esperar(300000);
        e->TimerPSKTimer();
        fallar = false;
        if (enviados.size() > antes) {
            conPlantillas.push_back(plantillas(enviados.back()));
            // Numbers are read from what was sent; a failed round leaves no entry, and shows up as
            // a gap.
            numeros.push_back(seq(enviados.back()));
        }
    };
    ronda(false);
    ronda(true); // fails: the sequence number is spent, the report kept
    EXPECT_EQ(e->Cola().size(), 1u);
    EXPECT_EQ(registro.last(), "Miravel: error al enviar: red caída");
    ronda(false);
    ronda(false);
    ronda(false);
    // Number 2 went with the failed attempt. The templates are in 1 and 3, and gone from 4 on.
    EXPECT_EQ(numeros, (std::vector<uint32_t>{1, 3, 4, 5}));
    EXPECT_EQ(conPlantillas, (std::vector<bool>{true, true, false, false}));
    // An hour after the window came up the next message carries them again.
    Esperar(3600000 - 5 * 300000);
    e->TimerPSKTimer();
    ronda(false);
    EXPECT_TRUE(conPlantillas.back());
    ronda(false);
    EXPECT_FALSE(conPlantillas.back());
}

TEST_F(InformesTest, FirstSendWaitsForTheJitterAndQueueIsBounded)
{
    // A jitter of 40 s moves the first send from 300 to 340 s: at 330 s the timer must still hold
    // back, and at 340 s it sends.
    e = Nuevo(std::make_unique<SalidaGrabada>(&enviados, &fallar), 40000);
    Oir(QStringLiteral("K1ABC"));
    Esperar(330000);
    e->TimerPSKTimer();
    EXPECT_TRUE(enviados.empty());
    Esperar(10000);
    e->TimerPSKTimer();
    EXPECT_EQ(enviados.size(), 1u);

    // With a working output the queue would be emptied at 80 reports and could not reach its
    // bound.
    fallar = true;
    for (int i = 0; i < 1100; ++i)
        Oir(Llamada(i));
    ASSERT_EQ(int(e->Cola().size()), kMaximoCola);
    // When full, the queue gives up its oldest reports: of 1100 the first 100 are gone, so the
    // front is number 100 and 1000 remain.
    EXPECT_EQ(e->Cola().front().Call, Llamada(100));
}

TEST_F(InformesTest, LongAndForeignTexts)
{
    TCabeceraInformes c;
    c.miCall = QString(300, QLatin1Char('A'));
    c.miGrid = QStringLiteral("IN53");
    TMIRVeport r{QStringLiteral("EA1Ñ€Ж"), QString(), 1, 0, QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                 QStringLiteral("FT8")};
    const QByteArray d = ConstruirMensajeInformes(c, &r, 1);
    // No templates were asked for, so byte 20, after the header of 16 and the set header of 4, is
    // the length of the own call. The text is cut from 300 to 254, the most a single length byte
    // can tell: in IPFIX 255 announces a longer form.
    EXPECT_EQ(uint8_t(d[20]), 254);
    // The text goes out one byte per character as in Windows-1252: D1 and 80 for the first two
    // foreign letters, and a question mark for the Cyrillic one, which that set lacks. The length
    // 6 counts bytes.
    EXPECT_TRUE(d.contains(QByteArray("\x06"
                                      "EA1\xD1\x80?")));
}

// A resolver that never finds the host: it is asked only once a report
// waits; the send fails with the reason and the queue stays.
TEST_F(InformesTest, HostThatDoesNotResolveKeepsTheQueue)
{
    int preguntas = 0;
    auto sinNombre = [&preguntas](const QString &, QObject *,
                                  std::function<void(const QList<QHostAddress> &, const QString &)> listo) {
        // This resolver answers within the call, so the failure is already known when the send is
        // tried.
        ++preguntas;
        listo({}, QStringLiteral("Host not found"));
    };
    e->CambiarSalida(std::make_unique<TSalidaUDP>(QStringLiteral("colector.invalid"), 4739, sinNombre));
    EXPECT_EQ(preguntas, 0);
    Oir(QStringLiteral("K1ABC"));
    EXPECT_EQ(preguntas, 1);
    Esperar(300000);
    e->TimerPSKTimer();
    EXPECT_EQ(e->Cola().size(), 1u);
    EXPECT_EQ(registro.last(), "Miravel: error al enviar: no se encuentra colector.invalid: Host not found");
}

// ----------------------------------------------- an independent reading

void Le16(QByteArray &s, uint16_t v)
{
    // Low byte first, the order of the capture file's own headers; the packet inside it uses Be16,
    // the network order.
    s += char(v);
    s += char(v >> 8);
}
void Le32(QByteArray &s, uint32_t v)
{
    Le16(s, uint16_t(v));
    Le16(s, uint16_t(v >> 16));
}
void Be16(QByteArray &s, uint16_t v)
{
    s += char(v >> 8);
    s += char(v);
}

// A capture file (pcap, raw IPv4) with one UDP packet to 127.0.0.1:puerto.
QByteArray Captura(const QByteArray &carga, uint16_t puerto)
{
    QByteArray udp;
    Be16(udp, 50000);
    Be16(udp, puerto);
    // The UDP length includes its own header of 8 bytes. The checksum after it stays 0, which over
    // IPv4 means that none was computed.
    Be16(udp, uint16_t(8 + carga.size()));
    Be16(udp, 0);
    udp += carga;
    QByteArray ip;
    // Version 4 and a header of 5 words, 20 bytes; below, 64 is the time to live and 17 the number
    // of UDP.
    ip += char(0x45);
    ip += char(0);
    Be16(ip, uint16_t(20 + udp.size()));
    Be16(ip, 1);
    Be16(ip, 0);
    ip += char(64);
    ip += char(17);
    Be16(ip, 0);
    ip += QByteArray("\x7F\x00\x00\x01\x7F\x00\x00\x01", 8);
    // Sum of the header's 16-bit words, taken while its checksum field is still 0. The carries are
    // folded back in and the result is inverted: for a load of 180 bytes the sum 0x183E4 folds to
    // 0x83E5 and gives 0x7C1A.
    uint32_t suma = 0;
    for (int i = 0; i < ip.size(); i += 2)
        suma += uint32_t(uint8_t(ip[i]) << 8 | uint8_t(ip[i + 1]));
    while (suma >> 16)
        suma = (suma & 0xFFFF) + (suma >> 16);
    ip[10] = char(~suma >> 8);
    ip[11] = char(~suma);
    const QByteArray paquete = ip + udp;
    QByteArray f;
    // The magic number tells the reader the byte order of the file. Version 2.4 follows, and link
    // type 101 means that packets start directly at the IP header.
    Le32(f, 0xA1B2C3D4);
    Le16(f, 2);
    Le16(f, 4);
    Le32(f, 0);
    Le32(f, 0);
    Le32(f, 65535);
    Le32(f, 101);
    Le32(f, 1714570000);
    Le32(f, 0);
    // Length captured and length on the wire; they are equal because the packet is whole.
    Le32(f, uint32_t(paquete.size()));
    Le32(f, uint32_t(paquete.size()));
    return f + paquete;
}

TEST_F(InformesTest, NetworkAnalyserReadsTheMessage)
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        GTEST_SKIP() << "tshark not found";
    Oir(QStringLiteral("K1ABC"), QStringLiteral("FN42"), -12);
    Esperar(300000);
    e->TimerPSKTimer();
    ASSERT_EQ(enviados.size(), 1u);
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("informe.pcap"));
    orvtest::WriteAll(ruta, Captura(enviados[0], 4739));
    QProcess p;
    // The port is tied to the cflow dissector explicitly, so the reading does not depend on the
    // analyser's defaults. Repeated fields are all printed, joined by commas, and the bar
    // separates one field from the next.
    p.start(tshark, {QStringLiteral("-r"), ruta,
                     QStringLiteral("-d"), QStringLiteral("udp.port==4739,cflow"),
                     QStringLiteral("-T"), QStringLiteral("fields"),
                     QStringLiteral("-E"), QStringLiteral("separator=|"),
                     QStringLiteral("-E"), QStringLiteral("occurrence=a"),
                     QStringLiteral("-E"), QStringLiteral("aggregator=,"),
                     QStringLiteral("-e"), QStringLiteral("cflow.version"),
                     QStringLiteral("-e"), QStringLiteral("cflow.len"),
                     QStringLiteral("-e"), QStringLiteral("cflow.sequence"),
                     QStringLiteral("-e"), QStringLiteral("cflow.od_id"),
                     QStringLiteral("-e"), QStringLiteral("cflow.flowset_id"),
                     QStringLiteral("-e"), QStringLiteral("cflow.template_id"),
                     QStringLiteral("-e"), QStringLiteral("cflow.enterprise_private_entry")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString salida = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // The analyser reads the options template but not records whose scope
    // is an enterprise text, so the heard station's record is what it shows.
    const QString entradas = QStringLiteral("%1,00d6c66c,f4,00,%2,01,%3")
                                 .arg(QString::fromLatin1(QByteArray("K1ABC").toHex()),
                                      QString::fromLatin1(QByteArray("FT8").toHex()),
                                      QString::fromLatin1(QByteArray("FN42").toHex()));
    // The domain 0x01020304 is 16909060 in decimal, and the sets 0x9992 and 0x9993 are 39314 and
    // 39315. The reception time is not in the list because it is a standard field, not an
    // enterprise one.
    EXPECT_EQ(salida, QStringLiteral("10|180|1|16909060|3,2,39314,39315|39314,39315|") + entradas);
}

} // namespace

namespace
{

// orvtool ft8-station with a report collector on loopback and the waterfall
// saved at the end; the codec is a stand-in that hears the same two
// stations in every slot.
TEST(EstacionInformesTest, LongRunSendsTheFirstBatchAndSavesTheWaterfall)
{
    orvtest::TempHome home;
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(FT8_STUBS_DIR "/libft8stub_completa.so"), home.file("libBrisa64.so")));
    // The stub library takes its decoded lines from the text file named after it, so it has to lie
    // beside the copied library.
    ASSERT_TRUE(orvtest::WriteAll(home.file("libBrisa64.so.txt"),
                                  "-12.0\t+0.50\t 1000\tCQ EA4ABC IN80\n"
                                  "-05.0\t+0.10\t 1500\tEA1XYZ DL1ABC JO62\n"));
    ASSERT_TRUE(
        orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1ABC\r\nLocator=IN53\r\n"));
    QByteArray wav("RIFF");
    // 180000 samples of 16 bits are 15 s at 12000 per second, exactly one slot.
    const QByteArray datos(180000 * 2, '\0');
    const auto le = [](QByteArray &b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b += char(v >> (8 * i));
    };
    // The RIFF size counts what follows it: 36 bytes of headers plus the data.
    le(wav, uint32_t(36 + datos.size()), 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);
    le(wav, 1, 2);
    le(wav, 12000, 4);
    le(wav, 24000, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, uint32_t(datos.size()), 4);
    ASSERT_TRUE(orvtest::WriteAll(home.file("silencio.wav"), wav + datos));

    QUdpSocket colector;
    ASSERT_TRUE(colector.bind(QHostAddress::LocalHost, 0));
    QProcess p;
    p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    const QString png = home.file("muro.png");
    // 27 slots: 405 s on the simulated clock.
    p.start(QStringLiteral(FT8_ORVTOOL),
            {"ft8-station", "--informes", "127.0.0.1:" + QString::number(colector.localPort()), "--muro", png,
             "--inicio", "2024-03-09T12:00:00Z", "--cola", "26", home.file("silencio.wav")});
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // The program has already ended, so the datagram may be waiting in the socket; asking for
    // pending ones first avoids depending on a new arrival.
    ASSERT_TRUE(colector.hasPendingDatagrams() || colector.waitForReadyRead(2000));
    const QByteArray d = colector.receiveDatagram().data();
    EXPECT_EQ(d.left(2), QByteArray::fromHex("000a"));
    EXPECT_TRUE(d.contains(QByteArray("\x06"
                                      "EA1ABC"
                                      "\x04"
                                      "IN53")));
    // Offset 1000 over 14074000 is 14075000 = 00d6c478, and f4 is -12. For the other station, 1500
    // gives 00d6c66c and fb is -5.
    EXPECT_TRUE(d.contains(QByteArray("\x06"
                                      "EA4ABC") +
                           QByteArray::fromHex("00d6c478f400") +
                           "\x03"
                           "FT8"));
    EXPECT_TRUE(d.contains(QByteArray("\x06"
                                      "DL1ABC") +
                           QByteArray::fromHex("00d6c66cfb00") +
                           "\x03"
                           "FT8"));
    // Both stations are heard in each slot, yet the batch holds two records: one per station, not
    // one per reception.
    EXPECT_TRUE(orvtest::ReadAll(home.file("Orv_ft8.log")).contains("Miravel: enviados 2 registros ("));

    const QImage muro(png);
    ASSERT_FALSE(muro.isNull());
    EXPECT_GT(muro.width(), 100);
    int separadores = 0;
    for (int y = 0; y < muro.height(); ++y)
        separadores += muro.pixel(muro.width() / 2, y) == TMuroAgua::kSeparador ? 1 : 0;
    // One slot over the height: its start, and perhaps the next one's.
    EXPECT_GE(separadores, 1);
    EXPECT_LE(separadores, 2);
}

} // namespace
