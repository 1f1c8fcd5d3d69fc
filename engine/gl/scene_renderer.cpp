#include "engine/gl/scene_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/engine.h"
#include "engine/gl/draw_util.h"
#include "engine/gl/program.h"
#include "engine/gl/text3d_pass.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

namespace engine::gl {

// [SECTION] shaders ------------------------------------------------------------------------------

namespace {

// Colours are written as they are (no sRGB conversion): the game's palette was chosen on screen.
const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
uniform mat4 u_model;
uniform mat3 u_normal_mat;
uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_shadow;
void main() {
  vec4 w = u_model * vec4(a_pos, 1.0);
  v_world = w.xyz;
  v_normal = u_normal_mat * a_normal;
  v_color = a_color;
  v_shadow = u_light_vp * w;
  gl_Position = u_view_proj * w;
}
)";

constexpr const char* kGlslVersion = "#version 330 core\n";
constexpr const char* kGlslVersionWithLights = "#version 330 core\n#define LOCAL_LIGHTS 1\n";

const char* kLitFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_shadow;
uniform vec4 u_color;
uniform vec3 u_emission;
uniform int u_look;          // 0 lit, 1 unlit, 2 glass, 3 emissive
uniform float u_spec;        // specular strength from metallic and smoothness
uniform float u_shininess;
uniform vec3 u_sun_dir;      // the way the sunlight travels, normalised
uniform vec3 u_sun_color;    // colour times intensity; black without a sun
uniform vec3 u_ambient;
uniform vec3 u_cam_pos;
uniform int u_fog;
uniform vec3 u_fog_color;
uniform float u_fog_start;
uniform float u_fog_end;
uniform int u_shadows;
uniform sampler2DShadow u_shadow_map;
out vec4 o_color;
#ifdef LOCAL_LIGHTS
// Point and spot lights (see kMaxLocalLights).
uniform int u_light_count;
uniform vec4 u_light_pos[16];    // xyz world position, w 1 / range
uniform vec4 u_light_color[16];  // rgb colour times intensity, w cosine of the cone's inner edge
uniform vec4 u_light_dir[16];    // xyz the way a spot shines, w cosine of its outer edge (-2: a point)
// The diffuse light of the point and spot lights on a surface at p facing n.
vec3 local_lights(vec3 p, vec3 n) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < u_light_count; ++i) {
    vec3 d = u_light_pos[i].xyz - p;
    float dist2 = dot(d, d);
    float x2 = dist2 * u_light_pos[i].w * u_light_pos[i].w;
    if (x2 >= 1.0) continue;
    vec3 l = d * inversesqrt(max(dist2, 1e-8));
    float ndl = dot(n, l);
    if (ndl <= 0.0) continue;
    float fade = (1.0 - x2) * (1.0 - x2);
    float cone = smoothstep(u_light_dir[i].w, u_light_color[i].w, dot(-l, u_light_dir[i].xyz));
    sum += u_light_color[i].rgb * (ndl * fade * cone);
  }
  return sum;
}
#endif
void main() {
  vec4 base = u_color * v_color;
  vec3 rgb;
  if (u_look == 1) {
    rgb = base.rgb;
  } else if (u_look == 3) {
    rgb = u_emission + base.rgb * u_ambient * 0.5;
  } else {
    vec3 n = v_normal;
    // Meshes without normals are shaded per face from the screen-space derivatives.
    if (dot(n, n) < 0.25) n = cross(dFdx(v_world), dFdy(v_world));
    n = normalize(n);
    vec3 to_eye = normalize(u_cam_pos - v_world);
    // Generated geometry may wind either way: light the side that faces the eye.
    if (dot(n, to_eye) < 0.0) n = -n;
    float ndl = max(dot(n, -u_sun_dir), 0.0);
    float lit = 1.0;
    if (u_shadows == 1 && ndl > 0.0) {
      vec3 p = v_shadow.xyz / v_shadow.w * 0.5 + 0.5;
      if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
        float bias = 0.0008 + 0.002 * (1.0 - ndl);
        lit = texture(u_shadow_map, vec3(p.xy, p.z - bias));
      }
    }
    vec3 h = normalize(-u_sun_dir + to_eye);
    float spec = pow(max(dot(n, h), 0.0), u_shininess) * u_spec * lit * step(0.0001, ndl);
#ifdef LOCAL_LIGHTS
    vec3 local = local_lights(v_world, n);
#else
    vec3 local = vec3(0.0);
#endif
    rgb = base.rgb * (u_ambient + u_sun_color * ndl * lit + local) + u_sun_color * spec;
  }
  if (u_fog == 1) {
    float d = length(v_world - u_cam_pos);
    float f = clamp((d - u_fog_start) / max(u_fog_end - u_fog_start, 0.001), 0.0, 1.0);
    rgb = mix(rgb, u_fog_color, f);
  }
  o_color = vec4(rgb, u_look == 2 ? base.a : 1.0);
}
)";

// The sky is one triangle over the screen; each pixel looks up its view direction.
const char* kSkyVs = R"(#version 330 core
out vec2 v_ndc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: drawn last, behind everything
}
)";

const char* kSkyFs = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_horizon;
uniform vec3 u_zenith;
uniform int u_fog;
uniform vec3 u_fog_color;
uniform float u_stars;
out vec4 o_color;
// A star in some of the cells of a fine grid over the directions: bright where its hash clears
// the threshold, fading towards the horizon.
float star(vec3 dir) {
  vec3 cell = floor(dir * 220.0);
  float h = fract(sin(dot(cell, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
  float keep = 1.0 - 0.035 * u_stars;
  return h > keep ? (h - keep) / (1.0 - keep) : 0.0;
}
void main() {
  vec4 a = u_inv_view_proj * vec4(v_ndc, -1.0, 1.0);
  vec4 b = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float t = dir.y;
  vec3 c;
  if (t >= 0.0) c = mix(u_horizon, u_zenith, pow(t, 0.6));
  else c = mix(u_horizon, u_horizon * 0.55, clamp(-t * 4.0, 0.0, 1.0));
  if (u_stars > 0.0 && t > 0.0) c += vec3(0.9, 0.92, 1.0) * star(dir) * smoothstep(0.05, 0.35, t);
  if (u_fog == 1) c = mix(c, u_fog_color, (1.0 - smoothstep(0.0, 0.22, abs(t))) * 0.85);
  o_color = vec4(c, 1.0);
}
)";

const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_pos, 1.0); }
)";

