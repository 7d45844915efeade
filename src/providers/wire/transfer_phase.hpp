#pragma once
// Which failures of the HTTP layer happened while the body was being received.

#include <string_view>

namespace quorvel::wire {

// The transport reads the whole body before it answers, so a body that cannot be read
// arrives as one of its fixed failure texts: these four are failures of reading the body.
inline bool is_body_read_failure(std::string_view transport_error) {
  return transport_error == "connection lost while receiving" ||
         transport_error == "response cut short" ||
         transport_error == "response body too large" ||
         transport_error == "response could not be decompressed";
}

}  // namespace quorvel::wire
