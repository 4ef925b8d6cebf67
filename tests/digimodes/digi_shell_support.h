// The digital modes window on the recording modem library, with a main
// window that records what the window feeds into it, a serial port that
// records what is done to it, and answered message boxes.
#pragma once

#include "digimodes/digimodes_host.h"
#include "digimodes/digimodes_window.h"
#include "fake_library.h"
#include "fake_serial_line.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/ptt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Stands in for the main window: each setter only stores its argument in a field, and the getters
// answer from fields that a test may preset before or during the run.
struct FakeMain : TAnfitrionModosDigitales {
    void PonerIndicativo(const QString &t) override { indicativo = t; }
    void PonerReportes(const QString &t) override { reportes = t; }
    void PonerBanda(const QString &t) override { banda = t; }
    void PonerModo(const QString &t) override { modo = t; }
    void PonerFrecuencia(const QString &t) override { frecuencia = t; }
    bool IntercambioHabilitado() const override { return intercambioHabilitado; }
    void PonerIntercambio(const QString &t) override { intercambio = t; }
    QString TextoBotonAnadir() const override
    {
        // Depends on the callsign stored last: with "Q1ABC" in dupes, the caption turns to "DUPE!"
        // once PonerIndicativo("Q1ABC") has run.
        return dupes.contains(indicativo) ? QStringLiteral("DUPE!") : QStringLiteral("&Añadir QSO");
    }
    void PonerEsmgm(int v) override { esmgm = v; }
    bool LogAbierto() const override { return logAbierto; }
    QString TextoTiempoAuto() const override { return tiempoAuto; }
    TForm14 *VentanaMacros() const override { return macros; }
    orv::TMacroCampos CamposMacro() const override { return campos; }

    QString indicativo, reportes, banda = QStringLiteral("40M"), modo, frecuencia, intercambio;
    QString tiempoAuto = QStringLiteral("20");
    QStringList dupes;
    bool intercambioHabilitado = false;
    bool logAbierto = true;
    // Starts at -1 so that a 0 written by the window can be told from no write at all.
    int esmgm = -1;
    TForm14 *macros = nullptr;
    orv::TMacroCampos campos;
};

struct DigiShell : ::testing::Test {
    void SetUp() override
    {
        qputenv("ORV_HOME", home.path().toUtf8());
        TKalvi::SetLibraryPath(fake.path);
        orv::SetDialogHook([this](const orv::DialogRequest &r) {
            messages << r.text;
            return static_cast<int>(orv::BtnOk);
        });
        SetModalHookForTests([this](QWidget *w) {
            modals << w->objectName();
            // Without a modalAnswer a modal window returns 0 at once, so no test blocks waiting
            // for a user.
            return modalAnswer ? modalAnswer(w) : 0;
        });
        AnfitrionModosDigitalesSlot().Set(&main);
        // Every line made here records into the same ports object, so the events can still be read
        // after the line is closed and destroyed.
        SetFabricaLineaSerieForTests([this] { return std::make_unique<FakeLine>(&ports); });
    }
    void TearDown() override
    {
        // The window goes first because its destructor still works: it releases a keyed port and
        // writes the AFC settings to config.ini, which needs the hooks, the host and ORV_HOME in
        // place.
        w.reset();
        SetFabricaLineaSerieForTests(nullptr);
        AnfitrionModosDigitalesSlot().Set(nullptr);
        SetModalHookForTests(nullptr);
        orv::SetDialogHook(nullptr);
        TKalvi::SetLibraryPath(QString());
        qunsetenv("ORV_HOME");
    }
    // config.ini as the given lines.
    void Config(const QStringList &lines) const
    {
        // Opening with WriteOnly truncates, so each call replaces the whole file, including what
        // the window saved earlier.
        QFile f(QDir(home.path()).filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            (QStringLiteral("[section 1]\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                .toUtf8());
    }
    QString Ini() const
    {
        QFile f(QDir(home.path()).filePath(QStringLiteral("config.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void Create()
    {
        w = std::make_unique<TForm11_64>();
        // The window's three engines are the last in the list, the main one first: with 3
        // instances it is index 0, with 5 it is index 2.
        vari = fake.At(static_cast<int>(KalviInstances().size()) - 3);
        // Drops the calls logged during construction, so a test sees only what it causes itself.
        fake.Clear();
    }
    // Usable only after Create, which sets vari.
    const TKalviCallbacks &Cb() const { return fake.Cb(vari); }

    QTemporaryDir home;
    FakeKalvi fake;
    FakeMain main;
    FakePorts ports;
    std::unique_ptr<TForm11_64> w;
    void *vari = nullptr;
    QStringList messages;
    QStringList modals;
    std::function<int(QWidget *)> modalAnswer;
};
