// orvtool ft8-station: the window run offscreen over encoded slots on the
// simulated clock, and the inputs it refuses before the run starts.
#include "ft8_fixture.h"

#include "../rig/rele_rig.h"
#include "../rig/rig_test_support.h"
#include "ftsim.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cmath>
#include <functional>
#include <map>

namespace
{

struct Salida {
    int estado = -1;
    QString out, err;
};

class EstacionFT8Test : public ::testing::Test
{
  protected:
    orvtest::TempHome home;

    // The lines of one kind ("DEC", "DEEP", "RX") of a run's output.
    static QStringList Lineas(const QString &out, const QStringList &tipos)
    {
        QStringList r;
        for (const QString &l : out.split('\n', Qt::SkipEmptyParts))
            if (tipos.contains(l.section('\t', 0, 0)))
                r << l;
        return r;
    }

    // A run of ft8-station; `alLinea` sees each output line as it comes.
    Salida Ejecutar(const QStringList &args, const std::function<void(const QString &)> &alLinea = {})
    {
        QProcess p;
        p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
        p.start(QStringLiteral(FT8_ORVTOOL), QStringList{QStringLiteral("ft8-station")} + args);
        Salida s;
        QElapsedTimer t;
        t.start();
        for (bool fin = false; !fin;) {
            if (t.elapsed() > 300000)
                return s;
            fin = p.state() == QProcess::NotRunning || p.waitForFinished(50);
            while (p.canReadLine()) {
                const QString linea = QString::fromUtf8(p.readLine());
                s.out += linea;
                if (alLinea)
                    alLinea(linea);
            }
        }
        s.estado = p.exitCode();
        s.out += QString::fromUtf8(p.readAllStandardOutput());
        s.err = QString::fromUtf8(p.readAllStandardError());
        return s;
    }

    // One slot of encoded messages in noise, as a WAV file.
    QString Ranura(const QString &nombre, std::vector<ftsim::Signal> senales, bool ft8 = true,
                   uint64_t semilla = 1)
    {
        static ftsim::Codec codec;
        std::string error;
        if (!codec.Loaded()) {
            EXPECT_TRUE(codec.Load(orvtest::BinDir().toStdString() + "/libBrisa64.so", &error)) << error;
        }
        ftsim::Slot slot;
        slot.ft8 = ft8;
        slot.seed = semilla;
        slot.transmissions = std::move(senales);
        std::vector<int16_t> audio;
        EXPECT_TRUE(ftsim::RenderSlot(slot, codec.encode, audio, &error)) << error;
        const QString ruta = home.file(nombre);
        EXPECT_TRUE(ftsim::WriteWav(ruta.toStdString(), audio, ftsim::kSampleRate, &error)) << error;
        return ruta;
    }

