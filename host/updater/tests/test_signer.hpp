#pragma once
// A throw-away minisign key pair and signer for the updater tests.

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sodium.h>

#include "host/updater/minisign.hpp"

namespace quorvel::host::updater::testing {

inline std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

struct TestKey {
  KeyId id{};
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, 64> sk{};

  static TestKey make() {
    if (sodium_init() < 0) std::abort();
    TestKey k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    randombytes_buf(k.id.data(), k.id.size());
    return k;
  }

  std::string id_hex() const { return key_id_hex(id); }

  std::string key_line() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return b64(raw);
  }
  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + id_hex() + "\n" + key_line() + "\n";
  }
  // The form the updater setting holds: base64 of the public-key file.
  std::string public_key_setting() const { return b64(public_key_file()); }

  std::string detached(std::string_view msg) const {
    std::string sig(64, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk.data());
    return sig;
  }

  // The text of a .minisig file for `data`.
  std::string sign(std::string_view data, bool prehashed,
                   std::string trusted = "timestamp:1700000000\tfile:quorvel") const {
    std::string signed_msg(data);
    if (prehashed) {
      unsigned char h[crypto_generichash_BYTES_MAX];
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      signed_msg.assign(reinterpret_cast<const char*>(h), sizeof h);
    }
    const std::string sig = detached(signed_msg);
    std::string raw = prehashed ? "ED" : "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw += sig;
    const std::string global = detached(sig + trusted);
    return "untrusted comment: signature from minisign secret key\n" + b64(raw) + "\ntrusted comment: " + trusted +
           "\n" + b64(global) + "\n";
  }
};

}  // namespace quorvel::host::updater::testing
