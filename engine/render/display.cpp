/*
 * Keeps one process-wide copy of the picture settings; a write is brought into range, stored and
 * then counted, so a reader can compare revisions instead of fields.
 */
#include "engine/render/display.h"

#include <cmath>
#include <cstdlib>

namespace engine {

namespace {
DisplaySettings g_settings;
std::uint64_t g_revision = 0;

int nearest_shadow_size(int texels) {
  int best = kShadowMapSizes[0];
  // The strict comparison leaves a tie with the smaller size: 512 gives 0, 1536 gives 1024.
  for (int s : kShadowMapSizes)
    if (std::abs(static_cast<long>(s) - texels) < std::abs(static_cast<long>(best) - texels)) best = s;
  return best;
}
}  // namespace

const DisplaySettings& display_settings() { return g_settings; }

void set_display_settings(const DisplaySettings& s) {
  DisplaySettings v = s;
  v.shadow_map_size = nearest_shadow_size(v.shadow_map_size);
  if (!(std::isfinite(v.draw_distance_m) && v.draw_distance_m > 0.0f)) v.draw_distance_m = 0.0f;
  // Must precede the clamp: NaN fails both of its comparisons and would pass through.
  if (!std::isfinite(v.render_scale)) v.render_scale = 1.0f;
  v.render_scale = v.render_scale < 0.25f ? 0.25f : (v.render_scale > 1.0f ? 1.0f : v.render_scale);
  g_settings = v;
  ++g_revision;
}

std::uint64_t display_settings_revision() { return g_revision; }

}  // namespace engine
