#pragma once
// Fuzz targets: each takes any bytes and must neither crash nor trip a sanitizer. `make fuzz`
// drives them with libFuzzer (clang); test_fuzz replays the committed corpus and every input
// that ever found a fault through the same functions, in the normal build.
//
//   scenario_parse   the bytes as a scenario file, checked against the game's words
//   scenario_run     the same, and when it is accepted, run for up to 300 frames on an engine
//                    with a few named objects (no scenes are registered; no screenshot is taken)
//   content          the bytes as a content file: JSON, then the vehicles and the settings readers

#include <cstddef>
#include <cstdint>

int fuzz_scenario_parse(const std::uint8_t* data, std::size_t size);
int fuzz_scenario_run(const std::uint8_t* data, std::size_t size);
int fuzz_content(const std::uint8_t* data, std::size_t size);
