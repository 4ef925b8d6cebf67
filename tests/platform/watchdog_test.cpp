#include "platform/watchdog.h"

#include "mainwindow/main_window.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"

#include "orv_test.h"

#include <QRegularExpression>

#include <future>

namespace
{

// Plays `seconds` one-second checks of a watchdog against a manual clock.
// The interface beats at the start and again from second `recoverAt` on
// (never when recoverAt is 0); `arm` false leaves the heartbeat unarmed.
// Returns the lines written to Orv_error.log, without their time stamps.
QStringList PlayWatchdog(const orvtest::TempHome &home, int seconds, int recoverAt, bool arm = true,
                         std::function<void()> atStart = {})
{
    orv::ManualClock clock;
    clock.tick = 5000000;
    orv::SetClockForTests(&clock);
    RefrescarTituloPrimerPlano();
    DesarmarLatidoUI();
    if (arm)
        LatidoUI();
    if (atStart)
        atStart();

    std::promise<void> done;
    int step = 0;
    TWatchdogThread *self = nullptr;
    TWatchdogThread watchdog([&](unsigned ms) {
        if (step == seconds)
            return; // finished: wait for Stop without advancing time
        clock.Advance(ms);
        ++step;
        if (arm && recoverAt > 0 && step >= recoverAt)
            LatidoUI();
        if (step == seconds) {
            self->RequestStop();
            done.set_value();
        }
    });
    self = &watchdog;
    watchdog.Start();
    done.get_future().wait();
    watchdog.Stop();
    orv::SetClockForTests(nullptr);
    DesarmarLatidoUI();

    QStringList lines;
    for (const QString &line : QString::fromLatin1(orvtest::ReadAll(home.file("Orv_error.log")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.append(line.mid(21)); // "yyyy-mm-dd hh:nn:ss  "
    return lines;
}

TEST(Watchdog, HangOf45SecondsGivesTwoReportsAndOneRecovery)
{
    orvtest::TempHome home;
    const QStringList lines = PlayWatchdog(home, 60, 45);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    const QRegularExpression report(QStringLiteral(
        "^WATCHDOG: interfaz bloqueada (\\d+) s \\| ventana=\"\" \\| contexto=ninguno \\| hilos=(\\d+) \\| "
        "handles=(\\d+) \\| GDI=0 \\| USER=0$"));
    QRegularExpressionMatch first = report.match(lines[0]), second = report.match(lines[1]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(first.captured(1), QStringLiteral("11"));  // first check after 10 s
    EXPECT_EQ(second.captured(1), QStringLiteral("41")); // 30 s later
    EXPECT_GE(first.captured(2).toInt(), 2);             // this thread and the watchdog
    EXPECT_GT(first.captured(3).toInt(), 0);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^WATCHDOG: interfaz recuperada \\(bloqueo maximo 4[45] s\\)$"))
            .match(lines[2])
            .hasMatch())
        << lines[2].toStdString();
}

TEST(Watchdog, ShortStallsAndAnUnarmedHeartbeatReportNothing)
{
    {
        orvtest::TempHome home;
        EXPECT_EQ(PlayWatchdog(home, 30, 10), QStringList()); // beats again after exactly 10 s
    }
    {
        orvtest::TempHome home;
        EXPECT_EQ(PlayWatchdog(home, 60, 0, /*arm=*/false), QStringList());
    }
}

TEST(Watchdog, ReportNamesTheEditorStateAndItsAge)
{
    orvtest::TempHome home;
    const QStringList lines = PlayWatchdog(home, 15, 13, true, [] { MarcarEstadoEditor(2, 15); });
    MarcarEstadoEditor(0, 0);
    DesarmarLatidoUI();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" | contexto=guardando editor fila 15 (hace 11 s) | ")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("WATCHDOG: interfaz recuperada (bloqueo maximo 12 s)"));
}

TEST(Watchdog, EditorStateText)
{
    orv::ManualClock clock;
    orv::SetClockForTests(&clock);
    const struct {
        int estado;
        QString text;
    } cases[] = {{1, "abriendo editor fila 7 (hace 3 s)"},
                 {2, "guardando editor fila 7 (hace 3 s)"},
                 {3, "cerrando editor fila 7 (hace 3 s)"},
                 {0, "ninguno"},
                 {9, "ninguno (hace 3 s)"}};
    for (const auto &c : cases) {
        MarcarEstadoEditor(c.estado, 7);
        EXPECT_EQ(EstadoEditor(), c.estado);
        EXPECT_EQ(LatidoUIActual(), clock.tick);
        clock.Advance(3999);
        EXPECT_EQ(TextoEstadoEditor(), c.text);
    }
    MarcarEstadoEditor(0, 0);
    DesarmarLatidoUI();
    orv::SetClockForTests(nullptr);
}

// The main window runs the watchdog for its lifetime and leaves the
// heartbeat unarmed for the entry panel's clock to arm.
TEST(Watchdog, MainWindowStartsAndStopsIt)
{
    orvtest::TempHome home;
    LatidoUI();
    {
        TForm1 form;
        EXPECT_EQ(LatidoUIActual(), 0u);
        EXPECT_GE(ContarHilosProceso(), 2);
    }
    EXPECT_FALSE(QFileInfo::exists(home.file("Orv_error.log")));
}

} // namespace
