#include "ft8window/ft8_audio_portaudio.h"
#include "ft8window/ft8_audio_salida_portaudio.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/orv_application.h"
#include "platform/diagnostics.h"
#include "platform/ptt.h"

int main(int argc, char **argv)
{
    OrvApplication app(argc, argv);
    InstallTerminateHandler();
    UsarAudioPortAudioFT8();
    UsarSalidaPortAudioFT8();
    InstalarLiberacionPTTEnFallo();
    return EjecutarPrograma(app);
}
