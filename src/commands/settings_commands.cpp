/*
 * Reads and saves the app's settings in the key-value store and keeps the running state in step
 * with them. Saving the API key, the data source policy or the webhook answers the whole rebuilt
 * config; the smaller preferences answer null. A new key or policy also empties the candle cache
 * and wakes the monitor, but not before the write has succeeded. The chart context is set in
 * memory and not stored here.
 */
#include "commands/settings_commands.hpp"

#include "commands/app_config.hpp"
#include "commands/list_caps.hpp"
#include "json/json_writer.hpp"
#include "util/text.hpp"

namespace quorvel {
namespace {

// When this fails after a save, the new value is already stored; the error is about rebuilding the
// config.
Reply config_reply(AppState& state) {
  auto c = build_app_config(state);
  if (!c) return reply_error(c.error());
  return reply_json(serialize_app_config(*c));
}

Reply store(AppState& state, std::string_view key, std::string_view value) {
  auto r = state.storage->set_app_kv(key, value);
  return r ? reply_null() : reply_error(r.error());
}

// Replaces the field with the trimmed text unless that is blank.
void set_if_given(Guarded<std::string>& field, const std::string& text) {
  // "  1d " sets "1d", while a blank text leaves the field as it was.
  const auto t = trim_ws(text);
  if (!t.empty()) field.set(std::string(t));
}

}  // namespace

void register_settings_commands(Dispatcher& d) {
  d.add_sync("get_config", [](App& app, const CommandArgs&) { return config_reply(app.state); });

  d.add_sync("save_api_key", [](App& app, const CommandArgs& a) {
    const auto key = a.text("apiKey");
    // A blank key is stored as empty text, which read_fuyao_api_key answers as no key, so saving a
    // blank removes the key in effect.
    auto r = app.state.storage->set_app_kv("fuyao_api_key", trim_ws(key));
    if (!r) return reply_error(r.error());
    // Health recorded under the old key says nothing about the new one. It is reset, and the cache
    // emptied, before the monitor is woken.
    app.state.provider_health.reset_provider("fuyao");
    app.state.candle_cache.clear();
    app.state.monitor_wake.notify();
    return config_reply(app.state);
  });

  d.add_sync("save_data_source_policy", [](App& app, const CommandArgs& a) {
    const auto policy = a.text("policy");
    auto r = app.state.storage->set_app_kv("data_source_policy", normalize_data_source_policy(policy));
    if (!r) return reply_error(r.error());
    app.state.candle_cache.clear();
    app.state.monitor_wake.notify();
    return config_reply(app.state);
  });

  d.add_sync("save_alert_webhook", [](App& app, const CommandArgs& a) {
    const auto url = a.text("webhookUrl");
    auto r = app.state.storage->set_app_kv("alert_webhook_url", trim_ws(url));
    if (!r) return reply_error(r.error());
    return config_reply(app.state);
  });

  d.add_sync("save_color_scheme", [](App& app, const CommandArgs& a) {
    // Unknown text is not refused: "CN" is stored as "intl", since the match is exact. save_theme
    // falls back to "light" in the same way.
    return store(app.state, "color_scheme", a.text("colorScheme") == "cn" ? "cn" : "intl");
  });

  d.add_sync("save_theme", [](App& app, const CommandArgs& a) {
    return store(app.state, "theme", a.text("theme") == "dark" ? "dark" : "light");
  });

  d.add_sync("save_favorite_tools", [](App& app, const CommandArgs& a) {
    const auto tools = a.required("tools", [](const decode::Json& v) {
      check_list_cap(v, kMaxFavoriteTools, "常用绘图工具");
      return decode::as_string_list(v);
    });
    // The list is stored as one JSON array text, [] when it is empty.
    json::JsonWriter w;
    w.begin_array();
    for (const auto& t : tools) w.value(t);
    w.end_array();
    return store(app.state, "favorite_tools", w.str());
  });

  d.add_sync("set_chart_context", [](App& app, const CommandArgs& a) {
    // All three are read before the first is set, so a missing argument changes none of them.
    const auto thscode = a.text("thscode");
    const auto timeframe = a.text("timeframe");
    const auto adjust = a.text("adjust");
    set_if_given(app.state.active_symbol, thscode);
    set_if_given(app.state.active_timeframe, timeframe);
    set_if_given(app.state.active_adjust, adjust);
    return reply_null();
  });

  d.add_sync("set_active_symbol", [](App& app, const CommandArgs& a) {
    set_if_given(app.state.active_symbol, a.text("thscode"));
    return reply_null();
  });
}

}  // namespace quorvel
