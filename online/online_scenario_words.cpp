/*
 * Registers two expectations, each with a function that checks the words and fills `error` and a
 * second that inspects the running engine and returns the outcome. The second converts its numbers
 * without checking them again, so it relies on the first having accepted them.
 */
#include "online/online_scenario_words.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "online/color_sync.h"
#include "services/tandro/network.h"

namespace {

using engine::ScenarioArgs;
using engine::ScenarioOutcome;


}  // namespace

void add_online_scenario_words(engine::ScenarioVocabulary& words) {
  words.add_expectation(
      "online", {3, 3,
                 [](ScenarioArgs a, std::string& error) {
                   // The comma expression stores the message and then yields false.
                   if (a[0] != "players") return error = "online value must be players, got '" + a[0] + "'", false;
                   if (!engine::scenario_is_comparison(a[1]))
                     return error = "comparison must be one of < <= = >= >, got '" + a[1] + "'", false;
                   return engine::scenario_whole(a[2], "the player count", 0, 16, error);
                 },
                 [](engine::Engine& e, ScenarioArgs a) {
                   auto* net = e.find_service<tandro::Network>();
                   // Without a network service the count is 0, so "online players = 0" holds.
                   const int n = net ? net->player_count() : 0;
                   if (engine::scenario_compare(static_cast<float>(n), a[1], engine::scenario_number_of(a[2]))) return ScenarioOutcome::ok();
                   return ScenarioOutcome::failed("players " + a[1] + " " + a[2],
                                                  std::to_string(n) + (net ? std::string(" (") + net->state_text() + ")" : ""));
                 }});

  words.add_expectation(
      "remote", {6, 6,
                 [](ScenarioArgs a, std::string& error) {
                   if (a[1] != "colour") return error = "remote takes NAME colour R G B A, got '" + a[1] + "'", false;
                   for (std::size_t i = 2; i < 6; ++i)
                     if (!engine::scenario_number(a[i], "a colour channel", error)) return false;
                   return true;
                 },
                 [](engine::Engine& e, ScenarioArgs a) {
                   const engine::Vec4 want{engine::scenario_number_of(a[2]), engine::scenario_number_of(a[3]), engine::scenario_number_of(a[4]), engine::scenario_number_of(a[5])};
                   const std::string expected = a[0] + " colour " + a[2] + " " + a[3] + " " + a[4] + " " + a[5];
                   auto* net = e.find_service<tandro::Network>();
                   // This text stays until a matching car with a material turns up, so a failure
                   // tells a missing car from a wrong colour.
                   std::string seen = "no remote car of " + a[0];
                   for (ColorSync* c : e.find_components<ColorSync>()) {
                     tandro::NetView* v = c->net_view();
                     if (!net || !v || v->mine || net->nickname_of(v->owner) != a[0]) continue;
                     auto* r = c->get_component<engine::Renderer>();
                     if (!r || !r->material()) continue;
                     const engine::Vec4 got = r->material()->color;
                     bool close = true;
                     // Alpha counts too: a copy still at (0, 0, 0, 0) fails against 0 0 0 1.
                     for (int i = 0; i < 4; ++i) close = close && std::fabs(got[i] - want[i]) <= 0.01f;
                     // One matching car is enough. If several cars share the nickname and none has
                     // the colour, the failure reports the last one looked at.
                     if (close) return ScenarioOutcome::ok();
                     seen = engine::scenario_format(got.r) + " " + engine::scenario_format(got.g) + " " +
                            engine::scenario_format(got.b) + " " + engine::scenario_format(got.a);
                   }
                   return ScenarioOutcome::failed(expected, seen);
                 }});
}