    // A QSO with EA1ABC answered through a rig at `rig` ("host:port"):
    // config.ini with the station and PTT by CAT, an empty book, and the
    // slots with EA1ABC in the even ones (ours, the odd ones, carry nothing
    // heard). The arguments of ft8-station.
    // Hamlib's dummy radio behind a relay; where rigctl is missing the
    // test is skipped (it then checks IsSkipped()).
    void ArrancarRigTrasRele(rigtest::DummyRigctld &rigctld, rigtest::ReleRig &rele)
    {
        if (!rigtest::DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_TRUE(rigctld.Start()) << "rigctld no arrancó";
        ASSERT_TRUE(rele.Start(rigctld.Address()));
    }
    QStringList QSOPorCAT(const QString &rig, QString *lbk)
    {
        orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1AB\r\nLocator=IN73\r\n"
                                                   "Transceiver=2\r\nHamlibModelo=2\r\nHamlibPuerto=" +
                                                       rig.toUtf8() + "\r\n");
        TStringGrid log(30, 2);
        log.SetFixedRows(1);
        log.SetCell(1, 0, "Distintivo");
        *lbk = home.file("contactos.lbk");
        SaveStringGrid(log, *lbk);
        const char *const oidos[] = {"CQ EA1ABC IN80",    nullptr, "EA1AB EA1ABC -05", nullptr,
                                     "EA1AB EA1ABC RR73", nullptr};
        QStringList args{"--lbk",  *lbk, "--responder", "EA1ABC",
                         "--cola", "1",  "--inicio",    "2024-03-09T12:00:00Z"};
        for (int i = 0; i < 6; ++i) {
            std::vector<ftsim::Signal> senales;
            if (oidos[i])
                senales.push_back({oidos[i], -6, 0.3f, 1500});
            args << Ranura(QStringLiteral("l%1.wav").arg(i), senales, true, uint64_t(i + 11));
        }
        return args;
    }
};

TEST_F(EstacionFT8Test, EncodedSlotsAreHeardOncePerSlotAtTheirOffsets)
{
    struct Esperado {
        QString hora;
        double dt;
        int hz;
    };
    const std::map<QString, Esperado> esperados = {
        {"CQ EA4ABC IN80", {"12:00:00", 0.5, 1000}},     {"EA1XYZ EA4ABC -12", {"12:00:00", 1.2, 1500}},
        {"CQ DL1ABC JO62", {"12:00:15", 0.3, 800}},      {"EA4ABC DL1ABC R-07", {"12:00:15", 1.5, 2100}},
        {"DL1ABC EA4ABC RR73", {"12:00:30", 0.0, 1200}},
    };
    const QString a =
        Ranura("a.wav", {{"CQ EA4ABC IN80", -5, 0.5f, 1000}, {"EA1XYZ EA4ABC -12", -10, 1.2f, 1500}});
    const QString b =
        Ranura("b.wav", {{"CQ DL1ABC JO62", -8, 0.3f, 800}, {"EA4ABC DL1ABC R-07", 0, 1.5f, 2100}}, true, 2);
    const QString c = Ranura("c.wav", {{"DL1ABC EA4ABC RR73", -3, 0.0f, 1200}}, true, 3);
    const Salida s = Ejecutar({"--inicio", "2024-03-09T12:00:00Z", a, b, c});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();

    std::map<QString, int> vistos;
    for (const QString &linea : Lineas(s.out, {"DEC", "DEEP"})) {
        const QStringList f = linea.split('\t');
        ASSERT_EQ(f.size(), 6) << linea.toStdString();
        EXPECT_TRUE(f[0] == "DEC" || f[0] == "DEEP") << linea.toStdString();
        const auto it = esperados.find(f[5]);
        ASSERT_NE(it, esperados.end()) << "not sent: " << linea.toStdString();
        ++vistos[f[5]];
        EXPECT_EQ(f[1], it->second.hora) << linea.toStdString();
        EXPECT_NEAR(f[3].toDouble(), it->second.dt, 0.1) << linea.toStdString();
        EXPECT_LE(std::abs(f[4].toInt() - it->second.hz), 4) << linea.toStdString();
        EXPECT_TRUE(f[3].contains('.') && f[3].section('.', 1).size() == 2)
            << "dt as 0.00: " << f[3].toStdString();
    }
    for (const auto &[mensaje, e] : esperados)
        EXPECT_EQ(vistos[mensaje], 1) << mensaje.toStdString();
    EXPECT_TRUE(orvtest::ReadAll(home.file("Orv_ft8.log")).contains("Decode: "));
}

TEST_F(EstacionFT8Test, EveryPassPrintsOneLinePerMessageWithDtFromTheSlotStart)
{
    // Stand-in libraries in the program folder, each answering with the
    // lines of its ".txt" file; the deep engine on.
    const struct {
        const char *variante, *archivo, *texto;
    } libs[] = {{"completa", "libBrisa64.so",
                 "+05.0\t+0.50\t 1000\tCQ EA4ABC IN80\n"
                 "-12.0\t-0.30\t 1500\tEA1XYZ EA4ABC -12\n"},
                {"sin_opcionales", "libBrisa64x.so",
                 "-03.0\t+0.62\t 1000\tCQ EA4ABC IN80\n"
                 "-20.0\t+1.10\t  700\tDL1ABC EA4ABC RR73\n"}};
    for (const auto &l : libs) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(FT8_STUBS_DIR "/libft8stub_") + l.variante + ".so",
                                home.file(l.archivo)));
        ASSERT_TRUE(orvtest::WriteAll(home.file(QString(l.archivo) + ".txt"), l.texto));
    }
    QDir().mkpath(home.file("GrupoRadioMirtel"));
    ASSERT_TRUE(orvtest::WriteAll(home.file("GrupoRadioMirtel/Varnel.conf"), "[General]\nFT8DeepEngine=1\n"));
    std::string error;
    ASSERT_TRUE(ftsim::WriteWav(home.file("silencio.wav").toStdString(), std::vector<int16_t>(180000), 12000,
                                &error));

    const Salida s = Ejecutar({"--inicio", "2024-03-09T12:00:00Z", "--cola", "0", home.file("silencio.wav")});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    // The main pass at 14.0 s holds 14.1 s of audio (offset 0.10); the deep
    // pass adds only the message the main pass did not have.
    EXPECT_EQ(Lineas(s.out, {"DEC", "DEEP"}).join('\n'),
              "DEC\t12:00:00\t+05.0\t0.40\t1000\tCQ EA4ABC IN80\n"
              "DEC\t12:00:00\t-12.0\t-0.40\t1500\tEA1XYZ EA4ABC -12\n"
              "DEEP\t12:00:00\t-20.0\t1.10\t700\tDL1ABC EA4ABC RR73");
    // The list shows the deep row with its dt as decoded.
    EXPECT_EQ(Lineas(s.out, {"RX"}).join('\n'),
              "RX\t12:00:00\t+05\t0.40\t 1000\tCQ EA4ABC IN80\t281\tSpain\tEU\t0x200000\n"
              "RX\t12:00:00\t-12\t-0.40\t 1500\tEA1XYZ EA4ABC -12\t281\tSpain\tEU\t0x0\n"
              "RX\t12:00:00\t-20\t1.10\t  700\tDL1ABC EA4ABC RR73\t281\tSpain\tEU\t0x0");
}

