// The SDL side of the mixer: the output device and its callback. SDL stays inside this file.
#include <SDL.h>

#include <cstring>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/platform/log.h"

namespace engine {

void AudioMixer::sdl_callback(void* user, std::uint8_t* stream, int len) {
  auto* self = static_cast<AudioMixer*>(user);
  const int frames = len / static_cast<int>(2 * sizeof(float));
  self->render(reinterpret_cast<float*>(stream), frames);
  const int rest = len - frames * static_cast<int>(2 * sizeof(float));
  if (rest > 0) std::memset(stream + len - rest, 0, static_cast<std::size_t>(rest));
}

bool AudioMixer::open_device() {
  if (device_open()) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_error(std::string("Audio: no output device (") + SDL_GetError() + "); sound is off.");
    return false;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms per callback
  want.callback = &AudioMixer::sdl_callback;
  want.userdata = this;
  SDL_AudioSpec have;
  // No allowed changes: SDL converts to whatever the hardware wants, render() stays 48 kHz stereo.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    log_error(std::string("Audio: no output device (") + SDL_GetError() + "); sound is off.");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  stop_recording();
  device_ = dev;
  SDL_PauseAudioDevice(dev, 0);
  return true;
}

void AudioMixer::close_device() {
  if (!device_open()) return;
  SDL_CloseAudioDevice(device_);  // waits for a running callback to return
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace engine
