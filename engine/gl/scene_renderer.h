#pragma once
// SceneRenderer: draws the render/ data of an engine with OpenGL 3.3 core. It needs a current GL
// context for its whole life (the window layer makes it after creating the context).
//
// One frame, in order (each phase is one function of the same name below):
//   gather       every active Renderer's sub-meshes, culled against the view and the draw distance
//                (the camera's far clip, or the end of the fog when there is fog, or
//                set_draw_distance when nearer). Large meshes are drawn one by one from their own
//                buffers; small meshes (lamps, wheels, plates, road lines...) are moved into world
//                space on the CPU and batched by 64 m squares of the ground, one draw per look and
//                square. A square's batch stays on the GPU until what lies in it changes (a mesh,
//                a placement, a look comes or goes), so a still city uploads nothing per frame
//   shadow map   the sun (first active directional Light with `shadows`) into one square depth map
//                (1024 texels a side unless set_shadow_map_size says otherwise)
//                around the camera, from every Renderer with cast_shadows (glass excluded); each
//                square's small casters in one draw
//   opaque       Lit, Unlit and Emissive sub-meshes near to far, so that the depth test turns away
//                hidden pixels before they are shaded; flat meshes wider than 100 m (the ground,
//                long roads) after the rest, the highest first.
//                Lit (and glass) pixels add, besides the sun and the ambient light, the diffuse light
//                of up to kMaxLocalLights point and spot lights (below), without shadows
//   sky          a gradient dome from Lighting::sky (colour at the horizon, emission at the zenith),
//                fading into the fog colour at the horizon, on the far plane behind everything:
//                only the pixels nothing covers are shaded; without a sky material, the clear colour
//   3-D text     every Text3D on its object's plane, depth-tested, blended, all in one draw (see
//                text3d_pass.h): on the front face of the object's own mesh when it has one (the
//                largest z of the mesh's bounds, when in front of the node), else at the node
//   glass        Glass sub-meshes, far to near, blended, no depth writes
//   particles    every ParticleSystem as camera-facing quads, all in one draw
//
// Point and spot lights: every active, enabled Light of those types with an intensity above 0
// whose reach (a sphere of `range` around its node) touches the view. When there are more than
// kMaxLocalLights, those whose reach comes nearest the camera win, the brighter first among equals.
// A light fades smoothly to nothing at `range` ((1 - (d / range)²)²); a spot shines along its
// node's forward axis, in a cone of spot_angle degrees (the full angle) whose outer fifth fades out.
//
// Meshes are uploaded once and kept on the GPU until their Mesh::version() changes or the mesh is
// freed; a shared mesh is uploaded once however many objects show it.
//
// Render scale: below 1 the world is drawn into a framebuffer of that fraction of the pixels on
// each side and scaled up into the target (a software rasteriser's cost follows the pixels); the
// interface drawn afterwards stays sharp.

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Camera;
class Engine;
class Mesh;
struct Material;
}  // namespace engine

namespace engine::gl {

struct DrawStats {
  int draw_calls = 0;         // every glDraw* of the frame, shadow pass included
  int shadow_draw_calls = 0;  // of which in the shadow pass
  int triangles = 0;
  int culled = 0;             // sub-meshes skipped as outside the view
  int text_glyphs = 0;        // glyph quads of 3-D text drawn (those seen from behind are not)
  int local_lights = 0;       // point and spot lights that lit the frame (kMaxLocalLights at most)
  int batches_built = 0;      // squares of small meshes (re)built and uploaded this frame
};

inline constexpr int kMaxLocalLights = 16;
inline constexpr float kMinRenderScale = 0.25f;
inline constexpr int kMinShadowMapSize = 256, kMaxShadowMapSize = 4096;  // texels a side

// The view the world was drawn with.
struct CameraView {
  bool valid = false;  // false: no enabled camera, only the clear colour was drawn
  Mat4 view{1.0f}, projection{1.0f}, view_projection{1.0f};
  Vec3 position{0, 0, 0};
  Vec3 forward{0, 0, 1};
  int width = 0, height = 0;  // pixels of the drawable
};

class Text3DPass;

class SceneRenderer {
 public:
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws the world of e into the current framebuffer of width x height pixels.
  void draw(Engine& e, int width, int height);

