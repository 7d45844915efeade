/*
 * Fills one dispatcher with the commands of all the groups included here, by handing it to each
 * group's register function in turn. A new group needs both its include and its call in this list;
 * with the include alone its commands stay unregistered.
 */
#include "commands/register_all.hpp"
#include "commands/candle_commands.hpp"
#include "commands/company_data_commands.hpp"
#include "commands/connection_test_commands.hpp"
#include "commands/drawing_analytics_commands.hpp"
#include "commands/health_commands.hpp"
#include "commands/indicator_commands.hpp"
#include "commands/market_query_commands.hpp"
#include "commands/monitor_commands.hpp"
#include "commands/record_commands.hpp"
#include "commands/settings_commands.hpp"

namespace quorvel {

void register_all_commands(Dispatcher& d) {
  register_health_commands(d);
  register_settings_commands(d);
  register_record_commands(d);
  register_drawing_analytics_commands(d);
  register_indicator_commands(d);
  register_company_data_commands(d);
  register_candle_commands(d);
  register_market_query_commands(d);
  register_connection_test_commands(d);
  register_monitor_commands(d);
}

}  // namespace quorvel
