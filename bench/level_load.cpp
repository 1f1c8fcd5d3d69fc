// level_load: how long the open world takes to load, against the 2 s loading pause that hides it.
//
// Each round reads and checks content/levels/open_world.json with its includes, builds it into a
// fresh engine, and loads the whole of scene 1 (the level, the HUD, the chosen car) with its first
// frame. Side by side, in the same run and alternating with it, the same level with every piece of
// static geometry on its own object ("merge": false on every entry, in a copy of the content
// folder), as the city was built before it was merged per chunk: objects, renderers, colliders,
// load time and the CPU time of a headless frame of each.
//
//   ratio level_load: median scene-1 load (level + HUD + car + first frame) / 2 s   (goal: well under 1)
//
// Usage: level_load [rounds, default 9]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_clock.h"
#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/physics/collider.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"
#include "engine/render/renderer.h"
#include "scenes/scene_list.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;

struct Counts {
  std::size_t objects = 0, renderers = 0, colliders = 0;
};

Counts count(engine::Engine& e) {
  Counts c;
  for (const auto& o : e.objects()) {
    ++c.objects;
    if (o->get_component<engine::Renderer>()) ++c.renderers;
    if (o->get_component<engine::Collider>()) ++c.colliders;
  }
  return c;
}

struct Variant {
  const char* name;
  std::string content;  // the content folder
  std::vector<double> read_ms, build_ms, scene_ms, frame_ms;
  Counts counts;
  std::size_t entries = 0;
};

// A copy of the content folder with every piece of static geometry on its own object.
std::string unmerged_copy() {
  const fs::path dir = fs::temp_directory_path() / ("dt_level_load_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(engine::content_dir(), dir, fs::copy_options::recursive);
  for (const auto& f : fs::directory_iterator(dir / "levels")) {
    nlohmann::json j = nlohmann::json::parse(std::ifstream(f.path()), nullptr, true, true);
    for (auto& e : j["entries"]) {
      const std::string t = e.value("type", "");
      if (t == "box" || t == "disc" || t == "lot" || t == "building" || t == "road") e["merge"] = false;
    }
    std::ofstream(f.path()) << j.dump(1);
  }
  return dir.string();
}

void round(Variant& v) {
  ::setenv("DRIVETOWN_CONTENT", v.content.c_str(), 1);
  {
    auto t0 = Clock::now();
    engine::level::Level level = engine::level::Level::read("open_world.json");
    v.read_ms.push_back(ms_since(t0));
    if (!level.ok()) {
      std::fprintf(stderr, "%s: %s\n", v.name, level.errors().front().c_str());
      std::exit(1);
    }
    v.entries = level.entry_count();
    engine::Engine e;
    t0 = Clock::now();
    level.build(e);
    v.build_ms.push_back(ms_since(t0));
  }
  engine::Engine e;
  e.load_scene_now(0);  // the menu hands the chosen car to the world
  e.frame(1.0f / 60);
  auto t0 = Clock::now();
  e.load_scene_now(1);
  e.frame(1.0f / 60);
  v.scene_ms.push_back(ms_since(t0));
  v.counts = count(e);
  // Headless frames with the car resting: physics steps, the car, the components (no drawing).
  for (int i = 0; i < 30; ++i) e.frame(1.0f / 60);
  const int frames = 120;
  t0 = Clock::now();
  for (int i = 0; i < frames; ++i) e.frame(1.0f / 60);
  v.frame_ms.push_back(ms_since(t0) / frames);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  engine::set_log_quiet(true);
  register_game_scenes();
  Variant merged{"merged per chunk", engine::content_dir()};
  Variant single{"one object a piece", unmerged_copy()};
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) round(merged), round(single);
    else round(single), round(merged);
  }
  fs::remove_all(single.content);

  std::printf("open world: %zu entries, %d rounds (medians)\n", merged.entries, rounds);
  std::printf("%-20s %8s %10s %10s %10s %10s %10s %10s\n", "", "objects", "renderers", "colliders", "read ms",
              "build ms", "scene ms", "frame ms");
  for (const Variant* v : {&merged, &single})
    std::printf("%-20s %8zu %10zu %10zu %10.1f %10.1f %10.1f %10.3f\n", v->name, v->counts.objects,
                v->counts.renderers, v->counts.colliders, median(v->read_ms), median(v->build_ms),
                median(v->scene_ms), median(v->frame_ms));
  std::printf("scene 1 loads in %.0f ms of the 2000 ms loading pause (merged); %.0f ms unmerged\n",
              median(merged.scene_ms), median(single.scene_ms));
  std::printf("ratio level_load: %.2f\n", median(merged.scene_ms) / 2000.0);
  return 0;
}
