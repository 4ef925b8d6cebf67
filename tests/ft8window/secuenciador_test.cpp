// The QSO sequencer and the end of a QSO, between two stations that hear
// each other through the real encoder and decoder: the standard, quick and
// CB exchanges each end with exactly one hand-over of ten texts per side;
// then the no-answer limit, the automatic reply by best SNR, the RR73 wait
// and the hand-over's texts and refusals.
#include "qso_fixture.h"

#include "ft8window/ft8_salida_wav.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The CQ station's window and the caller's; the caller answers the CQ as
// a double click on its row does.
void Contestar(VentanaPrueba &w, const QString &mensaje)
{
    for (int i = 0; i < w.ModeloLista->rowCount(); ++i)
        if (w.ModeloLista->Fila(i)->Mensaje() == mensaje) {
            w.ListView1SelectItem(i);
            w.ListView1DblClick();
            return;
        }
    ADD_FAILURE() << "no row " << mensaje.toStdString();
}

TEST_F(Ft8QSOTest, StandardExchangeEndsWithOneHandOverOnEachSide)
{
    VentanaPrueba &a = Estacion("EA1AB", "IN73");
    VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
    a.MarcarEnableTX(true);
    Correr(2);
    Contestar(b, "CQ EA1AB IN73");
    Correr(8);
    // The caller answers after the CQ's second slot has begun.
    EXPECT_EQ(Emitidos(a), (QStringList{"12:00:00 CQ EA1AB IN73", "12:00:30 CQ EA1AB IN73",
                                        "12:01:00 EA3ZZ EA1AB -05", "12:01:30 EA3ZZ EA1AB RR73"}));
    EXPECT_EQ(Emitidos(b), (QStringList{"12:00:45 EA1AB EA3ZZ JN11", "12:01:15 EA1AB EA3ZZ R-05",
                                        "12:01:45 EA1AB EA3ZZ 73"}));
    ASSERT_EQ(entregas[&a].size(), 1);
    ASSERT_EQ(entregas[&b].size(), 1);
    const QStringList qa = entregas[&a][0], qb = entregas[&b][0];
    // Our TX frequency followed the caller's (900 Hz) when we answered.
    EXPECT_EQ(qa, (QStringList{"guardado", "EA3ZZ", "20M", "FT8", "-05", "-05", "14.074900", "2026/05/01",
                               "12:00", "JN11", "FT8  SENT: -05  RCVD: -05"}));
    EXPECT_EQ(qb.mid(0, 4), (QStringList{"guardado", "EA1AB", "20M", "FT8"}));
    EXPECT_EQ(qb[9], "IN73");
    EXPECT_EQ(libro.altas.size(), 2);
    // Both windows are back at CQ with automatic transmission off.
    for (VentanaPrueba *w : {&a, &b}) {
        EXPECT_EQ(w->FMensajeActivo, 0);
        EXPECT_FALSE(w->FAutoTX);
        EXPECT_TRUE(w->EditDX->text().isEmpty());
    }
}

TEST_F(Ft8QSOTest, AQsoCompleteOnBothSidesIsLoggedWhenOurLast73CannotGoOut)
{
    VentanaPrueba &a = Estacion("EA1AB", "IN73");
    VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
    a.MarcarEnableTX(true);
    Correr(2);
    Contestar(b, "CQ EA1AB IN73");
    // The rig fails right after the caller has the CQ station's RR73 (both
    // reports exchanged), before its 73 goes out: push-to-talk by CAT with
    // the link gone.
    QObject::connect(
        b.ModeloLista, &QAbstractItemModel::rowsInserted, &b, [&](const QModelIndex &, int x, int y) {
            for (int i = x; i <= y; ++i)
                if (b.ModeloLista->Fila(i)->Mensaje() == "EA3ZZ EA1AB RR73")
                    QMetaObject::invokeMethod(
                        &b, [this] { ConfigIni("[section 1]\r\nTransceiver=2\r\n"); }, Qt::QueuedConnection);
        });
    Correr(8);
    ASSERT_FALSE(Emitidos(b).isEmpty());
    EXPECT_FALSE(Emitidos(b).last().endsWith(" 73")) << Emitidos(b).join("|").toStdString();
    // The other station has logged us: so do we, as the QSO it is.
    ASSERT_EQ(entregas[&b].size(), 1);
    EXPECT_EQ(entregas[&b][0].mid(0, 4), (QStringList{"guardado", "EA1AB", "20M", "FT8"}));
    EXPECT_EQ(entregas[&b][0][5], "-05"); // the report it sent us
    // The failure is told apart from the contact.
    const QString panel = Panel(b).join("\n");
    EXPECT_TRUE(panel.contains("QSO con EA1AB completo (informes intercambiados y su final recibido); "
                               "nuestro 73 no salió"))
        << panel.toStdString();
    EXPECT_TRUE(Registro().contains("QSO con EA1AB completo sin nuestro 73: "));
    EXPECT_FALSE(b.FAutoTX);
}

