// VKT_CarControllerV3, damage, collisions and effects.
//
//   [PREPARATION]  DamageInit, LoadOriginalMeshData: the deformable meshes, their undamaged
//                  vertices, the spark pool                                  (creation step 6)
//   [COLLISION]    on_collision: the collision event, sparks, dents, the crash sound
//   [DENTS]        DeformMesh: the vertex arithmetic of one dent; dented vertices shaded darker
//   [SPARKS]       CollisionParticles: the spark pool
//   [REPAIR]       Damage: vertices pulled back toward their undamaged positions (frame step 5)
//   [VISUALS]      OtherVisuals: the cockpit steering wheel                  (frame step 6)
//
// Every car dents its own copies of its meshes (MeshHolder::own_mesh), so cars built from the same
// template never share a dent. A copy is taken when the first dent reaches that mesh, not before:
// until then the car shows the template's mesh and its undamaged vertices are the template's, so
// twenty undented cars of one model hold one set of bodywork, not twenty.
#include <cmath>
#include <random>

#include "engine/audio/source.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/layers.h"
#include "engine/physics/wheel.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"
#include "vehicle/car_controller.h"
#include "vkt/audio_source_factory.h"
#include "vkt/exhaust.h"
#include "vkt/scene_manager.h"
#include "vkt/wheel_collider.h"

using engine::Vec3;

namespace {
// Impact speed into the face (m/s) above which a crash leaves the car pulling and down on power.
constexpr float kFeltCrash = 11.0f;
// Whether any contact of the collision is within r of a vertex of the mesh (mesh space).
bool Reaches(const engine::Mesh& mesh, const engine::Collision& collision, const engine::Node& meshTransform,
             float r) {
  for (const engine::ContactPoint& contact : collision.contacts) {
    const Vec3 p = meshTransform.inverse_transform_point(contact.point);
    for (const Vec3& v : mesh.vertices)
      if (glm::length(p - v) < r) return true;
  }
  return false;
}
// Metres a vertex has to be pushed in before it shows fully crumpled: bare, scuffed and in shadow.
constexpr float kCrumpled = 0.08f;
// What a fully crumpled vertex keeps of its colour: darker and a little toward the grey of metal.
const engine::Vec4 kCrumpledShade{0.38f, 0.37f, 0.37f, 1.0f};

void store(engine::Mesh& mesh, std::vector<Vec3> verts) {
  mesh.set_vertices(std::move(verts));
  mesh.recalculate_normals();
  mesh.recalculate_bounds();
}

// Each vertex shaded by how far it is from where it started: a dent reads from a distance as a
// darker, scraped patch, and a repaired panel gets its paint back.
void shade_dents(engine::Mesh& mesh, const VKT_CarControllerV3::originalMeshVerts& original) {
  const std::vector<Vec3>& was = original.meshVerts;
  static const std::vector<engine::Vec4> white;
  const std::vector<engine::Vec4>& paint = original.meshColors ? *original.meshColors : white;
  const std::size_t n = std::min(mesh.vertices.size(), was.size());
  bool moved = false;
  for (std::size_t k = 0; k < n && !moved; ++k) moved = glm::length(mesh.vertices[k] - was[k]) > 1e-4f;
  if (!moved && mesh.colors.empty()) return;  // never dented: no colours to carry
  mesh.colors.resize(mesh.vertices.size(), engine::Vec4{1, 1, 1, 1});
  for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
    const engine::Vec4 base = k < paint.size() ? paint[k] : engine::Vec4{1, 1, 1, 1};
    const float t = k < n ? std::min(1.0f, glm::length(mesh.vertices[k] - was[k]) / kCrumpled) : 0.0f;
    mesh.colors[k] = base * glm::mix(engine::Vec4{1, 1, 1, 1}, kCrumpledShade, t);
  }
  mesh.changed();
}
}  // namespace

// =============================================================================================
// [PREPARATION]
// =============================================================================================

