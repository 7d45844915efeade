#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// get_chart_events and get_fundamental_overview: company data from the Fuyao service.
void register_company_data_commands(Dispatcher& d);
}  // namespace quorvel
