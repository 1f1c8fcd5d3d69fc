#pragma once
// Texts that name the player's keys. "{boost}" in a text stands for the key bound to the action
// "boost" at the moment the text is shown, so that a panel telling the controls follows a rebind.
// The layer that owns the bindings supplies the names (set_key_names); until it does, and for a
// token that names no action, the text is shown as written.

#include <string>

#include "engine/core/behaviour.h"

namespace activities {

// The key's caption for an action id ("Space", "F"), empty for an id that is no action.
using KeyNames = std::string (*)(const std::string& action);
void set_key_names(KeyNames names);

// The text with every "{action}" that names an action replaced by its key's caption.
std::string fill_key_names(const std::string& text);

}  // namespace activities

// On an object with a TextLabel: writes `source`, its keys filled in, each time it is shown.
class KeyNamesText : public engine::Behaviour {
 public:
  std::string source;
  void on_enable() override;
};
