/*
 * Fills "{action}" tokens from one registered lookup function; the component keeps its source text
 * apart from the label, so the tokens survive for the next showing.
 */
#include "activities/key_text.h"

#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"

namespace activities {

namespace {
KeyNames g_names = nullptr;
}  // namespace

void set_key_names(KeyNames names) { g_names = names; }

std::string fill_key_names(const std::string& text) {
  if (!g_names) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string::npos ? std::string::npos : text.find('}', open + 1);
    if (close == std::string::npos) break;
    // In "Press {boost}!" this asks for "boost"; "Press " and the name are appended and the scan
    // resumes at "!".
    const std::string name = g_names(text.substr(open + 1, close - open - 1));
    out.append(text, at, open - at);
    if (name.empty())
      out.append(text, open, close + 1 - open);  // no such action: as written
    else
      out += name;
    at = close + 1;
  }
  // Also copies the rest of a text whose opening brace is never closed.
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace activities

void KeyNamesText::on_enable() {
  if (auto* label = object().get_component<engine::TextLabel>()) label->text = activities::fill_key_names(source);
}
