#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// get_config, save_api_key, save_data_source_policy, save_alert_webhook,
// save_color_scheme, save_theme, save_favorite_tools, set_chart_context, set_active_symbol
void register_settings_commands(Dispatcher& d);
}  // namespace quorvel