const char* kShadowFs = R"(#version 330 core
void main() {}
)";

const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_view_proj;
out vec4 v_color;
out vec2 v_uv;
void main() {
  v_color = a_color;
  v_uv = a_uv;
  gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

const char* kParticleFs = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
out vec4 o_color;
void main() {
  float r = length(v_uv * 2.0 - 1.0);
  float a = v_color.a * (1.0 - smoothstep(0.55, 1.0, r));
  if (a < 0.01) discard;
  o_color = vec4(v_color.rgb, a);
}
)";

unsigned link(const char* vs, const char* fs) { return link_program(vs, fs); }

int loc(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

static_assert(kMaxLocalLights == 16, "the lit shader's light arrays hold 16");

enum LitLoc { kModel, kNormalMat, kColor, kEmission, kLook, kSpec, kShininess, kLocCount };
static_assert(kLocCount <= 8);

constexpr int kMeshFloatsPerVertex = 10;      // position, normal, colour
constexpr int kParticleFloatsPerVertex = 9;   // position, colour, uv

// Meshes of up to this many vertices and this size in the world (a bounding sphere's radius, metres)
// are drawn in batches: moving them on the CPU costs less than a draw of their own. Bodies, roads
// and buildings stay in their own buffers.
constexpr std::size_t kBatchMaxVertices = 512;
constexpr float kBatchMaxRadius = 1.5f;

// Small meshes are batched by squares of the ground this wide (metres), centred on the origin: a
// batch is culled as a whole and rebuilt only when something in its square changes.
constexpr float kCellSize = 64.0f;
// A batch whose square has had nothing to draw for this many frames gives its buffers back.
constexpr int kCellIdleFrames = 120;
// Flat meshes wider than this (metres, bounding sphere radius; at most a tenth of it high) are the
// ground under everything else: roads, plains. They are drawn after the rest, the highest first,
// so that what stands or lies on them hides their pixels before they are shaded.
constexpr float kBackdropRadius = 100.0f;

constexpr float kShadowHalfExtent = 45.0f;  // metres of ground around the view's focus

// Frustum planes (a, b, c, d with a·x + b·y + c·z + d >= 0 inside) of a GL clip matrix.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    for (auto& p : planes) p /= glm::length(Vec3(p));
  }
  bool sphere_outside(const Vec3& c, float r) const {
    for (const auto& p : planes)
      if (glm::dot(Vec3(p), c) + p.w < -r) return true;
    return false;
  }
};

// Materials that would set the same uniforms draw in one batch, whichever instance they are.
bool same_look(const Material& a, const Material& b) {
  return a.color == b.color && a.emission == b.emission && a.look == b.look && a.metallic == b.metallic &&
         a.smoothness == b.smoothness;
}

const Material kDefaultMaterial{"default", {0.7f, 0.7f, 0.7f, 1.0f}, {0, 0, 0}, MaterialLook::Lit, 0.0f, 0.3f};

float max_axis_scale(const Mat4& m) {
  return std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
}

int look_code(MaterialLook l) {
  switch (l) {
    case MaterialLook::Unlit: return 1;
    case MaterialLook::Glass: return 2;
    case MaterialLook::Emissive: return 3;
    default: return 0;
  }
}

}  // namespace

// [SECTION] meshes on the GPU ------------------------------------------------------------------

struct SceneRenderer::GpuMesh {
  std::weak_ptr<Mesh> owner;
  std::uint64_t version = 0;
  std::uint64_t stamp = 0;  // grows with every upload by this renderer: batches compare it
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei index_count = 0;
  Vec3 center{0, 0, 0};  // bounding sphere, mesh space
  float radius = 0.0f;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};  // bounding box, mesh space
  // Small meshes keep their interleaved vertices and clean indices on the CPU for batching.
  bool small = false;
  std::vector<float> cpu_vertices;
  std::vector<std::uint32_t> cpu_indices;
  ~GpuMesh() {
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
  }
};

struct SceneRenderer::LocalLight {
  Vec3 position, color, direction;
  float range, cos_outer, cos_inner;
  float reach_distance;  // from the camera to the light's sphere of reach, 0 inside it
  float brightness;
};