TEST_F(Ft8QSOTest, ALateRr73DuringOurRepeatedReportStillGetsOur73OutBeforeTheQuestion)
{
    // The caller decodes the RR73 only once its repeated report is on the
    // air: that report ends as sent, our 73 goes out in our next slot, and
    // the QSO is offered for the log only after it.
    VentanaPrueba &a = Estacion("EA1AB", "IN73");
    VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
    a.MarcarEnableTX(true);
    Correr(2);
    Contestar(b, "CQ EA1AB IN73");
    const qint64 conRR73 = QDateTime(QDate(2026, 5, 1), QTime(12, 1, 30), Qt::UTC).toMSecsSinceEpoch();
    retrasoDecode = [&](const VentanaPrueba &w, qint64 inicio) {
        return &w == &b && inicio == conRR73 ? 3000 : 0;
    };
    QStringList emitidosAlPreguntar;
    orv::SetDialogHook([&](const orv::DialogRequest &r) {
        if (r.text.contains(QStringLiteral("¿Introducirlo en el log?")))
            emitidosAlPreguntar = Emitidos(b);
        return int(orv::BtnYes);
    });
    Correr(10);
    orv::SetDialogHook(nullptr);
    EXPECT_EQ(Emitidos(b), (QStringList{"12:00:45 EA1AB EA3ZZ JN11", "12:01:15 EA1AB EA3ZZ R-05",
                                        "12:01:45 EA1AB EA3ZZ R-05", "12:02:15 EA1AB EA3ZZ 73"}));
    EXPECT_EQ(emitidosAlPreguntar, Emitidos(b)) << "asked after our 73";
    ASSERT_EQ(entregas[&b].size(), 1);
    EXPECT_EQ(entregas[&b][0].mid(0, 4), (QStringList{"guardado", "EA1AB", "20M", "FT8"}));
    ASSERT_EQ(entregas[&a].size(), 1);
}

TEST_F(Ft8QSOTest, TheSlotClockRunsWhileTheLogQuestionIsUp)
{
    // The question is asked from the event loop, not from inside the
    // window's half-second timer: while it is up that timer goes on (the
    // slot clock, the CAT watch, the QSO timers).
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    w.EditDX->setText("EA3ZZ");
    w.FQSOCompletadoDX = "EA3ZZ";
    w.FPreguntaPendiente = true;
    QString antes, durante;
    orv::SetDialogHook([&](const orv::DialogRequest &) {
        antes = w.LabelUTC->text();
        reloj.Advance(2000);
        QTest::qWait(1300); // the operator reads the box
        durante = w.LabelUTC->text();
        return int(orv::BtnNo);
    });
    QTest::qWait(1300); // the window's own timer comes and asks
    orv::SetDialogHook(nullptr);
    ASSERT_FALSE(antes.isEmpty()) << "the question was not asked";
    EXPECT_NE(durante, antes);
    EXPECT_TRUE(Panel(w).join("\n").contains("QSO EA3ZZ: NO se registra"));
}

