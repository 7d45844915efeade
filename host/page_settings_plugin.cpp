#include "host/page_settings_plugin.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/write_file_atomically.hpp"

namespace quorvel::host {

namespace {

bool valid_key(std::string_view k) {
  if (k.empty() || k.size() > 64) return false;
  for (char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

PageSettingsPlugin::PageSettingsPlugin(std::filesystem::path file)
    : file_(std::move(file)), writer_([this] { run_writer(); }) {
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

PageSettingsPlugin::~PageSettingsPlugin() {
  {
    std::lock_guard lock(write_mu_);
    stopping_ = true;
  }
  write_wake_.notify_one();
  writer_.join();
}

void PageSettingsPlugin::run_writer() {
  std::unique_lock lock(write_mu_);
  for (;;) {
    write_wake_.wait(lock, [&] { return stopping_ || newest_text_; });
    if (!newest_text_) return;
    const std::string text = std::move(*newest_text_);
    newest_text_.reset();
    auto answers = std::move(waiting_);
    waiting_.clear();
    lock.unlock();
    const auto written = write_file_atomically(file_, text);
    if (!written) std::fprintf(stderr, "page settings: %s\n", written.error().c_str());
    for (auto& answer : answers) {
      if (written) answer({true, "null"});
      else answer({false, "页面设置保存失败：无法写入数据文件夹"});
    }
    lock.lock();
  }
}

void PageSettingsPlugin::invoke(std::string_view operation, std::string args_json, AnswerFn answer) {
  if (operation == "load") {
    std::lock_guard lock(mu_);
    return answer({true, nlohmann::json(values_).dump()});
  }
  if (operation == "save") {
    if (auto now = save(args_json, answer)) answer(std::move(*now));
    return;
  }
  answer({false, "unknown page_settings operation `" + std::string(operation) + "`"});
}

std::optional<Answer> PageSettingsPlugin::save(const std::string& args_json, AnswerFn& answer) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("key") || !args["key"].is_string())
    return Answer{false, "页面设置保存失败：参数无效"};
  const std::string key = args["key"].get<std::string>();
  if (!valid_key(key)) return Answer{false, "页面设置保存失败：键名无效"};
  const auto value = args.find("value");
  std::lock_guard lock(mu_);
  if (value == args.end() || value->is_null()) {
    if (values_.erase(key) == 0) return Answer{true, "null"};
  } else {
    if (!value->is_string()) return Answer{false, "页面设置保存失败：值必须是文本"};
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > kMaxValueBytes) return Answer{false, "页面设置保存失败：内容过大"};
    if (!values_.contains(key) && values_.size() >= kMaxKeys) return Answer{false, "页面设置保存失败：项目过多"};
    auto [it, added] = values_.try_emplace(key, text);
    if (!added) {
      if (it->second == text) return Answer{true, "null"};
      it->second = text;
    }
  }
  std::string text = nlohmann::json(values_).dump();
  {
    std::lock_guard queued(write_mu_);
    newest_text_ = std::move(text);
    waiting_.push_back(std::move(answer));
  }
  write_wake_.notify_one();
  return std::nullopt;
}

}  // namespace quorvel::host
