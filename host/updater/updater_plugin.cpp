/*
 * Checks for, downloads and installs signed updates on a worker thread. invoke fills a single job
 * slot guarded by mu_; worker_loop runs the job and passes the result to the callback. check
 * stores the offer in pending_, fetch_package turns it into downloaded_, and install_package puts
 * the file in place and clears both, so the operations have to come in that order. Jobs use these
 * two fields without the lock, because busy_ admits one job at a time and the destructor joins the
 * worker before cleaning up.
 */
#include "updater_plugin.hpp"

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "host/updater/atomic_replace.hpp"
#include "host/updater/http_transfer.hpp"
#include "host/updater/minisign.hpp"
#include "json/json_writer.hpp"

namespace quorvel::host::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMinProgressStep = 64 * 1024;
constexpr std::uint64_t kUnknownLengthStep = 256 * 1024;

Answer failed(const char* what, const std::string& why) { return Answer{false, std::string(what) + why}; }
Answer done() { return Answer{true, "null"}; }

struct TrustedSignature {
  MinisignPublicKey key;
  MinisignSignature sig;
};

// Matches the signer as well as parsing, so a signature made by another key is refused before a
// package is downloaded.
Result<TrustedSignature> trusted_signature(const std::string& public_key, const std::string& signature) {
  auto key = parse_minisign_public_key(public_key);
  if (!key) return err(key.error());
  auto sig = parse_minisign_signature(signature);
  if (!sig) return err(sig.error());
  if (auto signer = check_signer(*key, *sig); !signer) return err(signer.error());
  return TrustedSignature{*key, std::move(*sig)};
}

std::string started_payload(std::optional<std::uint64_t> length) {
  json::JsonWriter w;
  w.begin_object().field("event", "Started").key("data").begin_object().key("contentLength");
  if (length) w.value(*length);
  else w.null();
  return std::move(w.end_object().end_object()).str();
}

std::string progress_payload(std::uint64_t chunk) {
  json::JsonWriter w;
  w.begin_object().field("event", "Progress").key("data").begin_object().field("chunkLength", chunk);
  return std::move(w.end_object().end_object()).str();
}

void write_optional(json::JsonWriter& w, const char* key, const std::optional<std::string>& v) {
  w.key(key);
  if (v) w.value(*v);
  else w.null();
}

std::string running_executable() {
  std::error_code ec;
  // On Linux this link points to the running binary. If it cannot be read the path stays empty,
  // and install_package refuses later.
  const auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(UpdaterConfig config, EventBus& events) : config_(std::move(config)), events_(events) {
  if (config_.install_path.empty()) config_.install_path = running_executable();
}

UpdaterPlugin::~UpdaterPlugin() {
  // Set before the join, so that a running transfer can stop early instead of holding up
  // destruction.
  cancel_ = true;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  discard_download();
}

// An accepted operation is answered on the worker thread; an unknown or refused one is answered at
// once on the caller's thread.
void UpdaterPlugin::invoke(std::string_view operation, std::string, AnswerFn answer) {
  Job job;
  if (operation == "check") job = [this] { return check(); };
  else if (operation == "download") job = [this] { return download(); };
  else if (operation == "install") job = [this] { return install(); };
  else if (operation == "download_and_install") job = [this] { return download_and_install(); };
  else return answer(Answer{false, "unknown updater operation `" + std::string(operation) + "`"});
  {
    std::lock_guard lock(mu_);
    if (!busy_ && !stopping_) {
      busy_ = true;
      job_.emplace(std::move(job), std::move(answer));
      // The thread starts with the first accepted operation and is then reused.
      if (!worker_.joinable()) worker_ = std::thread([this] { worker_loop(); });
      wake_.notify_one();
      return;
    }
  }
  answer(Answer{false, "另一项更新操作正在进行"});
}

void UpdaterPlugin::worker_loop() {
  for (;;) {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return stopping_ || job_.has_value(); });
    // A job accepted before stopping still runs, so its callback gets an answer.
    if (!job_) return;  // stopping with nothing queued
    auto [job, answer] = std::move(*job_);
    job_.reset();
    lock.unlock();
    Answer result = job();
    lock.lock();
    busy_ = false;  // before answering, so the next operation can follow at once
    lock.unlock();
    // Called without the lock, since a callback that calls invoke would otherwise deadlock on mu_.
    answer(std::move(result));
  }
}

