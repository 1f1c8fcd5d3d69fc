/*
 * Races the player's car against a stored run. begin() sets the start time, starts the recorder
 * and, if a file loads, the replay; on_physics_step() then feeds poses to the recorder and
 * checkpoint() compares split times, both measured from that start. Those two do nothing unless
 * the recorder is running, while finish() and abandon() stop the replay in either case. The ghost
 * car and the gap label are built on demand and kept for later races.
 */
#include "activities/race_ghost.h"

#include <cmath>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "garage/select_car_final.h"
#include "vehicle/car_controller.h"

namespace activities {

namespace {

// The visible parts of `from` (meshes shared, not copied) under `to`, with one material.
void copy_looks(const engine::SceneObject& from, engine::SceneObject& to,
                const std::shared_ptr<engine::Material>& look) {
  if (const auto* holder = from.get_component<engine::MeshHolder>()) {
    // An object that fails this test still has its children copied, so visible parts below an
    // undrawn parent are kept.
    if (const auto* r = from.get_component<engine::Renderer>(); r && r->enabled() && holder->shared_mesh()) {
      to.add_component<engine::MeshHolder>(holder->shared_mesh());
      auto& copy = to.add_component<engine::Renderer>();
      // One entry per material of the source: three materials give three times `look`, and none
      // still gives one.
      copy.materials.assign(std::max<std::size_t>(1, r->materials.size()), look);
      copy.cast_shadows = false;
    }
  }
  for (engine::Node* ch : from.node().children()) {
    const engine::SceneObject& child = ch->object();
    // An inactive child is left out together with everything below it.
    if (!child.active_self()) continue;
    auto& c = engine::Engine::current().create_object(child.name(), &to);
    c.node().set_local_position(child.node().local_position());
    c.node().set_local_rotation(child.node().local_rotation());
    c.node().set_local_scale(child.node().local_scale());
    copy_looks(child, c, look);
  }
}

}  // namespace

RaceGhost& RaceGhost::of_scene() {
  if (auto* g = engine::find_component<RaceGhost>()) return *g;
  return engine::create_object("RaceGhost").add_component<RaceGhost>();
}

bool RaceGhost::ghost_shown() const {
  const engine::SceneObject* g = ghost_.get();
  return g && g->active_self();
}

engine::SceneObject& RaceGhost::ghost_car(VKT_CarControllerV3& car) {
  if (engine::SceneObject* g = ghost_.get()) {
    // The name tells which car the ghost was built from: for a car called "A" it is "GhostA".
    // Another car's ghost is destroyed and built anew.
    if (g->name() == "Ghost" + car.object().name()) return *g;
    engine::destroy(*g);
  }
  auto look = engine::Material::make("ghost", {0.55f, 0.8f, 1.0f, 0.35f}, engine::MaterialLook::Glass);
  auto& root = engine::create_object("Ghost" + car.object().name());
  // Switched off before its parts are added, so that building the ghost does not show it.
  root.set_active(false);
  // copy_looks sets transforms on children only, so the root's scale has to be copied here.
  root.node().set_local_scale(car.object().node().local_scale());
  copy_looks(car.object(), root, look);
  root.add_component<GhostPlayer>();
  ghost_ = &root;
  return root;
}

engine::TextLabel* RaceGhost::gap_label(VKT_CarControllerV3& car) {
  if (engine::SceneObject* g = gap_.get()) return g->get_component<engine::TextLabel>();
  // Without a canvas there is no label; checkpoint() has by then already stored the gap for
  // last_gap().
  engine::SceneObject* hud = car.CanvasVKT.get();
  if (!hud) return nullptr;
  auto& o = engine::create_object("GhostGap", hud);
  o.add_component<engine::RectPlacement>().place({0.5f, 0.0f}, {0, 200}, {420, 64});
  auto& label = o.add_component<engine::TextLabel>();
  label.font_size = 44;
  label.bold = true;
  o.set_active(false);
  gap_ = &o;
  return &label;
}

void RaceGhost::begin(VKT_CarControllerV3& car, int race, float limit_s) {
  car_ = &car;
  race_ = race;
  start_time_ = engine::Engine::current().time().time;
  last_gap_ = 0.0f;
  const std::string& folder = ghost_folder();
  // The recorder is not started on this path, so there is nothing for finish() to keep.
  if (folder.empty()) return;
  // The chosen car's number, as the carrier holds it (vehicle 1 without one, as the world spawns).
  int vehicle = 1;
  // Only 1 to 15 is accepted; a stored 0 or 16 falls back to vehicle 1.
  if (engine::SceneObject* carrier = engine::find_with_tag("SelectCarFinal"))
    if (auto* c = carrier->get_component<SelectCarFinal>(); c && c->SelectCarFinalInt >= 1 && c->SelectCarFinalInt <= 15)
      vehicle = c->SelectCarFinalInt;
  recorder_.start(course(race), vehicle, limit_s + 5.0f);
  GhostTrack best;
  // The file depends on the race alone (race 3 reads "race3.ghost"), so the ghost takes the look
  // of the current car even when another one drove the best run.
  if (load_ghost(folder + "/" + course(race) + ".ghost", best)) {
    engine::SceneObject& g = ghost_car(car);
    auto* player = g.get_component<GhostPlayer>();
    player->track = std::move(best);
    player->play();
  }
}

void RaceGhost::on_physics_step() {
  if (!recorder_.running()) return;
  VKT_CarControllerV3* car = car_.get();
  // The car can go away in mid-race; the run is then dropped, as no further poses can be taken.
  if (!car) {
    abandon();
    return;
  }
  // Subtracted in double and narrowed afterwards, so a long session does not cost the race time
  // its precision.
  const float t = static_cast<float>(engine::Engine::current().time().time - start_time_);
  recorder_.record(t, car->object().node().position(), car->object().node().rotation());
}

void RaceGhost::checkpoint() {
  if (!recorder_.running()) return;
  const float t = static_cast<float>(engine::Engine::current().time().time - start_time_);
  // Read before this pass is recorded, so it is the zero-based index of this checkpoint: 0 at the
  // first one.
  const std::size_t k = recorder_.track().checkpoint_times.size();
  recorder_.checkpoint(t);
  engine::SceneObject* g = ghost_.get();
  auto* player = g ? g->get_component<GhostPlayer>() : nullptr;
  // A ghost with no time for this checkpoint leaves the last gap and the label as they were.
  if (!player || player->track.checkpoint_times.size() <= k) return;
  last_gap_ = player->track.gap_at(k, t);
  VKT_CarControllerV3* car = car_.get();
  engine::TextLabel* label = car ? gap_label(*car) : nullptr;
  if (!label) return;
  char buf[32];
  // The plus flag prints the sign for gains and losses alike: 0.517 becomes "+0.52 s". A gap of
  // exactly 0 reads "+0.00 s" and is coloured green.
  std::snprintf(buf, sizeof buf, "%+.2f s", static_cast<double>(last_gap_));
  label->text = buf;
  label->color = last_gap_ > 0 ? engine::Vec4{1.0f, 0.35f, 0.3f, 1} : engine::Vec4{0.35f, 0.95f, 0.45f, 1};
  label->object().set_active(true);
  // The earlier hide is stopped first. With checkpoints at 10 s and 12 s it would take the second
  // gap away at 13 s instead of 15 s.
  stop_routine(gap_hide_);
  gap_hide_ = start_routine(HideGapAfter(kGapShownSeconds));
}

engine::Routine RaceGhost::HideGapAfter(float seconds) {
  co_await engine::wait_seconds(seconds);
  if (engine::SceneObject* g = gap_.get()) g->set_active(false);
}

void RaceGhost::finish(float seconds) {
  if (engine::SceneObject* g = ghost_.get())
    if (auto* p = g->get_component<GhostPlayer>()) p->stop();
  if (!recorder_.running()) return;
  // A run that overflowed the recorder is incomplete, so it is not offered as the best.
  const bool cut = recorder_.overflowed();
  const GhostTrack& run = recorder_.finish(seconds);
  if (!cut && !ghost_folder().empty()) keep_if_best(ghost_folder() + "/" + course(race_) + ".ghost", run);
}

void RaceGhost::abandon() {
  recorder_.cancel();
  if (engine::SceneObject* g = ghost_.get())
    if (auto* p = g->get_component<GhostPlayer>()) p->stop();
}

void note_checkpoint_passed() {
  // Looks the component up instead of calling of_scene(), so passing a link does not create a
  // RaceGhost where no race has made one.
  if (auto* g = engine::find_component<RaceGhost>()) g->checkpoint();
}

}  // namespace activities