// With a compound own call a message to us names us by our hash: the deep
// pass resolves it as the first pass does, so the signal gives one row.
TEST_F(EstacionFT8Test, AMessageToACompoundOwnCallGivesOneRow)
{
    orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA8/DL1ABC\r\nLocator=IL18\r\n");
    QDir().mkpath(home.file("GrupoRadioMirtel"));
    ASSERT_TRUE(orvtest::WriteAll(home.file("GrupoRadioMirtel/Varnel.conf"), "[General]\nFT8DeepEngine=1\n"));
    const QString a = Ranura("a.wav", {{"EA8/DL1ABC EA1ABC -08", -6, 0.5f, 1200}});
    // Our CQ, armed at the start, is what tells the codec our call.
    const Salida s =
        Ejecutar({"--cq", "--paridad", "impar", "--inicio", "2024-03-09T12:00:00Z", "--cola", "0", a});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    const QStringList filas = Lineas(s.out, {"RX"}).filter("EA1ABC -08");
    ASSERT_EQ(filas.size(), 1) << s.out.toStdString();
    EXPECT_TRUE(filas[0].contains("EA8/DL1ABC")) << filas[0].toStdString();
    EXPECT_FALSE(s.out.contains("<...>")) << s.out.toStdString();
}

TEST_F(EstacionFT8Test, FT4SlotsAreHeardToo)
{
    const QString a = Ranura("a.wav", {{"CQ EA4ABC IN80", -5, 0.2f, 1000}}, false);
    const Salida s = Ejecutar({"--ft4", "--inicio", "2024-03-09T12:00:15Z", "--cola", "1", a});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    const QStringList lineas = Lineas(s.out, {"DEC", "DEEP"});
    ASSERT_EQ(lineas.size(), 1) << s.out.toStdString();
    const QStringList f = lineas[0].split('\t');
    EXPECT_EQ(f[1], "12:00:15");
    EXPECT_EQ(f[5], "CQ EA4ABC IN80");
    EXPECT_NEAR(f[3].toDouble(), 0.2, 0.1);
}

TEST_F(EstacionFT8Test, ACqPreparedBeforeTheSwitchToFt4GoesOutAsFt4)
{
    // The CQ is armed while the window still shows FT8, then the run
    // switches to FT4: every transmission is the 7.5 s slot's waveform,
    // released when its 5.24 s (0.2 s lead-in and the tones) have played.
    const QStringList ranuras{Ranura("f0.wav", {}, false), Ranura("f1.wav", {}, false, 2),
                              Ranura("f2.wav", {}, false, 3)};
    orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1AB\r\nLocator=IN73\r\n");
    const QString carpeta = home.file("tx4");
    const Salida s = Ejecutar({"--ft4", "--cq", "--paridad", "par", "--tx-wav", carpeta, "--cola", "0",
                               "--inicio", "2024-03-09T12:00:00Z", ranuras[0], ranuras[1], ranuras[2]});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    const QStringList tx = Lineas(s.out, {"TX"});
    ASSERT_FALSE(tx.isEmpty()) << s.out.toStdString();
    for (const QString &l : tx)
        EXPECT_EQ(QFileInfo(l.section('\t', 3)).size(), 44 + (2400 + 60480) * 2) << l.toStdString();
    const QStringList ptt = Lineas(s.out, {"PTT"});
    ASSERT_GE(ptt.size(), 2);
    EXPECT_EQ(ptt[0], "PTT\t12:00:00.000\tON\tVOX");
    EXPECT_EQ(ptt[1], "PTT\t12:00:05.240\tOFF\tVOX");
}

