/*
 * Reads four addresses into strings at creation; each menu operation later passes one of them
 * unchanged to open_url.
 */
#include "world/links.h"

#include <nlohmann/json.hpp>

#include "engine/platform/content.h"
#include "engine/platform/open_url.h"

void Links::on_create() {
  nlohmann::json settings;
  std::string error;
  // The code below relies on content_error not returning: the iterators are dereferenced right
  // after their checks.
  if (!engine::load_content_json("settings.json", settings, error)) engine::content_error("settings.json", error);
  const auto links = settings.find("links");
  if (links == settings.end() || !links->is_object())
    engine::content_error("settings.json", "the \"links\" section is missing");
  // Checks and copies one entry, naming the key on failure: a number under "social" is reported as
  // links.social.
  auto read = [&](const char* key, std::string& out) {
    const auto it = links->find(key);
    if (it == links->end() || !it->is_string())
      engine::content_error("settings.json", std::string("links.") + key + " must be an address (text)");
    out = it->get<std::string>();
  };
  read("videos", videos);
  read("more_games", more_games);
  read("social", social);
  read("privacy", privacy);
}

// A refused address is logged by open_url itself; the game goes on.
void Links::YTBLink() { engine::open_url(videos); }
void Links::MoreGamesGooglePlay() { engine::open_url(more_games); }
void Links::FBLink() { engine::open_url(social); }
void Links::PrivacyPolicy() { engine::open_url(privacy); }
