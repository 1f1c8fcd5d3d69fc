#include "engine/gl/text3d_pass.h"

#include <epoxy/gl.h>
// The rasteriser and packer are compiled into libstb (Dear ImGui links the same copy): the header
// only, no STB_TRUETYPE_IMPLEMENTATION here.
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/gl/draw_util.h"
#include "engine/gl/program.h"
#include "engine/platform/log.h"

namespace engine::gl {

namespace {

const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kAtlasSize = 1024;   // texels, square, one channel
constexpr float kGlyphPx = 64.0f;  // line height the glyphs are rasterised at
// Free texels around each glyph, so that the smaller mip levels of a far text do not pick up its
// neighbours (level 3 still has most of a texel of gap).
constexpr int kPadding = 6;
constexpr int kMaxMipLevel = 4;

struct Range {
  int first, count;
};
constexpr Range kRanges[2] = {{0x20, 0x7F - 0x20}, {0xA0, 0x100 - 0xA0}};

const char* kVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_view_proj;
uniform vec3 u_eye;
out vec4 v_color;
out vec2 v_uv;
out float v_dist;
void main() {
  vec3 to_eye = u_eye - a_pos;
  float d = length(to_eye);
  // Towards the viewer along the view ray: the depth changes, the place on screen does not.
  float lift = min(0.002 + 0.0002 * d, 0.5 * d);
  vec3 p = a_pos + to_eye * (lift / max(d, 1e-4));
  v_color = a_color;
  v_uv = a_uv;
  v_dist = d;
  gl_Position = u_view_proj * vec4(p, 1.0);
}
)";

const char* kFs = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
in float v_dist;
uniform sampler2D u_atlas;
uniform int u_fog;
uniform vec3 u_fog_color;
uniform float u_fog_start;
uniform float u_fog_end;
out vec4 o_color;
void main() {
  // A little sharper than plain trilinear: a plate is read from a few pixels.
  float a = texture(u_atlas, v_uv, -0.5).r * v_color.a;
  if (a < 0.01) discard;
  vec3 rgb = v_color.rgb;
  if (u_fog == 1) {
    float f = clamp((v_dist - u_fog_start) / max(u_fog_end - u_fog_start, 0.001), 0.0, 1.0);
    rgb = mix(rgb, u_fog_color, f);
  }
  o_color = vec4(rgb, a);
}
)";

// Next code point of a UTF-8 string; a malformed sequence gives '?' and skips one byte.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  int extra = 0;
  std::uint32_t cp = c;
  if (c < 0x80) extra = 0;
  else if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
  else {
    ++i;
    return '?';
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + static_cast<std::size_t>(k) >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return '?';
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

// [SECTION] the font -------------------------------------------------------------------------------

struct Text3DPass::Font {
  std::vector<unsigned char> ttf;  // stb_truetype reads the file in place: kept for kerning
  stbtt_fontinfo info{};
  stbtt_packedchar chars[2][0x100]{};
  float scale = 0;          // font units to atlas pixels
  float ascent_px = 0;      // above the baseline
  float line_advance_px = 0;

  // Index of cp into chars, or of '?' for what the atlas does not hold.
  const stbtt_packedchar& glyph(std::uint32_t cp, int& range, int& index) const {
    for (int r = 0; r < 2; ++r)
      if (cp >= static_cast<std::uint32_t>(kRanges[r].first) &&
          cp < static_cast<std::uint32_t>(kRanges[r].first + kRanges[r].count)) {
        range = r;
        index = static_cast<int>(cp) - kRanges[r].first;
        return chars[r][index];
      }
    range = 0;
    index = '?' - kRanges[0].first;
    return chars[0][index];
  }
  std::uint32_t shown(std::uint32_t cp) const {
    int r = 0, i = 0;
    glyph(cp, r, i);
    return static_cast<std::uint32_t>(kRanges[r].first + i);
  }
};

Text3DPass::Text3DPass() {
  auto font = std::make_unique<Font>();
  std::ifstream in(kFontPath, std::ios::binary);
  font->ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (font->ttf.empty() || !stbtt_InitFont(&font->info, font->ttf.data(), stbtt_GetFontOffsetForIndex(font->ttf.data(), 0))) {
    log_error(std::string("3-D text is off: cannot read the font ") + kFontPath);
    return;
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kAtlasSize) * kAtlasSize);
  stbtt_pack_context pack;
  bool packed = stbtt_PackBegin(&pack, pixels.data(), kAtlasSize, kAtlasSize, 0, kPadding, nullptr) != 0;
  for (int r = 0; packed && r < 2; ++r)
    packed = stbtt_PackFontRange(&pack, font->ttf.data(), 0, kGlyphPx, kRanges[r].first, kRanges[r].count,
                                 font->chars[r]) != 0;
  if (packed) stbtt_PackEnd(&pack);
  if (!packed) {
    log_error("3-D text is off: the glyphs do not fit the atlas");
    return;
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);
  font->scale = stbtt_ScaleForPixelHeight(&font->info, kGlyphPx);
  font->ascent_px = static_cast<float>(ascent) * font->scale;
  font->line_advance_px = static_cast<float>(ascent - descent + gap) * font->scale;
  font_ = std::move(font);

  program_ = link_program(kVs, kFs);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kMaxMipLevel);
  glGenerateMipmap(GL_TEXTURE_2D);
  set_clamped_sampling(GL_LINEAR_MIPMAP_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);

  make_vertex_array(vao_, vbo_, {3, 4, 2});  // position, colour, uv
  static_assert(kFloatsPerVertex == 3 + 4 + 2);
}

