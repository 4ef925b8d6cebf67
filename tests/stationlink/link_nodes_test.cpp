// Addresses of the link (classes, own addresses, known nodes, candidate
// masters), the slave's back-off on a hand-moved tick, and the log
// signature against values computed outside the program.
#include "stationlink/link_nodes.h"

#include <gtest/gtest.h>

#include <QVector>

namespace
{

QStringList L(std::initializer_list<const char *> v)
{
    QStringList r;
    for (const char *s : v)
        r.append(QString::fromUtf8(s));
    return r;
}

} // namespace

TEST(DireccionesEnlace, ClaseDireccionIP)
{
    const struct {
        const char *dir;
        int clase;
    } casos[] = {
        {"10.1.2.3", 1},    {"192.168.0.1", 1},
        {"172.16.0.1", 1},  {"172.31.9.9", 1},
        {"172.15.0.1", 4},  {"172.32.0.1", 4},
        {"100.64.1.1", 2},  {"100.127.0.1", 2},
        {"100.128.0.1", 4}, {"100.63.0.1", 4},
        {"169.254.3.3", 3}, {"8.8.8.8", 4},
        {" 10.0.0.1 ", 1},  {"", 0},
        {"   ", 0},         {"10.1", 0},
        {"abc", 0},         {"0.1.2.3", 0},
        {"x.168.1.1", 0},   {"192.x.1.1", 4},
        {"-5.1.1.1", 0},    {"10.a.b", 1},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ClaseDireccionIP(QString::fromUtf8(c.dir)), c.clase) << c.dir;
}

