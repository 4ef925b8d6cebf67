// Reception reports of the digital modes window and its map page: the
// lists handed to the library, the frequency in hertz, the station never
// reporting itself, and the datagram of the real library on the loopback.
#include "orv_test.h"

#include "digimodes/digi_informe.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/settings_store.h"
#include "services/reception_report.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <miravel.h>

#include <stdexcept>

namespace
{

// Checks reports on two levels. Grabadora takes the library's place and keeps each call as an
// Envio, so the texts built by enviamiravel() can be compared character by character; the
// collector test uses the real library and reads what arrives on a local socket. Dialogs and
// opened pages are caught in the same way, by a recorder and a hook. A hook stays set until it is
// cleared, so each case takes its own out again.
struct Envio {
    QString remota, local;
    uint32_t flags = 0;
};

// Records what would go to the library, for the test's lifetime.
class Grabadora
{
  public:
    // With lanzar set, the replacement throws before recording anything; otherwise it records and
    // returns 0. The hook holds this object's address, so the object must stay in place until its
    // destructor clears the hook.
    explicit Grabadora(bool lanzar = false)
    {
        SetReporterSeenCallsignForTests(
            [this, lanzar](const QString &r, const QString &l, uint32_t f) -> int32_t {
                if (lanzar)
                    throw std::runtime_error("sin memoria");
                envios.append({r, l, f});
                return 0;
            });
    }
    ~Grabadora() { SetReporterSeenCallsignForTests(nullptr); }
    QList<Envio> envios;
};

// Builds the expected list: a null character after each part and one more to end the list, so
// {call, X} is call, null, X, null, null.
QString L(std::initializer_list<const char *> partes)
{
    QString s;
    for (const char *p : partes) {
        s += QString::fromUtf8(p);
        s += QChar(0);
    }
    return s + QChar(0);
}

} // namespace

TEST(InformeDigital, FrequencyGoesOutInHertz)
{
    // A decimal point or comma means MHz, so 7.0405 is 7040500; 14080 is read as kHz and 14080000
    // as hertz. Text without a positive number, or with one too large, gives an empty string.
    const struct {
        const char *texto, *hz;
    } casos[] = {{"14.080", "14080000"},
                 {"14,080", "14080000"},
                 {"7.0405", "7040500"},
                 {"14080", "14080000"},
                 {"14080000", "14080000"},
                 {"144.174", "144174000"},
                 {"", ""},
                 {"abc", ""},
                 {"0", ""},
                 {"-7", ""},
                 {"99999999999", ""}};
    for (const auto &c : casos)
        EXPECT_EQ(HzDeFrecuencia(QLatin1String(c.texto)), QLatin1String(c.hz)) << c.texto;
}

TEST(InformeDigital, ListsKeepEveryKeyThatHasAValue)
{
    Grabadora g;
    // An empty own locator and an empty mode no longer cut off the keys
    // behind them.
    EXPECT_TRUE(enviamiravel(QStringLiteral("EA1ABC"), QStringLiteral("EA3XYZ"), QString(),
                             QStringLiteral("14.080"), QString(), QStringLiteral("JN11"),
                             QStringLiteral("Dipolo")));
    ASSERT_EQ(g.envios.size(), 1);
    EXPECT_EQ(g.envios[0].flags, 2u);
    // The mode key is left out together with its empty value: two nulls in a row end the list, so
    // an empty value would hide whatever follows it.
    EXPECT_EQ(g.envios[0].remota, L({"call", "EA3XYZ", "freq", "14080000", "GRIDSQUARE,", "JN11"}));
    const QString local = g.envios[0].local;
    // chopped(1) takes off the closing null, since more keys follow these two in the full list.
    EXPECT_TRUE(local.startsWith(L({"station_callsign", "EA1ABC", "programid", "OrvDesktop"}).chopped(1)));
    EXPECT_TRUE(local.contains(QStringLiteral("my_antenna") + QChar(0) + QStringLiteral("Dipolo")));
    EXPECT_TRUE(local.endsWith(QString(2, QChar(0))));
    EXPECT_EQ(ListaReporte({}), QString(QChar(0)));
}

