/*
 * Draws the interface with Dear ImGui and turns pointer input into button presses, clicks and
 * edits. pointer_down(), pointer_move() and pointer_up() queue events and steer ImGui's mouse;
 * draw() walks the canvases, paints the widgets, records button rectangles in hits and replays the
 * queued events against them. What the user did is collected in State rather than applied at once,
 * and deliver(), to be called after draw(), writes it to the components and runs the clicks. That
 * keeps handlers, which may change or destroy objects, out of the walk over the object tree.
 */
#include "engine/ui/imgui/interface_pass.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <typeinfo>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"

namespace engine::ui_imgui {

namespace {

// Text of 24 px is drawn at half the atlas size; sizes well above 48 are stretched and look soft.
constexpr float kAtlasFontPx = 48.0f;  // fonts are rasterised once at this size and scaled
const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

ImU32 to_u32(const Vec4& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

struct PxRect {
  float x = 0, y = 0, w = 0, h = 0;
  // Edges count as inside, so a point on the border of two touching rects lies in both.
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
};

enum class PointerKind { Down, Move, Up };
struct PointerEvent {
  PointerKind kind;
  std::int64_t id;
  Vec2 pos;
};

// held is the button the press began on. It is kept until release even when the pointer slides
// off, so sliding back on presses the button again.
struct Pointer {
  std::int64_t id = 0;
  Vec2 pos{0, 0};
  bool down = false;
  Ref<Button> held;
};

// Counts UTF-8 characters and gives the byte offset of character n.
std::size_t utf8_offset(const char* s, std::size_t len, int n) {
  int count = 0;
  for (std::size_t i = 0; i < len; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return i;
      ++count;
    }
  return len;
}

int limit_callback(ImGuiInputTextCallbackData* d) {
  const int limit = *static_cast<const int*>(d->UserData);
  // A limit of 0 or less means no limit. The edit event comes after the text has changed, so a
  // long paste is cut as well; characters are dropped from the end, wherever the new ones went in.
  if (limit > 0 && d->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    const std::size_t off = utf8_offset(d->Buf, static_cast<std::size_t>(d->BufTextLen), limit);
    if (off < static_cast<std::size_t>(d->BufTextLen)) d->DeleteChars(static_cast<int>(off), d->BufTextLen - static_cast<int>(off));
  }
  return 0;
}

// A plot: background, the curve with its marker, each series as a polyline, and a caption line
// with the title and each series' latest value.
void draw_plot(ImDrawList* dl, ImFont* font, const Plot& p, const PxRect& r, float scale) {
  dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), to_u32(p.background), 6.0f * scale);
  const float span = p.hi - p.lo;
  // Written as a negated test so that a NaN span is turned away too, before it is divided by. The
  // background stays, without curve or caption.
  if (!(span > 0.0f) || r.w < 4 || r.h < 4) return;
  const float pad = 4.0f * scale, caption = std::min(r.h * 0.3f, 24.0f * scale);
  // With a height of 100 and scale 1, pad is 4 and caption 24, so h is 68: lo lies 96 below the
  // top edge and hi 28 below it, clear of the caption.
  const float x0 = r.x + pad, w = r.w - 2 * pad, y1 = r.y + r.h - pad, h = r.h - 2 * pad - caption;
  auto y_of = [&](float v) { return y1 - std::clamp((v - p.lo) / span, 0.0f, 1.0f) * h; };
  std::vector<ImVec2> pts;
  if (p.curve.size() >= 2) {
    for (std::size_t i = 0; i < p.curve.size(); ++i)
      pts.emplace_back(x0 + w * static_cast<float>(i) / static_cast<float>(p.curve.size() - 1), y_of(p.curve[i]));
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), IM_COL32(150, 150, 160, 200), 0, 1.5f * scale);
    // A negative marker_x hides the marker. Its coordinates are fractions of the plot area from 0
    // to 1, not values between lo and hi.
    if (p.marker_x >= 0.0f)
      dl->AddCircleFilled(ImVec2(x0 + w * std::clamp(p.marker_x, 0.0f, 1.0f), y1 - std::clamp(p.marker_y, 0.0f, 1.0f) * h),
                          4.0f * scale, IM_COL32(255, 200, 40, 255));
  }
  std::string text = p.title;
  for (const auto& sr : p.series) {
    const std::size_t n = sr.size();
    if (n >= 2) {
      pts.clear();
      // The step comes from the capacity, not the current count, so a series fills from the left
      // at a fixed spacing: 51 of 101 samples cover half the width.
      const float step = w / static_cast<float>(sr.capacity() - 1);  // n >= 2, so capacity >= 2
      for (std::size_t i = 0; i < n; ++i) pts.emplace_back(x0 + step * static_cast<float>(i), y_of(sr.at(i)));
      dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), to_u32(sr.color), 0, 1.5f * scale);
    }
    char buf[64];
    const double v = sr.latest();
    // Large values lose their decimals to keep the caption short: 99.5 prints as 99.50 and 123.4
    // as 123. snprintf cuts an entry that does not fit the buffer.
    std::snprintf(buf, sizeof buf, std::abs(v) >= 100.0 ? "  %s %.0f%s" : "  %s %.2f%s", sr.name.c_str(), v, p.unit.c_str());
    text += buf;
  }
  dl->AddText(font, caption * 0.8f, ImVec2(x0, r.y + pad * 0.5f), IM_COL32(230, 232, 238, 255), text.c_str());
}

}  // namespace

