/*
 * Adds the "ad" verb, which has two steps: the first checks the word and the second sets the next
 * outcome on the test-mode video service.
 */
#include "services/ads/ad_scenario_words.h"

#include "services/ads/rewarded_videos.h"

namespace ads {

void add_scenario_words(engine::ScenarioVocabulary& words) {
  words.add_verb("ad", {1, 1,
                        [](engine::ScenarioArgs a, std::string& error) {
                          Outcome o;
                          // "video" is refused before parsing, so it can't be chosen from a
                          // scenario. The comma expression stores the message and returns false.
                          if (a[0] == "video" || !parse_outcome(a[0], o))
                            return error = "ad outcome must be finished, skipped, failed or unready", false;
                          return true;
                        },
                        [](engine::Engine&, engine::ScenarioArgs a) {
                          Outcome o = Outcome::Video;
                          // The result can be ignored, as the check above has already accepted
                          // this word.
                          parse_outcome(a[0], o);
                          test_mode_service().set_next_outcome(o);
                          return engine::ScenarioOutcome::ok();
                        }});
}

}  // namespace ads
