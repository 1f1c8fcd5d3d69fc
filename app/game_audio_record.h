#pragma once
// --record-audio: the game's mix written to a WAV file, and what it measured when the run ends.
#include <string>

namespace engine {
class Engine;
}

// Starts recording the mix (the mixer must not have a device open). False, with a message on
// stderr, when the file cannot be written.
bool start_audio_recording(engine::Engine& game, const std::string& path);
// Finishes the file and prints "recorded PATH: S s, peak P, C of N samples clipped".
bool finish_audio_recording(engine::Engine& game, const std::string& path);
