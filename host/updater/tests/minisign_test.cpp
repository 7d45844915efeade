#include "host/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "test_signer.hpp"

namespace quorvel::host::updater {
namespace {

using testing::b64;
using testing::TestKey;

Result<void> verify(const std::string& pub, const std::string& sig_text, std::string_view data) {
  auto key = parse_minisign_public_key(pub);
  if (!key) return err(key.error());
  auto sig = parse_minisign_signature(sig_text);
  if (!sig) return err(sig.error());
  MinisignVerifier v(*key, *sig);
  // Fed in two pieces: the result must not depend on how the bytes arrive.
  v.update(data.data(), data.size() / 2);
  v.update(data.data() + data.size() / 2, data.size() - data.size() / 2);
  return v.finish();
}

std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::string out;
  int i = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto nl = text.find('\n', pos);
    out += (i == index ? line : text.substr(pos, nl - pos)) + "\n";
    pos = nl + 1;
    ++i;
  }
  return out;
}

TEST(Minisign, VerifiesSignaturesAndRejectsForgeries) {
  const TestKey key = TestKey::make();
  TestKey other = TestKey::make();
  TestKey same_id_other_key = TestKey::make();
  same_id_other_key.id = key.id;
  const std::string data =
      "\x7f"
      "ELF new program bytes";
  const std::string pub = key.public_key_setting();

  struct Case {
    const char* name;
    std::string pub;
    std::string sig;
    std::string data;
    const char* error;  // nullptr: verifies
  };
  const Case cases[] = {
      {"legacy Ed, base64", pub, b64(key.sign(data, false)), data, nullptr},
      {"prehashed ED, base64", pub, b64(key.sign(data, true)), data, nullptr},
      {"signature as file text", pub, key.sign(data, true), data, nullptr},
      {"key as file text", key.public_key_file(), b64(key.sign(data, true)), data, nullptr},
      {"key as bare line", key.key_line(), b64(key.sign(data, false)), data, nullptr},
      {"empty file", pub, b64(key.sign("", true)), "", nullptr},
      {"Ed, altered data", pub, b64(key.sign(data, false)), data + "!", "更新签名与更新包不符"},
      {"ED, altered data", pub, b64(key.sign(data, true)), "x" + data, "更新签名与更新包不符"},
      {"other key id", pub, b64(other.sign(data, true)), data, "签署，而非受信任的密钥"},
      {"same id, other key", pub, b64(same_id_other_key.sign(data, true)), data, "更新签名与更新包不符"},
      {"trusted comment altered", pub,
       replace_line(key.sign(data, true), 2, "trusted comment: timestamp:1\tfile:other"), data, "可信注释校验失败"},
      {"truncated signature", pub, b64(replace_line(key.sign(data, true), 1, key.key_line())), data,
       "更新签名格式无效"},
      {"signature not base64", pub, "%%%", data, "not valid base64"},
      {"public key not minisign", b64("hello\nworld\n"), b64(key.sign(data, true)), data, "not in minisign format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = verify(c.pub, c.sig, c.data);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }
}

TEST(Minisign, KeyIdIsPrintedAsLittleEndianHex) {
  KeyId id{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(key_id_hex(id), "EFCDAB8967452301");
  const TestKey key = TestKey::make();
  auto parsed = parse_minisign_public_key(key.public_key_setting());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->key_id, key.id);
}

}  // namespace
}  // namespace quorvel::host::updater