SceneRenderer::GpuMesh* SceneRenderer::gpu_mesh(const std::shared_ptr<Mesh>& mesh) {
  auto& slot = meshes_[mesh.get()];
  // The address may belong to a new mesh after the old one was freed: compare owners, not pointers.
  const bool same_owner = slot && !slot->owner.owner_before(mesh) && !mesh.owner_before(slot->owner) &&
                          !slot->owner.expired();
  if (slot && same_owner && slot->version == mesh->version()) return slot.get();
  if (!slot) {
    slot = std::make_unique<GpuMesh>();
    make_vertex_array(slot->vao, slot->vbo, {3, 3, 4}, &slot->ibo);
  }
  GpuMesh& g = *slot;
  g.owner = mesh;
  g.version = mesh->version();
  g.stamp = ++uploads_;
  const Mesh& m = *mesh;
  const std::size_t n = m.vertices.size();
  std::vector<float> data;
  data.reserve(n * kMeshFloatsPerVertex);
  Vec3 lo{0}, hi{0};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& p = m.vertices[i];
    const Vec3 nn = i < m.normals.size() ? m.normals[i] : Vec3{0, 0, 0};
    const Vec4 c = i < m.colors.size() ? m.colors[i] : Vec4{1, 1, 1, 1};
    data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, c.r, c.g, c.b, c.a});
    lo = i ? glm::min(lo, p) : p;
    hi = i ? glm::max(hi, p) : p;
  }
  g.lo = lo;
  g.hi = hi;
  g.center = (lo + hi) * 0.5f;
  g.radius = glm::length(hi - lo) * 0.5f;
  // An index past the vertices would read outside the buffer: such a triangle collapses to vertex 0.
  std::vector<std::uint32_t> idx(m.indices.begin(), m.indices.end() - static_cast<std::ptrdiff_t>(m.indices.size() % 3));
  for (auto& i : idx)
    if (i >= n) i = 0;
  g.index_count = static_cast<GLsizei>(n ? idx.size() : 0);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
  g.small = n > 0 && n <= kBatchMaxVertices;
  if (g.small) {
    g.cpu_vertices = std::move(data);
    g.cpu_indices = std::move(idx);
  } else {
    g.cpu_vertices.clear();
    g.cpu_indices.clear();
  }
  return &g;
}

void SceneRenderer::drop_freed_meshes() {
  for (auto it = meshes_.begin(); it != meshes_.end();)
    it = it->second->owner.expired() ? meshes_.erase(it) : std::next(it);
}

// [SECTION] set-up -----------------------------------------------------------------------------