void VKT_CarControllerV3::DamageInit() {
  // 1. Every body mesh, in the engine's descendant order, but not the wheels.
  if (deformableMeshFilters.empty()) {
    std::vector<const engine::Node*> wheels;
    for (const auto* m : {&FrontLeftWheelTransform, &FrontRightWheelTransform, &RearLeftWheelTransform,
                          &RearRightWheelTransform})
      if (const engine::SceneObject* o = m->get()) wheels.push_back(&o->node());
    for (engine::MeshHolder* h : object().get_components_in_children<engine::MeshHolder>()) {
      bool wheel = false;
      for (const engine::Node* w : wheels) wheel = wheel || h->node().is_child_of(*w);
      if (!wheel) deformableMeshFilters.emplace_back(h);
    }
  }

  // 2. The undamaged shape.
  LoadOriginalMeshData();

  // 3. The spark pool: copies of the settings' template under "All Contact Particles", idle.
  // The package's own sparks when the settings asset brings no template.
  if (!VKTSettings().contactParticles) VKTSettings().contactParticles = VKT_SparkTemplate();
  const std::shared_ptr<engine::Template>& sparkle = contactSparkle();
  if (!sparkle || !*sparkle) return;
  engine::SceneObject* container = allContactParticles.get();
  for (int i = 0; i < maximumContactSparkle; ++i) {
    engine::SceneObject& spark = engine::spawn(*sparkle, node().position(), engine::Quat{1, 0, 0, 0});
    if (container) spark.node().set_parent(&container->node(), true);
    if (engine::ParticleSystem* ps = spark.get_component_in_children<engine::ParticleSystem>(true)) {
      contactSparkeList.emplace_back(ps);
      ps->emission_enabled = false;
    }
  }
}

void VKT_CarControllerV3::LoadOriginalMeshData() {
  originalMeshData.assign(deformableMeshFilters.size(), originalMeshVerts{});
  for (std::size_t i = 0; i < deformableMeshFilters.size(); ++i) {
    engine::MeshHolder* h = deformableMeshFilters[i].get();
    if (!h) continue;
    const std::shared_ptr<engine::Mesh>& m = h->shared_mesh();
    if (!m) continue;  // nothing shown, nothing to dent
    if (h->owns_copy()) {
      // The holder's own mesh may change from now on: take the vertices as they are.
      originalMeshData[i].meshVerts = SharedVertices(std::make_shared<const std::vector<Vec3>>(m->vertices));
      originalMeshData[i].meshColors = std::make_shared<const std::vector<engine::Vec4>>(m->colors);
    } else {
      // The shared mesh never changes: point at its vertices (held through the mesh itself).
      originalMeshData[i].meshVerts = SharedVertices(std::shared_ptr<const std::vector<Vec3>>(m, &m->vertices));
      originalMeshData[i].meshColors = std::shared_ptr<const std::vector<engine::Vec4>>(m, &m->colors);
    }
  }
}

// =============================================================================================
// [COLLISION]
// =============================================================================================

// The scene manager's active player vehicle (no manager in the scene: no player vehicle).
bool VKT_CarControllerV3::IsActivePlayerVehicle() const {
  const VKT_SceneManager* manager = VKT_SceneManager::Instance();
  return manager && manager->activePlayerVehicle == this;
}

