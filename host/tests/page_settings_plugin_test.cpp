// The page's settings outlive the plugin (and so the process) and are refused when odd.
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "host/page_settings_plugin.hpp"
#include "host/tests/file_size_limit.hpp"

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

Answer call(PageSettingsPlugin& p, std::string_view op, const json& args = json::object()) {
  auto got = std::make_shared<std::promise<Answer>>();
  auto answer = got->get_future();
  p.invoke(op, args.dump(), [got](Answer a) { got->set_value(std::move(a)); });
  return answer.get();
}

class PageSettings : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("page-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "page_settings.json";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, file;
};

TEST_F(PageSettings, KeptAcrossInstancesAndRemovable) {
  const std::string groups = R"({"activeId":"g1","groups":[{"id":"g1","name":"白酒","codes":["600519.SH"]}]})";
  {
    PageSettingsPlugin p(file);
    EXPECT_EQ(call(p, "load").body, "{}");
    EXPECT_TRUE(call(p, "save", {{"key", "quorvel_watchlists_v1"}, {"value", groups}}).ok);
    EXPECT_TRUE(call(p, "save", {{"key", "tamsek_right_panel_width"}, {"value", "360"}}).ok);
    EXPECT_TRUE(call(p, "save", {{"key", "tamsek_right_panel_width"}, {"value", nullptr}}).ok);
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  PageSettingsPlugin again(file);
  EXPECT_EQ(json::parse(call(again, "load").body), json({{"quorvel_watchlists_v1", groups}}));
}

TEST_F(PageSettings, OddCallsAndFilesAreRefused) {
  PageSettingsPlugin p(file);
  const struct {
    json args;
    const char* error;
  } cases[] = {
      {json::object(), "页面设置保存失败：参数无效"},
      {{{"key", 7}, {"value", "x"}}, "页面设置保存失败：参数无效"},
      {{{"key", "../escape"}, {"value", "x"}}, "页面设置保存失败：键名无效"},
      {{{"key", ""}, {"value", "x"}}, "页面设置保存失败：键名无效"},
      {{{"key", "ok_key"}, {"value", 5}}, "页面设置保存失败：值必须是文本"},
      {{{"key", "ok_key"}, {"value", std::string(PageSettingsPlugin::kMaxValueBytes + 1, 'x')}},
       "页面设置保存失败：内容过大"},
  };
  for (const auto& c : cases) {
    const Answer a = call(p, "save", c.args);
    EXPECT_FALSE(a.ok) << c.args.dump().substr(0, 80);
    EXPECT_EQ(a.body, c.error);
  }
  EXPECT_FALSE(call(p, "drop").ok);
  EXPECT_FALSE(fs::exists(file));  // nothing was written

  // A damaged file is set aside: the page starts on its defaults.
  std::ofstream(file) << "{not json";
  PageSettingsPlugin damaged(file);
  EXPECT_EQ(call(damaged, "load").body, "{}");
}

// Saving writes a new file beside the old: never through a link planted at its name, and a
// save that cannot be written whole leaves the old file as it was.
TEST_F(PageSettings, SavesNeverFollowALinkNorDamageTheOldFile) {
  const fs::path victim = fs::path(dir) / "victim";
  std::ofstream(victim) << "victim";
  for (const char* suffix : {".tmp", ".tmp1", ".tmp2"}) fs::create_symlink(victim, fs::path(file.string() + suffix));
  PageSettingsPlugin p(file);
  ASSERT_TRUE(call(p, "save", {{"key", "flags"}, {"value", "1"}}).ok);
  ASSERT_TRUE(call(p, "save", {{"key", "flags"}, {"value", "2"}}).ok);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
  EXPECT_FALSE(fs::is_symlink(file));

  Answer big;
  {
    FileSizeLimit limit(4096);
    big = call(p, "save", {{"key", "groups"}, {"value", std::string(100000, 'g')}});
  }
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.body, "页面设置保存失败：无法写入数据文件夹");
  PageSettingsPlugin again(file);
  EXPECT_EQ(json::parse(call(again, "load").body), json({{"flags", "2"}}));
}

// Saves from many threads at once: each answers once the file holds its value, and after
// each round the file holds every thread's last value (an older text landing after a newer
// one would lose one).
TEST_F(PageSettings, ConcurrentSavesEndWithTheLastOne) {
  PageSettingsPlugin p(file);
  constexpr int kThreads = 8, kSaves = 8, kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([this, &p, t, round] {
        const std::string key = "k" + std::to_string(t);
        for (int i = 1; i <= kSaves; ++i) {
          const std::string value = std::to_string(round) + "." + std::to_string(i);
          EXPECT_TRUE(call(p, "save", {{"key", key}, {"value", value}}).ok);
          std::ifstream in(file, std::ios::binary);
          const auto on_disk = json::parse(in, nullptr, false);
          EXPECT_EQ(on_disk.is_object() ? on_disk.value(key, "") : "", value) << "answered before it was written";
        }
      });
    for (auto& t : threads) t.join();
    json expected = json::object();
    for (int t = 0; t < kThreads; ++t)
      expected["k" + std::to_string(t)] = std::to_string(round) + "." + std::to_string(kSaves);
    ASSERT_EQ(json::parse(call(p, "load").body), expected);
    PageSettingsPlugin again(file);
    ASSERT_EQ(json::parse(call(again, "load").body), expected) << "round " << round;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"page_settings.json"});
}

// The caller is a shell's loop: a save answers from the plugin's writer once the file is
// written, and the caller goes on meanwhile.
TEST_F(PageSettings, SavesAreWrittenOffTheCallersThread) {
  PageSettingsPlugin p(file);
  const auto caller = std::this_thread::get_id();
  std::promise<std::thread::id> answered_on;
  auto on = answered_on.get_future();
  p.invoke("save", json({{"key", "flags"}, {"value", "1"}}).dump(),
           [&](Answer a) { answered_on.set_value(a.ok ? std::this_thread::get_id() : caller); });
  const auto writer = on.get();
  EXPECT_NE(writer, caller);
  EXPECT_NE(writer, std::thread::id());
  PageSettingsPlugin again(file);
  EXPECT_EQ(json::parse(call(again, "load").body), json({{"flags", "1"}}));
}

}  // namespace
}  // namespace quorvel::host