Text3DPass::~Text3DPass() {
  if (!texture_) return;
  glDeleteTextures(1, &texture_);
  glDeleteProgram(program_);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
}

// [SECTION] laying out ------------------------------------------------------------------------------

void Text3DPass::add(const Mat4& m, std::string_view text, const Vec4& color, float character_size, TextAlign align,
                     const Vec3& eye) {
  if (!ready() || text.empty() || !(character_size > 0.0f) || color.a <= 0.0f) return;
  const glm::mat3 basis(m);
  const float det = glm::determinant(basis);
  if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return;
  // The readable side is where the plane's +Z goes; the inverse transpose keeps it a normal under
  // any scale, a mirroring one included.
  const Vec3 normal = glm::transpose(glm::inverse(basis)) * Vec3{0, 0, 1};
  const Vec3 origin = Vec3(m[3]);
  if (glm::dot(normal, eye - origin) <= 0.0f) return;

  const Font& f = *font_;
  const float k = character_size / kGlyphPx;  // metres per atlas pixel, in the plane
  // Split into lines and decode each once.
  std::vector<std::vector<std::uint32_t>> lines(1);
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t cp = next_code_point(text, i);
    if (cp == '\n') lines.emplace_back();
    else if (cp != '\r') lines.back().push_back(f.shown(cp));
  }
  const float block_px = kGlyphPx + static_cast<float>(lines.size() - 1) * f.line_advance_px;
  float baseline = block_px * 0.5f - f.ascent_px;  // pixels above the origin, first line
  for (const auto& line : lines) {
    // The width first, for the alignment.
    float width = 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
      int r = 0, g = 0;
      width += f.glyph(line[j], r, g).xadvance;
      if (j + 1 < line.size())
        width += f.scale * static_cast<float>(stbtt_GetCodepointKernAdvance(&f.info, static_cast<int>(line[j]),
                                                                            static_cast<int>(line[j + 1])));
    }
    float x = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? -width * 0.5f : -width;
    float y = 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
      int r = 0, g = 0;
      f.glyph(line[j], r, g);
      stbtt_aligned_quad q;
      stbtt_GetPackedQuad(f.chars[r], kAtlasSize, kAtlasSize, g, &x, &y, &q, 0);
      if (j + 1 < line.size())
        x += f.scale * static_cast<float>(stbtt_GetCodepointKernAdvance(&f.info, static_cast<int>(line[j]),
                                                                        static_cast<int>(line[j + 1])));
      if (q.x1 <= q.x0 || q.y1 <= q.y0) continue;  // a space
      // Reading space (u to the viewer's right, v up) to the plane: x = -u, y = v.
      const auto corner = [&](float u, float qy) {
        return Vec3(m * Vec4(-u * k, (baseline - qy) * k, 0.0f, 1.0f));
      };
      const Vec3 p[4] = {corner(q.x0, q.y1), corner(q.x1, q.y1), corner(q.x1, q.y0), corner(q.x0, q.y0)};
      const float uv[4][2] = {{q.s0, q.t1}, {q.s1, q.t1}, {q.s1, q.t0}, {q.s0, q.t0}};
      for (int c : {0, 1, 2, 0, 2, 3})
        vertices_.insert(vertices_.end(),
                         {p[c].x, p[c].y, p[c].z, color.r, color.g, color.b, color.a, uv[c][0], uv[c][1]});
    }
    baseline -= f.line_advance_px;
  }
}

// [SECTION] drawing ---------------------------------------------------------------------------------

int Text3DPass::draw(const Mat4& view_projection, const Vec3& eye, const Fog& fog) {
  if (vertices_.empty()) return 0;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  begin_blended();
  glUseProgram(program_);
  set_uniform(program_, "u_view_proj", view_projection);
  set_uniform(program_, "u_eye", eye);
  set_fog_uniforms(program_, fog.on, fog.color, fog.start, fog.end);
  // Unit 1: unit 0 holds the shadow map the glass after us still samples.
  set_uniform(program_, "u_atlas", 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, texture_);
  draw_streamed_triangles(vao_, vbo_, vertices_, kFloatsPerVertex);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  end_blended();
  vertices_.clear();
  return 1;
}

}  // namespace engine::gl
