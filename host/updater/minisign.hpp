#pragma once
// Minisign public keys and signatures (Ed25519 via libsodium): parsing and verification
// of a file against a detached signature, including the signed trusted comment.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "util/result.hpp"

namespace quorvel::host::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};

// Accepts the base64 text of a public-key file, the file text itself, or its key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
// Accepts the base64 text of a .minisig file or the file text itself.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Key id as minisign prints it: the little-endian number in upper-case hex.
std::string key_id_hex(const KeyId& id);

// The signature names the trusted key; checked before anything is fetched or hashed.
Result<void> check_signer(const MinisignPublicKey& key, const MinisignSignature& sig);

// Feeds a file's bytes in order and checks them against the signature at the end.
class MinisignVerifier {
public:
  MinisignVerifier(MinisignPublicKey key, MinisignSignature sig);
  void update(const void* data, std::size_t size);
  Result<void> finish();

private:
  MinisignPublicKey key_;
  MinisignSignature sig_;
  crypto_generichash_state hash_state_;
  std::vector<std::uint8_t> message_;  // legacy "Ed" signs the whole file
};

Result<void> verify_minisign_file(const std::string& path, const MinisignPublicKey& key, const MinisignSignature& sig);

}  // namespace quorvel::host::updater