TEST(DireccionesEnlace, PropiasEnOrdenYSinEnlaceLocal)
{
    const QStringList pila = L({"169.254.7.7", "127.0.0.1", "8.9.10.11", "0.0.0.0", "100.70.0.1",
                                "192.168.1.5", "", "10.0.0.9", "192.168.1.5", "nada"});
    EXPECT_EQ(DireccionesPropias(pila, {}),
              L({"192.168.1.5", "10.0.0.9", "100.70.0.1", "8.9.10.11", "169.254.7.7"}));
    // The address the slave's connection goes out from comes first.
    EXPECT_EQ(DireccionesPropias(pila, QStringLiteral("8.9.10.11")).first(), QStringLiteral("8.9.10.11"));
    // An address the stack does not have is not invented.
    EXPECT_EQ(DireccionesPropias(pila, QStringLiteral("1.2.3.4")).first(), QStringLiteral("192.168.1.5"));

    // Link-local is announced only when nothing else is there.
    EXPECT_EQ(DireccionesAnunciables(L({"169.254.1.1", "169.254.2.2"})), L({"169.254.1.1", "169.254.2.2"}));
    EXPECT_EQ(DireccionesAnunciables(L({"192.168.1.5", "169.254.2.2"})), L({"192.168.1.5"}));
    EXPECT_EQ(DireccionesAnunciables(L({"169.254.2.2"})), L({"169.254.2.2"}));
    EXPECT_TRUE(DireccionesAnunciables({}).isEmpty());

    QStringList muchas;
    for (int i = 1; i <= 10; ++i)
        muchas.append(QStringLiteral("10.0.0.%1").arg(i));
    EXPECT_EQ(TextoDireccionesPropias(muchas), QStringList(muchas.mid(0, 8)).join(QLatin1Char('|')));
    EXPECT_EQ(TextoDireccionesPropias({}), QString());

    EXPECT_EQ(IPAnunciada(QStringLiteral(" 10.9.9.9 "), muchas), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(IPAnunciada({}, muchas), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(IPAnunciada({}, {}), QString());
}

TEST(DireccionesEnlace, NodosConocidos)
{
    const QString propia = QStringLiteral("192.168.1.5");
    QString t;
    t = AnotarNodoConocido(t, QStringLiteral(" 10.0.0.1 "), propia);
    t = AnotarNodoConocido(t, QStringLiteral("10.0.0.2"), propia);
    EXPECT_EQ(t, QStringLiteral("10.0.0.2|10.0.0.1"));
    // Coming back moves it to the front, without a copy.
    t = AnotarNodoConocido(t, QStringLiteral("10.0.0.1"), propia);
    EXPECT_EQ(t, QStringLiteral("10.0.0.1|10.0.0.2"));
    // Blank and own primary address change nothing.
    EXPECT_EQ(AnotarNodoConocido(t, QStringLiteral("  "), propia), t);
    EXPECT_EQ(AnotarNodoConocido(t, QStringLiteral("192.168.1.5"), propia), t);
    // Blank entries of a hand-edited setting are dropped.
    EXPECT_EQ(AnotarNodoConocido(QStringLiteral("|10.0.0.7| |"), QStringLiteral("10.0.0.8"), propia),
              QStringLiteral("10.0.0.8|10.0.0.7"));

    // The 17th distinct address pushes out the oldest.
    QString lleno;
    for (int i = 1; i <= 17; ++i)
        lleno = AnotarNodoConocido(lleno, QStringLiteral("10.1.0.%1").arg(i), propia);
    const QStringList partes = lleno.split(QLatin1Char('|'));
    ASSERT_EQ(partes.size(), 16);
    EXPECT_EQ(partes.first(), QStringLiteral("10.1.0.17"));
    EXPECT_EQ(partes.last(), QStringLiteral("10.1.0.2"));
}

TEST(DireccionesEnlace, CandidatosMaestro)
{
    const QStringList propias = L({"192.168.1.5"});
    // Known nodes noted in the order 10.0.0.5, 192.168.1.20 (newest first).
    QString peers = AnotarNodoConocido({}, QStringLiteral("10.0.0.5"), propias.first());
    peers = AnotarNodoConocido(peers, QStringLiteral("192.168.1.20"), propias.first());
    EXPECT_EQ(CandidatosMaestro(QStringLiteral("192.168.1.10"), {}, peers, propias),
              L({"192.168.1.10", "192.168.1.20", "10.0.0.5"}));
    // The master's class first, the rest after, each group in known-node
    // order; the master among the known nodes is not repeated; own
    // addresses are skipped; without MasterIP the client's address stands in.
    EXPECT_EQ(CandidatosMaestro({}, QStringLiteral(" 192.168.1.10 "),
                                QStringLiteral("8.8.4.4|192.168.1.5|100.64.0.1|192.168.1.10|172.16.0.9"),
                                propias),
              L({"192.168.1.10", "172.16.0.9", "8.8.4.4", "100.64.0.1"}));
    // No master address: every known node goes to the second group, in order.
    EXPECT_EQ(CandidatosMaestro({}, {}, QStringLiteral("10.0.0.5|192.168.1.20"), propias),
              L({"10.0.0.5", "192.168.1.20"}));
    EXPECT_TRUE(CandidatosMaestro({}, {}, {}, propias).isEmpty());
}

TEST(DireccionesEnlace, RedesLocales)
{
    const TRedesLocales redes{{QHostAddress(QStringLiteral("192.168.1.0")), 24},
                              {QHostAddress(QStringLiteral("127.0.0.0")), 8}};
    EXPECT_TRUE(EnRedesLocales(QStringLiteral("192.168.1.77"), redes));
    EXPECT_TRUE(EnRedesLocales(QStringLiteral("127.4.5.6"), redes));
    EXPECT_TRUE(EnRedesLocales(QStringLiteral("::ffff:192.168.1.9"), redes));
    EXPECT_FALSE(EnRedesLocales(QStringLiteral("192.168.2.1"), redes));
    EXPECT_FALSE(EnRedesLocales(QStringLiteral("8.8.8.8"), redes));
    EXPECT_FALSE(EnRedesLocales(QStringLiteral("no es una direccion"), redes));
    EXPECT_FALSE(EnRedesLocales({}, redes));
    // The system's own list always holds loopback.
    EXPECT_TRUE(EnRedesLocales(QStringLiteral("127.0.0.1"), RedesLocalesSistema()));
}

TEST(ReintentoEnlace, EscalonesConUnSoloCandidato)
{
    TReintentoEnlace r;
    uint32_t t = 0xFFFFF000u; // crosses the wrap of the tick on the way
    EXPECT_FALSE(r.Intentar(t, L({"10.0.0.1"})).toca);
    ASSERT_TRUE(r.Armar(t));
    EXPECT_FALSE(r.Armar(t + 500)); // already armed: due time unchanged
    EXPECT_FALSE(r.Intentar(t + 999, L({"10.0.0.1"})).toca);
    t += 1000;
    QVector<int> retrasos;
    for (int i = 0; i < 7; ++i) {
        const auto in = r.Intentar(t, L({"10.0.0.1"}));
        ASSERT_TRUE(in.toca);
        EXPECT_EQ(in.direccion, QStringLiteral("10.0.0.1"));
        EXPECT_EQ(in.nivel, i + 1);
        retrasos.append(in.retrasoMs);
        // Not again before the delay has run out.
        EXPECT_FALSE(r.Intentar(t + in.retrasoMs - 1, L({"10.0.0.1"})).toca);
        t += in.retrasoMs;
    }
    EXPECT_EQ(retrasos, QVector<int>({1000, 2000, 4000, 8000, 15000, 15000, 15000}));

    r.Reiniciar();
    EXPECT_FALSE(r.Armado());
    EXPECT_EQ(r.Nivel(), 0);
}

TEST(ReintentoEnlace, VariosCandidatosPorTurnoYCincoSegundos)
{
    TReintentoEnlace r;
    const QStringList c = L({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    uint32_t t = 1000;
    r.Armar(t);
    t += 1000;
    QStringList orden;
    QVector<int> retrasos;
    for (int i = 0; i < 7; ++i) {
        const auto in = r.Intentar(t, c);
        ASSERT_TRUE(in.toca);
        orden.append(in.direccion);
        retrasos.append(in.retrasoMs);
        t += in.retrasoMs;
    }
    EXPECT_EQ(orden, L({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.1"}));
    EXPECT_EQ(retrasos, QVector<int>({1000, 2000, 4000, 5000, 5000, 5000, 5000}));

    // The list shrank below the rotation index: back to the first.
    const auto in = r.Intentar(t, L({"10.0.0.9"}));
    EXPECT_EQ(in.direccion, QStringLiteral("10.0.0.9"));

    // No candidates: the level still moves and the next attempt is armed.
    TReintentoEnlace s;
    s.Armar(0);
    const auto vacio = s.Intentar(1000, {});
    EXPECT_TRUE(vacio.toca);
    EXPECT_TRUE(vacio.direccion.isEmpty());
    EXPECT_TRUE(s.Armado());
    EXPECT_EQ(s.Vence(), 2000u);
}

TEST(FirmaLog, ValoresDeReferencia)
{
    using Fila = QStringList;
    auto firma = [](const QList<Fila> &filas) {
        return FirmaLog(static_cast<int>(filas.size()),
                        [&](int c, int f) { return filas.at(f - 1).value(c); });
    };
    // Column 0 (the number) and columns past 5 never count.
    const Fila a = L({"1", "EA4ABC", "12:00", "01/02/2024", "20M", "SSB", "59"});
    const Fila b = L({"2", "ea4xyz", "13:05", "01/02/2024", "40M", "CW"});
    EXPECT_EQ(firma({}), QStringLiteral("0-811C9DC5"));
    EXPECT_EQ(firma({a}), QStringLiteral("1-F7CFB416"));
    EXPECT_EQ(firma({a, b}), QStringLiteral("2-F35DF11C"));
    // Order matters.
    EXPECT_EQ(firma({b, a}), QStringLiteral("2-BBA35AA4"));
    // Trimmed call, ASCII case, number and other columns ignored.
    Fila a2 = L({"77", "  ea4abc ", "12:00", "01/02/2024", "20m", "ssb", "otro"});
    EXPECT_EQ(firma({a2}), firma({a}));
    // A blank after the UTC is not trimmed away.
    Fila a3 = a;
    a3[2] = QStringLiteral("12:00 ");
    EXPECT_NE(firma({a3}), firma({a}));
    // Whole UTF-16 units; only a-z fold.
    EXPECT_EQ(firma({L({"", "ñandú", "00:00", "", "", ""})}), QStringLiteral("1-599B39AD"));
}
