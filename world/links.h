#pragma once
// Links: the main menu's external pages. Each operation hands its address to the platform's
// opener (engine::open_url: http and https only, no shell); nothing else happens in the game.
// The addresses are the "links" section of content/settings.json:
//   videos        YTBLink              the maker's video channel
//   more_games    MoreGamesGooglePlay  the maker's developer page in the app store
//   social        FBLink               the maker's social-network page
//   privacy       PrivacyPolicy        the game's privacy policy
// A missing or non-text entry is a content error, reported when the component is created.

#include <string>

#include "engine/core/behaviour.h"

class Links : public engine::Behaviour {
 public:
  void YTBLink();
  void MoreGamesGooglePlay();
  void FBLink();
  void PrivacyPolicy();

  void on_create() override;

  // The addresses as read from the settings.
  std::string videos, more_games, social, privacy;
};
