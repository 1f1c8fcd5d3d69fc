#include "economy/money.h"

#include <limits>
#include <map>

#include "services/ads/rewarded_offer.h"
#include "economy/save_keys.h"
#include "engine/core/engine.h"

namespace {

struct RaceRow {
  const char* cash_operation;  // the finish payout whose amount a video doubles
  const char* double_tag;      // the finished panel's doubling control
};
// By race number; row 0 unused.
constexpr RaceRow kRaces[] = {
    {"", ""},
#define MONEY_RACE_ROW(n) {"Race" #n "Cash", "Race" #n "Double"},
    MONEY_RACES(MONEY_RACE_ROW)
#undef MONEY_RACE_ROW
};
constexpr int kRaceCount = static_cast<int>(sizeof(kRaces) / sizeof(kRaces[0])) - 1;
static_assert(CashChange("Race4Cash") == 7000, "the race table and the cash table disagree");

using Operation = void (Money::*)();
const std::map<std::string_view, Operation>& operations() {
  static const std::map<std::string_view, Operation> table = [] {
    std::map<std::string_view, Operation> t;
#define MONEY_NAMED(name, change) t.emplace(#name, static_cast<Operation>(&Money::name));
    MONEY_CASH_OPERATIONS(MONEY_NAMED)
#undef MONEY_NAMED
#define MONEY_NAMED_RACE(n) t.emplace("RewardRace" #n, static_cast<Operation>(&Money::RewardRace##n));
    MONEY_RACES(MONEY_NAMED_RACE)
#undef MONEY_NAMED_RACE
#define MONEY_NAMED_MISSION(n) t.emplace("Race" #n "Mission", &Money::Race##n##Mission);
    MONEY_RACE_MISSIONS(MONEY_NAMED_MISSION)
#undef MONEY_NAMED_MISSION
    t.emplace("ShowRewardedAd", &Money::ShowRewardedAd);
    return t;
  }();
  return table;
}

}  // namespace

void Money::on_start() {
  LoadOnce();
  init_rewarded_videos();
}

// The balance is loaded at start, or by the first operation if one comes earlier: physics steps
// (and their triggers) run before the first frame's starts, and an operation that ran on the
// scene's starting cash would overwrite the stored balance with it.
void Money::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  Cash = engine::prefs().get_int(save_keys::kCash, Cash);
}

void Money::on_frame() {
  engine::TextLabel* label = Cashtext.get();
  if (!label) return;
  // The balance is shown every frame, but its text is made again only when the balance changed
  // or the label does not show what was last written there (another label, or someone else wrote
  // it): a frame of driving formats nothing.
  if (Cash == shown_cash_ && !shown_text_.empty() && label->text == shown_text_) return;
  label->text = FormatCash(Cash);
  shown_cash_ = Cash;
  shown_text_ = label->text;
}

void Money::Apply(std::int32_t change) {
  LoadOnce();
  // Saturate instead of wrapping: a wrapped balance would turn a fortune into a debt.
  const std::int64_t sum = static_cast<std::int64_t>(Cash) + change;
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  Cash = static_cast<std::int32_t>(sum < lo ? lo : (sum > hi ? hi : sum));
  engine::prefs().set_int(save_keys::kCash, Cash);
}

std::string Money::FormatCash(std::int32_t cash) {
  // Through 64 bits so that the most negative balance has a magnitude.
  const std::int64_t value = cash;
  std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 3);
  if (value < 0) out.push_back('-');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  out += " $";
  return out;
}

bool Money::HasOperation(std::string_view operation) { return operations().count(operation) != 0; }

bool Money::Invoke(std::string_view operation) {
  const auto it = operations().find(operation);
  if (it == operations().end()) return false;
  (this->*(it->second))();
  return true;
}

engine::Ref<engine::SceneObject> Money::RaceDouble(int race) const {
  if (race < 1 || race > kRaceCount) return {};
  return raceDouble_[race];
}

// --- rewarded videos ----------------------------------------------------------------------------

void Money::RewardRace(int race) {
  show_rewarded_video(*this, [this, race](ads::ShowResult r) { RewardRaceResult(race, r); });
}

void Money::RewardRaceResult(int race, ads::ShowResult result) {
  if (!log_video_result(result) || race < 1 || race > kRaceCount) return;
  const RaceRow& row = kRaces[race];
  raceDouble_[race] = engine::find_with_tag(row.double_tag);
  Apply(CashChange(row.cash_operation));
  if (engine::SceneObject* control = raceDouble_[race].get()) control->set_active(false);
}

void Money::ShowRewardedAd() {
  show_rewarded_video(*this, [this](ads::ShowResult r) { HandleShowResult(r); });
}

void Money::HandleShowResult(ads::ShowResult result) {
  if (log_video_result(result)) ConfirmVehicle2();
}
