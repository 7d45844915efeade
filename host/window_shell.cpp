#include "host/window_shell.hpp"

#include <atomic>
#include <cstdio>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "host/bridge_messages.hpp"
#include "host/memory_release.hpp"
#include "host/navigation_policy.hpp"
#include "host/processor_painting.hpp"
#include "host/window_downloads.hpp"

namespace quorvel::host {
namespace {

constexpr const char* kScheme = "app";
constexpr const char* kHandler = "quorvel";
// Runs first in every page: calls and answers cross as JSON text, keeping member order.
// (Byte arrays do not cross: the message handler turns them into empty objects.)
constexpr const char* kOrderedCalls = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(handler, 'postMessage', {
    value: (message) => post(JSON.stringify(message === undefined ? null : message)).then((a) => JSON.parse(a)),
  });
})();)js";
constexpr const char* kDispatchEvent =
    "if (typeof window.__quorvelDispatch === 'function') window.__quorvelDispatch(JSON.parse(m));";

// Runs f on the GTK thread: at once when called there, else queued to its loop.
void run_on_main(std::function<void()> f) {
  auto* heap = new std::function<void()>(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::string take_error(GError* e) {
  std::string s = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  return s;
}

// A page call waiting for its answer; its references are dropped on the GTK thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::shared_ptr<std::atomic<bool>> alive;
  bool as_text;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c, std::shared_ptr<std::atomic<bool>> a, bool text)
      : reply(webkit_script_message_reply_ref(r)),
        js(JSC_CONTEXT(g_object_ref(c))),
        alive(std::move(a)),
        as_text(text) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { release(); }

  void finish(const std::string& message) {
    if (!reply) return;
    if (alive->load()) {
      JSCValue* v = as_text ? jsc_value_new_string(js, message.c_str()) : jsc_value_new_from_json(js, message.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    }
    release();
  }
  void release() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
    reply = nullptr;
    js = nullptr;
  }
};

// The chart's canvases are drawn by the processor and composited as before: drawn through
// GL they took a frame's compositing of some 70 ms more before the first chart showed.
WebKitSettings* view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(f)) == "CanvasUsesAcceleratedDrawing")
      webkit_settings_set_feature_enabled(settings, f, FALSE);
  }
  webkit_feature_list_unref(features);
  return settings;
}

}  // namespace

struct WindowShell::Impl {
  const AppContext& context;
  CommandCore& core;
  EventBus& events;
  int subscription = 0;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::function<void()> loaded;
  bool load_started = false;

  WebKitWebContext* web = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;

  Impl(const AppContext& c, CommandCore& k, EventBus& e) : context(c), core(k), events(e) {}

  void serve(WebKitURISchemeRequest* request);
  void answer_call(JSCValue* message, WebKitScriptMessageReply* reply);
  void dispatch_event(const std::string& message);
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void set_icon();
};

void WindowShell::Impl::serve(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const EmbeddedAsset* asset = nullptr;
  if (decide_navigation(uri) == Navigation::Load)
    asset = context.assets.find(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* e = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.data());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  // The gzip bytes are unpacked as the page reads them.
  GInputStream* packed =
      g_memory_input_stream_new_from_data(asset->gzip_data, static_cast<gssize>(asset->gzip_size), nullptr);
  GZlibDecompressor* gunzip = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
  GInputStream* stream = g_converter_input_stream_new(packed, G_CONVERTER(gunzip));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->raw_size));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  const std::string type(content_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", context.policy_for(asset->path).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(gunzip);
  g_object_unref(packed);
}

