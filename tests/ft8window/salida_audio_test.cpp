// The transmit outputs: the rate tried in turn, SalidaWav's files and the
// end reported on the window's clock, and a transmission written to a file
// that decodes back to its text.
#include "ft8window/ft8_audio_salida.h"
#include "ft8window/ft8_codec_binding.h"
#include "ft8window/ft8_salida_wav.h"
#include "ft8window/ft8_tx.h"
#include "platform/clock.h"

#include "ftsim.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

class SalidaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        orv::SetClockForTests(&reloj_);
        destino_ = std::make_shared<TDestinoWav>(dir_.path());
    }
    void TearDown() override { orv::SetClockForTests(nullptr); }

    // Moves the clock by ms and lets the output look at it.
    void Avanzar(int ms)
    {
        reloj_.Advance(uint32_t(ms));
        // The output looks at the clock every 10 ms of real time.
        QThread::msleep(25);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    orv::ManualClock reloj_;
    std::shared_ptr<TDestinoWav> destino_;
};

} // namespace

TEST_F(SalidaTest, OpensTheFirstRateTheOutputTakes)
{
    QStringList lineas;
    auto registro = [&](const QString &l) { lineas << l; };
    destino_->frecuencias = {24000, 48000};
    auto s = CrearSalidaWav(destino_);
    EXPECT_EQ(AbrirSalidaAudio(*s, -1, 60, registro), 24000);
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_TRUE(lineas[0].startsWith(QStringLiteral("waveOutOpen 12000 Hz fallo codigo ")));
    EXPECT_EQ(lineas[1], QStringLiteral("Salida de audio abierta a 24000 Hz  (nivel TX 60%)"));
    s->Cerrar();

    destino_->frecuencias = {};
    lineas.clear();
    EXPECT_EQ(AbrirSalidaAudio(*s, -1, 60, registro), 0);
    EXPECT_EQ(lineas.size(), 3);

    auto nula = CrearSalidaNula();
    EXPECT_EQ(AbrirSalidaAudio(*nula, -1, 60, nullptr), 12000);
}

TEST_F(SalidaTest, EachTransmissionIsOneFileAndEndsAfterItsDuration)
{
    destino_->frecuencias = {48000};
    auto s = CrearSalidaWav(destino_);
    ASSERT_EQ(AbrirSalidaAudio(*s, -1, 50, nullptr), 48000);
    int fines = 0;
    // 1 s of audio at 48000 Hz.
    ASSERT_TRUE(s->Reproducir(std::vector<int16_t>(48000, 1000), [&] { ++fines; }));
    EXPECT_EQ(s->Destino(), dir_.filePath(QStringLiteral("tx-001.wav")));
    Avanzar(990);
    EXPECT_EQ(fines, 0);
    Avanzar(10);
    EXPECT_EQ(fines, 1);
    Avanzar(2000);
    EXPECT_EQ(fines, 1);

    std::vector<int16_t> m;
    int rate = 0;
    std::string error;
    ASSERT_TRUE(ftsim::ReadWav(dir_.filePath(QStringLiteral("tx-001.wav")).toStdString(), m, rate, &error))
        << error;
    EXPECT_EQ(rate, 48000);
    ASSERT_EQ(m.size(), 48000u);
    EXPECT_EQ(m[0], 500); // level 50

    // Closed before its end: no end is reported; the next file is numbered
    // on.
    ASSERT_TRUE(s->Reproducir(std::vector<int16_t>(4800), [&] { ++fines; }));
    EXPECT_EQ(s->Destino(), dir_.filePath(QStringLiteral("tx-002.wav")));
    s->Cerrar();
    Avanzar(1000);
    EXPECT_EQ(fines, 1);
    EXPECT_EQ(destino_->escritos.size(), 2);
}

TEST_F(SalidaTest, TransmissionFileDecodesBackToItsText)
{
    brisa64::Codec codec;
    std::string error;
    ASSERT_TRUE(codec.Load(RutaBibliotecaCodec(ArchivoBrisa64()).toStdString(), &error)) << error;
    TPeticionTX p;
    p.mensaje = QStringLiteral("CQ EA4ABC IN80");
    p.frecuencia = 1500;
    const TResultadoTX r = CodificarMensajeTX({codec.encode, codec.encode_free, codec.encode_nonstd}, p);
    ASSERT_TRUE(r.ok) << r.estado.toStdString();

    // An output that only plays 48000 Hz: the buffer is resampled by 4 and
    // played at level 60.
    destino_->frecuencias = {48000};
    auto s = CrearSalidaWav(destino_);
    const int rate = AbrirSalidaAudio(*s, -1, 60, nullptr);
    ASSERT_EQ(rate, 48000);
    const std::vector<int16_t> juego = RemuestrearTX(r.buf, rate / 12000);
    ASSERT_EQ(juego.size(), size_t((2400 + 151680) * 4));
    ASSERT_TRUE(s->Reproducir(juego, [] {}));

    std::vector<int16_t> m;
    int leida = 0;
    ASSERT_TRUE(ftsim::ReadWav(s->Destino().toStdString(), m, leida, &error)) << error;
    ASSERT_EQ(leida, 48000);
    ASSERT_EQ(m.size(), juego.size());
    // Back to 12000 Hz (every fourth sample) in a whole 15 s slot.
    std::vector<int16_t> ranura(180000, 0);
    for (size_t i = 0; i * 4 < m.size() && i < ranura.size(); ++i)
        ranura[i] = m[i * 4];
    // The level scaled the samples: 0.60 of the encoder's.
    const auto pico = *std::max_element(ranura.begin(), ranura.end());
    const auto picoOriginal = *std::max_element(r.buf.begin(), r.buf.end());
    EXPECT_NEAR(pico, picoOriginal * 0.6, 1.0);
    const auto lineas = brisa64::ParseDecodes(brisa64::DecodeAudio(codec, true, ranura));
    ASSERT_EQ(lineas.size(), 1u);
    EXPECT_EQ(lineas[0].text, "CQ EA4ABC IN80");
    EXPECT_NEAR(lineas[0].freq, 1500, 5);
}