SceneRenderer::SceneRenderer() {
  // Without point or spot lights in the frame, a build of the lit shader without their loop: a
  // software rasteriser pays for the loop's code even when it runs no turn.
  lit_programs_[0] = link(kLitVs, kLitFs);
  const std::string with_lights = std::string(kLitFs).replace(0, std::strlen(kGlslVersion), kGlslVersionWithLights);
  lit_programs_[1] = link(kLitVs, with_lights.c_str());
  sky_program_ = link(kSkyVs, kSkyFs);
  shadow_program_ = link(kShadowVs, kShadowFs);
  particle_program_ = link(kParticleVs, kParticleFs);
  const char* names[kLocCount] = {"u_model", "u_normal_mat", "u_color", "u_emission", "u_look", "u_spec", "u_shininess"};
  for (int v = 0; v < 2; ++v)
    for (int i = 0; i < kLocCount; ++i) lit_locs_[v][i] = loc(lit_programs_[v], names[i]);
  const char* light_names[4] = {"u_light_count", "u_light_pos", "u_light_color", "u_light_dir"};
  for (int i = 0; i < 4; ++i) light_loc_[i] = loc(lit_programs_[1], light_names[i]);
  local_lights_.reserve(64);
  glGenVertexArrays(1, &empty_vao_);

  glGenTextures(1, &shadow_tex_);
  glBindTexture(GL_TEXTURE_2D, shadow_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  shadow_allocated_ = shadow_size_;
  set_clamped_sampling(GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &shadow_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    log_error("GL shadow map framebuffer is incomplete: shadows are off");
    shadows_enabled_ = false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  make_vertex_array(particle_vao_, particle_vbo_, {3, 4, 2});
  frame_ = std::make_unique<Frame>();

  text_ = std::make_unique<Text3DPass>();
}

SceneRenderer::~SceneRenderer() {
  text_.reset();
  cells_.clear();
  meshes_.clear();
  drop_target();
  glDeleteProgram(lit_programs_[0]);
  glDeleteProgram(lit_programs_[1]);
  glDeleteProgram(sky_program_);
  glDeleteProgram(shadow_program_);
  glDeleteProgram(particle_program_);
  glDeleteVertexArrays(1, &empty_vao_);
  glDeleteFramebuffers(1, &shadow_fbo_);
  glDeleteTextures(1, &shadow_tex_);
  glDeleteBuffers(1, &particle_vbo_);
  glDeleteVertexArrays(1, &particle_vao_);
}

// [SECTION] the frame's state -------------------------------------------------------------------

// One sub-mesh drawn on its own from its mesh's buffers.
struct SceneRenderer::Item {
  GpuMesh* gpu;
  Mat4 model;
  const Material* material;  // nullptr: the default look
  std::uint32_t first, count;
  float distance;  // from the camera to the centre of its bounds
  float radius;    // of its bounds, world
  float top;       // the highest world y of its bounds
  bool flat;       // its bounds are at most a tenth of their radius high
  bool casts;
  bool in_view;    // false: only its shadow is drawn
};

// The small meshes of one square of the ground, moved into world space on the CPU into one buffer
// and kept on the GPU until what lies in the square changes. Indices are ordered casters first,
// each part by look, so the shadow pass draws one range and each look at most two.
struct SceneRenderer::Cell {
  struct Member {
    const GpuMesh* gpu;
    std::uint64_t stamp;
    Mat4 model;
    std::uint32_t first, count;
    int look;
    bool casts;
    bool operator==(const Member&) const = default;
  };
  std::vector<Member> members;   // as built into the buffers
  std::vector<Member> incoming;  // this frame's
  std::vector<const Material*> looks;  // this frame's: the first material of each look
  struct Range {
    GLsizei first[2] = {0, 0}, count[2] = {0, 0};  // casters, then the rest, in indices
  };
  std::vector<Range> ranges;  // by look
  GLsizei caster_indices = 0;
  Vec3 center{0, 0, 0};
  float radius = 0.0f;
  int idle_frames = 0;
  GLuint vao = 0, vbo = 0, ibo = 0;
  ~Cell() {
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
  }
};

struct SceneRenderer::Frame {
  const Lighting* lighting = nullptr;
  int width = 0, height = 0;        // pixels drawn into (the window's times the render scale)
  int out_width = 0, out_height = 0;  // pixels of the framebuffer the frame ends up in
  GLint out_fbo = 0, target_fbo = 0;
  Vec3 eye{0}, fwd{0, 0, 1}, up{0, 1, 0}, right{1, 0, 0};
  Frustum frustum{Mat4(1.0f)};
  float draw_distance = 0.0f;
  // The fog as drawn: the scene's, pulled in to end at a nearer draw distance so that what lies
  // beyond it fades out instead of vanishing at the edge.
  float fog_start = 0.0f, fog_end = 0.0f;
  Light* sun = nullptr;
  Vec3 sun_dir{0, -1, 0}, sun_color{0};
  bool shadows = false;
  Mat4 light_vp{1.0f};
  std::vector<Item> items, glass;
  std::vector<Cell*> cells;
  struct Draw {
    bool backdrop;
    float order;  // distance for the rest, minus the top for backdrops
    const Item* item;
    Cell* cell;
    int look;
  };
  std::vector<Draw> draws;
};

// [SECTION] the frame ------------------------------------------------------------------------------

void SceneRenderer::draw(Engine& e, int width, int height) {
  stats_ = {};
  view_ = {};
  view_.width = width;
  view_.height = height;
  if (++frames_ % 120 == 0) drop_freed_meshes();
  Frame& f = *frame_;
  f.lighting = &e.lighting();
  begin_target(f, width, height);
  if (Camera* cam = pick_camera(e); cam && width > 0 && height > 0) {
    set_view(f, *cam);
    gather_lights(e, f);
    gather_meshes(e, f);
    draw_shadow_map(f);
    draw_opaque(f);
    draw_sky(f);
    draw_text(e, f);
    draw_glass(f);
    draw_particles(e, f);
  }
  end_target(f);
  glBindVertexArray(0);
  glUseProgram(0);
}

// --- the target: the window's framebuffer, or a smaller one scaled up into it ---

void SceneRenderer::begin_target(Frame& f, int width, int height) {
  f.out_width = width;
  f.out_height = height;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &f.out_fbo);
  f.width = std::max(1, static_cast<int>(std::lround(width * render_scale_)));
  f.height = std::max(1, static_cast<int>(std::lround(height * render_scale_)));
  if (width <= 0 || height <= 0 || (f.width >= width && f.height >= height)) {
    f.width = width;
    f.height = height;
    f.target_fbo = f.out_fbo;
  } else {
    if (target_w_ != f.width || target_h_ != f.height) {
      drop_target();
      glGenFramebuffers(1, &target_fbo_);
      glGenRenderbuffers(2, target_rb_);
      glBindRenderbuffer(GL_RENDERBUFFER, target_rb_[0]);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, f.width, f.height);
      glBindRenderbuffer(GL_RENDERBUFFER, target_rb_[1]);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, f.width, f.height);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_rb_[0]);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_rb_[1]);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log_error("GL scaled framebuffer is incomplete: drawing at full size");
        render_scale_ = 1.0f;
        drop_target();
        f.width = width;
        f.height = height;
      } else {
        target_w_ = f.width;
        target_h_ = f.height;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(f.out_fbo));
    }
    f.target_fbo = target_fbo_ ? static_cast<GLint>(target_fbo_) : f.out_fbo;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(f.target_fbo));
  glViewport(0, 0, f.width, f.height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);  // generated geometry does not promise a winding
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const Vec3 clear = f.lighting->clear_color;
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::end_target(Frame& f) {
  if (f.target_fbo != f.out_fbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(f.target_fbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(f.out_fbo));
    glBlitFramebuffer(0, 0, f.width, f.height, 0, 0, f.out_width, f.out_height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(f.out_fbo));
  glViewport(0, 0, f.out_width, f.out_height);
}

void SceneRenderer::drop_target() {
  if (target_fbo_) glDeleteFramebuffers(1, &target_fbo_);
  if (target_rb_[0]) glDeleteRenderbuffers(2, target_rb_);
  target_fbo_ = 0;
  target_rb_[0] = target_rb_[1] = 0;
  target_w_ = target_h_ = 0;
}

void SceneRenderer::set_shadow_map_size(int texels) { shadow_size_ = std::clamp(texels, kMinShadowMapSize, kMaxShadowMapSize); }

void SceneRenderer::set_render_scale(float scale) {
  render_scale_ = std::isfinite(scale) ? clamp(scale, kMinRenderScale, 1.0f) : 1.0f;
}

// --- the camera and the lights ---

Camera* SceneRenderer::pick_camera(Engine& e) {
  // The enabled one with the highest depth (the first of equals).
  Camera* cam = nullptr;
  e.for_each_component<Camera>([&](Camera& c) {
    if (c.is_active_and_enabled() && (!cam || c.depth > cam->depth)) cam = &c;
  });
  return cam;
}

void SceneRenderer::set_view(Frame& f, const Camera& cam) {
  const Quat rot = cam.node().rotation();
  f.eye = cam.node().position();
  f.fwd = rot * kForward;
  f.up = rot * kUp;
  f.right = rot * kRight;
  view_.valid = true;
  view_.position = f.eye;
  view_.forward = f.fwd;
  // Left-handed: +X right, +Y up, looking along +Z.
  view_.view = glm::lookAtLH(f.eye, f.eye + f.fwd, f.up);
  const float near_clip = std::max(cam.near_clip, 0.01f);
  const float far_clip = std::max(cam.far_clip, near_clip + 0.1f);
  view_.projection = glm::perspectiveLH_NO(glm::radians(clamp(cam.field_of_view, 1.0f, 179.0f)),
                                           static_cast<float>(f.out_width) / static_cast<float>(f.out_height),
                                           near_clip, far_clip);
  view_.view_projection = view_.projection * view_.view;
  f.frustum = Frustum(view_.view_projection);
  // Past the end of the fog everything is the fog's colour: nothing there needs drawing.
  const Lighting& L = *f.lighting;
  f.draw_distance = far_clip;
  if (L.fog && L.fog_end > 0.0f) f.draw_distance = std::min(f.draw_distance, L.fog_end);
  if (draw_distance_ > 0.0f) f.draw_distance = std::min(f.draw_distance, draw_distance_);
  f.fog_start = L.fog_start;
  f.fog_end = L.fog_end;
  if (L.fog && draw_distance_ > 0.0f && f.draw_distance == draw_distance_ && draw_distance_ < L.fog_end) {
    const float k = f.draw_distance / L.fog_end;
    f.fog_start = L.fog_start * k;
    f.fog_end = f.draw_distance;
  }
}

void SceneRenderer::gather_lights(Engine& e, Frame& f) {
  // The sun: the first active directional light; the point and spot lights whose reach touches
  // the view.
  f.sun = nullptr;
  local_lights_.clear();
  e.for_each_component<Light>([&](Light& l) {
    if (!l.is_active_and_enabled()) return;
    if (l.type == LightType::Directional) {
      if (!f.sun) f.sun = &l;
      return;
    }
    const Vec3 color = l.color * l.intensity;
    const float brightness = std::max({color.r, color.g, color.b});
    if (!(l.intensity > 0.0f) || !(brightness > 0.0f) || !(l.range > 0.0f)) return;
    const Vec3 p = l.node().position();
    if (f.frustum.sphere_outside(p, l.range)) return;
    LocalLight& ll = local_lights_.emplace_back();
    ll.position = p;
    ll.color = color;
    ll.range = l.range;
    ll.brightness = brightness;
    ll.reach_distance = std::max(glm::length(p - f.eye) - l.range, 0.0f);
    if (l.type == LightType::Spot) {
      // The outer fifth of the cone fades out.
      const float half = glm::radians(clamp(l.spot_angle, 1.0f, 179.0f) * 0.5f);
      ll.direction = glm::normalize(l.node().forward());
      ll.cos_outer = std::cos(half);
      ll.cos_inner = std::cos(half * 0.8f);
    } else {
      ll.direction = kForward;
      ll.cos_outer = -2.0f;  // every direction is inside
      ll.cos_inner = -1.5f;
    }
  });
  if (local_lights_.size() > static_cast<std::size_t>(kMaxLocalLights)) {
    const auto nearer = [](const LocalLight& a, const LocalLight& b) {
      if (a.reach_distance != b.reach_distance) return a.reach_distance < b.reach_distance;
      return a.brightness > b.brightness;
    };
    std::nth_element(local_lights_.begin(), local_lights_.begin() + (kMaxLocalLights - 1), local_lights_.end(), nearer);
    local_lights_.resize(kMaxLocalLights);
  }
  stats_.local_lights = static_cast<int>(local_lights_.size());
  for (std::size_t i = 0; i < local_lights_.size(); ++i) {
    const LocalLight& ll = local_lights_[i];
    float* pos = light_pos_ + i * 4;
    float* col = light_color_ + i * 4;
    float* dir = light_dir_ + i * 4;
    pos[0] = ll.position.x, pos[1] = ll.position.y, pos[2] = ll.position.z, pos[3] = 1.0f / ll.range;
    col[0] = ll.color.r, col[1] = ll.color.g, col[2] = ll.color.b, col[3] = ll.cos_inner;
    dir[0] = ll.direction.x, dir[1] = ll.direction.y, dir[2] = ll.direction.z, dir[3] = ll.cos_outer;
  }
  f.sun_dir = f.sun ? glm::normalize(f.sun->node().forward()) : Vec3{0, -1, 0};
  f.sun_color = f.sun ? f.sun->color * f.sun->intensity : Vec3{0, 0, 0};
  f.shadows = shadows_enabled_ && f.sun && f.sun->shadows;
}

// --- the meshes: culled, sorted into those drawn alone and the batches of each square ---

SceneRenderer::Cell& SceneRenderer::cell_at(const Vec3& p) {
  const auto ix = static_cast<std::int64_t>(std::floor(p.x / kCellSize + 0.5f));
  const auto iz = static_cast<std::int64_t>(std::floor(p.z / kCellSize + 0.5f));
  const std::int64_t key = (ix << 32) ^ (iz & 0xffffffff);
  auto& slot = cells_[key];
  if (!slot) {
    slot = std::make_unique<Cell>();
    make_vertex_array(slot->vao, slot->vbo, {3, 3, 4}, &slot->ibo);
  }
  return *slot;
}

void SceneRenderer::gather_meshes(Engine& e, Frame& f) {
  f.items.clear();
  f.glass.clear();
  f.cells.clear();
  for (auto& [key, cell] : cells_) {
    cell->incoming.clear();
    cell->looks.clear();
  }
  e.for_each_component<Renderer>([&](Renderer& r) {
    if (!r.is_active_and_enabled()) return;
    auto* holder = r.object().get_component<MeshHolder>();
    if (!holder || !holder->shared_mesh()) return;
    const auto& mesh = holder->shared_mesh();
    if (mesh->vertices.empty() || mesh->indices.size() < 3) return;
    GpuMesh* g = gpu_mesh(mesh);
    const Mat4 model = r.node().local_to_world();
    const Vec3 center = Vec3(model * Vec4(g->center, 1.0f));
    const float radius = g->radius * max_axis_scale(model);
    const float dist = glm::length(center - f.eye);
    const std::size_t subs = std::max<std::size_t>(mesh->submeshes.size(), 1);
    // Beyond the draw distance nothing of it shows, and it is far outside the shadow map.
    if (dist - radius > f.draw_distance) {
      stats_.culled += static_cast<int>(subs);
      return;
    }
    const bool in_view = !f.frustum.sphere_outside(center, radius);
    Cell* cell = g->small && radius <= kBatchMaxRadius ? &cell_at(center) : nullptr;
    const Vec3 half = (g->hi - g->lo) * 0.5f;
    const float half_height = std::fabs(model[0][1]) * half.x + std::fabs(model[1][1]) * half.y +
                              std::fabs(model[2][1]) * half.z;
    const float top = center.y + half_height;
    const bool flat = 2.0f * half_height <= 0.1f * radius;
    for (std::size_t i = 0; i < subs; ++i) {
      std::uint32_t first = 0, count = static_cast<std::uint32_t>(g->index_count);
      if (!mesh->submeshes.empty()) {
        first = std::min<std::uint32_t>(mesh->submeshes[i].first, count);
        count = std::min<std::uint32_t>(mesh->submeshes[i].count, count - first);
      }
      if (count == 0) continue;
      const Material* mat = r.materials.empty() ? nullptr : r.materials[std::min(i, r.materials.size() - 1)].get();
      const bool is_glass = mat && mat->look == MaterialLook::Glass;
      const bool casts = r.cast_shadows && !is_glass && (!mat || mat->look != MaterialLook::Sky);
      if (cell && !is_glass) {
        const Material* m = mat ? mat : &kDefaultMaterial;
        auto look = std::find_if(cell->looks.begin(), cell->looks.end(), [&](const Material* x) { return same_look(*x, *m); });
        if (look == cell->looks.end()) look = cell->looks.insert(cell->looks.end(), m);
        cell->incoming.push_back({g, g->stamp, model, first, count, static_cast<int>(look - cell->looks.begin()), casts});
        continue;
      }
      const Item it{g, model, mat, first, count, dist, radius, top, flat, casts, in_view};
      if (!in_view) {
        ++stats_.culled;
        // Off-screen casters still throw shadows into the view.
        if (casts) f.items.push_back(it);
        continue;
      }
      (is_glass ? f.glass : f.items).push_back(it);
    }
  });
  // Rebuild the batches whose squares changed; a square left empty draws nothing and, after a
  // while, gives its buffers back.
  for (auto it = cells_.begin(); it != cells_.end();) {
    Cell& c = *it->second;
    if (c.incoming.empty()) {
      c.members.clear();
      if (++c.idle_frames > kCellIdleFrames) {
        it = cells_.erase(it);
        continue;
      }
    } else {
      c.idle_frames = 0;
      if (c.incoming != c.members || c.ranges.size() != c.looks.size()) build_cell(c);
      f.cells.push_back(&c);
    }
    ++it;
  }
}

void SceneRenderer::build_cell(Cell& c) {
  ++stats_.batches_built;
  c.members = c.incoming;
  batch_vertices_.clear();
  batch_indices_.clear();
  std::vector<std::uint32_t> bases;
  bases.reserve(c.members.size());
  Vec3 lo{0}, hi{0};
  for (std::size_t m = 0; m < c.members.size(); ++m) {
    const Cell::Member& it = c.members[m];
    bases.push_back(static_cast<std::uint32_t>(batch_vertices_.size() / kMeshFloatsPerVertex));
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
    const std::vector<float>& v = it.gpu->cpu_vertices;
    for (std::size_t k = 0; k < v.size(); k += kMeshFloatsPerVertex) {
      const Vec3 w = Vec3(it.model * Vec4(v[k], v[k + 1], v[k + 2], 1.0f));
      const Vec3 n = nm * Vec3(v[k + 3], v[k + 4], v[k + 5]);
      batch_vertices_.insert(batch_vertices_.end(), {w.x, w.y, w.z, n.x, n.y, n.z, v[k + 6], v[k + 7], v[k + 8], v[k + 9]});
      lo = (m || k) ? glm::min(lo, w) : w;
      hi = (m || k) ? glm::max(hi, w) : w;
    }
  }
  c.center = (lo + hi) * 0.5f;
  c.radius = glm::length(hi - lo) * 0.5f;
  c.ranges.assign(c.looks.size(), {});
  for (int part = 0; part < 2; ++part) {  // the casters, then the rest
    for (std::size_t look = 0; look < c.looks.size(); ++look) {
      const auto start = static_cast<GLsizei>(batch_indices_.size());
      for (std::size_t m = 0; m < c.members.size(); ++m) {
        const Cell::Member& it = c.members[m];
        if (static_cast<std::size_t>(it.look) != look || it.casts != (part == 0)) continue;
        const auto* idx = it.gpu->cpu_indices.data() + it.first;
        for (std::uint32_t k = 0; k < it.count; ++k) batch_indices_.push_back(bases[m] + idx[k]);
      }
      c.ranges[look].first[part] = start;
      c.ranges[look].count[part] = static_cast<GLsizei>(batch_indices_.size()) - start;
    }
    if (part == 0) c.caster_indices = static_cast<GLsizei>(batch_indices_.size());
  }
  glBindVertexArray(c.vao);
  glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_vertices_.size() * sizeof(float)), batch_vertices_.data(),
               GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_indices_.size() * sizeof(std::uint32_t)),
               batch_indices_.data(), GL_DYNAMIC_DRAW);
  glBindVertexArray(0);
}