void WindowShell::Impl::answer_call(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Values that cross to this process lose the order of object members; the page's
  // wrapper (kOrderedCalls) sends and takes JSON text instead. A plain object call is
  // still answered, as an object.
  const bool as_text = jsc_value_is_string(message);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), alive, as_text);
  char* text = as_text                        ? jsc_value_to_string(message)
               : jsc_value_is_object(message) ? jsc_value_to_json(message, 0)
                                              : nullptr;
  const std::string_view call_text = text ? text : "";
  auto call = parse_window_call(call_text);
  const std::size_t frame_bytes = call_text.size();
  g_free(text);
  if (!call) return pending->finish(answer_message({false, call.error()}));
  core.invoke_parsed(std::move(call->cmd), std::move(call->args), [pending, frame_bytes](Answer a) {
    auto message = std::make_shared<std::string>(answer_message(a));
    a.body = std::string();
    run_on_main([pending, message, frame_bytes] {
      pending->finish(*message);
      const std::size_t transient = frame_bytes + message->size();
      *message = std::string();
      release_memory_after(transient);
    });
  });
}

void WindowShell::Impl::dispatch_event(const std::string& message) {
  if (!view || !g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr)) {
    if (view) std::fprintf(stderr, "event dropped: payload is not valid UTF-8\n");
    return;
  }
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "m", g_variant_new_string(message.c_str()));
  webkit_web_view_call_async_javascript_function(
      view, kDispatchEvent, -1, g_variant_dict_end(&args), nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer) {
        GError* e = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &e);
        if (v) g_object_unref(v);
        if (e) std::fprintf(stderr, "event dispatch failed: %s\n", take_error(e).c_str());
      },
      nullptr);
}

gboolean WindowShell::Impl::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (decide_navigation(uri ? uri : "")) {
    case Navigation::Load:
      // The one window: nothing opens another.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      break;
    case Navigation::OpenExternally:
      if (webkit_navigation_action_is_user_gesture(action)) {
        GError* e = nullptr;
        GAppLaunchContext* launch = g_app_launch_context_new();
        if (processor_painting_is_ours()) g_app_launch_context_unsetenv(launch, kProcessorPaintingVar);
        const gboolean opened = g_app_info_launch_default_for_uri(uri, launch, &e);
        g_object_unref(launch);
        if (!opened) std::fprintf(stderr, "cannot open %s in the browser: %s\n", uri, take_error(e).c_str());
      }
      break;
    case Navigation::Refuse: std::fprintf(stderr, "navigation refused: %s\n", uri ? uri : ""); break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WindowShell::Impl::set_icon() {
  const EmbeddedAsset* logo = context.assets.find("/logo.svg");
  if (!logo) return;
  const auto svg = gunzip(logo->gzip_bytes());
  if (!svg) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
  if (!loader) return;
  gdk_pixbuf_loader_set_size(loader, 128, 128);
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(window), icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

Result<void> init_window_toolkit(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return err("cannot open a display for the window");
  return {};
}

WindowShell::WindowShell(const AppContext& context, CommandCore& core, EventBus& events,
                         const std::filesystem::path& web_data_dir)
    : impl_(std::make_unique<Impl>(context, core, events)) {
  Impl* d = impl_.get();
  const auto data = (web_data_dir / "data").string(), cache = (web_data_dir / "cache").string();
  WebKitWebsiteDataManager* store = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                    "base-cache-directory", cache.c_str(), nullptr);
  d->web = webkit_web_context_new_with_website_data_manager(store);
  g_object_unref(store);
  static const char* const kLanguages[] = {"zh-CN", "en-US", nullptr};
  webkit_web_context_set_preferred_languages(d->web, kLanguages);
  install_download_handler(d->web);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(d->web);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(
      d->web, kScheme, [](WebKitURISchemeRequest* r, gpointer p) { static_cast<Impl*>(p)->serve(r); }, d, nullptr);

  d->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(d->content, kHandler, nullptr);
  WebKitUserScript* ordered = webkit_user_script_new(kOrderedCalls, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(d->content, ordered);
  webkit_user_script_unref(ordered);
  g_signal_connect(
      d->content, "script-message-with-reply-received::quorvel",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* reply, gpointer p) -> gboolean {
        static_cast<Impl*>(p)->answer_call(v, reply);
        return TRUE;
      }),
      d);

  WebKitSettings* settings = view_settings();
  d->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", d->web, "user-content-manager",
                                         d->content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(d->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* dec, WebKitPolicyDecisionType t,
                                  gpointer p) -> gboolean { return static_cast<Impl*>(p)->decide(dec, t); }),
                   d);
  g_signal_connect(d->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                     auto* self = static_cast<Impl*>(p);
                     if (e == WEBKIT_LOAD_FINISHED && self->loaded) self->loaded();
                   }),
                   d);
  g_signal_connect(d->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason r, gpointer) {
                     std::fprintf(stderr, "the page's web process ended (reason %d)\n", static_cast<int>(r));
                   }),
                   nullptr);

  d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(d->window), context.window.title.c_str());
  gtk_window_set_role(GTK_WINDOW(d->window), context.window.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(d->window), context.window.width, context.window.height);
  GdkGeometry hints{};
  hints.min_width = context.window.min_width;
  hints.min_height = context.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(d->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  d->set_icon();
  gtk_container_add(GTK_CONTAINER(d->window), GTK_WIDGET(d->view));
  g_signal_connect(d->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* self = static_cast<Impl*>(p);
                     self->view = nullptr;
                     self->window = nullptr;
                     gtk_main_quit();
                   }),
                   d);

  std::weak_ptr<std::atomic<bool>> alive = d->alive;
  d->subscription = events.subscribe([d, alive](const std::string& name, const std::string& payload) {
    auto message = std::make_shared<std::string>(event_message(name, payload));
    run_on_main([d, alive, message] {
      if (auto a = alive.lock(); a && a->load()) d->dispatch_event(*message);
    });
  });
}

