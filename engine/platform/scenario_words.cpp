// The engine's own scenario words: scenes, the interface, input, preferences, the log.
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "engine/platform/scenario.h"
#include "engine/platform/screenshot.h"
#include "engine/render/particles.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

// Collects the buttons of all the objects found under the name, not just the first, so that
// `click` can tell a missing button from an ambiguous name.
std::vector<Button*> clickable_buttons(Engine& e, const std::string& name) {
  std::vector<Button*> out;
  for (SceneObject* o : e.find_all(name))
    for (Button* b : o->get_components<Button>())
      if (b->is_active_and_enabled() && b->interactable) out.push_back(b);
  return out;
}

// Returns the first match but counts on through the rest, at most one per object. Callers act only
// when count is 1 and otherwise report the number through not_one.
template <class T> T* active_component_on(Engine& e, const std::string& name, int& count) {
  T* found = nullptr;
  count = 0;
  for (SceneObject* o : e.find_all(name))
    if (T* c = o->get_component<T>(); c && c->is_active_and_enabled()) {
      if (!found) found = c;
      ++count;
    }
  return found;
}

// Puts one space between words, however many the line had: `type Name a   b` gives "a b". Quoted
// text is a single word and keeps its own spaces. The result is empty when from is past the end.
std::string joined(ScenarioArgs a, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < a.size(); ++i) text += (i > from ? " " : "") + a[i];
  return text;
}

// Every conversion a run does is one its check has already accepted; these read the value.
long long whole_of(const std::string& s) {
  long long v = 0;
  std::string unused;
  // The full range of long long is allowed here because the narrower limits belong to each word's
  // check. A refused word would leave v at 0.
  scenario_whole(s, "", LLONG_MIN, LLONG_MAX, v, unused);
  return v;
}

// The upper limit is what makes the cast to int in the `scene` verb lossless.
bool check_scene(const std::string& s, std::string& error) { return scenario_whole(s, "the scene", 0, INT_MAX, error); }

// TYPE VALUE of a preference.
bool check_pref(const std::string& type, const std::string& value, std::string& error) {
  if (type == "int") {
    if (scenario_whole(value, "an int preference value", INT32_MIN, INT32_MAX, error)) return true;
    // scenario_whole has two messages. 2.5 keeps "must be a whole number"; 3000000000 is whole but
    // out of range, so its message is replaced with one about 32 bits. Changing the wording in
    // scenario_whole would break this test.
    if (error.find("whole number") == std::string::npos) error = "an int preference value must fit in 32 bits";
    return false;
  }
  if (type == "float") return scenario_number(value, "a float preference value", error);
  if (type == "string") return true;
  error = "preference type must be int, float or string, got '" + type + "'";
  return false;
}

// With "active slider", Volume and 2 it reads: expected "one active slider named Volume", seen "2
// such active sliders". It is a failure and not an error, so the run ends with status 1.
ScenarioOutcome not_one(const std::string& what, const std::string& name, int count) {
  return ScenarioOutcome::failed("one " + what + " named " + name, std::to_string(count) + " such " + what + "s");
}

