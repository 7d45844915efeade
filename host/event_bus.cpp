#include "command_core.hpp"

#include <algorithm>

namespace quorvel::host {

int EventBus::subscribe(Listener l) {
  std::lock_guard lock(mu_);
  const int id = next_id_++;
  listeners_.emplace_back(id, std::make_shared<Listener>(std::move(l)));
  return id;
}

void EventBus::unsubscribe(int id) {
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void EventBus::emit(const std::string& name, const std::string& payload) const {
  std::vector<std::shared_ptr<Listener>> copy;
  {
    std::lock_guard lock(mu_);
    for (const auto& p : listeners_) copy.push_back(p.second);
  }
  for (const auto& l : copy) (*l)(name, payload);
}

}  // namespace quorvel::host