WindowShell::~WindowShell() {
  impl_->events.unsubscribe(impl_->subscription);
  impl_->alive->store(false);
  if (impl_->window) {
    g_signal_handlers_disconnect_by_data(impl_->window, impl_.get());
    gtk_widget_destroy(impl_->window);
  }
  g_object_unref(impl_->content);
  g_object_unref(impl_->web);
}

void WindowShell::on_page_loaded(std::function<void()> f) { impl_->loaded = std::move(f); }

void WindowShell::evaluate(const std::string& body, std::function<void(Result<std::string>)> done) {
  if (!impl_->view) return done(err("the window is closed"));
  auto* cb = new std::function<void(Result<std::string>)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      impl_->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer p) {
        std::unique_ptr<std::function<void(Result<std::string>)>> f(
            static_cast<std::function<void(Result<std::string>)>*>(p));
        GError* e = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &e);
        if (!v) return (*f)(err(take_error(e)));
        char* text = jsc_value_is_string(v) ? jsc_value_to_string(v) : jsc_value_to_json(v, 0);
        std::string out = text ? text : "null";
        g_free(text);
        g_object_unref(v);
        (*f)(std::move(out));
      },
      cb);
}

void WindowShell::save_snapshot(const std::filesystem::path& png, std::function<void(Result<void>)> done) {
  if (!impl_->view) return done(err("the window is closed"));
  struct Job {
    std::string path;
    std::function<void(Result<void>)> done;
  };
  webkit_web_view_get_snapshot(
      impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer p) {
        std::unique_ptr<Job> job(static_cast<Job*>(p));
        GError* e = nullptr;
        cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &e);
        if (!s) return job->done(err(take_error(e)));
        const auto rc = cairo_surface_write_to_png(s, job->path.c_str());
        cairo_surface_destroy(s);
        if (rc != CAIRO_STATUS_SUCCESS) return job->done(err(cairo_status_to_string(rc)));
        job->done({});
      },
      new Job{png.string(), std::move(done)});
}

void WindowShell::load() {
  if (impl_->load_started || !impl_->view) return;
  impl_->load_started = true;
  const std::string uri = "app://localhost/" + impl_->context.window.page;
  webkit_web_view_load_uri(impl_->view, uri.c_str());
}

void WindowShell::run() {
  load();
  gtk_widget_show_all(impl_->window);
  gtk_main();
}

void WindowShell::quit() {
  run_on_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

}  // namespace quorvel::host
