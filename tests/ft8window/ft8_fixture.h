// The FT8/FT4 window in a temporary program folder with a settings store of
// its own, a fake list of audio devices and every message box recorded.
#pragma once

#include "orv_test.h"

#include "ft8window/ft8_audio_devices.h"
#include "ft8window/ft8_settings.h"
#include "ft8window/ft8_window.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeView>

#include <memory>
#include <ostream>

// Sets up the surroundings for the window tests and lets a failed comparison print a QString as
// quoted text. SetUp redirects the settings and installs a factory that copies the fake device
// list, Crear builds the window, and Abrir also shows it. Tests alter the devices or settings
// before that, then read counters, stored values and recorded boxes. TearDown destroys the window
// first and removes the factory afterwards.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The machine's audio devices as the test sets them.
struct DispositivosFalsos : TDispositivosAudio {
    QStringList entradas, salidas;
    // Numbers count from 0 in entradas, without the default entry.
    QList<int> rotas; // input device numbers whose capabilities fail
    QStringList Entradas() override { return entradas; }
    QStringList Salidas() override { return salidas; }
    bool EntradaUtilizable(int n) override { return !rotas.contains(n); }
    bool SalidaUtilizable(int) override { return true; }
};

// The window with the steps of receive and transmit counted instead of
// done.
class VentanaPrueba : public TForm59
{
  public:
    int inicios = 0, paradas = 0, altos = 0, tunes = 0;
    bool IniciarCaptura() override
    {
        ++inicios;
        // The flag is kept as a real start would leave it, so that a later key or button sees
        // receive running and can stop it.
        FActivo = true;
        return true;
    }
    void PararCaptura() override
    {
        ++paradas;
        FActivo = false;
    }
    void ButtonHaltClick() override { ++altos; }
    void ButtonTuneClick() override { ++tunes; }
};

class Ft8Test : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    QTemporaryDir ajustes;
    orv::DialogRecorder rec{orv::BtnOk};
    DispositivosFalsos sistema;
    std::unique_ptr<VentanaPrueba> v;

    void SetUp() override
    {
        // The path is set per format and does not reach QSettings objects that already exist, so
        // both calls come before any window.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        sistema.entradas = {QStringLiteral("Micro USB"), QStringLiteral("Linea")};
        sistema.salidas = {QStringLiteral("Altavoces")};
        // The copy is taken at each call. The lambda holds this, so it must not outlive the
        // fixture.
        FijarFabricaDispositivosAudio([this] { return std::make_unique<DispositivosFalsos>(sistema); });
    }
    void TearDown() override
    {
        v.reset();
        FijarFabricaDispositivosAudio(nullptr);
    }

    VentanaPrueba &Crear()
    {
        // The new window is built before the old one is destroyed. A test that needs them apart
        // calls v.reset() first; references to the old window end here.
        v = std::make_unique<VentanaPrueba>();
        return *v;
    }
    VentanaPrueba &Abrir()
    {
        Crear().show();
        return *v;
    }
    static QString Ajuste(const QString &nombre)
    {
        // The fallback text tells a key that was not stored from one stored empty.
        return LeerAjusteFT8(nombre, QStringLiteral("<ninguno>"));
    }
    static QStringList Guardados()
    {
        QSettings s(QStringLiteral("GrupoRadioMirtel"), QStringLiteral("Varnel"));
        return s.allKeys();
    }
    QByteArray Registro() const { return orvtest::ReadAll(home.file(QStringLiteral("Orv_ft8.log"))); }
    void ConfigIni(const QByteArray &texto)
    {
        orvtest::WriteAll(home.file(QStringLiteral("config.ini")), texto);
    }
};
