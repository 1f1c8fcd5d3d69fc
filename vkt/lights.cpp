#include "vkt/lights.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "vkt/car_state.h"

float VKT_Light::Brightness(VKT_CarState& car, LightType type, float tailShare, float blinkPeriod) {
  using I = VKT_CarState::IndicatorsOn;
  auto blink = [&](I side) {
    if (car.indicatorsOn != side && car.indicatorsOn != I::All) return 0.0f;
    const float period = blinkPeriod > 0.0f ? blinkPeriod : 1.0f;
    // fmod keeps the sign of a negative timer; the phase is taken from 0..period either way.
    float phase = std::fmod(car.indicatorTimer, period);
    if (phase < 0.0f) phase += period;
    return phase < period / 2.0f ? 1.0f : 0.0f;
  };
  switch (type) {
    case LightType::LowBeam: return car.lowBeamHeadLightsOn ? 1.0f : 0.0f;
    case LightType::HighBeam: return car.highBeamHeadLightsOn ? 1.0f : 0.0f;
    case LightType::Brake:
      if (car._brakeInput() >= 0.1f) return 1.0f;
      return car.lowBeamHeadLightsOn ? engine::clamp01(tailShare) : 0.0f;
    case LightType::Reverse: return car.direction == -1 ? 1.0f : 0.0f;
    case LightType::IndicatorLeft: return blink(I::Left);
    case LightType::IndicatorRight: return blink(I::Right);
  }
  return 0.0f;
}

void VKT_Light::on_start() {
  car_ = object().get_component_in_parent<VKT_CarState>();
  light_ = get_component<engine::Light>();
  if (engine::Renderer* r = get_component<engine::Renderer>(); r && r->material()) {
    lens_ = std::make_shared<engine::Material>(*r->material());
    darkLook_ = lens_->look == engine::MaterialLook::Emissive ? engine::MaterialLook::Lit : lens_->look;
    r->set_material(lens_);
  }
  JoinBank();
}

// The first enabling comes before on_start, which joins once the car is known.
void VKT_Light::on_enable() {
  if (started()) JoinBank();
}

void VKT_Light::on_disable() { LeaveBank(); }

void VKT_Light::JoinBank() {
  VKT_CarState* car = car_.get();
  if (!car || bank_) return;
  VKT_LampBank& bank = VKT_LampBank::Of(*car);
  bank.Add(*this);
  bank_ = bank;
}

void VKT_Light::LeaveBank() {
  if (VKT_LampBank* bank = bank_.get()) bank->Remove(*this);
  bank_.reset();
}

void VKT_Light::Show(float brightness) {
  current_ = brightness;
  if (current_ == shownBrightness_ && emission == shownEmission_ && intensity == shownIntensity_) return;
  shownBrightness_ = current_;
  shownEmission_ = emission;
  shownIntensity_ = intensity;
  if (lens_) {
    lens_->emission = emission * current_;
    lens_->look = current_ > 0.0f ? engine::MaterialLook::Emissive : darkLook_;
  }
  if (engine::Light* l = light_.get()) {
    l->intensity = intensity * current_;
    l->set_enabled(current_ > 0.0f);
  }
}

// =============================================================================================

VKT_LampBank& VKT_LampBank::Of(VKT_CarState& car) {
  VKT_LampBank* bank = car.get_component<VKT_LampBank>();
  if (!bank) bank = &car.object().add_component<VKT_LampBank>();
  if (!bank->car_) bank->car_ = car;
  return *bank;
}

void VKT_LampBank::Add(VKT_Light& lamp) {
  // Shown on its first frame in the bank whatever its brightness (Show leaves alone what is
  // already shown).
  lamps_.push_back(Lamp{lamp.lightType, lamp.tailShare, lamp.blinkPeriod, -1.0f});
  shows_.push_back(&lamp);
  shownKey_ = kNoKey;
  if (!enabled()) set_enabled(true);
}

void VKT_LampBank::Remove(const VKT_Light& lamp) {
  for (std::size_t i = 0; i < shows_.size(); ++i)
    if (shows_[i] == &lamp) {
      lamps_.erase(lamps_.begin() + static_cast<std::ptrdiff_t>(i));
      shows_.erase(shows_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (lamps_.empty()) set_enabled(false);
}

// A car without lamps (or with all of them switched off) leaves the late frame until one joins.
void VKT_LampBank::on_start() {
  if (lamps_.empty()) set_enabled(false);
}

// What the brightness of every lamp of the car depends on besides the indicators' timer, packed:
// while it holds and no indicator blinks, every lamp shows what it showed last frame.
unsigned VKT_LampBank::StateKey(VKT_CarState& car) {
  return (car.lowBeamHeadLightsOn ? 1u : 0u) | (car.highBeamHeadLightsOn ? 2u : 0u) |
         (car._brakeInput() >= 0.1f ? 4u : 0u) | (car.direction == -1 ? 8u : 0u) |
         (static_cast<unsigned>(car.indicatorsOn) << 4);
}

void VKT_LampBank::on_late_frame() {
  VKT_CarState* car = car_.get();
  if (!car) return;
  const unsigned key = StateKey(*car);
  if (key == shownKey_ && car->indicatorsOn == VKT_CarState::IndicatorsOn::Off) return;
  shownKey_ = key;
  for (std::size_t i = 0; i < lamps_.size(); ++i) {
    Lamp& l = lamps_[i];
    const float b = VKT_Light::Brightness(*car, l.type, l.tailShare, l.blinkPeriod);
    if (b == l.shown) continue;
    l.shown = b;
    shows_[i]->Show(b);
  }
}