TEST(InformeDigital, TheStationNeverReportsItself)
{
    // Case and surrounding blanks do not count, and an empty callsign on either side is treated as
    // own; the suffix /P makes a different station.
    const struct {
        const char *de, *para;
        bool propio;
    } casos[] = {{"EA1ABC", "EA1ABC", true}, {"EA1ABC", "ea1abc ", true},   {"EA1ABC", "", true},
                 {"", "EA3XYZ", true},       {"EA1ABC", "EA1ABC/P", false}, {"EA1ABC", "EA3XYZ", false}};
    orvtest::TempHome home;
    for (const auto &c : casos) {
        Grabadora g;
        orv::DialogRecorder dialogos;
        EXPECT_EQ(EsInformePropio(QLatin1String(c.de), QLatin1String(c.para)), c.propio) << c.para;
        EXPECT_EQ(enviamiravel(QLatin1String(c.de), QLatin1String(c.para), QStringLiteral("PSK"),
                               QStringLiteral("7.040"), QStringLiteral("IN73"), QString(), QString()),
                  !c.propio)
            << c.para;
        EXPECT_EQ(g.envios.size(), c.propio ? 0 : 1) << c.para;
        EXPECT_TRUE(dialogos.requests.isEmpty());
    }
}

TEST(InformeDigital, AFailureOnTheWayIsShown)
{
    // The exception is thrown inside the library call; enviamiravel() turns it into false and one
    // message instead of letting it out.
    Grabadora g(true);
    orv::DialogRecorder dialogos;
    EXPECT_FALSE(enviamiravel(QStringLiteral("EA1ABC"), QStringLiteral("EA3XYZ"), QStringLiteral("PSK"),
                              QStringLiteral("7.040"), QStringLiteral("IN73"), QString(), QString()));
    EXPECT_EQ(dialogos.texts(), QStringList{QString::fromUtf8(kTextoReporteFallido)});
}

// The real library: the datagram reaches a collector on the loopback with
// the heard station and our program in it; a report of ourselves never
// leaves.
TEST(InformeDigital, DatagramReachesTheCollector)
{
    orvtest::TempHome home;
    QUdpSocket colector;
    ASSERT_TRUE(colector.bind(QHostAddress::LocalHost, 0));
    const QString puerto = QString::number(colector.localPort());
    ASSERT_EQ(ReporterInitialize(u"127.0.0.1", reinterpret_cast<const char16_t *>(puerto.utf16())), 0);
    ReporterStatistics antes{};
    // Counts are compared with those taken here, so reports sent earlier in the process do not
    // matter.
    ReporterGetStatistics(&antes);

    // Tried first: if the own report got out, the count would rise by two and a second datagram
    // would be waiting at the end.
    EXPECT_FALSE(enviamiravel(QStringLiteral("EA1ABC"), QStringLiteral("EA1ABC"), QStringLiteral("PSK"),
                              QStringLiteral("7.040"), QStringLiteral("IN73"), QString(), QString()));
    EXPECT_TRUE(enviamiravel(QStringLiteral("EA1ABC"), QStringLiteral("EA3XYZ"), QStringLiteral("PSK"),
                             QStringLiteral("7.040"), QString(), QStringLiteral("JN11"),
                             QStringLiteral("Yagi")));
    ReporterStatistics st{};
    ReporterGetStatistics(&st);
    EXPECT_EQ(st.sent, antes.sent + 1);
    EXPECT_EQ(QString::fromUtf16(st.lastCallsign), QStringLiteral("EA3XYZ"));
    ASSERT_TRUE(colector.waitForReadyRead(5000));
    const QByteArray d = colector.receiveDatagram().data();
    EXPECT_TRUE(d.contains("EA3XYZ"));
    EXPECT_TRUE(d.contains("OrvDesktop"));
    EXPECT_TRUE(d.contains("Yagi"));
    EXPECT_FALSE(colector.hasPendingDatagrams());
    ReporterUninitialize();
}

TEST(InformeDigital, MapPageIsAWebAddress)
{
    const QString publico = QStringLiteral("https://pskreporter.info/pskmap.html");
    // http and https addresses with a host are taken from the setting; other schemes, a bare path
    // or a missing host fall back to the public page. A null valor leaves the key unwritten.
    const struct {
        const char *valor;
        bool propio;
    } casos[] = {{nullptr, false},
                 {"https://mapa.example.org/x?y=1", true},
                 {"http://127.0.0.1:8080/mapa", true},
                 {"file:///etc/passwd", false},
                 {"/usr/bin/xterm", false},
                 {"javascript:alert(1)", false},
                 {"https://", false}};
    for (const auto &c : casos) {
        orvtest::TempHome home;
        if (c.valor)
            grabakey(RutaConfig(), QStringLiteral("MiravelMapaURL"), QString::fromUtf8(c.valor));
        const QString esperado = c.propio ? QString::fromUtf8(c.valor) : publico;
        EXPECT_EQ(DireccionMapaMiravel(), esperado) << (c.valor ? c.valor : "(sin valor)");
        QStringList abiertas;
        SetOpenUrlHookForTests([&](const QString &u) { abiertas << u; });
        AbrirMapaMiravel();
        // Taken out before abiertas, which the hook refers to, goes out of scope.
        SetOpenUrlHookForTests(nullptr);
        EXPECT_EQ(abiertas, QStringList{esperado});
    }
}
