#include "ft8window/ft8_audio_portaudio.h"
#include "ft8window/ft8_audio_salida_portaudio.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/orv_application.h"
#include "mainwindow/program_options.h"
#include "platform/diagnostics.h"
#include "platform/ptt.h"
#include "platform/settings_store.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // Asked only about itself, the program answers before the application
    // object, the windows or any file of its folder exist.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (const auto texto = RespuestaInformativa(args)) {
        std::fputs(texto->toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    OrvApplication app(argc, argv);
    InstallTerminateHandler();
    UsarAudioPortAudioFT8();
    UsarSalidaPortAudioFT8();
    InstalarLiberacionPTTEnFallo();
    const int r = EjecutarPrograma(app);
    // Settings the link handed to a worker are on disk before the end.
    EsperarAjustesAparte();
    return r;
}
