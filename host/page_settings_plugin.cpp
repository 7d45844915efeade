#include "host/page_settings_plugin.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace quorvel::host {

namespace {

bool valid_key(std::string_view k) {
  if (k.empty() || k.size() > 64) return false;
  for (char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

PageSettingsPlugin::PageSettingsPlugin(std::filesystem::path file) : file_(std::move(file)), writes_(file_) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) {
    std::fprintf(stderr, "page settings: %s is unreadable; starting without it\n", file_.string().c_str());
    return;
  }
  for (const auto& [k, v] : doc.items())
    if (valid_key(k) && v.is_string() && values_.size() < kMaxKeys) values_[k] = v.get<std::string>();
}

void PageSettingsPlugin::invoke(std::string_view operation, std::string args_json, AnswerFn answer) {
  if (operation == "load") {
    std::lock_guard lock(mu_);
    return answer({true, nlohmann::json(values_).dump()});
  }
  if (operation == "save") return answer(save(args_json));
  answer({false, "unknown page_settings operation `" + std::string(operation) + "`"});
}

Answer PageSettingsPlugin::save(const std::string& args_json) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("key") || !args["key"].is_string())
    return {false, "页面设置保存失败：参数无效"};
  const std::string key = args["key"].get<std::string>();
  if (!valid_key(key)) return {false, "页面设置保存失败：键名无效"};
  const auto value = args.find("value");
  std::unique_lock lock(mu_);
  if (value == args.end() || value->is_null()) {
    if (values_.erase(key) == 0) return {true, "null"};
  } else {
    if (!value->is_string()) return {false, "页面设置保存失败：值必须是文本"};
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > kMaxValueBytes) return {false, "页面设置保存失败：内容过大"};
    if (!values_.contains(key) && values_.size() >= kMaxKeys) return {false, "页面设置保存失败：项目过多"};
    auto [it, added] = values_.try_emplace(key, text);
    if (!added) {
      if (it->second == text) return {true, "null"};
      it->second = text;
    }
  }
  const std::string text = nlohmann::json(values_).dump();
  const std::uint64_t turn = writes_.take_turn();
  lock.unlock();
  // Flushed outside the lock: a later save may land first, and then this one is dropped.
  if (auto written = writes_.write(turn, text); !written) {
    std::fprintf(stderr, "page settings: %s\n", written.error().c_str());
    return {false, "页面设置保存失败：无法写入数据文件夹"};
  }
  return {true, "null"};
}

}  // namespace quorvel::host
