/*
 * Checks the rules for saving a download: which addresses may be saved, what the file is called,
 * which folder it goes to, and how a name already in use is avoided. The rules are separate
 * functions without shared state, so each is tested on its own, and just the test for existing
 * files writes to disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/download_policy.hpp"

namespace quorvel::host {
namespace {
namespace fs = std::filesystem;

TEST(DownloadPolicy, NamesAreCleanedOfPathsAndUnsafeCharacters) {
  // Everything up to the last slash or backslash is dropped, then dots at the ends. A name with
  // nothing left becomes "download". Bytes that are not valid UTF-8 become one underscore each, so
  // a surrogate of three bytes gives three. The control character row is split into two literals
  // because the "d" would otherwise be read as part of the hex escape.
  const struct {
    std::string in, out;
  } cases[] = {
      {"300750_1d_1700000000000.png", "300750_1d_1700000000000.png"},
      {"../../.ssh/authorized_keys", "authorized_keys"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"..", "download"},
      {"", "download"},
      {"   ", "download"},
      {".bashrc", "bashrc"},
      {"report.csv.", "report.csv"},
      {"a\nb\tc\x7f"
       "d.png",
       "a_b_c_d.png"},
      {"a<b>c:d\"e|f?g*h.png", "a_b_c_d_e_f_g_h.png"},
      {"宁德时代_日线.png", "宁德时代_日线.png"},
      {"bad\xff\xfe.png", "bad__.png"},
      {"over\xc0\xaflong.png", "over__long.png"},
      {"surrogate\xed\xa0\x80.png", "surrogate___.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_download_name(c.in), c.out) << c.in;
}

TEST(DownloadPolicy, LongNamesKeepTheirExtensionAndWholeCharacters) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "图";  // 300 bytes
  // The input has 304 bytes. With 4 kept for ".png", 196 remain, which hold 65 whole characters of
  // 3 bytes, or 199 bytes in all. The remainder check below fails if a character was cut in the
  // middle.
  const auto out = sanitize_download_name(name + ".png");
  EXPECT_LE(out.size(), 200u);
  EXPECT_TRUE(out.ends_with("图.png")) << out;
  EXPECT_EQ((out.size() - 4) % 3, 0u);
}

TEST(DownloadPolicy, TheXdgFolderWhenUsableElseDownloadsInHome) {
  const fs::path home = "/home/u";
  EXPECT_EQ(download_dir(fs::path("/home/u/下载"), home), fs::path("/home/u/下载"));
  EXPECT_EQ(download_dir(std::nullopt, home), home / "Downloads");
  EXPECT_EQ(download_dir(fs::path("relative/dir"), home), home / "Downloads");
  // The home folder itself is not accepted as the download folder, even when written with a
  // trailing slash.
  EXPECT_EQ(download_dir(fs::path("/home/u/"), home), home / "Downloads");
  EXPECT_EQ(download_dir(fs::path(""), home), home / "Downloads");
}

TEST(DownloadPolicy, AnExistingFileIsNeverReplaced) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-dl-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  EXPECT_EQ(unused_path(dir, "a.png"), dir / "a.png");
  std::ofstream(dir / "a.png") << "x";
  std::ofstream(dir / "a (1).png") << "x";
  // Both the plain name and number 1 are taken, so the search must go on to 2, with the number
  // placed before the extension.
  EXPECT_EQ(unused_path(dir, "a.png"), dir / "a (2).png");
  fs::remove_all(dir);
}

TEST(DownloadPolicy, OnlyThePagesOwnDataIsSaved) {
  EXPECT_TRUE(is_page_download("blob:app://localhost/6f1c2a3e-0000-4000-8000-000000000000"));
  EXPECT_TRUE(is_page_download("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_FALSE(is_page_download("https://example.com/x.png"));
  // A blob address carries the origin that made it, so the prefix "blob:" is not enough; it must
  // be followed by the application's own origin.
  EXPECT_FALSE(is_page_download("blob:https://example.com/x"));
  EXPECT_FALSE(is_page_download("app://localhost/assets/index.js"));
  EXPECT_FALSE(is_page_download("file:///etc/passwd"));
}

}  // namespace
}  // namespace quorvel::host
