// A whole program started in a temporary program folder, with the services
// of other subsystems, the dialogs, the modal windows and the file dialogs
// answered by the test.
#pragma once

#include "orv_test.h"

#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/status_bar.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>

// Records the calls the shell makes into other subsystems.
struct ServiciosGrabados : TServiciosPrograma {
    // Calls in the order they came, with an argument joined after a colon where there is one, as
    // in "ClubApiLogout:" plus the token. The plain queries, such as ClubToken or EsEsclavo, leave
    // no entry.
    QStringList llamadas;
    bool hamqthCred = false, qrzCred = false;
    QString claveHamQTH, claveQRZ;
    bool loginsReales = false; // the program's own logins, on their worker
    QString token;
    QString errorLogout;
    bool esclavo = false;
    bool tls = true;
    QString fallaEn; // name of a call that throws

    // The call is noted before it throws, so a test can see that the failing step was reached. The
    // comparison takes the whole entry: to make ClubApiLogout fail, fallaEn must include the colon
    // and the token.
    void Anotar(const QString &n)
    {
        llamadas << n;
        if (n == fallaEn)
            throw std::runtime_error("fallo en " + n.toStdString());
    }
    void SincroInit() override { Anotar(QStringLiteral("SincroInit")); }
    // CargarTls doesn't pass through Anotar, so fallaEn can't reach it. This flag makes it throw,
    // while tls set to false makes it return a plain refusal.
    bool tlsFalla = false;
    bool CargarTls() override
    {
        if (tlsFalla)
            throw std::runtime_error("sin TLS");
        return tls;
    }
    void AppendKalvi64Log(const QString &t) override { Anotar(QStringLiteral("Kalvi64Log:") + t); }
    bool HasHamQTHCredentials() override { return hamqthCred; }
    bool HasQRZCredentials() override { return qrzCred; }
    QString HamQTHLogin() override
    {
        // The qualified name calls the base version directly; an unqualified call would come back
        // to this override without end.
        if (loginsReales)
            return TServiciosPrograma::HamQTHLogin();
        Anotar(QStringLiteral("HamQTHLogin"));
        return claveHamQTH;
    }
    QString QRZLogin() override
    {
        if (loginsReales)
            return TServiciosPrograma::QRZLogin();
        Anotar(QStringLiteral("QRZLogin"));
        return claveQRZ;
    }
    // The logins answer at once, but their results reach the window queued,
    // as the worker's do.
    void LoginsEnSegundoPlano(bool hamqth, bool qrz,
                              std::function<void(bool, const QString &)> alTerminar) override
    {
        if (loginsReales) {
            TServiciosPrograma::LoginsEnSegundoPlano(hamqth, qrz, std::move(alTerminar));
            return;
        }
        // HamQTH goes first, then QRZ, and a login that wasn't asked for is skipped: with hamqth
        // false and qrz true, only QRZLogin runs and alTerminar is called once.
        for (const bool ham : {true, false}) {
            if (!(ham ? hamqth : qrz))
                continue;
            // The login runs here and now, so its entry is in llamadas before this method returns;
            // only the result waits. If fallaEn names it, the exception leaves from here and its
            // result is never queued.
            const QString sesion = ham ? HamQTHLogin() : QRZLogin();
            // The callback is copied into each queued call, since it may be needed twice and must
            // outlive this method. It runs when the application next processes events, which
            // Arrancar does after showing the window.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [alTerminar, ham, sesion] { alTerminar(ham, sesion); },
                Qt::QueuedConnection);
        }
    }
    void ArrancarModosDigitales() override { Anotar(QStringLiteral("ArrancarModosDigitales")); }
    // The session upkeep would reach the network every 5 seconds.
    void ArrancarMantenimientoSesiones() override { Anotar(QStringLiteral("ArrancarMantenimientoSesiones")); }
    void CerrarServidoresEnlace() override { Anotar(QStringLiteral("CerrarServidoresEnlace")); }
    void CerrarDxCluster() override { Anotar(QStringLiteral("CerrarDxCluster")); }
    QString ClubToken() override { return token; }
    QString ClubApiLogout(const QString &t) override
    {
        Anotar(QStringLiteral("ClubApiLogout:") + t);
        return errorLogout;
    }
    void BorrarSesionClub() override
    {
        Anotar(QStringLiteral("BorrarSesionClub"));
        // Reached only if Anotar didn't throw, so a failed BorrarSesionClub leaves the token in
        // place.
        token.clear();
    }
    bool EsEsclavo() override { return esclavo; }

    // Drops the entries that begin with the prefix and keeps the rest in order, so
    // Sin("Kalvi64Log:") leaves the calls without the log lines between them.
    QStringList Sin(const QString &prefijo) const
    {
        QStringList r;
        for (const QString &l : llamadas)
            if (!l.startsWith(prefijo))
                r << l;
        return r;
    }
};

class ProgramaTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    ServiciosGrabados serv;
    orv::DialogRecorder rec{orv::BtnOk};
    QList<QWidget *> modales;
    QStringList urls;
    QString archivoElegido;

    void SetUp() override
    {
        // The reference tables ship beside the program.
        for (const char *f : {"dxfile.dat", "divisiones.csv", "dxclist.qdx"})
            QFile::link(QDir(orvtest::BinDir()).filePath(QLatin1String(f)), home.file(QLatin1String(f)));
        SetServiciosForTests(&serv);
        // Returns 0 at once instead of entering a modal loop, which would block the test. The
        // pointers are only noted, not owned, and are no longer valid once the windows are
        // destroyed.
        SetModalHookForTests([this](QWidget *w) {
            modales << w;
            return 0;
        });
        SetOpenUrlHookForTests([this](const QString &u) { urls << u; });
        // Reads archivoElegido at the moment of the call, so a test can change the answer between
        // one file dialog and the next.
        SetFileDialogHookForTests([this](const QString &, const QString &, bool) { return archivoElegido; });
        SetArgumentosPrograma({});
    }
    void TearDown() override
    {
        // The windows go first, while the services and hooks they may call on closing are still in
        // place. What follows resets state shared by the whole process; the hooks capture this
        // fixture and would dangle in the next test.
        DestruirVentanasPrograma();
        OlvidarLogCargadoForTests();
        SetStartupFaultForTests(nullptr);
        SetServiciosForTests(nullptr);
        SetModalHookForTests(nullptr);
        SetOpenUrlHookForTests(nullptr);
        SetFileDialogHookForTests(nullptr);
        AplicarEstiloVisual(false);
    }
    void Config(const QStringList &lineas)
    {
        // Replaces the whole file, so a second call doesn't add to the first. One line "a=1"
        // becomes the section header, a line break, "a=1" and a final line break, each break being
        // CR LF.
        orvtest::WriteAll(
            home.file(QStringLiteral("config.ini")),
            (QStringList{QStringLiteral("[section 1]")} + lineas).join(QStringLiteral("\r\n")).toUtf8() +
                "\r\n");
    }
    // A station already set up, so the station window stays closed.
    void ConfigCompleta(const QStringList &mas = {})
    {
        // The lines in mas go last in the same section. A key already given here would then appear
        // twice, as nothing is replaced.
        Config(QStringList{QStringLiteral("Callsign=EA1ABC"), QStringLiteral("Name=Pepe"),
                           QStringLiteral("Locator=IN73dm"), QStringLiteral("Latitud=43.521"),
                           QStringLiteral("Longitud=-5.708")} +
               mas);
    }
    QString Clave(const QString &k) { return leekey(RutaConfig(), k); }
    // Form1 is touched only when the start succeeded. Pending events are processed either way, and
    // the result tells the test whether the program started.
    bool Arrancar()
    {
        const bool ok = CrearVentanasPrograma(0);
        if (ok)
            Form1->show();
        // What the first show's logins queued.
        QCoreApplication::processEvents();
        return ok;
    }
    QByteArray ErrorLog() { return orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log"))); }
};

// A program already started with a station set up, dialogs recorded from
// here on.
class ArrancadoTest : public ProgramaTest
{
  protected:
    // The settings must be on disk before Arrancar, since the start-up reads them. Only the
    // dialogs are cleared afterwards: serv.llamadas still holds the calls of the start-up, so a
    // test that checks its own calls has to allow for them.
    void SetUp() override
    {
        ProgramaTest::SetUp();
        ConfigCompleta();
        ASSERT_TRUE(Arrancar());
        rec.requests.clear();
    }
};