TEST_F(EstacionFT8Test, ListRowsCarryEntitiesAndWorkedMarksFromTheLogBook)
{
    // A log book with one Spanish contact on 20M FT8.
    TStringGrid log(30, 3);
    log.SetFixedRows(1);
    log.SetCell(1, 0, "Distintivo");
    log.SetCell(1, 1, "EA7ZZZ");
    log.SetCell(4, 1, "20M");
    log.SetCell(5, 1, "FT8");
    log.SetCell(8, 1, "281");
    log.SetCell(9, 1, "EU");
    const QString lbk = home.file("contactos.lbk");
    SaveStringGrid(log, lbk);

    const QString a = Ranura("a.wav", {{"CQ EA4ABC IN80", -5, 0.5f, 1000}});
    const QString b = Ranura("b.wav", {{"CQ DL1ABC JO62", -8, 0.3f, 800}}, true, 2);
    const QString c = Ranura("c.wav", {{"DL1ABC EA4ABC RR73", -3, 0.0f, 1200}}, true, 3);
    const Salida s = Ejecutar({"--lbk", lbk, "--inicio", "2024-03-09T12:00:00Z", a, b, c});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    QStringList filas;
    for (const QString &l : Lineas(s.out, {"RX"})) {
        const QStringList f = l.split('\t');
        ASSERT_EQ(f.size(), 10) << l.toStdString();
        // Caption, message, entity columns and flags; SNR, dt and Hz vary
        // with the noise.
        filas << QStringList{f[1], f[5], f[6], f[7], f[8], f[9]}.join('|');
    }
    EXPECT_EQ(filas, QStringList({
                         // Spain and Europe worked in FT8; with no band chosen
                         // the band scopes widen to any band.
                         "12:00:00|CQ EA4ABC IN80|281|Spain|EU|0x200FFF",
                         // Germany never worked; its continent was.
                         "12:00:15|CQ DL1ABC JO62|230|Fed. Rep. of Germany|EU|0x200924",
                         "12:00:30|DL1ABC EA4ABC RR73|281|Spain|EU|0x0",
                     }))
        << s.out.toStdString();
}

