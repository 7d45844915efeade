// Built as C++23 for std::string::resize_and_overwrite, which grows a string without
// first filling the new characters.
#include "indicators/streamed_text.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorvel::indicators {

std::size_t append_streamed_lines(std::string& out, std::string_view text) {
  constexpr std::size_t kLine = 64;
  const std::size_t old = out.size();
  // Growing to at least twice the capacity keeps repeated appends from copying the whole answer
  // each time. It has to come before the address is taken, as a later reallocation would change
  // the alignment.
  if (out.capacity() - old < text.size()) out.reserve(std::max(old + text.size(), 2 * out.capacity()));
  const auto at = reinterpret_cast<std::uintptr_t>(out.data() + old);
  // An address 10 bytes into a line gives 54; the outer remainder turns 64 into 0 for an address
  // already on a line.
  const std::size_t head = (kLine - at % kLine) % kLine;  // up to the next line start
  if (text.size() < head + kLine) return 0;
  const std::size_t lines = (text.size() - head) / kLine;
  // With 200 bytes of text and a head of 54, two lines fit, so n is 182 and 18 bytes stay with the
  // caller.
  const std::size_t n = head + lines * kLine;
  out.resize_and_overwrite(old + n, [&](char* p, std::size_t size) {
    std::memcpy(p + old, text.data(), head);
    char* dst = p + old + head;
    const char* src = text.data() + head;
    for (std::size_t k = 0; k < lines; ++k, dst += kLine, src += kLine) {
      // The source may lie at any address, hence unaligned loads; the streaming stores need
      // 16-byte alignment, which the head provides.
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
    _mm_sfence();  // streamed stores are ordered only by a fence
    return size;
  });
  return n;
}

}  // namespace quorvel::indicators