// --- the shadow map ---

void SceneRenderer::draw_shadow_map(Frame& f) {
  f.light_vp = Mat4(1.0f);
  if (!f.shadows) return;
  if (shadow_allocated_ != shadow_size_) {
    // A new size: new storage for the same texture, which the framebuffer keeps as its depth.
    glBindTexture(GL_TEXTURE_2D, shadow_tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    shadow_allocated_ = shadow_size_;
  }
  const Vec3 focus = f.eye + Vec3(f.fwd.x, 0.0f, f.fwd.z) * (kShadowHalfExtent * 0.6f);
  const Vec3 light_up = std::fabs(f.sun_dir.y) > 0.99f ? Vec3{0, 0, 1} : kUp;
  Mat4 lv = glm::lookAtLH(focus - f.sun_dir * 150.0f, focus, light_up);
  // Snap the focus to whole texels so that shadows do not crawl while the camera moves.
  const float texel = 2.0f * kShadowHalfExtent / static_cast<float>(shadow_size_);
  Vec4 o = lv * Vec4(0, 0, 0, 1);
  lv = glm::translate(Mat4(1.0f), Vec3(std::round(o.x / texel) * texel - o.x, std::round(o.y / texel) * texel - o.y, 0)) * lv;
  const Mat4 lp = glm::orthoLH_NO(-kShadowHalfExtent, kShadowHalfExtent, -kShadowHalfExtent, kShadowHalfExtent, 1.0f, 400.0f);
  f.light_vp = lp * lv;
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  glViewport(0, 0, shadow_size_, shadow_size_);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(shadow_program_);
  const int u_mvp = loc(shadow_program_, "u_mvp");
  const Frustum light_frustum(f.light_vp);
  auto count_draw = [&](GLsizei indices) {
    ++stats_.draw_calls;
    ++stats_.shadow_draw_calls;
    stats_.triangles += static_cast<int>(indices / 3);
  };
  for (const Item& it : f.items) {
    if (!it.casts || light_frustum.sphere_outside(Vec3(it.model * Vec4(it.gpu->center, 1.0f)), it.radius)) continue;
    const Mat4 mvp = f.light_vp * it.model;
    glUniformMatrix4fv(u_mvp, 1, GL_FALSE, glm::value_ptr(mvp));
    glBindVertexArray(it.gpu->vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(it.count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(it.first) * sizeof(std::uint32_t)));
    count_draw(static_cast<GLsizei>(it.count));
  }
  // Each square's small casters in one draw (the shadow program reads only the positions).
  glUniformMatrix4fv(u_mvp, 1, GL_FALSE, glm::value_ptr(f.light_vp));
  for (Cell* c : f.cells) {
    if (c->caster_indices == 0 || light_frustum.sphere_outside(c->center, c->radius)) continue;
    glBindVertexArray(c->vao);
    glDrawElements(GL_TRIANGLES, c->caster_indices, GL_UNSIGNED_INT, nullptr);
    count_draw(c->caster_indices);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(f.target_fbo));
  glViewport(0, 0, f.width, f.height);
}

// --- the opaque world, near to far ---

void SceneRenderer::use_lit_program(const Frame& f) {
  const Lighting& lighting = *f.lighting;
  const int variant = local_lights_.empty() ? 0 : 1;
  const unsigned lit_program = lit_programs_[variant];
  glUseProgram(lit_program);
  set_uniform(lit_program, "u_view_proj", view_.view_projection);
  set_uniform(lit_program, "u_light_vp", f.light_vp);
  set_uniform(lit_program, "u_sun_dir", f.sun_dir);
  set_uniform(lit_program, "u_sun_color", f.sun_color);
  set_uniform(lit_program, "u_ambient", lighting.ambient_color * lighting.ambient_intensity);
  set_uniform(lit_program, "u_cam_pos", f.eye);
  set_fog_uniforms(lit_program, lighting.fog, lighting.fog_color, f.fog_start, f.fog_end);
  set_uniform(lit_program, "u_shadows", f.shadows ? 1 : 0);
  set_uniform(lit_program, "u_shadow_map", 0);
  if (variant == 1) {
    glUniform1i(light_loc_[0], stats_.local_lights);
    glUniform4fv(light_loc_[1], stats_.local_lights, light_pos_);
    glUniform4fv(light_loc_[2], stats_.local_lights, light_color_);
    glUniform4fv(light_loc_[3], stats_.local_lights, light_dir_);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_tex_);
}

void SceneRenderer::set_material(const Material& m) {
  const int* lit_loc = lit_locs_[local_lights_.empty() ? 0 : 1];
  glUniform4fv(lit_loc[kColor], 1, glm::value_ptr(m.color));
  glUniform3fv(lit_loc[kEmission], 1, glm::value_ptr(m.emission));
  glUniform1i(lit_loc[kLook], look_code(m.look));
  glUniform1f(lit_loc[kSpec], 0.08f + 0.6f * m.metallic * m.smoothness + 0.2f * m.smoothness);
  glUniform1f(lit_loc[kShininess], 8.0f + 120.0f * m.smoothness);
}

void SceneRenderer::draw_item(const Item& it) {
  const int* lit_loc = lit_locs_[local_lights_.empty() ? 0 : 1];
  set_material(it.material ? *it.material : kDefaultMaterial);
  glUniformMatrix4fv(lit_loc[kModel], 1, GL_FALSE, glm::value_ptr(it.model));
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
  glUniformMatrix3fv(lit_loc[kNormalMat], 1, GL_FALSE, glm::value_ptr(nm));
  glBindVertexArray(it.gpu->vao);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(it.count), GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(it.first) * sizeof(std::uint32_t)));
  ++stats_.draw_calls;
  stats_.triangles += static_cast<int>(it.count / 3);
}

