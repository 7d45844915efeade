/*
 * Decides which exchange lists must be loaded again and joins the stored lists into one. Both
 * functions only read the catalogue they are given and take no lock, so a shared catalogue has to
 * be locked by the caller.
 */
#include "providers/tickflow/tickflow_catalog.hpp"

namespace quorvel {

std::vector<std::string> catalog_exchanges_needing_load(const TickFlowCatalog& catalog, MonotonicInstant now) {
  std::vector<std::string> out;
  for (std::string_view code : CATALOG_EXCHANGES) {
    const auto at = catalog.loaded_at.find(code);
    const auto list = catalog.instruments.find(code);
    bool needs = at == catalog.loaded_at.end() || list == catalog.instruments.end() || list->second.empty();
    // The age is computed only once both lookups have succeeded, since it dereferences the load
    // time. Whole seconds are compared: 86,399.9 s truncates to 86,399 and is still fresh, 86,400
    // is stale.
    if (!needs) {
      const auto elapsed = at->second > now ? std::chrono::seconds(0)
                                            : std::chrono::duration_cast<std::chrono::seconds>(now - at->second);
      needs = elapsed.count() >= CATALOG_MAX_AGE_SECS;
    }
    if (needs) out.emplace_back(code);
  }
  return out;
}

std::vector<TickerInfo> flatten_catalog_instruments(const TickFlowCatalog& catalog) {
  std::size_t total = 0;
  for (std::string_view code : CATALOG_EXCHANGES)
    if (const auto it = catalog.instruments.find(code); it != catalog.instruments.end()) total += it->second.size();
  std::vector<TickerInfo> out;
  out.reserve(total);
  for (std::string_view code : CATALOG_EXCHANGES)
    if (const auto it = catalog.instruments.find(code); it != catalog.instruments.end())
      out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

}  // namespace quorvel