struct InterfacePass::State {
  ImGuiContext* ctx = nullptr;
  ImFont* regular = nullptr;
  ImFont* bold = nullptr;
  SDL_Window* window = nullptr;

  // pointers
  std::vector<PointerEvent> events;
  // Outlives a frame, so that a press in one frame can be matched with a release in a later one.
  std::vector<Pointer> pointers;
  struct Hit {
    Ref<Button> button;
    PxRect rect;
  };
  // In drawing order, rebuilt by each draw(); searching it from the back finds the topmost button.
  std::vector<Hit> hits;
  // ImGui's mouse: the first finger down, else the mouse
  Vec2 imgui_pos{-FLT_MAX, -FLT_MAX};
  // imgui_down follows the owning pointer. imgui_latch remembers a press until the next draw(), so
  // a press and release that both fall between two frames still reach ImGui as one frame of button
  // down.
  bool imgui_down = false, imgui_latch = false;
  // The id of the pointer that drives ImGui's mouse; -1 is the real mouse, other ids are fingers.
  std::int64_t imgui_owner = -1;
  int fingers_down = 0;

  // found while drawing, applied by deliver()
  std::vector<Ref<Button>> clicks;
  // pressed_applied holds the buttons whose pressed flag the last deliver() set, so that the next
  // one knows which flags to clear.
  std::vector<Ref<Button>> pressed_now, pressed_applied;
  std::vector<std::function<void()>> work;
  // The fields being edited in this frame and in the one before; a field found just in the older
  // list has lost its focus.
  std::vector<Ref<TextInput>> active_inputs, active_inputs_prev;

  // placement
  float sx = 1, sy = 1;

  PxRect to_px(const RectPlacement::Rect& r) const { return {r.x * sx, r.y * sy, r.w * sx, r.h * sy}; }
  // Finds the pointer or adds it. The reference holds until a later call adds another pointer,
  // which may move the vector's storage.
  Pointer& pointer(std::int64_t id) {
    for (auto& p : pointers)
      if (p.id == id) return p;
    pointers.push_back({id, {0, 0}, false, nullptr});
    return pointers.back();
  }
};