// Each entry lists min_args, max_args, check and run in that order; a null check accepts any words
// once their number fits. The flow words are missing here because the parser and the runner handle
// them themselves.
void add_verbs(ScenarioVocabulary& v) {
  v.add_verb("scene", {1, 1, [](ScenarioArgs a, std::string& e) { return check_scene(a[0], e); },
                       [](Engine& eng, ScenarioArgs a) {
                         // Whether the scene exists can only be asked here, since a check has no
                         // engine. A missing one is an error (status 2), not a failed expectation.
                         if (!eng.load_scene_now(static_cast<int>(whole_of(a[0]))))
                           return ScenarioOutcome::error("there is no scene " + a[0]);
                         return ScenarioOutcome::ok();
                       }});
  v.add_verb("click", {1, 1, nullptr, [](Engine& eng, ScenarioArgs a) {
                         auto buttons = clickable_buttons(eng, a[0]);
                         // None and several both end the run: clicking the first of two buttons
                         // with the same name would make the scenario depend on the order in which
                         // they are found.
                         if (buttons.size() != 1)
                           return ScenarioOutcome::failed("one active, interactable button named " + a[0],
                                                          std::to_string(buttons.size()) + " such buttons");
                         buttons[0]->click();
                         return ScenarioOutcome::ok();
                       }});
  // Only the value is checked when the file is read, and only for being a finite number; the axis
  // name goes to the input as written.
  v.add_verb("hold", {2, 2, [](ScenarioArgs a, std::string& e) { return scenario_number(a[1], "the axis value", e); },
                      [](Engine& eng, ScenarioArgs a) {
                        eng.input().hold_axis(a[0], scenario_number_of(a[1]));
                        return ScenarioOutcome::ok();
                      }});
  v.add_verb("release", {1, 1, nullptr, [](Engine& eng, ScenarioArgs a) {
                           eng.input().release_axis(a[0]);
                           return ScenarioOutcome::ok();
                         }});
  // press KEY / up KEY, and press pad BUTTON / up pad BUTTON for a game controller's button.
  for (const bool down : {true, false}) {
    // `press` and `up` share one check and one run. down is captured by value because the run is
    // called long after the loop has ended.
    v.add_verb(down ? "press" : "up",
               {1, 2,
                [](ScenarioArgs a, std::string& e) {
                  // The number of words decides: two mean a pad button, one means a key. `press
                  // pad` alone is therefore looked up as a key named pad.
                  if (a.size() == 2) {
                    if (a[0] != "pad") return e = "expected 'pad BUTTON' or a key, got '" + a[0] + "'", false;
                    // The lookup is tested for a result before it is dereferenced, and the name
                    // that gives None is refused as well because it stands for no button.
                    if (!pad_button_from_name(a[1]) || *pad_button_from_name(a[1]) == PadButton::None)
                      return e = "unknown pad button '" + a[1] + "'", false;
                    return true;
                  }
                  if (!key_from_name(a[0])) return e = "unknown key '" + a[0] + "'", false;
                  return true;
                },
                [down](Engine& eng, ScenarioArgs a) {
                  // Both lookups are dereferenced without a test; the check has already found
                  // these same names.
                  if (a.size() == 2) eng.input().set_pad_button(*pad_button_from_name(a[1]), down);
                  else eng.input().set_key(*key_from_name(a[0]), down);
                  return ScenarioOutcome::ok();
                }});
  }
  // Everything after the name is the text, so it needs no quotes unless its spacing or a `#`
  // matters. `type NAME ""` satisfies the minimum of two words and sets an empty text.
  v.add_verb("type", {2, 100, nullptr, [](Engine& eng, ScenarioArgs a) {
                        int count = 0;
                        TextInput* t = active_component_on<TextInput>(eng, a[0], count);
                        if (!t || count != 1) return not_one("active text input", a[0], count);
                        t->set_text(joined(a, 1));
                        // Ends the edit after the text is in place, so the end of the edit finds
                        // the new text and not the old one.
                        t->end_edit();
                        return ScenarioOutcome::ok();
                      }});
  v.add_verb("slide",
             {2, 2, [](ScenarioArgs a, std::string& e) { return scenario_number(a[1], "the slider value", e); },
              [](Engine& eng, ScenarioArgs a) {
                int count = 0;
                Slider* s = active_component_on<Slider>(eng, a[0], count);
                // A null s comes with a count of 0; the count alone catches the case of several
                // sliders.
                if (!s || count != 1) return not_one("active slider", a[0], count);
                s->set_value(scenario_number_of(a[1]));
                return ScenarioOutcome::ok();
              }});
  v.add_verb("pref", {3, 3, [](ScenarioArgs a, std::string& e) { return check_pref(a[0], a[2], e); },
                      [](Engine& eng, ScenarioArgs a) {
                        Preferences& p = eng.prefs();
                        // The check allows just three types, so the last branch is string. The
                        // value is a single word here, unlike in `type`, so a text with spaces
                        // must be quoted. The int cast loses nothing because check_pref kept the
                        // value within 32 bits.
                        if (a[0] == "int") p.set_int(a[1], static_cast<std::int32_t>(whole_of(a[2])));
                        else if (a[0] == "float") p.set_float(a[1], scenario_number_of(a[2]));
                        else p.set_string(a[1], a[2]);
                        return ScenarioOutcome::ok();
                      }});
  v.add_verb("screenshot", {1, 1, nullptr, [](Engine&, ScenarioArgs a) {
                              std::string why;
                              // A screenshot that cannot be taken ends the run with status 2 and
                              // the reason in why, as it says nothing about the game's behaviour.
                              if (!take_screenshot(a[0], why)) return ScenarioOutcome::error(why);
                              return ScenarioOutcome::ok();
                            }});
  v.add_verb("log", {1, 100, nullptr, [](Engine&, ScenarioArgs a) {
                       log_info(joined(a, 0));
                       return ScenarioOutcome::ok();
                     }});
}