void VKT_CarControllerV3::on_collision(const engine::Collision& collision) {
  // 1. Light touches do nothing at all. u is how the other side moves against the car: the
  //    engine reports the car's velocity relative to the other side, so it is turned round; the
  //    dent then pushes the body in, the way the other side came (a head-on hit drives the nose
  //    back, it does not pull it out toward the wall).
  if (collision.contacts.empty()) return;
  const Vec3 u = -collision.relative_velocity;
  if (glm::length(u) < minimumCollisionForce) return;

  // 2. The collision event, for the player's car.
  if (OnVKTPlayerCollision.has_handlers() && IsActivePlayerVehicle()) OnVKTPlayerCollision.raise(this, collision);

  // 3. Damage, and only from the layers that may dent the car.
  if (!useDamage) return;
  const int layer = collision.object ? collision.object->layer() : 0;
  if ((damageFilter & engine::layer_bit(layer)) == 0) return;

  // 4. Sparks where it hit.
  const engine::ContactPoint& first = collision.contacts.front();
  CollisionParticles(first.point);

  // 5. A hit straight from above or below is discounted: such a hit is a landing, not a crash.
  const Vec3 n = first.normal;
  const Vec3 up = node().up();
  const Vec3 u2 = u * (1.0f - std::fabs(glm::dot(up, n)));
  const float len2 = glm::length(u2);
  // cos is 0 when nothing is left of the impact (the normalised zero vector would be NaN).
  const float cos = len2 > 0.0f ? std::fabs(glm::dot(n, u2 / len2)) : 0.0f;

  // 6. Dents.
  if (len2 * cos >= minimumCollisionForce) {
    repaired = false;
    // A hard knock (above ~40 km/h into the face) bends something the driver feels: power lost and
    // the front wheels out of line towards the side that was hit, more with every such crash.
    const float blow = len2 * cos - kFeltCrash;
    if (blow > 0.0f) {
      crashPowerLoss = std::min(0.5f, crashPowerLoss + blow / 40.0f);
      const float side = node().inverse_transform_point(first.point).x;
      crashSteerPull = std::clamp(crashSteerPull + (side >= 0.0f ? 1.0f : -1.0f) * blow * 0.15f, -3.0f, 3.0f);
    }
    localVector = node().inverse_transform_direction(u2) * damageMultiplier / 50.0f;
    if (originalMeshData.size() != deformableMeshFilters.size()) LoadOriginalMeshData();
    for (std::size_t i = 0; i < deformableMeshFilters.size(); ++i) {
      engine::MeshHolder* h = deformableMeshFilters[i].get();
      if (!h || !h->shared_mesh()) continue;
      // A mesh the dent does not reach is left as it is (and, still the template's, not copied).
      if (!Reaches(*h->shared_mesh(), collision, h->node(), damageRadius)) continue;
      DeformMesh(h->own_mesh(), originalMeshData[i].meshVerts, collision, cos, h->node(), rot);
      shade_dents(h->own_mesh(), originalMeshData[i]);
    }
  }

  // 7. The crash sound, whether or not it dented; not for a knock from the car's own parent
  //    (a carrier or trailer it sits on).
  const auto& clips = crashClips();
  const engine::SceneObject* own_part = first.this_collider ? &first.this_collider->object() : nullptr;
  if (!clips.empty() && own_part != object().parent()) {
    static std::minstd_rand pickRng(7u);  // which crash variant: deterministic per run
    const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, clips.size() - 1)(pickRng);
    crashSound = VKT_AudioSourceFactory::NewAudioSource(object(), "Crash Sound AudioSource", 5, 20,
                                                        VKTSettings().maxCrashSoundVolume, clips[pick], false,
                                                        true, true);
  }
}

// =============================================================================================
// [DENTS]
// =============================================================================================

void VKT_CarControllerV3::DeformMesh(engine::Mesh& mesh, const std::vector<Vec3>& originalMesh,
                                     const engine::Collision& collision, float cos,
                                     const engine::Node& meshTransform, const engine::Quat& rot) {
  std::vector<Vec3> verts = mesh.vertices;
  const float r = damageRadius;

  for (const engine::ContactPoint& contact : collision.contacts) {
    const Vec3 p = meshTransform.inverse_transform_point(contact.point);
    for (std::size_t k = 0; k < verts.size(); ++k) {
      Vec3& v = verts[k];
      const float dist = glm::length(p - v);
      if (!(dist < r)) continue;

      // The push, strongest at the contact point and 0 at the radius.
      const Vec3 d = localVector * ((r - dist) / r) * cos;
      // A fixed jitter that depends only on where the vertex is, so a dent looks crumpled rather
      // than pressed. A vertex whose three sines are all 0 (the origin, for one) gets none: a
      // zero vector has no direction to scale.
      const Vec3 raw{std::sin(1000.0f * v.y), std::sin(1000.0f * v.z), std::sin(100.0f * v.x)};
      const float rawLen = glm::length(raw);
      const Vec3 noise = rawLen > 0.0f ? raw / rawLen * (randomizeVertices / 500.0f) : Vec3{0, 0, 0};

      v += rot * (d + noise);

      // No vertex ends further than maximumDamage from where it started (0: unbounded).
      if (maximumDamage > 0.0f && k < originalMesh.size()) {
        const Vec3& o = originalMesh[k];
        const Vec3 off = v - o;
        const float len = glm::length(off);
        if (len > maximumDamage) v = o + off / len * maximumDamage;
      }
    }
  }
  store(mesh, std::move(verts));
}

