#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/embedded_assets.hpp"

namespace quorvel::host {
namespace {

std::string read_fixture(const std::string& rel) {
  std::ifstream in(std::string(QUORVEL_FIXTURE_DIR) + "/page" + rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmbeddedAssets, EveryFixtureFileUnpacksToItsBytes) {
  const AssetTable table(embedded_assets());
  ASSERT_EQ(table.entries().size(), 4u);
  for (const char* path : {"/index.html", "/assets/app.js", "/assets/noise.bin", "/assets/style.css"}) {
    const EmbeddedAsset* a = table.find(path);
    ASSERT_NE(a, nullptr) << path;
    const auto raw = gunzip(a->gzip_bytes());
    ASSERT_TRUE(raw) << path;
    EXPECT_EQ(*raw, read_fixture(path)) << path;
    EXPECT_EQ(a->raw_size, raw->size()) << path;
  }
}

TEST(EmbeddedAssets, LookupByRequestPath) {
  const AssetTable table(embedded_assets());
  const struct {
    const char* request;
    const char* found;  // nullptr: none
  } cases[] = {
      {"/", "/index.html"},
      {"/?ticket=abc", "/index.html"},
      {"/index.html#top", "/index.html"},
      {"/assets/app.js?v=1", "/assets/app.js"},
      {"/assets/%61pp.js", "/assets/app.js"},
      {"/assets/%6", nullptr},
      {"/assets/%zzpp.js", nullptr},
      {"/assets/../index.html", nullptr},
      {"/ASSETS/app.js", nullptr},
      {"/missing.js", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* a = table.find(c.request);
    if (!c.found) {
      EXPECT_EQ(a, nullptr) << c.request;
    } else {
      ASSERT_NE(a, nullptr) << c.request;
      EXPECT_STREQ(a->path, c.found) << c.request;
    }
  }
}

TEST(EmbeddedAssets, ContentTypes) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-Ce8XhXhK.js", "text/javascript; charset=utf-8"},
      {"/assets/pine.worker-BRY0wWir.js", "text/javascript; charset=utf-8"},
      {"/assets/index.CSS", "text/css; charset=utf-8"},
      {"/logo.svg", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/a.wasm", "application/wasm"},
      {"/a.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(EmbeddedAssets, AcceptEncoding) {
  const struct {
    const char* header;
    bool gzip;
  } cases[] = {
      {"gzip, deflate, br", true}, {"br, GZIP", true}, {"gzip;q=0.5", true}, {"gzip;q=0", false},
      {"gzip; q=0.0, br", false},  {"*", true},        {"br, *;q=0", false}, {"*, gzip;q=0", false},
      {"identity", false},         {"", false},        {"x-gzip", true},     {"gzipx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(accepts_gzip(c.header), c.gzip) << c.header;
}

TEST(EmbeddedAssets, BrokenGzipIsRefused) {
  const EmbeddedAsset* a = AssetTable(embedded_assets()).find("/assets/noise.bin");
  ASSERT_NE(a, nullptr);
  const auto whole = a->gzip_bytes();
  EXPECT_FALSE(gunzip(whole.substr(0, whole.size() / 2)));
  EXPECT_FALSE(gunzip("not gzip at all"));
  EXPECT_FALSE(gunzip(""));
}

}  // namespace
}  // namespace quorvel::host