TEST_F(EstacionFT8Test, BadInputIsRefusedBeforeTheRun)
{
    const QString bien = Ranura("bien.wav", {{"CQ EA4ABC IN80", -5, 0.5f, 1000}});
    std::string error;
    ASSERT_TRUE(
        ftsim::WriteWav(home.file("lenta.wav").toStdString(), std::vector<int16_t>(8000), 8000, &error));
    const struct {
        QStringList args;
        QString mensaje;
    } casos[] = {
        {{"--inicio", "2024-03-09T12:00:00Z", bien, home.file("lenta.wav")},
         "El fichero lenta.wav está a 8000 Hz; se necesitan 12000 Hz"},
        {{"--inicio", "2024-03-09T12:00:07Z", bien}, "no es el comienzo de una ranura FT8"},
        {{"--ft4", "--inicio", "2024-03-09T12:00:10Z", bien}, "no es el comienzo de una ranura FT4"},
        {{"--inicio", "ayer", bien}, "--inicio no es una hora UTC"},
        {{"--inicio", "2024-03-09T12:00:00Z", "--cola", "-1", bien}, "--cola necesita un número"},
    };
    for (const auto &c : casos) {
        const Salida s = Ejecutar(c.args);
        EXPECT_EQ(s.estado, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(s.err.contains(c.mensaje)) << s.err.toStdString();
        EXPECT_TRUE(s.out.isEmpty());
        EXPECT_FALSE(QFile::exists(home.file("Orv_ft8.log"))) << "the run did not start";
    }
}

// Our station calls CQ in the even slots; the other station's answers are
// recorded in the odd ones. The QSO runs to its end and lands in the book.
TEST_F(EstacionFT8Test, CqOverRecordedAnswersLogsOneContactIntoTheBook)
{
    orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1AB\r\nLocator=IN73\r\n");
    TStringGrid log(30, 3);
    log.SetFixedRows(1);
    log.SetCell(1, 0, "Distintivo");
    log.SetCell(0, 1, "00001");
    log.SetCell(1, 1, "EA7ZZZ");
    const QString lbk = home.file("contactos.lbk");
    SaveStringGrid(log, lbk);
    QStringList ranuras;
    const char *const respuestas[] = {nullptr, "EA1AB EA3ZZ JN11", nullptr, "EA1AB EA3ZZ R-10",
                                      nullptr, "EA1AB EA3ZZ 73"};
    for (int i = 0; i < 6; ++i) {
        std::vector<ftsim::Signal> senales;
        if (respuestas[i])
            senales.push_back({respuestas[i], -8, 0.4f, 1300});
        ranuras << Ranura(QStringLiteral("r%1.wav").arg(i), senales, true, uint64_t(i + 1));
    }
    for (bool guardar : {false, true}) {
        QStringList args{"--lbk", lbk, "--cq", "--paridad", "par", "--inicio", "2024-03-09T12:00:00Z"};
        if (!guardar)
            args << "--no-guardar";
        const Salida s = Ejecutar(args + ranuras);
        ASSERT_EQ(s.estado, 0) << s.err.toStdString();
        const QStringList tx = Lineas(s.out, {"TX"});
        ASSERT_EQ(tx.size(), 3) << s.out.toStdString();
        EXPECT_EQ(tx[0], "TX\t12:00:00\tCQ EA1AB IN73");
        EXPECT_TRUE(tx[1].startsWith("TX\t12:00:30\tEA3ZZ EA1AB -")) << tx[1].toStdString();
        EXPECT_EQ(tx[2], "TX\t12:01:00\tEA3ZZ EA1AB RR73");
        const QStringList qso = Lineas(s.out, {"QSO"});
        TStringGrid leido(0, 0);
        LoadStringGrid(leido, lbk, false);
        if (!guardar) {
            EXPECT_TRUE(qso.isEmpty());
            EXPECT_EQ(leido.RowCount(), 3);
            continue;
        }
        ASSERT_EQ(qso.size(), 1) << s.out.toStdString();
        const QStringList f = qso[0].split('\t');
        ASSERT_EQ(f.size(), 3);
        EXPECT_EQ(f[1], "guardado");
        const QStringList textos = f[2].split('|');
        ASSERT_EQ(textos.size(), 10);
        EXPECT_EQ((QStringList{textos[0], textos[1], textos[2], textos[4], textos[5], textos[6], textos[7],
                               textos[8]}),
                  (QStringList{"EA3ZZ", "20M", "FT8", "-10", "14.075300", "2024/03/09", "12:00", "JN11"}));
        ASSERT_EQ(leido.RowCount(), 4);
        EXPECT_EQ(leido.Cells(0, 2), "00002");
        EXPECT_EQ(leido.Cells(1, 2), "EA3ZZ");
        // The dial plus our TX frequency, which followed the caller to 1300 Hz.
        EXPECT_EQ(leido.Cells(29, 2), "14.075300");
    }
}

// The station calls CQ through the transmit chain: each transmission is a
// WAV file of the whole buffer at the first rate, named on its TX line, and
// the transmitter is keyed around it (VOX), or by CAT on the rig panel's
// radio (a rigctld on loopback) after the band chosen at the start has
// tuned it.
TEST_F(EstacionFT8Test, TransmissionsGoToWavFilesWithPttLinesAndTheChosenBand)
{
    const QStringList ranuras{Ranura("s0.wav", {}), Ranura("s1.wav", {}, true, 2),
                              Ranura("s2.wav", {}, true, 3)};
    const QString carpeta = home.file("tx");
    {
        orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1AB\r\nLocator=IN73\r\n");
        const Salida s =
            Ejecutar({"--cq", "--paridad", "par", "--tx-wav", carpeta, "--banda", "40m", "--cola", "0",
                      "--inicio", "2024-03-09T12:00:00Z", ranuras[0], ranuras[1], ranuras[2]});
        ASSERT_EQ(s.estado, 0) << s.err.toStdString();
        // No CAT rig set up: keyed as before, and said.
        EXPECT_TRUE(s.err.contains("AVISO: Sin CAT: la banda no se comprueba")) << s.err.toStdString();
        const QString wav1 = QDir(carpeta).filePath("tx-001.wav"),
                      wav2 = QDir(carpeta).filePath("tx-002.wav");
        EXPECT_EQ(Lineas(s.out, {"TX"}), (QStringList{"TX\t12:00:00\tCQ EA1AB IN73\t" + wav1,
                                                      "TX\t12:00:30\tCQ EA1AB IN73\t" + wav2}));
        // 0.2 s of silence and the 79 tones at 12000 Hz.
        EXPECT_EQ(QFileInfo(wav1).size(), 44 + (2400 + 151680) * 2);
        // Keyed at each slot start, released when the 12.84 s have played.
        EXPECT_EQ(Lineas(s.out, {"PTT"}),
                  (QStringList{"PTT\t12:00:00.000\tON\tVOX", "PTT\t12:00:12.840\tOFF\tVOX",
                               "PTT\t12:00:30.000\tON\tVOX", "PTT\t12:00:42.840\tOFF\tVOX"}));
        EXPECT_TRUE(
            orvtest::ReadAll(home.file("Orv_ft8.log")).contains("Salida de audio abierta a 12000 Hz"));

        const Salida mala = Ejecutar({"--banda", "13M", "--inicio", "2024-03-09T12:00:00Z", ranuras[0]});
        EXPECT_EQ(mala.estado, 1);
        EXPECT_TRUE(mala.err.contains("--banda no es una banda de la lista")) << mala.err.toStdString();
    }

    using rigtest::DummyRigctld;
    if (!DummyRigctld::WithRigctl())
        GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
    DummyRigctld rigctld;
    ASSERT_TRUE(rigctld.Start()) << "rigctld no arrancó";
    rigctld.Rigctl({"M", "LSB", "0"});
    orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1AB\r\nLocator=IN73\r\n"
                                               "Transceiver=2\r\nHamlibModelo=2\r\nHamlibPuerto=" +
                                                   rigctld.Address().toUtf8() + "\r\n");
    const Salida s = Ejecutar({"--cq", "--paridad", "par", "--banda", "20M", "--cola", "0", "--inicio",
                               "2024-03-09T12:00:00Z", ranuras[0], ranuras[1], ranuras[2]});
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    const QStringList ptt = Lineas(s.out, {"PTT"});
    ASSERT_EQ(ptt.size(), 4) << s.out.toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ptt[i].endsWith(i % 2 ? "\tOFF\tCAT" : "\tON\tCAT")) << ptt[i].toStdString();
    EXPECT_EQ(rigctld.Rigctl({"f"}).value(0), "14074000");
    EXPECT_EQ(rigctld.Rigctl({"m"}).value(0), "USB");
    // rigctld serves each client on a thread of its own: the tool's last
    // release may still be in hand there when this client asks.
    QElapsedTimer espera;
    espera.start();
    while (rigctld.Rigctl({"t"}).value(0) != "0" && espera.elapsed() < 3000)
        QThread::msleep(50);
    EXPECT_EQ(rigctld.Rigctl({"t"}).value(0), "0");
    rigctld.Stop();
}

