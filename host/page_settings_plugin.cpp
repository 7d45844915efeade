#include "host/page_settings_plugin.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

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

PageSettingsPlugin::PageSettingsPlugin(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) {
    std::fprintf(stderr, "page settings: %s is unreadable; starting without it\n",
                 file_.string().c_str());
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
  std::lock_guard lock(mu_);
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
  if (!write_file()) return {false, "页面设置保存失败：无法写入数据文件夹"};
  return {true, "null"};
}

// Whole or not at all: a new file beside the old, flushed, then renamed over it.
bool PageSettingsPlugin::write_file() {
  const std::string text = nlohmann::json(values_).dump();
  const std::string tmp = file_.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(tmp.c_str(), file_.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    std::fprintf(stderr, "page settings: cannot write %s\n", file_.string().c_str());
  }
  return ok;
}

}  // namespace quorvel::host