void SceneRenderer::draw_opaque(Frame& f) {
  // Near to far, so that the depth test turns away hidden pixels before they are shaded; the
  // flat ground-wide meshes last, what lies highest first (a road before the plain it lies on).
  f.draws.clear();
  for (const Item& it : f.items)
    if (it.in_view) {
      const bool backdrop = it.flat && it.radius > kBackdropRadius;
      f.draws.push_back({backdrop, backdrop ? -it.top : it.distance, &it, nullptr, 0});
    }
  for (Cell* c : f.cells) {
    const float dist = glm::length(c->center - f.eye);
    if (f.frustum.sphere_outside(c->center, c->radius) || dist - c->radius > f.draw_distance) {
      stats_.culled += static_cast<int>(c->members.size());
      continue;
    }
    for (std::size_t look = 0; look < c->ranges.size(); ++look)
      if (c->ranges[look].count[0] + c->ranges[look].count[1] > 0)
        f.draws.push_back({false, dist, nullptr, c, static_cast<int>(look)});
  }
  std::stable_sort(f.draws.begin(), f.draws.end(), [](const Frame::Draw& a, const Frame::Draw& b) {
    return a.backdrop != b.backdrop ? b.backdrop : a.order < b.order;
  });

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  use_lit_program(f);
  const int* lit_loc = lit_locs_[local_lights_.empty() ? 0 : 1];
  bool identity = false;  // the model matrix set is the identity (batches are in world space)
  for (const Frame::Draw& d : f.draws) {
    if (d.item) {
      draw_item(*d.item);
      identity = false;
      continue;
    }
    if (!identity) {
      const Mat4 id4(1.0f);
      const glm::mat3 id3(1.0f);
      glUniformMatrix4fv(lit_loc[kModel], 1, GL_FALSE, glm::value_ptr(id4));
      glUniformMatrix3fv(lit_loc[kNormalMat], 1, GL_FALSE, glm::value_ptr(id3));
      identity = true;
    }
    const Cell::Range& r = d.cell->ranges[static_cast<std::size_t>(d.look)];
    set_material(*d.cell->looks[static_cast<std::size_t>(d.look)]);
    glBindVertexArray(d.cell->vao);
    const void* offsets[2] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.first[0]) * sizeof(std::uint32_t)),
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.first[1]) * sizeof(std::uint32_t))};
    if (r.count[0] > 0 && r.count[1] > 0) {
      glMultiDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT, offsets, 2);
    } else {
      const int part = r.count[0] > 0 ? 0 : 1;
      glDrawElements(GL_TRIANGLES, r.count[part], GL_UNSIGNED_INT, offsets[part]);
    }
    ++stats_.draw_calls;
    stats_.triangles += static_cast<int>((r.count[0] + r.count[1]) / 3);
  }
}

