// The sound card as the FT8/FT4 window's transmit output, through
// PortAudio. The level is the stream's own: the callback scales each sample
// as it goes out, so a change takes effect during a transmission too.
#pragma once

#include "ft8window/ft8_audio_salida.h"

#include <memory>

std::unique_ptr<TSalidaAudio> CrearSalidaPortAudio();

// Makes the sound card the window's transmit output (the program does this
// at start-up; tests and tools install their own).
void UsarSalidaPortAudioFT8();