InterfacePass::InterfacePass(void* sdl_window, void* gl_context) : s_(std::make_unique<State>()) {
  IMGUI_CHECKVERSION();
  s_->window = static_cast<SDL_Window*>(sdl_window);
  s_->ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Without file names ImGui writes no settings or log file of its own.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGuiStyle& st = ImGui::GetStyle();
  st.WindowPadding = ImVec2(0, 0);
  st.WindowBorderSize = 0;
  st.FrameRounding = 6;
  st.GrabRounding = 6;
  const std::string regular = std::string(kFontDir) + "DejaVuSans.ttf";
  const std::string bold = std::string(kFontDir) + "DejaVuSans-Bold.ttf";
  // The file is tested first because ImGui may assert on a font file it cannot open.
  if (std::filesystem::exists(regular)) s_->regular = io.Fonts->AddFontFromFileTTF(regular.c_str(), kAtlasFontPx);
  if (!s_->regular) {
    log_error("DejaVu Sans not found in /usr/share/fonts/truetype/dejavu: using ImGui's own font");
    ImFontConfig cfg;
    cfg.SizePixels = kAtlasFontPx;
    s_->regular = io.Fonts->AddFontDefault(&cfg);
  }
  if (std::filesystem::exists(bold)) s_->bold = io.Fonts->AddFontFromFileTTF(bold.c_str(), kAtlasFontPx);
  // Both font pointers are set from here on, so drawing can pick either without a test.
  if (!s_->bold) s_->bold = s_->regular;
  ImGui_ImplSDL2_InitForOpenGL(s_->window, gl_context);
  ImGui_ImplOpenGL3_Init("#version 330 core");
}

InterfacePass::~InterfacePass() {
  // The shutdown calls act on the current context, so it is selected first, and the backends must
  // go before the context that holds their data.
  ImGui::SetCurrentContext(s_->ctx);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(s_->ctx);
}

void InterfacePass::process_event(const void* sdl_event) {
  const auto* ev = static_cast<const SDL_Event*>(sdl_event);
  // Mouse buttons and motion come to us as pointers (see pointer_down); ImGui gets the rest.
  switch (ev->type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      return;
    default:
      ImGui::SetCurrentContext(s_->ctx);
      ImGui_ImplSDL2_ProcessEvent(ev);
  }
}

void InterfacePass::pointer_down(std::int64_t id, Vec2 pos) {
  s_->events.push_back({PointerKind::Down, id, pos});
  if (id != -1) ++s_->fingers_down;
  // The mouse takes ImGui over only while no finger is down. A finger does so if it is the first,
  // or if it already owns the mouse; a second finger reaches the buttons through events but leaves
  // ImGui alone.
  if (id == -1 ? s_->fingers_down == 0 : (s_->fingers_down == 1 || s_->imgui_owner == id)) {
    s_->imgui_owner = id;
    s_->imgui_pos = pos;
    s_->imgui_down = true;
    s_->imgui_latch = true;
  }
}

void InterfacePass::pointer_move(std::int64_t id, Vec2 pos) {
  s_->events.push_back({PointerKind::Move, id, pos});
  // With no finger down a mouse move also takes ownership, so hovering works after a touch.
  if (id == s_->imgui_owner || (id == -1 && s_->fingers_down == 0)) {
    s_->imgui_owner = id;
    s_->imgui_pos = pos;
  }
}

void InterfacePass::pointer_up(std::int64_t id, Vec2 pos) {
  s_->events.push_back({PointerKind::Up, id, pos});
  // Held at zero, so an up without its down cannot drive the count negative and upset the
  // first-finger test.
  if (id != -1) s_->fingers_down = std::max(0, s_->fingers_down - 1);
  if (id == s_->imgui_owner) {
    s_->imgui_pos = pos;
    s_->imgui_down = false;
  }
}

bool InterfacePass::wants_keyboard() const {
  ImGui::SetCurrentContext(s_->ctx);
  // ImGui updates this flag as it runs a frame, so the answer dates from the last draw().
  return ImGui::GetIO().WantTextInput;
}

// [SECTION] drawing ----------------------------------------------------------------------------

