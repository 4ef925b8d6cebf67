// Capture: the block conditioning (gain and level), the 48 kHz decimator,
// the WAV slot source and its refusals, and the sound-card backend when the
// device cannot be had.
#include "ft8_fixture.h"

#include "ft8window/ft8_audio_portaudio.h"
#include "ft8window/ft8_decimator.h"
#include "ft8window/ft8_slot_clock.h"
#include "ft8window/ft8_wav_source.h"
#include "platform/clock.h"

#include "ftsim.h"

#include <cmath>
#include <numbers>

namespace
{

// Exercises the receive audio path piece by piece: gain and level on a block, reduction from 48
// kHz to 12 kHz, regrouping into fixed blocks, and the sources that deliver samples. The WAV
// source runs on a clock the test moves: files are loaded into consecutive slots, an input is
// opened and started, and each Bombear call hands over the blocks that have fallen due. The
// PortAudio test covers only a device index the system does not have.
TEST(AcondicionarBloque, GainScalesRoundsAndClips)
{
    // Gain is a percentage and the level runs from 0 to 100, taken from the largest magnitude
    // after the gain. At 200, 16384 becomes 32768 and is clipped to 32767; at 100, a peak of 16384
    // out of 32768 reads 50.
    const struct {
        int ganancia;
        std::vector<int16_t> entrada, salida;
        int nivel;
    } casos[] = {
        {100, {0, 1, -1, 20000, -32768}, {0, 1, -1, 20000, -32768}, 100},
        {200, {1, -3, 16384, 20000, -20000}, {2, -6, 32767, 32767, -32768}, 100},
        {0, {123, -32768, 32767}, {0, 0, 0}, 0},
        {150, {1, 3, -3, 5}, {2, 4, -4, 8}, 0}, // 1.5 -> 2, 4.5 -> 4: ties to even
        {100, {16383, -16384}, {16383, -16384}, 50},
    };
    for (const auto &c : casos) {
        // The gain is applied in place, so the case's input is copied first and the level is then
        // measured on the scaled samples.
        std::vector<int16_t> m = c.entrada;
        AplicarGananciaRX(m.data(), int(m.size()), c.ganancia);
        EXPECT_EQ(m, c.salida) << c.ganancia;
        EXPECT_EQ(NivelBloque(m.data(), int(m.size())), c.nivel) << c.ganancia;
    }
}

std::vector<int16_t> Seno(double hz, double amplitud, int n, int frecuencia)
{
    std::vector<int16_t> m(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        m[size_t(i)] = int16_t(std::lrint(amplitud * std::sin(2 * std::numbers::pi * hz * i / frecuencia)));
    return m;
}

// Skips the first desde samples, which must be fewer than m.size() or the division has no samples
// to count. The product is made in double so that the sum cannot overflow an integer.
double Rms(const std::vector<int16_t> &m, size_t desde)
{
    double s = 0;
    for (size_t i = desde; i < m.size(); ++i)
        s += double(m[i]) * m[i];
    return std::sqrt(s / double(m.size() - desde));
}

TEST(Decimador, KeepsTheBandAndStopsWhatWouldFoldIntoIt)
{
    // At the 12 kHz output rate 9500 Hz would fold to 2500 Hz and 14000 Hz to 2000 Hz, both inside
    // the wanted band, so they must be filtered out before samples are dropped.
    const struct {
        double hz;
        double minimo, maximo; // output RMS relative to the input's
    } casos[] = {{1000, 0.99, 1.01}, {2900, 0.99, 1.01}, {9500, 0, 0.001}, {14000, 0, 0.001}};
    for (const auto &c : casos) {
        TDecimador4 d;
        std::vector<int16_t> salida;
        const std::vector<int16_t> entrada = Seno(c.hz, 10000, 48000, 48000);
        d.Procesar(entrada.data(), int(entrada.size()), salida);
        ASSERT_EQ(salida.size(), 12000u);
        // The first 200 output samples are left out because the filter is still filling. A sine of
        // amplitude 10000 has an RMS of about 7071, the reference for the ratio.
        const double relacion = Rms(salida, 200) / (10000 / std::sqrt(2.0));
        EXPECT_GE(relacion, c.minimo) << c.hz;
        EXPECT_LE(relacion, c.maximo) << c.hz;
    }
}

TEST(Decimador, BlocksOfAnySizeGiveTheSameOutput)
{
    const std::vector<int16_t> entrada = Seno(1234, 8000, 4800 * 3, 48000);
    TDecimador4 entero, troceado;
    std::vector<int16_t> a, b;
    entero.Procesar(entrada.data(), int(entrada.size()), a);
    for (size_t i = 0; i < entrada.size();) {
        // Sizes run from 7 to 19 samples, many not multiples of four, so the decimator has to
        // carry its filter history and its position in the group of four from call to call. Output
        // is appended to b.
        const int n = std::min<int>(int(entrada.size() - i), int(7 + i % 13));
        troceado.Procesar(entrada.data() + i, n, b);
        i += size_t(n);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 3600u);

    // 1000 samples do not fill a block of 1200; the next 2600 bring the total to 3600, exactly
    // three blocks. The callback counts only blocks of the full size.
    TEnsambladorBloques ensamblador(1200);
    int bloques = 0;
    ensamblador.Anadir(a.data(), 1000, [&](const std::vector<int16_t> &bl) { bloques += bl.size() == 1200; });
    EXPECT_EQ(bloques, 0);
    ensamblador.Anadir(a.data() + 1000, 2600,
                       [&](const std::vector<int16_t> &bl) { bloques += bl.size() == 1200; });
    EXPECT_EQ(bloques, 3);
}

class FuenteWavTest : public Ft8Test
{
  protected:
    orv::ManualClock reloj;
    void SetUp() override
    {
        Ft8Test::SetUp();
        // One second before a slot boundary, which leaves room to check the silence before the
        // first file.
        reloj.utc = QDateTime(QDate(2024, 3, 9), QTime(12, 0, 0), Qt::UTC).addMSecs(-1000);
        orv::SetClockForTests(&reloj);
    }
    void TearDown() override
    {
        // The installed clock is a member of this fixture, so it has to be removed before the
        // fixture is destroyed.
        orv::SetClockForTests(nullptr);
        Ft8Test::TearDown();
    }
    QString Wav(const QString &nombre, const std::vector<int16_t> &m, int frecuencia = 12000)
    {
        const QString ruta = home.file(nombre);
        std::string error;
        EXPECT_TRUE(ftsim::WriteWav(ruta.toStdString(), m, frecuencia, &error)) << error;
        return ruta;
    }
};

TEST_F(FuenteWavTest, EachFileIsOneSlotPaddedOrCutAndBlocksFollowTheClock)
{
    // Slot 0: 1 s of 1s; slot 1: 16 s of 2s (one second too long).
    const QString a = Wav("a.wav", std::vector<int16_t>(12000, 1));
    const QString b = Wav("b.wav", std::vector<int16_t>(16 * 12000, 2));
    QString error;
    const auto fuente = TFuenteWav::Cargar({a, b}, reloj.utc.addMSecs(1000), 15000, &error);
    ASSERT_NE(fuente, nullptr) << error.toStdString();

    std::vector<int16_t> recibido;
    auto entrada = fuente->NuevaEntrada();
    ASSERT_TRUE(
        entrada->Abrir(-1, [&](const int16_t *m, int n) { recibido.insert(recibido.end(), m, m + n); }));
    fuente->Bombear();
    EXPECT_FALSE(fuente->ProximoBloqueMs().has_value()) << "nothing before capture starts";
    ASSERT_TRUE(entrada->Iniciar());
    // Blocks last 100 ms, 1200 samples at 12 kHz, and each falls due at its end, so at 99 ms
    // nothing has arrived yet.
    EXPECT_EQ(*fuente->ProximoBloqueMs(), reloj.utc.toMSecsSinceEpoch() + 100);
    reloj.Advance(99);
    fuente->Bombear();
    EXPECT_TRUE(recibido.empty());
    // The clock has now moved 99 + 32001 = 32100 ms since the start, so a single pump must deliver
    // all 321 blocks.
    reloj.Advance(32 * 1000 + 1); // to 31 s after the first slot's start
    fuente->Bombear();
    ASSERT_EQ(recibido.size(), 321u * 1200);
    // Takes seconds from the first slot's start; the added second is the silence recorded before
    // it. Thus en(15.0) reads index 192000.
    const auto en = [&](double segundos) { return recibido[size_t((segundos + 1.0) * 12000)]; };
    EXPECT_EQ(en(-0.5), 0) << "silence before the first slot";
    EXPECT_EQ(en(0.0), 1);
    EXPECT_EQ(en(0.99), 1);
    EXPECT_EQ(en(1.0), 0) << "a short file is padded";
    EXPECT_EQ(en(15.0), 2);
    EXPECT_EQ(en(29.99), 2);
    EXPECT_EQ(en(30.0), 0) << "a long file is cut at its slot's end";

    entrada->Cerrar();
    // Another second would have brought ten more blocks had the input stayed open.
    reloj.Advance(1000);
    fuente->Bombear();
    EXPECT_EQ(recibido.size(), 321u * 1200) << "nothing after the close";
}

TEST_F(FuenteWavTest, FilesOfAnotherFormatAreRefusedByName)
{
    const std::vector<int16_t> m(1200, 5);
    const QString bien = Wav("bien.wav", m);
    const QString lenta = Wav("lenta.wav", m, 8000);
    // Stereo, 8-bit and not a WAV at all, written by hand.
    auto cabecera = [](int canales, int bits) {
        // The length is given because the text holds zero bytes, which would otherwise end it
        // after RIFF.
        QByteArray h("RIFF\0\0\0\0WAVEfmt ", 16);
        auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char *>(&v), 2); };
        u32(16);
        u16(1);
        u16(uint16_t(canales));
        u32(12000);
        // Byte rate and frame size follow from the arguments: 16-bit stereo gives 48000 bytes per
        // second and 4 bytes per frame, so the header is consistent and only the tested property
        // is wrong.
        u32(12000 * canales * bits / 8);
        u16(uint16_t(canales * bits / 8));
        u16(uint16_t(bits));
        h.append("data", 4);
        u32(400);
        h.append(QByteArray(400, '\x10'));
        return h;
    };
    ASSERT_TRUE(orvtest::WriteAll(home.file("estereo.wav"), cabecera(2, 16)));
    ASSERT_TRUE(orvtest::WriteAll(home.file("ocho.wav"), cabecera(1, 8)));
    ASSERT_TRUE(orvtest::WriteAll(home.file("texto.wav"), "esto no es audio"));
    const struct {
        QString ruta, mensaje;
    } casos[] = {
        {lenta, "El fichero lenta.wav está a 8000 Hz; se necesitan 12000 Hz"},
        {home.file("estereo.wav"),
         "El fichero estereo.wav tiene 2 canales; se necesita un solo canal (mono)"},
        {home.file("ocho.wav"), "El fichero ocho.wav es de 8 bits por muestra; se necesitan 16 bits"},
        {home.file("texto.wav"), "El fichero texto.wav no es un WAV PCM válido"},
        {home.file("falta.wav"), "No se puede leer el fichero falta.wav"},
    };
    for (const auto &c : casos) {
        QString error;
        // A valid file comes first in the list: one bad file refuses the whole load, and the
        // message names the bad one.
        EXPECT_EQ(TFuenteWav::Cargar({bien, c.ruta}, reloj.utc, 15000, &error), nullptr);
        EXPECT_EQ(error, c.mensaje);
    }
    std::vector<int16_t> leido;
    // Reading one file directly keeps its own length, 1200 samples with no padding to a slot, and
    // accepts a null error pointer.
    ASSERT_TRUE(LeerWavRanura(bien, leido, nullptr));
    EXPECT_EQ(leido, m);
}

TEST(EntradaPortAudio, ADeviceTheSystemDoesNotHaveIsNotOpened)
{
    auto entrada = CrearEntradaPortAudio();
    EXPECT_FALSE(entrada->Abrir(100000, [](const int16_t *, int) {}));
    // After a failed open, starting also fails, and closing can still be called.
    EXPECT_FALSE(entrada->Iniciar());
    entrada->Cerrar();
    auto lista = CrearDispositivosPortAudio();
    EXPECT_FALSE(lista->EntradaUtilizable(100000));
    EXPECT_FALSE(lista->EntradaUtilizable(-1));
}

} // namespace
