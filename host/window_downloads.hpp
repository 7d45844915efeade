#pragma once
// Downloads of the window: what the page saves through a download link goes to the user's
// download folder under a sanitised name (see download_policy.hpp); downloads of anything
// but the page's own data are refused.

typedef struct _WebKitWebContext WebKitWebContext;

namespace quorvel::host {

void install_download_handler(WebKitWebContext* web);

}  // namespace quorvel::host
