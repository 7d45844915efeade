/*
 * Checks where the application keeps its data and that the directory is private to its user. Each
 * test passes a made-up environment to resolve_app_data_dir, then looks at the real file system,
 * because the call also creates the directory and sets its mode. All paths lie under a temporary
 * root that is removed before and after each test.
 */
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/data_dir.hpp"
#include "host/tests/fake_env.hpp"

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;
using testing::fake_env;

class DataDir : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the name keeps runs side by side apart. Old contents are removed first,
    // because a finished process's number can be used again.
    root = fs::temp_directory_path() / ("quorvel-data-dir-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(DataDir, WhereTheDirectoryIs) {
  const std::string r = root.string();
  // The override wins and is used as it is, without the application id. Next comes XDG_DATA_HOME,
  // then .local/share under HOME. An empty XDG_DATA_HOME counts as not set; that row uses its own
  // home so that the directory is not left over from the row before.
  const struct {
    std::map<std::string, std::string> env;
    std::string expected;
  } cases[] = {
      {{{"QUORVEL_DATA_DIR", r + "/override"}, {"XDG_DATA_HOME", r + "/xdg"}, {"HOME", r}}, r + "/override"},
      {{{"XDG_DATA_HOME", r + "/xdg"}, {"HOME", r + "/home"}}, r + "/xdg/app.id"},
      // a relative XDG_DATA_HOME is ignored
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", r + "/home"}}, r + "/home/.local/share/app.id"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", r + "/home2"}}, r + "/home2/.local/share/app.id"},
  };
  for (const auto& c : cases) {
    auto dir = resolve_app_data_dir("app.id", fake_env(c.env));
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(dir->string(), c.expected);
    struct stat st {};
    ASSERT_EQ(::stat(dir->c_str(), &st), 0) << c.expected;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions, which must be exactly 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.expected;
  }
}

TEST_F(DataDir, AnExistingDirectoryIsKeptAndMadePrivate) {
  for (const mode_t mode : {0755, 0777, 0750, 0700}) {
    const auto made = root / "xdg" / "app.id";
    fs::create_directories(made);
    // Set with chmod because the mode given by create_directories depends on the umask. From the
    // second round on, the directory already exists with mode 0700 and is opened up again here.
    ASSERT_EQ(::chmod(made.c_str(), mode), 0);
    std::ofstream(made / "tamsek.sqlite3") << "db";
    auto dir = resolve_app_data_dir("app.id", fake_env({{"XDG_DATA_HOME", (root / "xdg").string()}}));
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_TRUE(fs::exists(*dir / "tamsek.sqlite3"));
    struct stat st {};
    ASSERT_EQ(::stat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << std::oct << mode;
  }
}

TEST_F(DataDir, FailuresAreReported) {
  std::ofstream(root / "file") << "x";
  // A plain file stands in the way in three places: as the directory itself, as the parent of the
  // override, and as the parent of the application's folder.
  const struct {
    std::map<std::string, std::string> env;
    const char* message;
  } cases[] = {
      {{{"QUORVEL_DATA_DIR", (root / "file").string()}}, "is not a directory"},
      {{{"QUORVEL_DATA_DIR", (root / "file" / "below").string()}}, "cannot create"},
      {{{"XDG_DATA_HOME", (root / "file").string()}}, "cannot create"},
  };
  for (const auto& c : cases) {
    auto dir = resolve_app_data_dir("app.id", fake_env(c.env));
    ASSERT_FALSE(dir);
    EXPECT_THAT(dir.error(), ::testing::HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace quorvel::host
