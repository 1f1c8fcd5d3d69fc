/*
 * Reads single numbers from the player's car for scenario checks and passes on a repair request.
 * read_player_car looks the car up by tag on every call and turns flags, counts and distances
 * alike into one float. repair_player_car starts from the scene manager's active vehicle instead,
 * so the two reach the same car only while tag and manager agree.
 */
#include "vehicle/car_probe.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "vehicle/car_controller.h"
#include "vkt/audio_source_factory.h"
#include "vkt/scene_manager.h"

namespace {
float worst_dent_m(const VKT_CarControllerV3& car) {
  float worst = 0;
  // Current and original meshes are paired by index, so the shorter list sets the range and a mesh
  // with no saved original is skipped.
  const std::size_t meshes = std::min(car.deformableMeshFilters.size(), car.originalMeshData.size());
  for (std::size_t i = 0; i < meshes; ++i) {
    const engine::MeshHolder* h = car.deformableMeshFilters[i].get();
    if (!h || !h->shared_mesh()) continue;
    const auto& now = h->shared_mesh()->vertices;
    const auto& was = car.originalMeshData[i].meshVerts;
    // A vertex moved by (0.03, 0.04, 0) gives 0.05 here, which read_player_car multiplies by 100
    // and reports as 5.
    for (std::size_t k = 0; k < std::min(now.size(), was.size()); ++k)
      worst = std::max(worst, glm::length(now[k] - was[k]));
  }
  return worst;
}

float live_sparks(const VKT_CarControllerV3& car) {
  std::size_t n = 0;
  for (const auto& ref : car.contactSparkeList)
    if (const engine::ParticleSystem* ps = ref.get()) n += ps->alive_count();
  return static_cast<float>(n);
}

float crash_sounds(const VKT_CarControllerV3& car) {
  const engine::SceneObject* container = VKT_AudioSourceFactory::Container(car.object());
  if (!container) return 0;
  int n = 0;
  for (const engine::Node* child : container->node().children())
    n += child->object().name() == "Crash Sound AudioSource" ? 1 : 0;
  return static_cast<float>(n);
}
}  // namespace

bool read_player_car(const std::string& what, float& value) {
  engine::Engine* e = engine::Engine::current_or_null();
  engine::SceneObject* player = e ? e->find_with_tag("Player") : nullptr;
  const VKT_CarControllerV3* car = player ? player->get_component<VKT_CarControllerV3>() : nullptr;
  // On any false return value keeps what the caller put in it.
  if (!car) return false;
  if (what == "speed") value = car->speed;
  else if (what == "gear") value = static_cast<float>(car->currentGear);
  else if (what == "rpm") value = car->engineRPM;
  else if (what == "fuel") value = car->fuelTank;
  else if (what == "engine") value = car->engineRunning ? 1.0f : 0.0f;
  else if (what == "dent") value = worst_dent_m(*car) * 100.0f;
  else if (what == "sparks") value = live_sparks(*car);
  else if (what == "crashsounds") value = crash_sounds(*car);
  else if (what == "repaired") value = car->repaired ? 1.0f : 0.0f;
  else if (what == "tcs") value = car->TCS ? 1.0f : 0.0f;  // 1 in grip, 0 in drift
  else if (what == "handbrake") value = car->handbrakeInput;
  else if (what == "boost") value = car->boostInput;
  else return false;
  return true;
}

bool repair_player_car(std::string& error) {
  const VKT_SceneManager* manager = VKT_SceneManager::Instance();
  // The cast also gives null for an active vehicle of another type, which is then reported as no
  // active vehicle.
  auto* car = manager ? dynamic_cast<VKT_CarControllerV3*>(manager->activePlayerVehicle.get()) : nullptr;
  if (!car) {
    error = manager ? "the scene manager has no active player vehicle" : "no vehicle scene manager in the scene";
    return false;
  }
  car->repairNow = true;
  return true;
}
