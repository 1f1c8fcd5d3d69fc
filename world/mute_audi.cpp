/*
 * Sets the shared listener volume once, from the scene index.
 */
#include "world/mute_audi.h"

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"

void MuteAudi::on_start() { engine::set_listener_volume(engine::scene_index() == 0 ? 0.0f : 1.0f); }
