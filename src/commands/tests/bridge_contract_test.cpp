// The page's table of commands (frontend/src/bridge/contract.json) against the dispatcher:
// the same names, and the answers it writes down for a fresh store are this back end's.

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/app_config.hpp"
#include "commands/tests/stored_app.hpp"
#include "testing/fixture_file.hpp"

using namespace quorvel;

namespace {

// Reads the file from the source tree on each call, so a test needs no shared state.
nlohmann::json contract() {
  return nlohmann::json::parse(
      quorvel::testing::read_fixture_file(QUORVEL_SOURCE_DIR "/frontend/src/bridge/contract.json"));
}

using BridgeContract = quorvel::testing::StoredApp;

TEST_F(BridgeContract, NamesTheDispatchersCommandsEachRegistered) {
  // Copied out of the temporary document; a reference into it would dangle after this line.
  const auto commands = contract().at("commands");
  std::set<std::string> table;
  for (const auto& [name, _] : commands.items()) table.insert(name);
  std::set<std::string> dispatcher;
  for (auto n : Dispatcher::command_names()) {
    dispatcher.insert(std::string(n));
    EXPECT_TRUE(app_->dispatcher.has(n)) << n;
  }
  // Set equality fails for a name missing on either side, and the order in the table does not
  // matter.
  EXPECT_EQ(table, dispatcher);
}

TEST_F(BridgeContract, FreshStoreAnswersAsTheTableSays) {
  const auto commands = contract().at("commands");
  int checked = 0;
  for (const auto& [name, entry] : commands.items()) {
    // Entries without an "empty" answer are checked by name alone, in the test above.
    if (!entry.contains("empty")) continue;
    ASSERT_TRUE(entry.contains("sample")) << name;
    for (const auto& [key, _] : entry.at("sample").items()) {
      const auto& args = entry.at("args");
      // A sample may leave arguments out but may not use one the table does not list.
      EXPECT_NE(std::find(args.begin(), args.end(), key), args.end()) << name << " " << key;
    }
    // The calls share one store, so an entry whose sample writes would change what later entries
    // answer.
    const auto a = app_->call(name, entry.at("sample").dump());
    ASSERT_TRUE(a.ok) << name << ": " << a.body;
    // Compared as parsed JSON, so key order and spacing are free.
    EXPECT_EQ(nlohmann::json::parse(a.body), entry.at("empty")) << name;
    ++checked;
  }
  // Keeps the test from passing with little or nothing checked if the table loses its "empty"
  // entries.
  EXPECT_GE(checked, 18);
}

// The fake hosts show a saved key by the table's rules; so must get_config.
TEST(BridgeContractPreview, KeyPreviewFollowsTheTablesRules) {
  const auto preview = contract().at("apiKeyPreview");
  const std::string bullet = preview.at("bullet");
  // The lengths 0, 1, 7, 8, 15, 16, 31, 32 and 42 lie on both sides of 8, 16 and 32.
  for (const std::string key :
       {"", "k", "abcdefg", "abcdefgh", "0123456789abcde", "0123456789abcdef", "0123456789abcdef0123456789abcde",
        "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef0123456789"}) {
    std::string want;
    for (const auto& r : preview.at("rules")) {
      // The first rule whose fromChars the key reaches wins, so the table must list its rules from
      // the longest down. A key that reaches none expects an empty preview. A rule's tail may not
      // exceed its fromChars, or the substr start below would wrap.
      if (key.size() < r.at("fromChars").get<std::size_t>()) continue;
      const auto head = r.at("head").get<std::size_t>(), tail = r.at("tail").get<std::size_t>();
      want = key.substr(0, head);
      for (int i = 0; i < r.at("bullets").get<int>(); ++i) want += bullet;
      want += key.substr(key.size() - tail);
      break;
    }
    EXPECT_EQ(mask_api_key(key), want) << key;
  }
}

}  // namespace