Answer UpdaterPlugin::check() {
  static constexpr const char* what = "检查更新失败: ";
  TransferPolicy policy{config_.ca_file, config_.allow_loopback_http, 4u << 20, "Quorvel/" + config_.current_version,
                        &cancel_};
  auto body = fetch_text(config_.endpoint, policy);
  if (!body) return failed(what, body.error());
  auto update = select_update(*body, config_.current_version, config_.platform);
  if (!update) return failed(what, update.error());
  // A package fetched for an earlier offer must not be installed under the new one. A failed check
  // returns above and keeps both.
  discard_download();
  pending_ = std::move(*update);
  if (!pending_) return Answer{true, "null"};
  json::JsonWriter w;
  w.begin_object().field("version", pending_->version).field("currentVersion", config_.current_version);
  write_optional(w, "date", pending_->pub_date);
  write_optional(w, "body", pending_->notes);
  return Answer{true, std::move(w.end_object()).str()};
}

Answer UpdaterPlugin::download() {
  auto ok = fetch_package();
  return ok ? done() : failed("下载更新失败: ", ok.error());
}

Answer UpdaterPlugin::install() {
  auto ok = install_package();
  return ok ? done() : failed("安装更新失败: ", ok.error());
}

Answer UpdaterPlugin::download_and_install() {
  Answer a = download();
  return a.ok ? install() : a;
}

void UpdaterPlugin::emit(const std::string& payload) const { events_.emit(kDownloadEvent, payload); }

Result<void> UpdaterPlugin::fetch_package() {
  if (!pending_) return err("没有可下载的更新，请先检查更新");
  auto trusted = trusted_signature(config_.public_key, pending_->signature);
  if (!trusted) return err(trusted.error());
  if (auto url = check_transfer_url(pending_->url, config_.allow_loopback_http); !url) return url;

  discard_download();
  auto dir = make_private_dir(config_.download_dir);
  if (!dir) return err(dir.error());
  Downloaded d{*dir, *dir + "/package", pending_->signature};
  // O_EXCL makes the call fail if the name already exists, so an existing file is never written
  // to.
  const int fd = ::open(d.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    fs::remove_all(d.dir);
    return err("无法创建下载文件");
  }

  MinisignVerifier verifier(trusted->key, trusted->sig);
  std::uint64_t step = kUnknownLengthStep, unreported = 0;
  TransferSink sink;
  sink.on_start = [&](std::optional<std::uint64_t> length) {
    // Reports about every 1%, but not below the minimum step: 10 MiB gives 104857 bytes, while 1
    // MiB would give 10485 and stays at 65536.
    if (length) step = std::max(kMinProgressStep, *length / 100);
    emit(started_payload(length));
  };
  sink.on_data = [&](const char* data, std::size_t n) {
    for (std::size_t off = 0; off < n;) {
      // write may take only part of the data or be interrupted by a signal, so the loop goes on
      // from where it stopped. The verifier sees the chunk only once all of it is written.
      const ssize_t w = ::write(fd, data + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      off += static_cast<std::size_t>(w);
    }
    verifier.update(data, n);
    unreported += n;
    if (unreported >= step) {
      emit(progress_payload(std::exchange(unreported, 0)));
    }
    return true;
  };
  sink.write_error = "无法写入下载文件";
  TransferPolicy policy{config_.ca_file, config_.allow_loopback_http, config_.max_package_bytes,
                        "Quorvel/" + config_.current_version, &cancel_};
  auto got = transfer(pending_->url, policy, sink);
  // The result counts, because some file systems report a failed write only on close.
  const bool closed = ::close(fd) == 0;
  Result<void> ok = !got      ? Result<void>(err(got.error()))
                    : !closed ? Result<void>(err("无法写入下载文件"))
                              : Result<void>();
  if (ok) {
    // Sends what is left below the step, so that the chunk lengths add up to the whole package.
    if (unreported > 0) emit(progress_payload(unreported));
    // Finished means only that the bytes have arrived; whether the signature fits is decided next
    // and told by the answer.
    emit(R"({"event":"Finished"})");
    ok = verifier.finish();
  }
  if (!ok) {
    fs::remove_all(d.dir);
    return ok;
  }
  // Set only after verification, so install_package cannot find a package that failed it.
  downloaded_ = std::move(d);
  return {};
}

Result<void> UpdaterPlugin::install_package() {
  if (!downloaded_) return err("没有已下载的更新可安装");
  if (config_.install_path.empty()) return err("无法确定正在运行的程序的路径");
  auto trusted = trusted_signature(config_.public_key, downloaded_->signature);
  if (!trusted) return err(trusted.error());
  // The staged copy is verified again: it is exactly what gets moved in place.
  auto ok = replace_file_atomically(downloaded_->file, config_.install_path, [&](const std::string& staged) {
    return verify_minisign_file(staged, trusted->key, trusted->sig);
  });
  if (!ok) return ok;
  // Reached only on success: after a failed replacement the download stays, and install can be
  // called again.
  discard_download();
  pending_.reset();
  return {};
}

void UpdaterPlugin::discard_download() {
  if (!downloaded_) return;
  std::error_code ec;
  fs::remove_all(downloaded_->dir, ec);
  downloaded_.reset();
}

}  // namespace quorvel::host::updater