namespace {

// Text in a rect, wrapped at its width, each line aligned; centred vertically.
void draw_text(ImDrawList* dl, ImFont* font, float size, const PxRect& r, const std::string& text, ImU32 col,
               TextLabel::Align align) {
  // Sizes below one pixel are unreadable and are skipped before any layout is done.
  if (text.empty() || size < 1.0f) return;
  struct Line {
    const char *b, *e;
    float w;
  };
  std::vector<Line> lines;
  // A rect narrower than the font size still wraps at that size, which leaves room for about one
  // character per line.
  const float wrap = std::max(r.w, size);
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = std::find(p, end, '\n');
    const char* s = p;
    while (s < nl) {
      const char* cut = font->CalcWordWrapPositionA(size / font->FontSize, s, nl, wrap);
      // Always moves on by at least a byte; otherwise a wrap point at the line's start would loop
      // forever.
      if (cut == s) cut = s + 1;
      const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s, cut).x;
      lines.push_back({s, cut, w});
      s = cut;
      while (s < nl && *s == ' ') ++s;
    }
    // An empty line between two newlines is kept with zero width, so it still takes up height. A
    // newline at the very end adds no line.
    if (nl == p) lines.push_back({p, p, 0.0f});
    p = nl < end ? nl + 1 : end;
  }
  // Two lines of size 20 in a height of 100 start at 30 and 50. Text taller than the rect sticks
  // out equally above and below.
  float y = r.y + (r.h - size * static_cast<float>(lines.size())) * 0.5f;
  for (const Line& l : lines) {
    float x = r.x;
    if (align == TextLabel::Align::Center) x = r.x + (r.w - l.w) * 0.5f;
    else if (align == TextLabel::Align::Right) x = r.x + r.w - l.w;
    if (l.e > l.b) dl->AddText(font, size, ImVec2(x, y), col, l.b, l.e);
    y += size;
  }
}

// The few drawn icons the interface asks for by name.
void draw_icon(ImDrawList* dl, const std::string& icon, const PxRect& r, ImU32 col) {
  const ImVec2 c(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
  // k is the icon's half size, so the arrows span 64 percent of the shorter side.
  const float k = std::min(r.w, r.h) * 0.32f;
  if (icon == "arrow-up") dl->AddTriangleFilled({c.x, c.y - k}, {c.x + k, c.y + k}, {c.x - k, c.y + k}, col);
  else if (icon == "arrow-down") dl->AddTriangleFilled({c.x - k, c.y - k}, {c.x + k, c.y - k}, {c.x, c.y + k}, col);
  else if (icon == "arrow-left") dl->AddTriangleFilled({c.x - k, c.y}, {c.x + k, c.y - k}, {c.x + k, c.y + k}, col);
  else if (icon == "arrow-right") dl->AddTriangleFilled({c.x + k, c.y}, {c.x - k, c.y + k}, {c.x - k, c.y - k}, col);
  else if (icon == "steer") {
    dl->AddCircle(c, k * 1.3f, col, 32, k * 0.25f);
    dl->AddCircleFilled(c, k * 0.3f, col);
  } else if (icon == "close") {
    dl->AddLine({c.x - k, c.y - k}, {c.x + k, c.y + k}, col, k * 0.3f);
    dl->AddLine({c.x - k, c.y + k}, {c.x + k, c.y - k}, col, k * 0.3f);
  } else if (icon == "pause") {
    dl->AddRectFilled({c.x - k * 0.8f, c.y - k}, {c.x - k * 0.2f, c.y + k}, col);
    dl->AddRectFilled({c.x + k * 0.2f, c.y - k}, {c.x + k * 0.8f, c.y + k}, col);
  } else if (!icon.empty()) {
    // A name not listed above gets a plain dot; an empty name draws nothing.
    dl->AddCircleFilled(c, k, col);
  }
}

// The interface components of one object, each the first of its kind as get_component would
// find it, gathered in one pass over the object's components: the walk asks an object for seven
// kinds, and a dynamic_cast per kind per component made that the bulk of the pass. A component of
// exactly one of these classes is known by its type alone; any other (game components, or a class
// derived from one of these) is asked with dynamic_cast as before.
struct Widgets {
  RectPlacement* rp = nullptr;
  Canvas* canvas = nullptr;
  Image* img = nullptr;
  Button* btn = nullptr;
  TextLabel* tl = nullptr;
  TextInput* ti = nullptr;
  Slider* sl = nullptr;
  Plot* pl = nullptr;
};

// Returns true for a matching type even when the slot is already filled: the first one stays, and
// the caller need not try the other kinds. The static_cast holds because the dynamic type was just
// found to be T itself.
template <class T> bool take_exact(T*& slot, Component* c, const std::type_info& t) {
  if (t != typeid(T)) return false;
  if (!slot) slot = static_cast<T*>(c);
  return true;
}

template <class T> void take_derived(T*& slot, Component* c) {
  if (!slot) slot = dynamic_cast<T*>(c);
}

Widgets widgets_of(const SceneObject& o) {
  Widgets w;
  for (const auto& up : o.components()) {
    Component* c = up.get();
    // A component on its way out is passed over, so a replacement on the same object can take its
    // slot.
    if (c->being_destroyed()) continue;
    const std::type_info& t = typeid(*c);
    if (take_exact(w.rp, c, t) || take_exact(w.img, c, t) || take_exact(w.tl, c, t) || take_exact(w.btn, c, t) ||
        take_exact(w.canvas, c, t) || take_exact(w.ti, c, t) || take_exact(w.sl, c, t) || take_exact(w.pl, c, t))
      continue;
    take_derived(w.rp, c);
    take_derived(w.canvas, c);
    take_derived(w.img, c);
    take_derived(w.btn, c);
    take_derived(w.tl, c);
    take_derived(w.ti, c);
    take_derived(w.sl, c);
    take_derived(w.pl, c);
  }
  return w;
}

// Starts at the parent, so a canvas does not count as its own ancestor. Nested canvases are
// reached from the outer one's walk; taking them as roots too would draw them twice.
bool has_canvas_ancestor(const SceneObject& o) {
  for (SceneObject* p = o.parent(); p; p = p->parent())
    if (p->get_component<Canvas>()) return true;
  return false;
}

}  // namespace

