/*
 * Measures a run by steering the player's car around a list of points and timing the frames.
 * BenchmarkRun::start loads the route and creates the driver; during a frame on_frame stores the
 * physics time and holds the input axes, then after_frame hands over the wall time since its
 * previous call. Samples from the warm-up are dropped. At the end, report reduces the rest to a
 * summary, prints it and appends a CSV row. start must succeed first, because after_frame and
 * report use the pointers it sets.
 */
#include "app/game_benchmark.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/content.h"
#include "vehicle/car_controller.h"

namespace {

// The steady clock does not jump when the system time is changed; only differences between two
// readings mean anything.
double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool read_number(const nlohmann::json& j, const char* key, float lo, float hi, float& out, std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return true;  // the default stands
  // Both bounds are allowed values. The check is made on the double, before narrowing to float,
  // and a rejected value leaves out untouched.
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo || it->get<double>() > hi) {
    error = std::string(key) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = it->get<float>();
  return true;
}

}  // namespace

bool load_benchmark_route(BenchmarkRoute& out, std::string& error) {
  nlohmann::json j;
  if (!engine::load_content_json("benchmark.json", j, error)) return false;
  // Everything is read into r and moved to out only at the end, so a failed load leaves the
  // caller's route as it was.
  BenchmarkRoute r;
  std::string why;
  auto fail = [&](const std::string& w) {
    error = engine::content_path("benchmark.json") + ": " + w;
    return false;
  };
  if (!j.is_object()) return fail("must be an object");
  if (!read_number(j, "speed_kmh", 10, 200, r.speed_kmh, why) || !read_number(j, "seconds", 1, 3600, r.seconds, why) ||
      !read_number(j, "warmup_seconds", 0, 60, r.warmup_seconds, why))
    return fail(why);
  auto pts = j.find("route");
  if (pts == j.end() || !pts->is_array() || pts->size() < 2) return fail("route must list at least two [x, z] points");
  for (std::size_t i = 0; i < pts->size(); ++i) {
    const auto& p = (*pts)[i];
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
        !std::isfinite(p[0].get<double>()) || !std::isfinite(p[1].get<double>()))
      return fail("route point " + std::to_string(i + 1) + " must be [x, z] in metres");
    r.points.push_back({p[0].get<float>(), p[1].get<float>()});
  }
  out = std::move(r);
  return true;
}

// Paired with unwatch in on_disable, so frame timing is watched only while the driver is enabled.
void BenchmarkDriver::on_enable() { engine::Engine::current().frame_timing().watch(); }
void BenchmarkDriver::on_disable() { engine::Engine::current().frame_timing().unwatch(); }

void BenchmarkDriver::on_frame() {
  auto& e = engine::Engine::current();
  // Read ahead of the early return, so a frame without a car still records its physics time.
  physics_spent_ = e.frame_timing().physics_seconds();
  engine::SceneObject* car = e.find_with_tag("Player");
  if (!car || route.points.empty()) return;
  const engine::Vec3 pos = car->node().position();
  const engine::Vec3 fwd = car->node().forward();
  engine::Vec2 target = route.points[next_];
  engine::Vec2 to{target.x - pos.x, target.y - pos.z};
  // A point counts as reached within 10 m, and at most one is passed per frame. With three points,
  // reaching index 2 wraps next_ to 0 and adds a lap.
  if (glm::length(to) < 10.0f) {
    if (++next_ >= route.points.size()) {
      next_ = 0;
      ++laps_;
    }
    target = route.points[next_];
    to = {target.x - pos.x, target.y - pos.z};
  }
  // The signed angle from the car's heading to the point, positive to the right (+X of +Z).
  const float heading = std::atan2(fwd.x, fwd.z), wanted = std::atan2(to.x, to.y);
  // Each angle lies within half a turn of zero, but their difference may not. The loops bring it
  // back so the car turns the short way: heading 170 and wanted -170 degrees give -340, which
  // becomes +20.
  float err = wanted - heading;
  while (err > glm::pi<float>()) err -= 2 * glm::pi<float>();
  while (err < -glm::pi<float>()) err += 2 * glm::pi<float>();
  // Full lock from 25 degrees off; 20 degrees gives 0.8.
  const float steer = std::clamp(err / glm::radians(25.0f), -1.0f, 1.0f);
  // Slower into a sharp turn: the corner's angle takes speed off the cruise.
  const float want_kmh = route.speed_kmh * std::clamp(1.0f - std::abs(err) / glm::radians(90.0f), 0.35f, 1.0f);
  const auto* controller = car->get_component<VKT_CarControllerV3>();
  const float kmh = controller ? controller->speed : 0.0f;
  e.input().hold_axis("Horizontal", steer);
  // Between the wanted speed and 15 km/h above it the car coasts, which keeps it from switching
  // between throttle and brake. With a cruise of 60 and the point 45 degrees off, it wants 30:
  // throttle below 30, brake above 45.
  e.input().hold_axis("Vertical", kmh < want_kmh ? 1.0f : (kmh > want_kmh + 15.0f ? -0.6f : 0.0f));
}

void BenchmarkDriver::frame_ended(double frame_wall_seconds) {
  auto& e = engine::Engine::current();
  // The warm-up is counted in engine time, not wall time.
  if (e.time().time < route.warmup_seconds) return;
  frame_seconds.push_back(frame_wall_seconds);
  physics_seconds.push_back(physics_spent_);
  // Cleared so that a frame in which on_frame does not run records zero instead of the previous
  // value.
  physics_spent_ = 0.0;
}

