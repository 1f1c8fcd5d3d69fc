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
  gl_Position = vec4(p, 0.0, 1.0);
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

constexpr int kShadowSize = 1024;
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

struct SceneRenderer::Item {
  GpuMesh* gpu;
  Mat4 model;
  const Material* material;
  std::uint32_t first, count;
  float distance;  // from the camera, for sorting glass
  bool casts;
  bool batched;    // drawn with others from the CPU copy of a small mesh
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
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
  make_vertex_array(batch_vao_, batch_vbo_, {3, 3, 4}, &batch_ibo_);
  make_vertex_array(shadow_batch_vao_, shadow_batch_vbo_, {3}, &shadow_batch_ibo_);

  text_ = std::make_unique<Text3DPass>();
}

SceneRenderer::~SceneRenderer() {
  text_.reset();
  meshes_.clear();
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
  const unsigned buffers[] = {batch_vbo_, batch_ibo_, shadow_batch_vbo_, shadow_batch_ibo_};
  glDeleteBuffers(4, buffers);
  glDeleteVertexArrays(1, &batch_vao_);
  glDeleteVertexArrays(1, &shadow_batch_vao_);
}

// [SECTION] the frame --------------------------------------------------------------------------

void SceneRenderer::draw(Engine& e, int width, int height) {
  stats_ = {};
  view_ = {};
  view_.width = width;
  view_.height = height;
  if (++frames_ % 120 == 0) drop_freed_meshes();
  const Lighting& lighting = e.lighting();

  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);  // generated geometry does not promise a winding
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const Vec3 clear = lighting.clear_color;
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The camera: the enabled one with the highest depth (the first of equals).
  Camera* cam = nullptr;
  for (Camera* c : e.find_components<Camera>())
    if (c->is_active_and_enabled() && (!cam || c->depth > cam->depth)) cam = c;
  if (!cam || width <= 0 || height <= 0) return;

  const Vec3 eye = cam->node().position();
  const Quat rot = cam->node().rotation();
  const Vec3 fwd = rot * kForward, up = rot * kUp;
  view_.valid = true;
  view_.position = eye;
  view_.forward = fwd;
  // Left-handed: +X right, +Y up, looking along +Z.
  view_.view = glm::lookAtLH(eye, eye + fwd, up);
  const float near_clip = std::max(cam->near_clip, 0.01f);
  view_.projection = glm::perspectiveLH_NO(glm::radians(clamp(cam->field_of_view, 1.0f, 179.0f)),
                                           static_cast<float>(width) / static_cast<float>(height), near_clip,
                                           std::max(cam->far_clip, near_clip + 0.1f));
  view_.view_projection = view_.projection * view_.view;
  const Frustum frustum(view_.view_projection);

  // The sun: the first active directional light; the point and spot lights whose reach touches
  // the view.
  Light* sun = nullptr;
  local_lights_.clear();
  for (Light* l : e.find_components<Light>()) {
    if (!l->is_active_and_enabled()) continue;
    if (l->type == LightType::Directional) {
      if (!sun) sun = l;
      continue;
    }
    const Vec3 color = l->color * l->intensity;
    const float brightness = std::max({color.r, color.g, color.b});
    if (!(l->intensity > 0.0f) || !(brightness > 0.0f) || !(l->range > 0.0f)) continue;
    const Vec3 p = l->node().position();
    if (frustum.sphere_outside(p, l->range)) continue;
    LocalLight& ll = local_lights_.emplace_back();
    ll.position = p;
    ll.color = color;
    ll.range = l->range;
    ll.brightness = brightness;
    ll.reach_distance = std::max(glm::length(p - eye) - l->range, 0.0f);
    if (l->type == LightType::Spot) {
      // The outer fifth of the cone fades out.
      const float half = glm::radians(clamp(l->spot_angle, 1.0f, 179.0f) * 0.5f);
      ll.direction = glm::normalize(l->node().forward());
      ll.cos_outer = std::cos(half);
      ll.cos_inner = std::cos(half * 0.8f);
    } else {
      ll.direction = kForward;
      ll.cos_outer = -2.0f;  // every direction is inside
      ll.cos_inner = -1.5f;
    }
  }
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
  const Vec3 sun_dir = sun ? glm::normalize(sun->node().forward()) : Vec3{0, -1, 0};
  const Vec3 sun_color = sun ? sun->color * sun->intensity : Vec3{0, 0, 0};

  // Gather the sub-meshes.
  std::vector<Item> opaque, glass;
  for (Renderer* r : e.find_components<Renderer>()) {
    if (!r->is_active_and_enabled()) continue;
    auto* holder = r->object().get_component<MeshHolder>();
    if (!holder || !holder->shared_mesh()) continue;
    const auto& mesh = holder->shared_mesh();
    if (mesh->vertices.empty() || mesh->indices.size() < 3) continue;
    GpuMesh* g = gpu_mesh(mesh);
    const Mat4 model = r->node().local_to_world();
    const Vec3 world_center = Vec3(model * Vec4(g->center, 1.0f));
    const float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
    const bool outside = frustum.sphere_outside(world_center, g->radius * scale);
    const float dist = glm::length(world_center - eye);
    const bool batchable = g->small && g->radius * scale <= kBatchMaxRadius;
    const std::size_t subs = std::max<std::size_t>(mesh->submeshes.size(), 1);
    for (std::size_t i = 0; i < subs; ++i) {
      std::uint32_t first = 0, count = static_cast<std::uint32_t>(g->index_count);
      if (!mesh->submeshes.empty()) {
        first = std::min<std::uint32_t>(mesh->submeshes[i].first, count);
        count = std::min<std::uint32_t>(mesh->submeshes[i].count, count - first);
      }
      if (count == 0) continue;
      const Material* mat = r->materials.empty() ? nullptr : r->materials[std::min(i, r->materials.size() - 1)].get();
      const bool is_glass = mat && mat->look == MaterialLook::Glass;
      Item it{g, model, mat, first, count, dist, r->cast_shadows && !is_glass && (!mat || mat->look != MaterialLook::Sky),
              batchable};
      if (outside) {
        ++stats_.culled;
        // Off-screen casters still throw shadows into the view.
        if (it.casts) opaque.push_back({g, model, nullptr, first, count, -1.0f, true, batchable});
        continue;
      }
      (is_glass ? glass : opaque).push_back(it);
    }
  }

  // --- shadow map ---
  Mat4 light_vp(1.0f);
  const bool shadows = shadows_enabled_ && sun && sun->shadows;
  if (shadows) {
    const Vec3 focus = eye + Vec3(fwd.x, 0.0f, fwd.z) * (kShadowHalfExtent * 0.6f);
    const Vec3 light_up = std::fabs(sun_dir.y) > 0.99f ? Vec3{0, 0, 1} : kUp;
    Mat4 lv = glm::lookAtLH(focus - sun_dir * 150.0f, focus, light_up);
    // Snap the focus to whole texels so that shadows do not crawl while the camera moves.
    const float texel = 2.0f * kShadowHalfExtent / kShadowSize;
    Vec4 o = lv * Vec4(0, 0, 0, 1);
    lv = glm::translate(Mat4(1.0f), Vec3(std::round(o.x / texel) * texel - o.x, std::round(o.y / texel) * texel - o.y, 0)) * lv;
    const Mat4 lp = glm::orthoLH_NO(-kShadowHalfExtent, kShadowHalfExtent, -kShadowHalfExtent, kShadowHalfExtent, 1.0f, 400.0f);
    light_vp = lp * lv;
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(shadow_program_);
    const int u_mvp = loc(shadow_program_, "u_mvp");
    const Frustum light_frustum(light_vp);
    batch_vertices_.clear();
    batch_indices_.clear();
    for (const Item& it : opaque) {
      if (!it.casts) continue;
      const Vec3 c = Vec3(it.model * Vec4(it.gpu->center, 1.0f));
      const float s = std::max({glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
      if (light_frustum.sphere_outside(c, it.gpu->radius * s)) continue;
      if (it.batched) {
        // Only the positions matter here: every small caster goes into one draw.
        const auto base = static_cast<std::uint32_t>(batch_vertices_.size() / 3);
        const std::vector<float>& v = it.gpu->cpu_vertices;
        for (std::size_t k = 0; k < v.size(); k += kMeshFloatsPerVertex) {
          const Vec3 w = Vec3(it.model * Vec4(v[k], v[k + 1], v[k + 2], 1.0f));
          batch_vertices_.insert(batch_vertices_.end(), {w.x, w.y, w.z});
        }
        const auto* idx = it.gpu->cpu_indices.data() + it.first;
        for (std::uint32_t k = 0; k < it.count; ++k) batch_indices_.push_back(base + idx[k]);
        continue;
      }
      const Mat4 mvp = light_vp * it.model;
      glUniformMatrix4fv(u_mvp, 1, GL_FALSE, glm::value_ptr(mvp));
      glBindVertexArray(it.gpu->vao);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(it.count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(it.first) * sizeof(std::uint32_t)));
      ++stats_.draw_calls;
      ++stats_.shadow_draw_calls;
      stats_.triangles += static_cast<int>(it.count / 3);
    }
    if (!batch_indices_.empty()) {
      glUniformMatrix4fv(u_mvp, 1, GL_FALSE, glm::value_ptr(light_vp));
      draw_streamed_indexed_triangles(shadow_batch_vao_, shadow_batch_vbo_, shadow_batch_ibo_, batch_vertices_,
                                      batch_indices_);
      ++stats_.draw_calls;
      ++stats_.shadow_draw_calls;
      stats_.triangles += static_cast<int>(batch_indices_.size() / 3);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
  }
  // Shadow-only entries (casters outside the view) are not drawn in colour.
  std::erase_if(opaque, [](const Item& it) { return it.distance < 0.0f; });

  // --- sky ---
  if (lighting.sky) {
    glDisable(GL_DEPTH_TEST);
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
  }

  // --- world ---
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  const int variant = local_lights_.empty() ? 0 : 1;
  const unsigned lit_program = lit_programs_[variant];
  const int* lit_loc = lit_locs_[variant];
  glUseProgram(lit_program);
  set_uniform(lit_program, "u_view_proj", view_.view_projection);
  set_uniform(lit_program, "u_light_vp", light_vp);
  set_uniform(lit_program, "u_sun_dir", sun_dir);
  set_uniform(lit_program, "u_sun_color", sun_color);
  set_uniform(lit_program, "u_ambient", lighting.ambient_color * lighting.ambient_intensity);
  set_uniform(lit_program, "u_cam_pos", eye);
  set_fog_uniforms(lit_program, lighting.fog, lighting.fog_color, lighting.fog_start, lighting.fog_end);
  set_uniform(lit_program, "u_shadows", shadows ? 1 : 0);
  set_uniform(lit_program, "u_shadow_map", 0);
  if (variant == 1) {
    glUniform1i(light_loc_[0], stats_.local_lights);
    glUniform4fv(light_loc_[1], stats_.local_lights, light_pos_);
    glUniform4fv(light_loc_[2], stats_.local_lights, light_color_);
    glUniform4fv(light_loc_[3], stats_.local_lights, light_dir_);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_tex_);

  static const Material kDefault{"default", {0.7f, 0.7f, 0.7f, 1.0f}, {0, 0, 0}, MaterialLook::Lit, 0.0f, 0.3f};
  auto set_material = [&](const Material& m) {
    glUniform4fv(lit_loc[kColor], 1, glm::value_ptr(m.color));
    glUniform3fv(lit_loc[kEmission], 1, glm::value_ptr(m.emission));
    glUniform1i(lit_loc[kLook], look_code(m.look));
    glUniform1f(lit_loc[kSpec], 0.08f + 0.6f * m.metallic * m.smoothness + 0.2f * m.smoothness);
    glUniform1f(lit_loc[kShininess], 8.0f + 120.0f * m.smoothness);
  };
  auto draw_item = [&](const Item& it) {
    set_material(it.material ? *it.material : kDefault);
    glUniformMatrix4fv(lit_loc[kModel], 1, GL_FALSE, glm::value_ptr(it.model));
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
    glUniformMatrix3fv(lit_loc[kNormalMat], 1, GL_FALSE, glm::value_ptr(nm));
    glBindVertexArray(it.gpu->vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(it.count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(it.first) * sizeof(std::uint32_t)));
    ++stats_.draw_calls;
    stats_.triangles += static_cast<int>(it.count / 3);
  };
  // Large meshes one by one from their own buffers; the small ones gathered by look.
  std::vector<std::pair<const Material*, std::vector<const Item*>>> batches;
  for (const Item& it : opaque) {
    if (!it.batched) {
      draw_item(it);
      continue;
    }
    const Material* m = it.material ? it.material : &kDefault;
    auto b = std::find_if(batches.begin(), batches.end(), [&](const auto& x) { return same_look(*x.first, *m); });
    if (b == batches.end()) b = batches.insert(batches.end(), {m, {}});
    b->second.push_back(&it);
  }
  if (!batches.empty()) {
    const Mat4 identity(1.0f);
    const glm::mat3 identity3(1.0f);
    glUniformMatrix4fv(lit_loc[kModel], 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix3fv(lit_loc[kNormalMat], 1, GL_FALSE, glm::value_ptr(identity3));
    for (const auto& [mat, items] : batches) {
      batch_vertices_.clear();
      batch_indices_.clear();
      for (const Item* it : items) {
        const auto base = static_cast<std::uint32_t>(batch_vertices_.size() / kMeshFloatsPerVertex);
        const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it->model)));
        const std::vector<float>& v = it->gpu->cpu_vertices;
        for (std::size_t k = 0; k < v.size(); k += kMeshFloatsPerVertex) {
          const Vec3 w = Vec3(it->model * Vec4(v[k], v[k + 1], v[k + 2], 1.0f));
          const Vec3 n = nm * Vec3(v[k + 3], v[k + 4], v[k + 5]);
          batch_vertices_.insert(batch_vertices_.end(), {w.x, w.y, w.z, n.x, n.y, n.z, v[k + 6], v[k + 7], v[k + 8], v[k + 9]});
        }
        const auto* idx = it->gpu->cpu_indices.data() + it->first;
        for (std::uint32_t k = 0; k < it->count; ++k) batch_indices_.push_back(base + idx[k]);
      }
      set_material(*mat);
      draw_streamed_indexed_triangles(batch_vao_, batch_vbo_, batch_ibo_, batch_vertices_, batch_indices_);
      ++stats_.draw_calls;
      stats_.triangles += static_cast<int>(batch_indices_.size() / 3);
    }
  }

  // --- 3-D text, on the opaque world and under the glass ---
  for (Text3D* t : e.find_components<Text3D>()) {
    if (!t->is_active_and_enabled() || t->text.empty()) continue;
    // The text lies on the front face of its object's own mesh (a plate's board), else in the
    // node's own plane.
    float face = 0.0f;
    if (auto* holder = t->object().get_component<MeshHolder>(); holder && holder->shared_mesh()) {
      const auto& mesh = holder->shared_mesh();
      if (!mesh->vertices.empty()) face = std::max(0.0f, gpu_mesh(mesh)->hi.z);
    }
    const Mat4 plane = glm::translate(t->node().local_to_world(), Vec3(0.0f, 0.0f, face));
    const TextAlign align = t->alignment == Text3D::Align::Left    ? TextAlign::Left
                            : t->alignment == Text3D::Align::Right ? TextAlign::Right
                                                                   : TextAlign::Center;
    text_->add(plane, t->text, t->color, t->character_size, align, eye);
  }
  stats_.text_glyphs = static_cast<int>(text_->queued_glyphs());
  stats_.draw_calls += text_->draw(view_.view_projection, eye,
                                   {lighting.fog, lighting.fog_color, lighting.fog_start, lighting.fog_end});
  glUseProgram(lit_program);

  // --- glass, far to near ---
  if (!glass.empty()) {
    std::sort(glass.begin(), glass.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });
    begin_blended();
    for (const Item& it : glass) draw_item(it);
    end_blended();
  }

  // --- particles ---
  particle_scratch_.clear();
  const Vec3 right = rot * kRight;
  for (ParticleSystem* ps : e.find_components<ParticleSystem>()) {
    if (!ps->is_active_and_enabled()) continue;
    const float half = ps->size * 0.5f;
    const Vec3 rx = right * half, uy = up * half;
    for (const auto& p : ps->particles()) {
      const float t = p.lifetime > 0.0f ? clamp01(p.age / p.lifetime) : 1.0f;
      const Vec4 c = glm::mix(ps->start_color, ps->end_color, t);
      const Vec3 corners[4] = {p.position - rx - uy, p.position + rx - uy, p.position + rx + uy, p.position - rx + uy};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k : {0, 1, 2, 0, 2, 3})
        particle_scratch_.insert(particle_scratch_.end(),
                                 {corners[k].x, corners[k].y, corners[k].z, c.r, c.g, c.b, c.a, uv[k][0], uv[k][1]});
    }
  }
  if (!particle_scratch_.empty()) {
    begin_blended();
    glUseProgram(particle_program_);
    set_uniform(particle_program_, "u_view_proj", view_.view_projection);
    draw_streamed_triangles(particle_vao_, particle_vbo_, particle_scratch_, kParticleFloatsPerVertex);
    ++stats_.draw_calls;
    end_blended();
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace engine::gl
