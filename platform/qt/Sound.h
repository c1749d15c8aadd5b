#pragma once
// The system's sound call: plays a RIFF WAVE file held in memory on the default ALSA device
// (which PipeWire, PulseAudio or a bare card provides). One sound per process, as the system's
// call does: starting a sound stops the one playing.
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

using SoundBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Starts playing wave; asynchronous returns at once, otherwise when the sound has ended (or
// another thread stopped it). The player keeps its own reference to the bytes. Returns false,
// without waiting, when the data is no wave it can play (integer PCM of 8, 16, 24 or 32 bits,
// float of 32 or 64 bits, A-law, mu-law, plain or extensible) or no audio device opens.
bool PlaySoundMemory(SoundBytes wave, bool asynchronous);

// Stops the sound playing, if any, and returns once the device is released.
void StopSound();

// True while a sound plays.
bool SoundPlaying();

} // namespace platform