// --- the sky, behind everything: only the pixels nothing else covers are shaded ---

void SceneRenderer::draw_sky(Frame& f) {
  const Lighting& lighting = *f.lighting;
  if (!lighting.sky) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);  // the sky lies at the far plane, where the cleared depth is
  glDepthMask(GL_FALSE);
  glUseProgram(sky_program_);
  set_uniform(sky_program_, "u_inv_view_proj", glm::inverse(view_.view_projection));
  set_uniform(sky_program_, "u_horizon", Vec3(lighting.sky->color));
  set_uniform(sky_program_, "u_zenith", lighting.sky->emission);
  set_uniform(sky_program_, "u_stars", lighting.sky->stars);
  set_uniform(sky_program_, "u_fog", lighting.fog ? 1 : 0);
  set_uniform(sky_program_, "u_fog_color", lighting.fog_color);
  glBindVertexArray(empty_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.draw_calls;
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

// --- 3-D text, on the opaque world and under the glass ---

void SceneRenderer::draw_text(Engine& e, Frame& f) {
  e.for_each_component<Text3D>([&](Text3D& t) {
    if (!t.is_active_and_enabled() || t.text.empty()) return;
    // The text lies on the front face of its object's own mesh (a plate's board), else in the
    // node's own plane.
    float face = 0.0f;
    if (auto* holder = t.object().get_component<MeshHolder>(); holder && holder->shared_mesh()) {
      const auto& mesh = holder->shared_mesh();
      if (!mesh->vertices.empty()) face = std::max(0.0f, gpu_mesh(mesh)->hi.z);
    }
    const Mat4 plane = glm::translate(t.node().local_to_world(), Vec3(0.0f, 0.0f, face));
    const TextAlign align = t.alignment == Text3D::Align::Left    ? TextAlign::Left
                            : t.alignment == Text3D::Align::Right ? TextAlign::Right
                                                                  : TextAlign::Center;
    text_->add(plane, t.text, t.color, t.character_size, align, f.eye);
  });
  const Lighting& lighting = *f.lighting;
  stats_.text_glyphs = static_cast<int>(text_->queued_glyphs());
  stats_.draw_calls += text_->draw(view_.view_projection, f.eye,
                                   {lighting.fog, lighting.fog_color, f.fog_start, f.fog_end});
}

// --- glass, far to near ---

void SceneRenderer::draw_glass(Frame& f) {
  if (f.glass.empty()) return;
  use_lit_program(f);
  std::sort(f.glass.begin(), f.glass.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });
  begin_blended();
  for (const Item& it : f.glass) draw_item(it);
  end_blended();
}