// The WAV transmit output on a loaded machine: while `entrecortar` says so
// when a buffer starts, the samples reach the output late `huecos` times,
// 250 ms each, so the buffer's end comes that much later.
class SalidaEntrecortada final : public TSalidaAudio
{
  public:
    SalidaEntrecortada(std::shared_ptr<TDestinoWav> d, std::function<int()> entrecortar)
        : wav_(CrearSalidaWav(std::move(d))), entrecortar_(std::move(entrecortar))
    {
    }
    bool Abrir(int dispositivo, int frecuencia, QString *error, int *codigo) override
    {
        frecuencia_ = frecuencia;
        return wav_->Abrir(dispositivo, frecuencia, error, codigo);
    }
    void FijarNivel(int nivel) override { wav_->FijarNivel(nivel); }
    bool Reproducir(std::vector<int16_t> muestras, TFin fin) override
    {
        const qint64 ms = qint64(muestras.size()) * 1000 / frecuencia_;
        huecos_ = entrecortar_();
        if (!wav_->Reproducir(std::move(muestras), [] {}))
            return false;
        aviso_.Programar(ms + 250 * huecos_, std::move(fin));
        return true;
    }
    void Cerrar() override
    {
        aviso_.Cancelar();
        wav_->Cerrar();
    }
    void Comprobar() override
    {
        wav_->Comprobar();
        aviso_.Comprobar();
    }
    int Huecos() const override { return huecos_; }

  private:
    std::unique_ptr<TSalidaAudio> wav_;
    std::function<int()> entrecortar_;
    TAvisoFinReloj aviso_;
    int frecuencia_ = 12000;
    int huecos_ = 0;
};

TEST_F(Ft8QSOTest, AQsoIsLoggedWhateverBecameOfTheAudioOfOurMessages)
{
    // The caller's first (grid call), middle (R plus report) or last (73)
    // message comes out cut on a loaded machine: its audio in pieces past
    // the slot end, or its start late; or in pieces that still end in the
    // slot. The QSO is logged all the same, and the cut is told.
    struct Caso {
        int slot; // the caller's slot that suffers
        int huecos;
        qint64 tardeMs;
        const char *panel;
        const char *registro;
    };
    const Caso casos[] = {
        {4, 12, 0, "TX cortado: EA1AB EA3ZZ 73 no salió entero (12 huecos en el audio)",
         "TX cortado al final de la ranura: EA1AB EA3ZZ 73 (12 huecos en el audio)"},
        {4, 0, 2500, "TX cortado: EA1AB EA3ZZ 73 no salió entero (empezó 2.5 s tarde)",
         "TX cortado al final de la ranura: EA1AB EA3ZZ 73 (empezó 2.5 s tarde)"},
        {2, 12, 0, "TX cortado: EA1AB EA3ZZ R-05 no salió entero (12 huecos en el audio)",
         "TX cortado al final de la ranura: EA1AB EA3ZZ R-05 (12 huecos en el audio)"},
        {6, 0, 2500, "TX cortado: EA1AB EA3ZZ JN11 no salió entero (empezó 2.5 s tarde)",
         "TX cortado al final de la ranura: EA1AB EA3ZZ JN11 (empezó 2.5 s tarde)"},
        {4, 3, 0, "TX entrecortado: EA1AB EA3ZZ 73 salió con cortes (3 huecos en el audio)",
         "TX entrecortado: EA1AB EA3ZZ 73 (3 huecos en el audio)"},
    };
    std::shared_ptr<void> restaurar(nullptr, [this](void *) {
        ocupada = nullptr;
        FijarFabricaSalidaAudio(nullptr);
    });
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.panel);
        estaciones.clear();
        emitidos.clear();
        entregas.clear();
        reloj.utc = QDateTime(QDate(2026, 5, 1), QTime(11, 59, 59), Qt::UTC);
        QFile::remove(home.file(QStringLiteral("Orv_ft8.log")));
        QTemporaryDir carpeta;
        auto destino = std::make_shared<TDestinoWav>(carpeta.path());
        VentanaPrueba &a = Estacion("EA1AB", "IN73");
        VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
        // Only the caller's first transmission of that slot suffers.
        bool hecho = false;
        FijarFabricaSalidaAudio([&] {
            return std::make_unique<SalidaEntrecortada>(destino, [&] {
                // The caller's start (its time come), not the other's.
                if (c.huecos == 0 || hecho || b.FMensajeActivo != c.slot || b.FEstadoTX != txEsperando ||
                    reloj.utc < b.FInicioRanura)
                    return 0;
                hecho = true;
                return c.huecos;
            });
        });
        ocupada = [&](const VentanaPrueba &w, qint64 ms) {
            if (c.tardeMs == 0 || &w != &b || hecho || b.FMensajeActivo != c.slot ||
                b.FEstadoTX != txEsperando || reloj.utc < b.FInicioRanura)
                return false;
            hecho = ms >= c.tardeMs;
            return !hecho;
        };
        a.MarcarEnableTX(true);
        Correr(2);
        Contestar(b, "CQ EA1AB IN73");
        Correr(8);
        EXPECT_TRUE(hecho);
        EXPECT_EQ(Emitidos(b), (QStringList{"12:00:45 EA1AB EA3ZZ JN11", "12:01:15 EA1AB EA3ZZ R-05",
                                            "12:01:45 EA1AB EA3ZZ 73"}));
        const QString panel = Panel(b).join("\n");
        ASSERT_EQ(entregas[&b].size(), 1) << panel.toStdString();
        EXPECT_EQ(entregas[&b][0].mid(0, 6), (QStringList{"guardado", "EA1AB", "20M", "FT8", "-05", "-05"}));
        EXPECT_TRUE(panel.contains(QString::fromUtf8(c.panel))) << panel.toStdString();
        EXPECT_TRUE(Registro().contains(QString::fromUtf8(c.registro).toLatin1()));
        EXPECT_EQ(entregas[&a].size(), 1);
        // The DX, not having copied our 73, repeats its RR73: nothing more
        // is sent or logged.
        const qint64 ahora = reloj.utc.toMSecsSinceEpoch();
        b.MostrarDecodes(Decodificar({"EA3ZZ EA1AB RR73"}, false),
                         QDateTime::fromMSecsSinceEpoch(ahora - 15000, Qt::UTC), 0);
        Correr(2);
        EXPECT_EQ(Emitidos(b).size(), 3);
        EXPECT_EQ(entregas[&b].size(), 1);
    }
}

