#pragma once
// Text3DPass: 3-D text (engine::Text3D) drawn in the world as textured quads, depth-tested against
// what was drawn before it, from a glyph atlas of DejaVu Sans of its own. It needs a current GL
// context for its whole life; SceneRenderer owns one and calls it between the opaque geometry and
// the glass, so that a window in front of a text tints it and a body in front of it hides it.
//
// Where a text lies. Its plane is the plane z = 0 of the matrix handed to add() (SceneRenderer
// passes the node's local-to-world, moved onto the front face of the object's own mesh). The text
// reads from the side the plane's +Z points to (the node's forward): a viewer looking at it along
// -Z sees it the right way round, with the lines running along the plane's -X (the viewer's right)
// and up along +Y. From behind (the viewer on the -Z side) nothing is drawn, as for a plate's back.
//
// Size. character_size is the height of one line in metres (the font's ascent to descent, before the
// matrix' own scale). For DejaVu Sans the capitals are 0.63 of that (0.73 em of a 1.16 em line).
// Lines break at '\n'; each is aligned on its own (Left: it starts at the origin, Right: it ends
// there, Center: centred on it) and the block of lines is centred vertically on the origin.
//
// Depth. The text is pulled towards the viewer along the view ray, by 2 mm plus 0.2 mm per metre of
// distance: enough to win over the surface it is printed on at any distance the 24-bit depth buffer
// resolves, too little to come through anything in front of that surface. Moving along the ray
// changes the depth only, never where the text lands on screen.
//
// Characters: printable ASCII and Latin-1 (U+0020..U+007E, U+00A0..U+00FF), UTF-8 decoded; others
// show as '?'. Without /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf one error is logged and no
// 3-D text is drawn.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine::gl {

enum class TextAlign { Left, Center, Right };

class Text3DPass {
 public:
  Text3DPass();
  ~Text3DPass();
  Text3DPass(const Text3DPass&) = delete;
  Text3DPass& operator=(const Text3DPass&) = delete;

  // False when the font could not be loaded: add() and draw() do nothing.
  bool ready() const { return texture_ != 0; }

  // Queues one text for this frame's draw. plane_to_world places the text (see above); eye is the
  // camera position, used to skip a text seen from behind.
  void add(const Mat4& plane_to_world, std::string_view text, const Vec4& color, float character_size, TextAlign align,
           const Vec3& eye);

  struct Fog {
    bool on = false;
    Vec3 color{0, 0, 0};
    float start = 0, end = 0;  // metres
  };
  // Draws what was queued since the last draw into the current framebuffer, blended, depth-tested,
  // without writing depth; clears the queue. Returns the draw calls made (0 or 1).
  int draw(const Mat4& view_projection, const Vec3& eye, const Fog& fog);

  // Glyph quads queued right now (one per visible character).
  std::size_t queued_glyphs() const { return vertices_.size() / kFloatsPerVertex / 6; }

 private:
  struct Font;
  static constexpr int kFloatsPerVertex = 9;  // position, colour, uv
  std::unique_ptr<Font> font_;
  unsigned program_ = 0, texture_ = 0, vao_ = 0, vbo_ = 0;
  std::vector<float> vertices_;
};

}  // namespace engine::gl
