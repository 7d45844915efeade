#include "host/window_downloads.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <webkit2/webkit2.h>

#include "host/download_policy.hpp"

namespace quorvel::host {
namespace {

std::filesystem::path user_download_dir() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return download_dir(xdg && *xdg ? std::optional<std::filesystem::path>(xdg) : std::nullopt, g_get_home_dir());
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const auto dir = user_download_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto path = unused_path(dir, sanitize_download_name(suggested ? suggested : ""));
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    std::fprintf(stderr, "download refused: no file URI for %s\n", path.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !is_page_download(uri)) {
    std::fprintf(stderr, "download refused: not the page's own data\n");
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* e, gpointer) {
                     std::fprintf(stderr, "download failed: %s\n", e ? e->message : "unknown error");
                   }),
                   nullptr);
}

}  // namespace

void install_download_handler(WebKitWebContext* web) {
  g_signal_connect(web, "download-started", G_CALLBACK(started), nullptr);
}

}  // namespace quorvel::host