  const DrawStats& stats() const { return stats_; }
  const CameraView& view() const { return view_; }
  // Shadows cost one more pass over the casters; under a software rasteriser they can be switched
  // off. On by default.
  void set_shadows_enabled(bool on) { shadows_enabled_ = on; }
  bool shadows_enabled() const { return shadows_enabled_; }
  // Texels on each side of the shadow map, kMinShadowMapSize..kMaxShadowMapSize (clamped); 1024
  // by default. The same ground is covered at any size: more texels give sharper edges. A new
  // size takes effect at the next frame's shadow pass.
  void set_shadow_map_size(int texels);
  int shadow_map_size() const { return shadow_size_; }
  // The fraction of the target's pixels (on each side) the world is drawn at, kMinRenderScale..1;
  // anything else (NaN included) is brought into that range. 1 by default.
  void set_render_scale(float scale);
  float render_scale() const { return render_scale_; }
  // Nothing farther than this (metres) is drawn; 0, the default: the camera's far clip, or the end
  // of the fog when there is fog. Nearer than the fog's end, it pulls the fog in with it (start
  // and end scaled alike), so the world fades out at the new edge instead of stopping there.
  void set_draw_distance(float metres) { draw_distance_ = std::isfinite(metres) && metres > 0.0f ? metres : 0.0f; }
  // GPU copies of meshes held right now.
  std::size_t cached_mesh_count() const { return meshes_.size(); }
  // Batches of small meshes held right now (one per square of the ground with any in it).
  std::size_t cached_batch_count() const { return cells_.size(); }

 private:
  struct GpuMesh;
  struct Item;
  struct LocalLight;
  struct Cell;
  struct Frame;
  GpuMesh* gpu_mesh(const std::shared_ptr<Mesh>& mesh);
  void drop_freed_meshes();

  // The phases of a frame, in order.
  void begin_target(Frame& f, int width, int height);
  Camera* pick_camera(Engine& e);
  void set_view(Frame& f, const Camera& cam);
  void gather_lights(Engine& e, Frame& f);
  void gather_meshes(Engine& e, Frame& f);
  void draw_shadow_map(Frame& f);
  void draw_opaque(Frame& f);
  void draw_sky(Frame& f);
  void draw_text(Engine& e, Frame& f);
  void draw_glass(Frame& f);
  void draw_particles(Engine& e, Frame& f);
  void end_target(Frame& f);
  // Helpers of the phases.
  Cell& cell_at(const Vec3& p);
  void build_cell(Cell& c);
  void use_lit_program(const Frame& f);
  void set_material(const Material& m);
  void draw_item(const Item& it);
  void drop_target();

  std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::uint64_t uploads_ = 0;
  std::unordered_map<std::int64_t, std::unique_ptr<Cell>> cells_;  // by square of the ground
  std::unique_ptr<Frame> frame_;  // the frame's working state, kept for its buffers' capacity
  float render_scale_ = 1.0f;
  float draw_distance_ = 0.0f;
  unsigned target_fbo_ = 0, target_rb_[2] = {};  // the scaled framebuffer: colour, depth
  int target_w_ = 0, target_h_ = 0;
  std::unique_ptr<Text3DPass> text_;
  unsigned lit_programs_[2] = {};  // without and with point and spot lights
  unsigned sky_program_ = 0, shadow_program_ = 0, particle_program_ = 0;
  unsigned empty_vao_ = 0;
  unsigned shadow_fbo_ = 0, shadow_tex_ = 0;
  int shadow_size_ = 1024, shadow_allocated_ = 0;  // texels a side: wanted, and of the texture now
  unsigned particle_vao_ = 0, particle_vbo_ = 0;
  // Scratch of the batch being built.
  std::vector<float> batch_vertices_;
  std::vector<std::uint32_t> batch_indices_;
  int lit_locs_[2][8] = {};  // per-draw uniforms of the lit programs
  // The frame's point and spot lights: candidates, then the uniform arrays of those picked.
  std::vector<LocalLight> local_lights_;
  float light_pos_[kMaxLocalLights * 4] = {}, light_color_[kMaxLocalLights * 4] = {},
        light_dir_[kMaxLocalLights * 4] = {};
  int light_loc_[4] = {};  // count, positions, colours, directions (the program with lights)
  std::vector<float> particle_scratch_;
  DrawStats stats_;
  CameraView view_;
  bool shadows_enabled_ = true;
  std::int64_t frames_ = 0;
};

}  // namespace engine::gl