TEST_F(Ft8QSOTest, QuickExchangeStartsWithTheReport)
{
    VentanaPrueba &a = Estacion("EA1AB", "IN73");
    VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
    b.FSeqEstandar = false;
    a.MarcarEnableTX(true);
    Correr(2);
    Contestar(b, "CQ EA1AB IN73");
    Correr(8);
    EXPECT_EQ(Emitidos(a), (QStringList{"12:00:00 CQ EA1AB IN73", "12:00:30 CQ EA1AB IN73",
                                        "12:01:00 EA3ZZ EA1AB R-05", "12:01:30 EA3ZZ EA1AB 73"}));
    EXPECT_EQ(Emitidos(b), (QStringList{"12:00:45 EA1AB EA3ZZ -05", "12:01:15 EA1AB EA3ZZ RR73"}));
    ASSERT_EQ(entregas[&a].size(), 1);
    ASSERT_EQ(entregas[&b].size(), 1);
    EXPECT_EQ(entregas[&a][0].mid(0, 2), (QStringList{"guardado", "EA3ZZ"}));
    EXPECT_EQ(entregas[&b][0].mid(0, 2), (QStringList{"guardado", "EA1AB"}));
}

TEST_F(Ft8QSOTest, CbExchangeEndsWithOneHandOverOnEachSide)
{
    VentanaPrueba &a = Estacion("14AT01", "");
    VentanaPrueba &b = Estacion("30RC123", "");
    for (VentanaPrueba *w : {&a, &b}) {
        w->ComboBoxBanda->setCurrentIndex(w->ComboBoxBanda->findText("11M-B   27.0450 MHz"));
    }
    a.MarcarEnableTX(true);
    Correr(2, true);
    Contestar(b, "CQ 14AT01");
    Correr(10, true);
    ASSERT_EQ(entregas[&a].size(), 1) << Emitidos(a).join(" | ").toStdString();
    ASSERT_EQ(entregas[&b].size(), 1) << Emitidos(b).join(" | ").toStdString();
    EXPECT_EQ(entregas[&a][0].mid(0, 4), (QStringList{"guardado", "30RC123", "11M", "FT8"}));
    EXPECT_EQ(entregas[&b][0].mid(0, 4), (QStringList{"guardado", "14AT01", "11M", "FT8"}));
}

} // namespace