// --- particles ---

void SceneRenderer::draw_particles(Engine& e, Frame& f) {
  particle_scratch_.clear();
  e.for_each_component<ParticleSystem>([&](ParticleSystem& ps) {
    if (!ps.is_active_and_enabled()) return;
    const float half = ps.size * 0.5f;
    const Vec3 rx = f.right * half, uy = f.up * half;
    for (const auto& p : ps.particles()) {
      const float t = p.lifetime > 0.0f ? clamp01(p.age / p.lifetime) : 1.0f;
      const Vec4 c = glm::mix(ps.start_color, ps.end_color, t);
      const Vec3 corners[4] = {p.position - rx - uy, p.position + rx - uy, p.position + rx + uy, p.position - rx + uy};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k : {0, 1, 2, 0, 2, 3})
        particle_scratch_.insert(particle_scratch_.end(),
                                 {corners[k].x, corners[k].y, corners[k].z, c.r, c.g, c.b, c.a, uv[k][0], uv[k][1]});
    }
  });
  if (particle_scratch_.empty()) return;
  begin_blended();
  glUseProgram(particle_program_);
  set_uniform(particle_program_, "u_view_proj", view_.view_projection);
  draw_streamed_triangles(particle_vao_, particle_vbo_, particle_scratch_, kParticleFloatsPerVertex);
  ++stats_.draw_calls;
  end_blended();
}

}  // namespace engine::gl