void add_expectations(ScenarioVocabulary& v) {
  v.add_expectation("active", {1, 1, nullptr, [](Engine& eng, ScenarioArgs a) {
                                 if (eng.find(a[0])) return ScenarioOutcome::ok();
                                 // The second search also takes in inactive objects. It does not
                                 // change the result, only whether the message says the object is
                                 // inactive or does not exist.
                                 const bool exists = !eng.find_all(a[0], true).empty();
                                 return ScenarioOutcome::failed(a[0] + " active",
                                                                exists ? "inactive" : "no object of that name");
                               }});
  v.add_expectation("inactive", {1, 1, nullptr, [](Engine& eng, ScenarioArgs a) {
                                   // A name that no object has is a failure, not a kind of
                                   // inactive; otherwise a misspelt name would make the
                                   // expectation hold.
                                   if (eng.find_all(a[0], true).empty())
                                     return ScenarioOutcome::failed(a[0] + " inactive", "no object of that name");
                                   if (eng.find(a[0])) return ScenarioOutcome::failed(a[0] + " inactive", "active");
                                   return ScenarioOutcome::ok();
                                 }});
  v.add_expectation("tagged",
                    {2, 2, [](ScenarioArgs a, std::string& e) { return scenario_whole(a[1], "the count", 0, INT_MAX, e); },
                     [](Engine& eng, ScenarioArgs a) {
                       const auto n = eng.find_all_with_tag(a[0]).size();
                       // The size is unsigned and the expected count signed, so both are compared
                       // as long long.
                       if (static_cast<long long>(n) == whole_of(a[1])) return ScenarioOutcome::ok();
                       return ScenarioOutcome::failed(a[1] + " active objects tagged " + a[0], std::to_string(n));
                     }});
  v.add_expectation("text", {2, 2, nullptr, [](Engine& eng, ScenarioArgs a) {
                               std::string seen;
                               bool found = false;
                               // The first object with a text component decides, and later ones of
                               // the same name are not looked at. Objects without one are passed
                               // over.
                               for (SceneObject* o : eng.find_all(a[0])) {
                                 // On an object with several text components the label wins over
                                 // the 3D text, and that over the input. found is kept apart from
                                 // seen so that an empty text differs from no text: `expect text
                                 // NAME ""` holds for an empty label.
                                 if (auto* t = o->get_component<TextLabel>()) seen = t->text, found = true;
                                 else if (auto* t3 = o->get_component<Text3D>()) seen = t3->text, found = true;
                                 else if (auto* ti = o->get_component<TextInput>()) seen = ti->text(), found = true;
                                 if (found) break;
                               }
                               if (!found) return ScenarioOutcome::failed("an active text named " + a[0], "none");
                               // The whole text must match exactly, including case and spaces.
                               if (seen == a[1]) return ScenarioOutcome::ok();
                               return ScenarioOutcome::failed("\"" + a[1] + "\"", "\"" + seen + "\"");
                             }});
  v.add_expectation("pref", {3, 3, [](ScenarioArgs a, std::string& e) { return check_pref(a[0], a[2], e); },
                             [](Engine& eng, ScenarioArgs a) {
                               Preferences& p = eng.prefs();
                               if (a[0] == "int") {
                                 const auto got = p.get_int(a[1]);
                                 // Compared as 32-bit values, the size in which the `pref` verb
                                 // stores them.
                                 if (got == static_cast<std::int32_t>(whole_of(a[2]))) return ScenarioOutcome::ok();
                                 return ScenarioOutcome::failed(a[2], std::to_string(got));
                               }
                               if (a[0] == "float") {
                                 const float got = p.get_float(a[1]);
                                 // The tolerance follows the stored value: 0.000001 up to 1, and
                                 // 0.0002 at 200. It absorbs rounding in the last digits of a
                                 // float without hiding a real difference.
                                 if (std::fabs(got - scenario_number_of(a[2])) <= 1e-6f * std::max(1.0f, std::fabs(got)))
                                   return ScenarioOutcome::ok();
                                 return ScenarioOutcome::failed(a[2], scenario_format(got));
                               }
                               const std::string got = p.get_string(a[1]);
                               if (got == a[2]) return ScenarioOutcome::ok();
                               return ScenarioOutcome::failed("\"" + a[2] + "\"", "\"" + got + "\"");
                             }});
  // Takes one word, so a text with spaces must be quoted here, although the `log` verb accepts it
  // unquoted.
  v.add_expectation("log", {1, 1, nullptr, [](Engine&, ScenarioArgs a) {
                              if (log_contains(a[0])) return ScenarioOutcome::ok();
                              return ScenarioOutcome::failed("a log line \"" + a[0] + "\"", "no such line");
                            }});
  v.add_expectation("scene", {1, 1, [](ScenarioArgs a, std::string& e) { return check_scene(a[0], e); },
                              [](Engine& eng, ScenarioArgs a) {
                                if (eng.scene_index() == whole_of(a[0])) return ScenarioOutcome::ok();
                                return ScenarioOutcome::failed("scene " + a[0],
                                                               "scene " + std::to_string(eng.scene_index()));
                              }});
  // expect rumbles OP N: how many pad shakes the game has asked for since the start.
  v.add_expectation("rumbles",
                    {2, 2,
                     [](ScenarioArgs a, std::string& e) {
                       // scenario_compare treats an unknown operator as `>`, so a typing error has
                       // to be caught here.
                       if (!scenario_is_comparison(a[0]))
                         return e = "comparison must be one of < <= = >= >, got '" + a[0] + "'", false;
                       return scenario_number(a[1], "the count", e);
                     },
                     [](Engine& eng, ScenarioArgs a) {
                       const auto n = static_cast<float>(eng.input().rumble_requests());
                       // For `expect rumbles >= 3` with 2 requests so far, the tolerance is 0.0003
                       // and 2 is below 2.9997, so it fails with "rumbles >= 3" expected and "2"
                       // seen.
                       if (scenario_compare(n, a[0], scenario_number_of(a[1]))) return ScenarioOutcome::ok();
                       return ScenarioOutcome::failed("rumbles " + a[0] + " " + a[1], scenario_format(n));
                     }});
  v.add_expectation("time-scale",
                    {1, 1, [](ScenarioArgs a, std::string& e) { return scenario_number(a[0], "the time scale", e); },
                     [](Engine& eng, ScenarioArgs a) {
                       const float ts = eng.time().time_scale;
                       // This tolerance is fixed and does not grow with the value, unlike that of
                       // `expect pref float`.
                       if (std::fabs(ts - scenario_number_of(a[0])) < 1e-6f) return ScenarioOutcome::ok();
                       return ScenarioOutcome::failed(a[0], scenario_format(ts));
                     }});
}

}  // namespace

// Builds a fresh vocabulary on each call, so words a caller adds to its copy do not reach another.
// Verbs and subjects live in separate maps, which lets `scene`, `pref` and `log` be both.
ScenarioVocabulary ScenarioVocabulary::engine_words() {
  ScenarioVocabulary v;
  add_verbs(v);
  add_expectations(v);
  return v;
}

}  // namespace engine