void InterfacePass::draw(Engine& e, int width, int height) {
  State& s = *s_;
  ImGui::SetCurrentContext(s.ctx);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Our pointers drive ImGui's mouse, so that pushed and touch events act like the mouse.
  io.MousePos = ImVec2(s.imgui_pos.x, s.imgui_pos.y);
  // Set after the backend's new-frame calls, so they cannot overwrite it, and before
  // ImGui::NewFrame(), which reads it. The latch is used up by this one frame.
  io.MouseDown[0] = s.imgui_down || s.imgui_latch;
  for (int i = 1; i < 5; ++i) io.MouseDown[i] = false;
  s.imgui_latch = false;
  if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  ImGui::NewFrame();

  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  // Layout is done in reference units and stretched per axis: a window 1.5 times the reference
  // width gives sx = 1.5, whatever sy is.
  s.sx = W / kReferenceWidth;
  s.sy = H / kReferenceHeight;
  s.hits.clear();
  s.active_inputs.clear();

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(W, H));
  // One bare window covers the whole screen and supplies the draw list. NoBringToFrontOnFocus
  // keeps it behind other ImGui windows when it is clicked.
  ImGui::Begin("##interface", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  std::vector<Canvas*> roots;
  e.for_each_component<Canvas>([&](Canvas& c) {
    if (c.enabled() && !has_canvas_ancestor(c.object())) roots.push_back(&c);
  });
  // Higher sort_order is drawn later and so lies on top, for the eye and for hits alike. The
  // stable sort keeps canvases of equal order in the order they were found.
  std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sort_order < b->sort_order; });

  // Each widget is placed from the frame its parent hands down (RectPlacement::frame_for_children
  // done on the way down), rather than by climbing to the canvas again for every widget.
  using Rect = RectPlacement::Rect;
  // A std::function, because the lambda calls itself by name. An inactive object ends its whole
  // branch.
  std::function<void(SceneObject&, const Rect&)> walk = [&](SceneObject& o, const Rect& frame) {
    if (!o.active_self()) return;
    const Widgets w = widgets_of(o);
    RectPlacement* rp = w.rp;
    // An object without a RectPlacement passes its parent's frame on unchanged, unless it is a
    // canvas, which starts afresh at the full reference size.
    const Rect inner = rp ? rp->rect_in(frame) : (w.canvas ? Rect{0, 0, kReferenceWidth, kReferenceHeight} : frame);
    // A disabled placement hides the object's own widgets, but the children below are still walked
    // within its rect.
    if (rp && rp->enabled()) {
      const PxRect r = s.to_px(inner);
      Image* img = w.img;
      Button* btn = w.btn;
      if (img && !img->enabled()) img = nullptr;
      if (btn && !btn->enabled()) btn = nullptr;
      const float rounding = img ? img->corner_radius * s.sy : 8.0f * s.sy;
      if (img || btn) {
        Vec4 col = img ? img->color : btn->color;
        // Pulls the colour towards mid grey, so both light and dark buttons show the press: white
        // becomes 0.85 and black 0.15.
        if (btn && btn->pressed) col = Vec4(Vec3(col) * 0.7f + 0.15f, col.a);
        if (btn && !btn->interactable) col.a *= 0.5f;
        const float fill = img ? clamp01(img->fill) : 1.0f;
        if (fill > 0.0f && col.a > 0.0f)
          dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w * fill, r.y + r.h), to_u32(col), rounding);
        if (img && !img->icon.empty()) {
          // The icon in white on dark backgrounds, dark on light ones.
          const float lum = 0.3f * col.r + 0.59f * col.g + 0.11f * col.b;
          const Vec3 ic = lum > 0.6f ? Vec3{0.12f, 0.13f, 0.16f} : Vec3{1, 1, 1};
          draw_icon(dl, img->icon, r, to_u32(Vec4(ic, std::max(col.a, 0.8f))));
        }
      }
      // Buttons that are not interactable are listed as well, so they still cover the buttons
      // under them.
      if (btn) s.hits.push_back({btn, r});
      if (TextLabel* tl = w.tl; tl && tl->enabled())
        draw_text(dl, tl->bold ? s.bold : s.regular, tl->font_size * s.sy, r, tl->text, to_u32(tl->color), tl->alignment);
      if (TextInput* ti = w.ti; ti && ti->enabled()) {
        // The component's address makes the ID unique; without it, all fields would share the one
        // made from "##text".
        ImGui::PushID(ti);
        const float font_px = std::max(8.0f, r.h * 0.55f);
        ImGui::SetWindowFontScale(font_px / kAtlasFontPx);
        // Font height plus padding above and below equals the rect's height: at 48 px the font is
        // 26.4 px and each padding 10.8 px.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f * s.sx, std::max(0.0f, (r.h - font_px) * 0.5f)));
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        ImGui::SetNextItemWidth(r.w);
        std::string buf = ti->text();
        int limit = ti->character_limit;
        const bool changed = ImGui::InputTextWithHint("##text", ti->placeholder.c_str(), &buf,
                                                      ImGuiInputTextFlags_CallbackEdit, limit_callback, &limit);
        const bool active = ImGui::IsItemActive();
        ImGui::PopStyleVar();
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopID();
        Ref<TextInput> ref(ti);
        // The edit was made in a copy of the text. The closure keeps its own copy and a Ref, which
        // is asked again in deliver() in case the component has gone by then.
        if (changed) s.work.push_back([ref, buf] { if (auto* t = ref.get()) t->set_text(buf); });
        if (active) s.active_inputs.push_back(ref);
      }
      if (Slider* sl = w.sl; sl && sl->enabled()) {
        ImGui::PushID(sl);
        ImGui::SetWindowFontScale(std::max(8.0f, r.h * 0.5f) / kAtlasFontPx);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, std::max(0.0f, (r.h - r.h * 0.5f) * 0.5f)));
        ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, r.h * 0.6f);
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        ImGui::SetNextItemWidth(r.w);
        Ref<Slider> ref(sl);
        // Puts a range given the wrong way round in order.
        const float lo = std::min(sl->min_value, sl->max_value), hi = std::max(sl->min_value, sl->max_value);
        if (sl->whole_numbers) {
          int v = static_cast<int>(std::lround(sl->value()));
          if (ImGui::SliderInt("##slider", &v, static_cast<int>(std::lround(lo)), static_cast<int>(std::lround(hi)), ""))
            s.work.push_back([ref, v] { if (auto* x = ref.get()) x->set_value(static_cast<float>(v)); });
        } else {
          float v = sl->value();
          if (ImGui::SliderFloat("##slider", &v, lo, hi, ""))
            s.work.push_back([ref, v] { if (auto* x = ref.get()) x->set_value(v); });
        }
        ImGui::PopStyleVar(2);
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopID();
      }
      if (Plot* pl = w.pl; pl && pl->enabled()) draw_plot(dl, s.regular, *pl, r, s.sy);
    }
    for (Node* ch : o.node().children()) walk(ch->object(), inner);
  };
  for (Canvas* c : roots) walk(c->object(), RectPlacement::frame_for_children(c->object().parent()));
  ImGui::End();

  // Text fields that lost focus since the last frame end their edit.
  for (const auto& prev : s.active_inputs_prev) {
    const bool still = std::any_of(s.active_inputs.begin(), s.active_inputs.end(), [&](const Ref<TextInput>& r) { return r == prev; });
    if (!still) {
      Ref<TextInput> ref = prev;
      s.work.push_back([ref] {
        if (auto* t = ref.get()) {
          t->focused = false;
          t->end_edit();
        }
      });
    }
  }
  for (const auto& now : s.active_inputs) {
    Ref<TextInput> ref = now;
    s.work.push_back([ref] { if (auto* t = ref.get()) t->focused = true; });
  }
  s.active_inputs_prev = s.active_inputs;

  // Pointers against this frame's buttons: the topmost (last drawn) button under a pointer wins.
  auto topmost = [&](Vec2 p) -> const State::Hit* {
    for (auto it = s.hits.rbegin(); it != s.hits.rend(); ++it)
      if (it->rect.contains(p)) return &*it;
    return nullptr;
  };
  auto rect_of = [&](const Ref<Button>& b) -> const PxRect* {
    for (const auto& h : s.hits)
      if (h.button == b) return &h.rect;
    return nullptr;
  };
  // Events are replayed in the order they came, so a press and release between two frames still
  // make a click. They are tested against the rects just drawn.
  for (const PointerEvent& ev : s.events) {
    Pointer& p = s.pointer(ev.id);
    p.pos = ev.pos;
    if (ev.kind == PointerKind::Down) {
      p.down = true;
      const State::Hit* h = topmost(ev.pos);
      p.held = h ? h->button : Ref<Button>();
    } else if (ev.kind == PointerKind::Up) {
      if (p.down && p.held) {
        const PxRect* r = rect_of(p.held);
        // A click needs the release to fall on the button where the press began; sliding off first
        // cancels it, as does a button no longer drawn.
        if (r && r->contains(ev.pos)) s.clicks.push_back(p.held);
      }
      p.down = false;
      p.held = nullptr;
    }
  }
  s.events.clear();
  // Lifted fingers are forgotten, since a new touch may bring a new id; the mouse entry stays.
  std::erase_if(s.pointers, [](const Pointer& p) { return p.id != -1 && !p.down; });
  s.pressed_now.clear();
  for (const Pointer& p : s.pointers) {
    if (!p.down || !p.held) continue;
    const PxRect* r = rect_of(p.held);
    if (r && r->contains(p.pos)) s.pressed_now.push_back(p.held);
  }

  // Components that draw their own interface.
  e.run_interface();

  ImGui::Render();
  ImDrawData* dd = ImGui::GetDrawData();
  draw_calls_ = 0;
  // Counts the draw commands in all lists as the pass's draw calls.
  for (int i = 0; i < dd->CmdListsCount; ++i) draw_calls_ += dd->CmdLists[i]->CmdBuffer.Size;
  ImGui_ImplOpenGL3_RenderDrawData(dd);
}

void InterfacePass::deliver() {
  State& s = *s_;
  // Clears the flag on buttons that were pressed last time and no longer are; those still pressed
  // are left as they are.
  for (const auto& b : s.pressed_applied)
    if (Button* x = b.get(); x && std::find(s.pressed_now.begin(), s.pressed_now.end(), b) == s.pressed_now.end())
      x->pressed = false;
  for (const auto& b : s.pressed_now)
    if (Button* x = b.get()) x->pressed = true;
  s.pressed_applied = s.pressed_now;
  // Both lists are moved to locals first, so code run below can add to the State's lists without
  // disturbing these loops.
  auto clicks = std::move(s.clicks);
  s.clicks.clear();
  auto work = std::move(s.work);
  s.work.clear();
  // Edits go before clicks, so a click handler that reads a text field or slider finds this
  // frame's value.
  for (auto& fn : work) fn();
  for (const auto& b : clicks)
    if (Button* x = b.get(); x && x->object().active_in_hierarchy() && x->enabled()) x->click();
}

}  // namespace engine::ui_imgui