TEST_F(EstacionFT8Test, EncodeToolTakesEveryMessageTheSequencerSendsAndTellsWhatCannotBeCarried)
{
    struct Caso {
        const char *mensaje;
        bool ft4;
        int estado;
        const char *aviso; // a line the tool prints, or "" for none
    } casos[] = {
        // Our hashed call and the DX's compound call, as the window sends it.
        {"<EA1ABC> EA8/DL1ABC RR73", false, 0, ""},
        {"<EA1ABC> EA8/DL1ABC RR73", true, 0, ""},
        {"CQ EA4ABC IN80", false, 0, ""},
        // A compound call leaves no room for the grid: said, not hidden.
        {"CQ YW18FIFA FK50", false, 0, "Aviso: este mensaje no puede llevar FK50"},
        {"ESTO NO ES UN MENSAJE FT8 VALIDO", false, 1, "Mensaje no válido para este modo"},
    };
    for (const Caso &c : casos) {
        QProcess p;
        p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
        const QString wav = home.file("enc.wav");
        QFile::remove(wav);
        QStringList args{QStringLiteral("ft8-encode"), QString::fromUtf8(c.mensaje), wav};
        if (c.ft4)
            args << QStringLiteral("--ft4");
        p.start(QStringLiteral(FT8_ORVTOOL), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.estado) << c.mensaje << ": " << out.toStdString();
        if (*c.aviso) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.aviso))) << c.mensaje << ": " << out.toStdString();
        } else {
            EXPECT_FALSE(out.contains("Aviso")) << c.mensaje << ": " << out.toStdString();
        }
        if (c.estado == 0) {
            EXPECT_EQ(QFileInfo(wav).size(), 44 + (c.ft4 ? 60480 : 151680) * 2) << c.mensaje;
        }
    }
}