// =============================================================================================
// [SPARKS]
// =============================================================================================

// From the first spark on, every idle one fires at the point; the walk stops at the first that is
// still playing, so a hit while the first spark still plays fires none.
void VKT_CarControllerV3::CollisionParticles(const Vec3& contactPoint) {
  for (const auto& ref : contactSparkeList) {
    engine::ParticleSystem* ps = ref.get();
    if (!ps) continue;
    if (ps->playing()) break;
    ps->node().set_position(contactPoint);
    ps->emission_enabled = true;
    ps->play();
  }
}

// =============================================================================================
// [REPAIR]
// =============================================================================================

void VKT_CarControllerV3::Damage() {
  if (!repairNow || repaired) return;
  repaired = true;

  const float k = 2.0f * engine::Time::delta_time();  // the gap shrinks by (1 - 2 dt) per frame
  const float done = minimumVertDistanceForDamagedMesh;
  for (std::size_t i = 0; i < deformableMeshFilters.size(); ++i) {
    // Only a mesh with a dent has its own copy; the others are as they were made.
    engine::MeshHolder* h = deformableMeshFilters[i].get();
    if (!h || !h->owns_copy()) continue;
    engine::Mesh* mesh = &h->own_mesh();
    if (originalMeshData.size() != deformableMeshFilters.size()) LoadOriginalMeshData();
    const std::vector<Vec3>& original = originalMeshData[i].meshVerts;
    std::vector<Vec3> verts = mesh->vertices;
    const std::size_t count = std::min(verts.size(), original.size());
    for (std::size_t j = 0; j < count; ++j) {
      verts[j] += (original[j] - verts[j]) * k;
      if (glm::length(original[j] - verts[j]) >= done) repaired = false;
    }
    store(*mesh, std::move(verts));
    shade_dents(*mesh, originalMeshData[i]);
  }

  if (repaired) {
    repairNow = false;
    crashPowerLoss = 0.0f;
    crashSteerPull = 0.0f;
  }
}

// =============================================================================================
// [VISUALS]
// =============================================================================================

void VKT_CarControllerV3::OtherVisuals() {
  engine::SceneObject* wheel = SteeringWheel.get();
  if (!wheel) return;
  engine::Node& n = wheel->node();
  // The rest rotation is taken the first time round, while the stored value is still the all-zero
  // quaternion it starts as. Testing its Euler angles for zero instead would take the rest again
  // on every frame for a model that rests at identity, and once it had turned the model would
  // keep that turn as its new rest.
  if (orgSteeringWheelRot == engine::Quat{0, 0, 0, 0}) orgSteeringWheelRot = n.local_rotation();

  const engine::PhysicsWheel* fl = FrontLeftWheelCollider ? FrontLeftWheelCollider->WheelCollider() : nullptr;
  const float steer = (fl ? fl->steer_angle : 0.0f) * steeringWheelAngleMultiplier;
  Vec3 axis = engine::kRight;
  if (steeringWheelRotateAround == SteeringWheelRotateAround::YAxis) axis = engine::kUp;
  if (steeringWheelRotateAround == SteeringWheelRotateAround::ZAxis) axis = engine::kForward;
  n.set_local_rotation(orgSteeringWheelRot * engine::angle_axis(steer, axis));
}
