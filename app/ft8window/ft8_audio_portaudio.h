// The sound card for the FT8/FT4 window through PortAudio: the device
// lists and the capture source. A device that refuses 12000 Hz is opened
// at 48000 Hz and decimated by 4; PortAudio's callback thread only fills
// blocks of 1200 samples, which reach the window as queued calls on the
// user-interface thread.
#pragma once

#include "ft8window/ft8_audio_devices.h"
#include "ft8window/ft8_audio_input.h"

#include <memory>

std::unique_ptr<TDispositivosAudio> CrearDispositivosPortAudio();
std::unique_ptr<TEntradaAudio> CrearEntradaPortAudio();

// Makes the sound card the window's device lists and capture source (the
// program does this at start-up; tests and tools install their own).
void UsarAudioPortAudioFT8();