// The station answers EA1ABC's CQ through a rig that answers every command
// slowly (a rigctld far away over a slow link, here a relay holding each
// answer), or that turns slow in the middle of the QSO, right after the
// station has keyed for its report: each keying and release is confirmed in
// its turn (one release each), never said unconfirmed however soon after
// the keying the slowdown starts, and the QSO lands in the book. A rig that
// turned too slow for the slot is said, and our 73 then does not go out by
// itself: the QSO is logged on the DX's final.
struct RitmoRig {
    int antes;   // ms per answer from the start
    int despues; // ms per answer once the report's keying is confirmed
    // The slowdown starts at our first release instead (its answer the
    // first slow one), and the QSO must be completed whole.
    bool desdeSuelta = false;
};
class EstacionFT8RigLentoTest : public EstacionFT8Test, public ::testing::WithParamInterface<RitmoRig>
{
};

TEST_P(EstacionFT8RigLentoTest, AQsoThroughASlowRigIsCompletedAndLogged)
{
    rigtest::DummyRigctld rigctld;
    rigtest::ReleRig rele;
    ASSERT_NO_FATAL_FAILURE(ArrancarRigTrasRele(rigctld, rele));
    if (IsSkipped())
        return;
    rele.Retrasar(GetParam().antes);
    if (GetParam().desdeSuelta)
        rele.RetrasarDesdeSuelta(GetParam().despues);
    QString lbk;
    int llaves = 0;
    const Salida s = Ejecutar(QSOPorCAT(rele.Address(), &lbk), [&](const QString &linea) {
        if (!GetParam().desdeSuelta && linea.startsWith("PTT\t") && linea.contains("\tON\t") && ++llaves == 2)
            rele.Retrasar(GetParam().despues);
    });
    ASSERT_EQ(s.estado, 0) << s.err.toStdString();
    const QString registro = QString::fromUtf8(orvtest::ReadAll(home.file("Orv_ft8.log")));
    EXPECT_FALSE(registro.contains("sin confirmar")) << registro.toStdString();
    EXPECT_FALSE(registro.contains("PTT CAT error")) << registro.toStdString();
    // A keying that waits behind the tuning and a poll may come when much
    // of its message has been played: said, and nothing more goes out by
    // itself.
    const bool lento = registro.contains("TX perdido: el equipo confirm") ||
                       registro.contains("dentro del periodo de la otra estaci");
    const QStringList esperado{"TX\t12:00:15\tEA1ABC EA1AB IN73", "TX\t12:00:45\tEA1ABC EA1AB R-06",
                               "TX\t12:01:15\tEA1ABC EA1AB 73"};
    const QStringList tx = Lineas(s.out, {"TX"});
    if (GetParam().desdeSuelta) {
        // Slow but in time: the whole QSO goes out, and the slowness is said.
        EXPECT_FALSE(lento) << registro.toStdString();
        EXPECT_EQ(tx, esperado) << s.out.toStdString() << registro.toStdString();
        EXPECT_TRUE(registro.contains("lento")) << registro.toStdString();
    } else if (lento) {
        EXPECT_LT(tx.size(), esperado.size()) << s.out.toStdString();
        EXPECT_EQ(tx, esperado.mid(0, tx.size())) << s.out.toStdString();
    } else {
        EXPECT_EQ(tx, esperado) << s.out.toStdString() << registro.toStdString();
    }
    const QStringList ptt = Lineas(s.out, {"PTT"});
    ASSERT_GE(ptt.size(), 2) << s.out.toStdString();
    ASSERT_EQ(ptt.size() % 2, 0) << s.out.toStdString();
    for (int i = 0; i < ptt.size(); ++i)
        EXPECT_TRUE(ptt[i].endsWith(i % 2 ? "\tOFF\tCAT" : "\tON\tCAT")) << ptt[i].toStdString();
    // Our report went out: the DX's final completes the QSO, whether or not
    // our 73 did.
    const QStringList qso = Lineas(s.out, {"QSO"});
    if (tx.size() >= 2) {
        ASSERT_EQ(qso.size(), 1) << s.out.toStdString();
        EXPECT_TRUE(qso[0].startsWith("QSO\tguardado\tEA1ABC|20M|FT8|")) << qso[0].toStdString();
        TStringGrid leido(0, 0);
        LoadStringGrid(leido, lbk, false);
        ASSERT_EQ(leido.RowCount(), 3);
        EXPECT_EQ(leido.Cells(1, 1), "EA1ABC");
    } else {
        EXPECT_TRUE(qso.isEmpty()) << s.out.toStdString();
    }
    const QStringList ordenes = rele.OrdenesPTT();
    ASSERT_EQ(ordenes.size(), ptt.size()) << ordenes.join(",").toStdString();
    for (int i = 0; i < ordenes.size(); ++i)
        EXPECT_EQ(ordenes[i], i % 2 ? "T 0" : "T 1");
}

