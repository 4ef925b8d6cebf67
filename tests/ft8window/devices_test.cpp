// The audio devices: chosen again by name, stored by name, and checked
// before receive starts.
#include "ft8_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

namespace
{

// Tests how a sound device is identified and checked before receive starts, first in
// ValidarLadoAudio alone with a table of cases, then through the window. The window tests work on
// the fixture's fake device list, its private settings and its recorded message boxes. Settings
// and devices are prepared before Abrir, since showing the window starts the check. A failed check
// is reported only once events are processed, and hiding the window writes the chosen names back.
TEST(ValidarLadoAudio, MessagesForEachWayASideFails)
{
    // Entry 0 is the default device, so entry k stands for device k - 1: "Micro USB" is device 0,
    // "Linea" device 1, and the default comes out as -1.
    const QStringList lista = {"(Predeterminado)", "Micro USB", "Linea"};
    // Device 1 counts as broken. This decides the row with entry 2 and two devices, where the
    // number itself is in range.
    const auto utilizable = [](int n) { return n != 1; };
    const struct {
        bool entrada;
        const char *guardado;
        int elegido;
        // With one device in the system, "Linea" maps to number 1, outside 0..0, and must fail
        // although the list still shows it.
        int numSistema;
        int dispositivo; // -2: fails
        const char *mensaje;
    } casos[] = {
        {true, "", 0, 2, -1, ""},
        {true, " micro usb ", 0, 2, 0, ""},
        {true, "", 1, 2, 0, ""},
        {true, "Cascos", 1, 2, -2,
         "El dispositivo de entrada de audio seleccionado no está disponible:\r\nCascos"},
        {false, "Cascos", 1, 2, -2,
         "El dispositivo de salida de audio seleccionado no está disponible:\r\nCascos"},
        {true, "", 0, 0, -2, "No hay ningun dispositivo de entrada de audio disponible."},
        {false, "", 0, 0, -2, "No hay ningun dispositivo de salida de audio disponible."},
        {true, "Linea", 0, 1, -2, "El dispositivo de entrada de audio seleccionado no está disponible."},
        {true, "", 2, 2, -2, "El dispositivo de entrada de audio seleccionado no está disponible."},
        {false, "Linea", 0, 1, -2, "El dispositivo de salida de audio seleccionado no está disponible."},
    };
    for (const auto &c : casos) {
        TLadoAudio lado{c.entrada, QString::fromUtf8(c.guardado), lista, c.elegido, c.numSistema, utilizable};
        // -5 is no expected result, so a success that leaves the number unwritten shows up.
        int dispositivo = -5;
        QString mensaje;
        const bool ok = ValidarLadoAudio(lado, &dispositivo, &mensaje);
        EXPECT_EQ(ok, c.dispositivo != -2) << c.guardado << " " << c.elegido;
        if (ok) {
            EXPECT_EQ(dispositivo, c.dispositivo) << c.guardado;
        } else {
            EXPECT_EQ(mensaje, QString::fromUtf8(c.mensaje)) << c.guardado;
        }
    }
}

TEST_F(Ft8Test, DevicesAreStoredAndChosenAgainByName)
{
    VentanaPrueba &w = Abrir();
    EXPECT_EQ(w.ComboBoxDispositivo->itemText(0), "(Predeterminado)");
    // The default entry plus the fixture's two inputs.
    EXPECT_EQ(w.ComboBoxDispositivo->count(), 3);
    w.ComboBoxDispositivo->setCurrentIndex(2);
    w.ComboBoxSalida->setCurrentIndex(0);
    w.hide();
    EXPECT_EQ(Ajuste("FT8InDev"), "Linea");
    EXPECT_EQ(Ajuste("FT8OutDev"), "") << "the default device is stored as the empty text";
    ASSERT_TRUE(GuardarAjusteFT8("FT8InDev", "LINEA"));
    w.show();
    EXPECT_EQ(w.ComboBoxDispositivo->currentText(), "Linea") << "the name matches ignoring case";
}

TEST_F(Ft8Test, AMissingDeviceIsReportedAndReceiveStaysStopped)
{
    ASSERT_TRUE(GuardarAjusteFT8("FT8InDev", "Cascos"));
    VentanaPrueba &w = Abrir();
    EXPECT_TRUE(rec.texts().isEmpty()) << "the box waits until the window is on the screen";
    // Runs the check that showing the window left pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.texts(),
              QStringList{"El dispositivo de entrada de audio seleccionado no está disponible:\r\nCascos"});
    EXPECT_EQ(w.inicios, 0);
    EXPECT_FALSE(w.CapturaAbierta());
    // Nothing else changed: the list keeps the default and the stored name
    // stays until the operator chooses another device.
    EXPECT_EQ(w.ComboBoxDispositivo->currentIndex(), 0);
    EXPECT_EQ(Ajuste("FT8InDev"), "Cascos");

    w.ComboBoxDispositivo->setCurrentIndex(1);
    w.ButtonIniciar->click();
    EXPECT_EQ(w.inicios, 1) << "RX ON starts receive without the check";
    // Hiding stores the new choice, which replaces the missing name.
    w.hide();
    EXPECT_EQ(Ajuste("FT8InDev"), "Micro USB");
}

TEST_F(Ft8Test, AMachineWithoutCaptureDevicesSaysSo)
{
    // Must come before Abrir: the factory hands out copies of this list, and a copy already made
    // would keep the old devices.
    sistema.entradas.clear();
    VentanaPrueba &w = Abrir();
    EXPECT_TRUE(rec.texts().isEmpty()) << "the box waits until the window is on the screen";
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.texts(), QStringList{"No hay ningun dispositivo de entrada de audio disponible."});
    EXPECT_EQ(w.inicios, 0);
}

} // namespace
