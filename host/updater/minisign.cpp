#include "minisign.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace quorvel::host::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool ensure_sodium() { return sodium_init() >= 0; }

// Standard base64 with padding; line breaks and blanks are skipped.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  out.assign(text.size() / 4 * 3 + 3, 0);
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool looks_like_file_text(std::string_view text) { return text.find(kUntrusted) != std::string_view::npos; }

// The file text a setting holds: given as is, or as the base64 of the file.
Result<std::string> file_text(std::string_view text, const char* what) {
  if (looks_like_file_text(text)) return std::string(text);
  std::vector<std::uint8_t> bytes;
  if (!decode_base64(text, bytes)) return err("the " + std::string(what) + " is not valid base64");
  std::string decoded(bytes.begin(), bytes.end());
  if (!looks_like_file_text(decoded)) return err("the " + std::string(what) + " is not in minisign format");
  return decoded;
}

Result<MinisignPublicKey> key_from_line(std::string_view line) {
  std::vector<std::uint8_t> raw;
  if (!decode_base64(line, raw) || raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd')
    return err("the update public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

}  // namespace

std::string key_id_hex(const KeyId& id) {
  std::string out;
  for (int i = 7; i >= 0; --i) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", id[static_cast<std::size_t>(i)]);
    out += buf;
  }
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  if (!ensure_sodium()) return err("libsodium could not be initialised");
  std::vector<std::uint8_t> raw;
  // A bare key line decodes to the 42 key bytes themselves.
  if (!looks_like_file_text(text) && decode_base64(text, raw) && raw.size() == 42) return key_from_line(text);
  auto file = file_text(text, "update public key");
  if (!file) return err(file.error());
  for (auto line : split_lines(*file)) {
    if (line.empty() || starts_with(line, kUntrusted)) continue;
    return key_from_line(line);
  }
  return err("the update public key has no key line");
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  if (!ensure_sodium()) return err("libsodium could not be initialised");
  auto file = file_text(text, "update signature");
  if (!file) return err(file.error());
  const auto lines = split_lines(*file);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
    return err("更新签名格式无效");
  std::vector<std::uint8_t> raw;
  if (!decode_base64(lines[1], raw) || raw.size() != 74) return err("更新签名格式无效");
  MinisignSignature sig;
  if (raw[0] == 'E' && raw[1] == 'd') sig.prehashed = false;
  else if (raw[0] == 'E' && raw[1] == 'D') sig.prehashed = true;
  else return err("更新签名使用了无法识别的算法");
  std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
  std::memcpy(sig.signature.data(), raw.data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  if (!decode_base64(lines[3], raw) || raw.size() != 64) return err("更新签名格式无效");
  std::memcpy(sig.global_signature.data(), raw.data(), 64);
  return sig;
}

Result<void> check_signer(const MinisignPublicKey& key, const MinisignSignature& sig) {
  if (sig.key_id != key.key_id)
    return err("更新签名由密钥 " + key_id_hex(sig.key_id) + " 签署，而非受信任的密钥 " + key_id_hex(key.key_id));
  return {};
}

MinisignVerifier::MinisignVerifier(MinisignPublicKey key, MinisignSignature sig) : key_(key), sig_(std::move(sig)) {
  ensure_sodium();
  if (sig_.prehashed) crypto_generichash_init(&hash_state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignVerifier::update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (sig_.prehashed) crypto_generichash_update(&hash_state_, p, size);
  else message_.insert(message_.end(), p, p + size);
}

Result<void> MinisignVerifier::finish() {
  if (auto signer = check_signer(key_, sig_); !signer) return signer;
  int bad;
  if (sig_.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&hash_state_, digest.data(), digest.size());
    bad = crypto_sign_verify_detached(sig_.signature.data(), digest.data(), digest.size(), key_.key.data());
  } else {
    bad = crypto_sign_verify_detached(sig_.signature.data(), message_.data(), message_.size(), key_.key.data());
  }
  if (bad != 0) return err("更新签名与更新包不符");
  std::vector<std::uint8_t> global(sig_.signature.begin(), sig_.signature.end());
  global.insert(global.end(), sig_.trusted_comment.begin(), sig_.trusted_comment.end());
  if (crypto_sign_verify_detached(sig_.global_signature.data(), global.data(), global.size(), key_.key.data()) != 0)
    return err("更新签名的可信注释校验失败");
  return {};
}

Result<void> verify_minisign_file(const std::string& path, const MinisignPublicKey& key, const MinisignSignature& sig) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("无法读取更新包");
  MinisignVerifier verifier(key, sig);
  char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    if (in.gcount() > 0) verifier.update(buf, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return err("无法读取更新包");
  return verifier.finish();
}

}  // namespace quorvel::host::updater
