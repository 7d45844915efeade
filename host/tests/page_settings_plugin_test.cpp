// The page's settings outlive the plugin (and so the process) and are refused when odd.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "host/page_settings_plugin.hpp"

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

Answer call(PageSettingsPlugin& p, std::string_view op, const json& args = json::object()) {
  Answer got;
  p.invoke(op, args.dump(), [&](Answer a) { got = std::move(a); });
  return got;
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

}  // namespace
}  // namespace quorvel::host
