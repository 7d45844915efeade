#pragma once
// Where the window may go: its own pages only. Outside web links open in the system
// browser; everything else is refused, so the bridge is never exposed to other content.

#include <string_view>

namespace quorvel::host {

enum class Navigation { Load, OpenExternally, Refuse };

// "app://localhost/..." and blobs of that origin load; "about:blank" loads; "http(s)://"
// opens externally; everything else (file:, data:, javascript:, other hosts of the app
// scheme, ...) is refused.
Navigation decide_navigation(std::string_view uri);

}  // namespace quorvel::host
