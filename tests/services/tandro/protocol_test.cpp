// The protocol's decoders: every committed fuzz input and crash replayed; the hand-made seeds
// accepted; every truncation and every extra byte of them refused; and the checks that matter one
// field at a time.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "services/tandro/protocol.h"
#include "tests/services/tandro/decode_property.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A missing folder gives an empty list, not an error, so a caller that needs inputs has to count
// them itself. The file name stays with its bytes for the seed filter and the failure trace. The
// order is whatever the directory iterator gives.
std::vector<std::pair<std::string, Bytes>> files(const std::string& sub) {
  std::vector<std::pair<std::string, Bytes>> out;
  const fs::path dir = fs::path(DT_SOURCE_DIR) / "tests/services/tandro/corpus" / sub;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    // Binary mode and istreambuf_iterator keep every byte as it is, whitespace and line ends
    // included; the `{}` is the end-of-stream iterator.
    out.emplace_back(e.path().filename().string(), Bytes(std::istreambuf_iterator<char>(in), {}));
  }
  return out;
}

// The folders are named after the receiving side: a server reads what clients send, so "server"
// goes to check_client_decode and "client" to check_server_decode. The results are dropped,
// because a refused input is as good as an accepted one here.
TEST(TandroProtocol, CorpusAndCrashesReplayWithoutFault) {
  int server_inputs = 0, client_inputs = 0;
  for (auto& [name, b] : files("server")) {
    tandro_test::check_client_decode(b.data(), b.size());
    ++server_inputs;
  }
  for (auto& [name, b] : files("client")) {
    tandro_test::check_server_decode(b.data(), b.size());
    ++client_inputs;
  }
  // A crash input may have been found by either target: it must pass both now.
  for (auto& [name, b] : files("crashes")) {
    tandro_test::check_client_decode(b.data(), b.size());
    tandro_test::check_server_decode(b.data(), b.size());
  }
  // Without these counts a wrong source path would pass the test with nothing replayed. Crashes
  // are not counted, so that folder may be empty or absent.
  EXPECT_GT(server_inputs, 0);
  EXPECT_GT(client_inputs, 0);
}

TEST(TandroProtocol, SeedsAreAcceptedAndEveryTruncationOrExtraByteRefused) {
  for (const auto& [sub, check] : {std::pair{"server", &tandro_test::check_client_decode},
                                   std::pair{"client", &tandro_test::check_server_decode}}) {
    for (auto& [name, b] : files(sub)) {
      // rfind with position 0 matches only at the start, so this is a prefix test. The other
      // corpus files need not be valid messages.
      if (name.rfind("seed-", 0) != 0) continue;
      SCOPED_TRACE(std::string(sub) + "/" + name);
      EXPECT_TRUE(check(b.data(), b.size()));
      // A State may end anywhere after its header: its data is the rest of the message.
      const std::size_t shortest = b[0] == static_cast<std::uint8_t>(tandro::Kind::State) ? tandro::kStateHeader : 0;
      // For a State only the lengths 0 to kStateHeader - 1 must be refused, since a longer cut is
      // itself a State with less data. For any other kind `shortest` is 0, and the second half of
      // the condition lets every length below the full one through to the check.
      for (std::size_t n = 0; n < b.size(); ++n)
        if (n < shortest || shortest == 0) {
          EXPECT_FALSE(check(b.data(), n)) << "accepted the first " << n << " bytes";
        }
      // A State is left out because an added byte would simply become part of its data.
      if (shortest == 0) {
        Bytes longer = b;
        longer.push_back(0);
        EXPECT_FALSE(check(longer.data(), longer.size())) << "accepted a trailing byte";
      }
    }
  }
}

TEST(TandroProtocol, FieldChecks) {
  // NaN compares false with everything, so a range check written as "refuse if beyond the limit"
  // would let it pass; it needs a case of its own beside infinity.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    tandro::ClientMsg msg;
    bool accepted;
  };
  // An object id holds the owner in its upper 16 bits and the object number in the lower 16:
  // 0x10001 is object 1 of player 1, 0x10000 has number 0 and 0x00001 has owner 0. Limits are
  // tested in pairs, the last good value and the first bad one, such as rooms of 16 and 17.
  const Case cases[] = {
      {"plain spawn", tandro::Spawn{0x10001, "Pebble", {1, 2, 3}, {0, 0, 0, 1}, 0}, true},
      {"NaN position", tandro::Spawn{0x10001, "Pebble", {1, nan, 3}, {0, 0, 0, 1}, 0}, false},
      {"infinite position", tandro::Spawn{0x10001, "Pebble", {inf, 0, 0}, {0, 0, 0, 1}, 0}, false},
      {"far position", tandro::Spawn{0x10001, "Pebble", {2e6f, 0, 0}, {0, 0, 0, 1}, 0}, false},
      {"zero rotation", tandro::Spawn{0x10001, "Pebble", {}, {0, 0, 0, 0}, 0}, false},
      {"object number 0", tandro::Spawn{0x10000, "Pebble", {}, {0, 0, 0, 1}, 0}, false},
      {"owner 0", tandro::Spawn{0x00001, "Pebble", {}, {0, 0, 0, 1}, 0}, false},
      {"empty template", tandro::Spawn{0x10001, "", {}, {0, 0, 0, 1}, 0}, false},
      {"template too long", tandro::Spawn{0x10001, std::string(tandro::kMaxName + 1, 'a'), {}, {0, 0, 0, 1}, 0}, false},
      {"room of 16", tandro::JoinOrCreate{"Room", 16}, true},
      {"room of 17", tandro::JoinOrCreate{"Room", 17}, false},
      {"room of 0", tandro::JoinOrCreate{"Room", 0}, false},
      {"room name with a tab", tandro::JoinOrCreate{"Ro\tom", 5}, false},
      {"room name with a trailing space", tandro::JoinOrCreate{"Room ", 5}, false},
      {"non-ASCII nickname", tandro::SetNickname{"B\xC3\xA9la"}, false},
      {"nickname of 24", tandro::SetNickname{std::string(24, 'n')}, true},
      {"nickname of 25", tandro::SetNickname{std::string(25, 'n')}, false},
      {"largest state", tandro::State{0x10001, 1, Bytes(tandro::kMaxState, 7)}, true},
      {"state one byte too large", tandro::State{0x10001, 1, Bytes(tandro::kMaxState + 1, 7)}, false},
      {"hello of another version", tandro::Hello{tandro::kMagic, 2, "drivetown", "1.0", "A"}, true},
  };
  for (const Case& c : cases) {
    // The refusal cases rely on encode writing bad values unchanged; if it corrected them, the
    // decoder would never see them.
    const Bytes b = tandro::encode(c.msg);
    tandro::ClientMsg out;
    std::string why;
    EXPECT_EQ(tandro::decode_client(b.data(), b.size(), out, why), c.accepted) << c.what << ": " << why;
  }
}

}  // namespace
