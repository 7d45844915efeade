// Files replaced whole or not at all: privately, never through a planted link, and the old
// file left whole when a write fails.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/tests/file_size_limit.hpp"
#include "host/write_file_atomically.hpp"

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WriteFileAtomically : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("atomic-write-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    file = dir / "data" / "settings.json";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, file;
};

TEST_F(WriteFileAtomically, ReplacesTheFileWholeAndPrivately) {
  ASSERT_TRUE(write_file_atomically(file, "first"));
  ASSERT_TRUE(write_file_atomically(file, std::string(300000, 'x')));
  EXPECT_EQ(read(file), std::string(300000, 'x'));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(dir / "data"), std::vector<std::string>{"settings.json"});
}

// A link planted at the temporary name is replaced, not written through.
TEST_F(WriteFileAtomically, NeverWritesThroughALinkAtTheTemporaryName) {
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "victim";
  fs::create_symlink(victim, fs::path(file.string() + ".tmp"));
  ASSERT_TRUE(write_file_atomically(file, "new"));
  EXPECT_EQ(read(victim), "victim");
  EXPECT_EQ(read(file), "new");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(names_in(dir / "data"), std::vector<std::string>{"settings.json"});
}

// Whatever step fails, the old file is whole and no temporary file is left.
TEST_F(WriteFileAtomically, AFailedWriteLeavesTheOldFileWhole) {
  const struct {
    const char* how;
    fs::path target;
    std::function<void()> before;
    rlim_t size_limit;
  } cases[] = {
      {"cut short by the file-size limit", file, [] {}, 4096},
      {"the target is a folder", dir / "data" / "folder", [&] { fs::create_directory(dir / "data" / "folder"); },
       RLIM_INFINITY},
      {"no such folder", dir / "missing" / "settings.json", [] {}, RLIM_INFINITY},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file_atomically(file, "old and whole"));
    c.before();
    const auto before = names_in(dir / "data");
    Result<void> r;
    {
      FileSizeLimit limit(c.size_limit);
      r = write_file_atomically(c.target, std::string(65536, 'n'));
    }
    ASSERT_FALSE(r) << c.how;
    EXPECT_NE(r.error().find(c.target.parent_path().string()), std::string::npos) << r.error();
    EXPECT_EQ(read(file), "old and whole") << c.how;
    EXPECT_EQ(names_in(dir / "data"), before) << c.how;
    fs::remove_all(dir / "data" / "folder");
  }
}

}  // namespace
}  // namespace quorvel::host