BenchmarkSummary summarise(const std::vector<double>& frame_s, const std::vector<double>& physics_s) {
  BenchmarkSummary s;
  s.frames = static_cast<long>(frame_s.size());
  // Also keeps size() - 1 below from wrapping round on an empty list.
  if (frame_s.empty()) return s;
  std::vector<double> sorted = frame_s;
  std::sort(sorted.begin(), sorted.end());
  // Picks the sample at the nearest rank, without interpolating: of 101 frames, 0.5 takes index 50
  // and 0.99 takes index 99, the second slowest.
  auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * (sorted.size() - 1) + 0.5))]; };
  s.median_ms = at(0.5) * 1000.0;
  s.low1_ms = at(0.99) * 1000.0;
  s.worst_ms = sorted.back() * 1000.0;
  const double total = std::accumulate(frame_s.begin(), frame_s.end(), 0.0);
  const double phys = std::accumulate(physics_s.begin(), physics_s.end(), 0.0);
  // A ratio of totals, so long frames weigh more than they would in an average of per-frame
  // shares.
  s.physics_share = total > 0 ? std::clamp(phys / total, 0.0, 1.0) : 0.0;
  return s;
}

// --- the run in the app's loop ----------------------------------------------------------------

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/platform/sdl/window_app.h"

bool BenchmarkRun::start(engine::Engine& e, std::string& error, float seconds) {
  BenchmarkRoute route;
  if (!load_benchmark_route(route, error)) return false;
  if (seconds > 0.0f) route.seconds = seconds;
  engine_ = &e;
  driver_ = &e.create_object("BenchmarkDriver").add_component<BenchmarkDriver>();
  driver_->route = std::move(route);
  // Taken last, so loading the route is not charged to the first frame.
  last_ = now_s();
  return true;
}

bool BenchmarkRun::after_frame() {
  const double t = now_s();
  driver_->frame_ended(t - last_);
  last_ = t;
  const auto st = engine::last_window_stats();
  // The same warm-up test as in frame_ended, so draw calls and frame times cover the same frames.
  if (engine_->time().time >= driver_->route.warmup_seconds) draw_calls_.push_back(st.world_draw_calls + st.interface_draw_calls);
  return engine_->time().time < driver_->route.warmup_seconds + driver_->route.seconds;
}

int BenchmarkRun::report(bool windowed, const std::string& csv_path, const std::string& version) {
  const BenchmarkSummary s = summarise(driver_->frame_seconds, driver_->physics_seconds);
  int cars = 0;
  for (auto* c : engine_->find_components<VKT_CarControllerV3>()) (void)c, ++cars;
  std::vector<int> calls = draw_calls_;
  std::sort(calls.begin(), calls.end());
  // For an even count this is the upper of the two middle values.
  const int median_calls = calls.empty() ? 0 : calls[calls.size() / 2];
  const auto st = engine::last_window_stats();
  char host[256] = "unknown";
  // The last byte stays zero from the initialiser, so a cut-off name is still terminated.
  gethostname(host, sizeof host - 1);
  std::printf("benchmark: open world, %d cars, %.0f s %s\n", cars, static_cast<double>(driver_->route.seconds),
              windowed ? ("in a " + std::to_string(st.width) + "x" + std::to_string(st.height) + " window").c_str()
                       : "headless (simulation only)");
  std::printf("frames        %ld\n", s.frames);
  std::printf("median        %.2f ms (%.0f fps)\n", s.median_ms, s.median_ms > 0 ? 1000.0 / s.median_ms : 0.0);
  std::printf("1%% low        %.2f ms (%.0f fps)\n", s.low1_ms, s.low1_ms > 0 ? 1000.0 / s.low1_ms : 0.0);
  std::printf("worst         %.2f ms\n", s.worst_ms);
  std::printf("physics share %.1f %%\n", s.physics_share * 100.0);
  std::printf("draw calls    %d\n", windowed ? median_calls : 0);
  std::printf("route         %d laps and %zu points\n", driver_->laps(), driver_->next_point());

  namespace fs = std::filesystem;
  std::error_code ec;
  // Must be asked before the stream opens, since opening creates the file and the column names
  // would then never be written.
  const bool fresh = !fs::exists(csv_path, ec);
  if (!fs::path(csv_path).parent_path().empty()) fs::create_directories(fs::path(csv_path).parent_path(), ec);
  std::ofstream out(csv_path, std::ios::app);
  if (fresh)
    out << "date,version,machine,mode,width,height,seconds,cars,frames,median_ms,low1_ms,worst_ms,physics_share,draw_calls\n";
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::string machine = host;
  // Replacing separators, quotes and line breaks keeps the machine name within one CSV column.
  for (char& c : machine)
    if (c == ',' || c == '\n' || c == '"') c = '_';
  // Values follow the order of the header row; a headless run writes zeros for size and draw calls
  // to keep the columns aligned.
  out << date << ',' << version << ',' << machine << ',' << (windowed ? "window" : "headless") << ','
      << (windowed ? st.width : 0) << ',' << (windowed ? st.height : 0) << ',' << driver_->route.seconds << ',' << cars
      << ',' << s.frames << ',' << s.median_ms << ',' << s.low1_ms << ',' << s.worst_ms << ',' << s.physics_share << ','
      << (windowed ? median_calls : 0) << '\n';
  // Catches a failed open as well as a failed write; the summary has already been printed by then.
  if (!out) {
    std::fprintf(stderr, "drivetown: --benchmark: can't append to %s\n", csv_path.c_str());
    return 2;
  }
  std::printf("appended to   %s\n", csv_path.c_str());
  return 0;
}