namespace
{

// The codec library loaded afresh from a copy of its own: a station whose
// callsign table has never held our call.
class DecodificadorNuevo
{
  public:
    DecodificadorNuevo()
    {
        const QString copia = dir_.filePath("libBrisa64.so");
        EXPECT_TRUE(QFile::copy(orvtest::BinDir() + "/libBrisa64.so", copia));
        std::string error;
        EXPECT_TRUE(codec_.Load(copia.toStdString(), &error)) << error;
    }
    // The messages it reads in a slot that carries `tx` (12000 Hz, with the
    // chain's 0.2 s lead-in) from 0.3 s on, so the tones start at 0.5 s.
    QStringList Leer(const std::vector<int16_t> &tx)
    {
        std::vector<int16_t> ranura(15 * 12000, 0);
        for (size_t i = 0; i < tx.size() && 3600 + i < ranura.size(); ++i)
            ranura[3600 + i] = int16_t(tx[i] / 4);
        QStringList l;
        for (const auto &d : ftsim::ParseDecodes(ftsim::DecodeAudio(codec_, true, ranura)))
            l << QString::fromStdString(d.text);
        return l;
    }

  private:
    QTemporaryDir dir_;
    ftsim::Codec codec_;
};

// Whether a message names the call whole (not as a hash in brackets).
bool NombraEntero(const QStringList &mensajes, const QString &call)
{
    for (const QString &m : mensajes)
        if (m.split(' ').contains(call))
            return true;
    return false;
}

} // namespace

TEST_F(Ft8QSOTest, OurNonstandardCallGoesOutWholeInTheFirstAndLastMessages)
{
    // Answering a CQ and calling CQ with a compound call of our own: a
    // receiver that never heard us reads our call in the first and the
    // last message our transmit chain puts on the air, and both sides
    // finish the QSO.
    for (bool contestamos : {true, false}) {
        VentanaPrueba &yo = Estacion("EA8/DL1ABC", "IL18");
        VentanaPrueba &dx = Estacion("EA1ABC", "IN73");
        std::vector<std::pair<QString, std::vector<int16_t>>> aire;
        QObject::connect(&yo, &TForm59::TransmisionEmpezada,
                         [&](const QDateTime &, const QString &m) { aire.emplace_back(m, yo.FTXBuf); });
        VentanaPrueba &llama = contestamos ? dx : yo;
        VentanaPrueba &contesta = contestamos ? yo : dx;
        llama.MarcarEnableTX(true);
        Correr(2);
        Contestar(contesta, llama.FMensajes[0]);
        Correr(8);
        ASSERT_GE(aire.size(), 2u) << contestamos;
        const QStringList enviados = Emitidos(yo);
        if (contestamos) {
            EXPECT_EQ(aire.front().first, "<EA1ABC> EA8/DL1ABC") << enviados.join(" | ").toStdString();
            EXPECT_EQ(aire.back().first, "<EA1ABC> EA8/DL1ABC 73");
        } else {
            EXPECT_EQ(aire.front().first, "CQ EA8/DL1ABC") << enviados.join(" | ").toStdString();
            EXPECT_EQ(aire.back().first, "<EA1ABC> EA8/DL1ABC RR73");
        }
        // The CQ shown on the TX line is the one sent.
        EXPECT_EQ(yo.FMensajes[0], "CQ EA8/DL1ABC");
        for (const auto *tx : {&aire.front(), &aire.back()}) {
            DecodificadorNuevo nuevo;
            const QStringList leidos = nuevo.Leer(tx->second);
            EXPECT_TRUE(NombraEntero(leidos, "EA8/DL1ABC"))
                << tx->first.toStdString() << " -> " << leidos.join(" | ").toStdString();
        }
        ASSERT_EQ(entregas[&yo].size(), 1) << enviados.join(" | ").toStdString();
        ASSERT_EQ(entregas[&dx].size(), 1) << Emitidos(dx).join(" | ").toStdString();
        EXPECT_EQ(entregas[&yo][0].mid(0, 2), (QStringList{"guardado", "EA1ABC"}));
        EXPECT_EQ(entregas[&dx][0].mid(0, 2), (QStringList{"guardado", "EA8/DL1ABC"}));
        estaciones.clear();
        entregas.clear();
        emitidos.clear();
    }
}