// FT8 through a rig that takes our "USB" and stays in LSB (its mode write
// answered, never carried out): nothing is keyed, no audio goes out and no
// QSO is logged at a frequency the signal never reached; the tool says why.
// The same rig once it obeys: the QSO goes out in USB and is logged at the
// dial plus the audio. A rig set up in the settings with PTT by VOX is
// linked too: with its rigctld gone nothing at all goes out.
TEST_F(EstacionFT8Test, FT8GoesOutOnlyInUpperSidebandAndOnlyWithTheDialRead)
{
    rigtest::DummyRigctld rigctld;
    rigtest::ReleRig rele;
    ASSERT_NO_FATAL_FAILURE(ArrancarRigTrasRele(rigctld, rele));
    if (IsSkipped())
        return;
    for (const bool retiene : {true, false}) {
        SCOPED_TRACE(retiene ? "se queda en LSB" : "obedece");
        rigctld.Rigctl({"M", "LSB", "0"});
        rele.RetenerModo(retiene);
        const QString carpeta = home.file(retiene ? "tx-lsb" : "tx-usb");
        QString lbk;
        QStringList args = QSOPorCAT(rele.Address(), &lbk);
        args << "--tx-wav" << carpeta;
        QFile::remove(home.file("Orv_ft8.log"));
        const Salida s = Ejecutar(args);
        ASSERT_EQ(s.estado, 0) << s.err.toStdString();
        const QString registro = orv::FromCp1252(orvtest::ReadAll(home.file("Orv_ft8.log")));
        TStringGrid leido(0, 0);
        LoadStringGrid(leido, lbk, false);
        if (retiene) {
            EXPECT_TRUE(Lineas(s.out, {"TX", "PTT", "QSO"}).isEmpty()) << s.out.toStdString();
            EXPECT_FALSE(rele.OrdenesPTT().contains("T 1")) << rele.OrdenesPTT().join(",").toStdString();
            EXPECT_TRUE(QDir(carpeta).entryList(QDir::Files).isEmpty());
            EXPECT_TRUE(registro.contains("TX abortado: el equipo está en LSB, no en USB"))
                << registro.toStdString();
            EXPECT_EQ(leido.RowCount(), 2);
            EXPECT_EQ(rigctld.Rigctl({"m"}).value(0), "LSB");
        } else {
            EXPECT_EQ(Lineas(s.out, {"TX"}).size(), 3) << s.out.toStdString();
            ASSERT_EQ(Lineas(s.out, {"QSO"}).size(), 1) << s.out.toStdString();
            ASSERT_EQ(leido.RowCount(), 3);
            EXPECT_EQ(leido.Cells(29, 1), "14.075500");
            EXPECT_EQ(rigctld.Rigctl({"m"}).value(0), "USB");
        }
    }

    // VOX, a rig in the settings, its rigctld gone: nothing goes out.
    rigctld.Stop();
    QString lbk;
    QStringList args = QSOPorCAT(rele.Address(), &lbk);
    orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nCallsign=EA1AB\r\nLocator=IN73\r\n"
                                               "Transceiver=0\r\nHamlibModelo=2\r\nHamlibPuerto=" +
                                                   rele.Address().toUtf8() + "\r\n");
    const Salida s = Ejecutar(args);
    EXPECT_NE(s.estado, 0);
    EXPECT_TRUE(Lineas(s.out, {"TX", "PTT", "QSO"}).isEmpty()) << s.out.toStdString();
    EXPECT_TRUE(s.err.contains("No se pudo conectar el equipo (CAT)")) << s.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(RespuestaEn, EstacionFT8RigLentoTest,
                         ::testing::Values(RitmoRig{400, 400}, RitmoRig{1000, 1000}, RitmoRig{200, 2500},
                                           RitmoRig{200, 2500, true}),
                         [](const ::testing::TestParamInfo<RitmoRig> &i) {
                             return std::to_string(i.param.antes) + "ms" +
                                    (i.param.despues != i.param.antes
                                         ? (i.param.desdeSuelta ? "DesdeLaSuelta" : "Luego") +
                                               std::to_string(i.param.despues) + "ms"
                                         : std::string());
                         });

} // namespace
