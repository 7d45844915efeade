// End to end: the plugin against an update server on 127.0.0.1 (plain http, and https with
// a certificate made at test time), with packages signed by a key made by the test.
#include "host/updater/updater_plugin.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "test_signer.hpp"

namespace quorvel::host::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::b64;
using testing::TestKey;

constexpr const char* kCurrent = "1.2.0";
// Deliberately not a common default such as 0755 or 0644, so a replaced file shows this mode only
// if it was carried over from the old one.
constexpr mode_t kMode = 0751;
const std::string kOldProgram = "#!/bin/sh\necho old\n";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // st_mode also holds the file type; the mask leaves the permission and special bits, so 0100751
  // becomes 0751.
  return st.st_mode & 07777;
}

// The update service: the manifest, the package, a package cut short and one that stalls.
class UpdateServer {
public:
  // Binds before starting the thread, so the port is known and url() can be used as soon as the
  // constructor returns. The handlers run on the server's threads, which is why the manifest and
  // the package are read under mu_.
  explicit UpdateServer(std::unique_ptr<httplib::Server> server, std::string scheme)
      : server_(std::move(server)), scheme_(std::move(scheme)) {
    server_->Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(manifest_, "application/json");
    });
    server_->Get("/quorvel", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(package_, "application/octet-stream");
    });
    server_->Get("/cut-short", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      // Copied into the provider below, because that runs after this handler has returned and
      // given up the lock.
      const std::string body = package_;
      // Announces the full size but sends only half, so 300 KiB are promised and 150 KiB arrive.
      // The client can notice the loss only by comparing with the announced length.
      res.set_content_provider(body.size(), "application/octet-stream",
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) sink.write(body.data(), body.size() / 2);
                                 return false;  // closes the connection early
                               });
    });
    server_->Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      // Tells the test that the request has arrived. A promise can be set only once, so a server
      // can take a single request to this path.
      entered_.set_value();
      release_.wait();
      res.status = 404;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~UpdateServer() {
    // Has to come first: a handler still waiting in /stall would keep the listening thread from
    // finishing, and the join below would hang.
    release();
    server_->stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path; }
  void set_manifest(std::string m) {
    std::lock_guard lock(mu_);
    manifest_ = std::move(m);
  }
  void set_package(std::string p) {
    std::lock_guard lock(mu_);
    package_ = std::move(p);
  }
  // Callable once per server, since get_future throws on a second call.
  void wait_for_stalled_request() { entered_.get_future().wait(); }
  void release() {
    // Both a test and the destructor may call this; call_once keeps the second call from setting
    // the promise again, which would throw.
    std::call_once(released_, [this] { release_promise_.set_value(); });
  }

private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string manifest_ = "{}";
  std::string package_;
  std::promise<void> entered_;
  std::promise<void> release_promise_;
  // Built from release_promise_, so it must stay declared after it: members are initialised in
  // declaration order.
  std::shared_future<void> release_ = release_promise_.get_future().share();
  std::once_flag released_;
};

std::string manifest(const std::string& version, const std::string& url, const std::string& sig) {
  // The JSON library turns a list made up of pairs that start with a string into an object, hence
  // the doubled braces around the platform entry.
  return json{{"version", version},
              {"notes", "新版本说明"},
              {"pub_date", "2025-05-01T08:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", sig}}}}}}
      .dump();
}

// A package big enough for several progress events.
std::string new_program() {
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, the E would become part of the escape.
  std::string p =
      "\x7f"
      "ELF";
  // Appends multiples of 7919 (0,7919,15838,...) until the size reaches 300 KiB. The content is
  // the same on each call, yet varied enough that lost or swapped blocks would change it.
  for (int i = 0; p.size() < 300 * 1024; ++i) p += std::to_string(i * 7919) + ",";
  return p;
}

// A loopback port that nothing listens on.
int unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays zero from the initialisation above, which makes bind choose a free one;
  // getsockname then reads back which it was.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

Answer call(HostPlugin& plugin, std::string_view op) {
  // Turns the callback into a return value by blocking until it has run. It counts on exactly one
  // answer per operation: with none this would hang, and a second one would throw from set_value.
  std::promise<Answer> done;
  plugin.invoke(op, "{}", [&done](Answer a) { done.set_value(std::move(a)); });
  return done.get_future().get();
}

class UpdaterPluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable string, and root_ is
    // taken from it only afterwards.
    std::string templ = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "downloads");
    target_ = root_ / "app" / "quorvel";
    std::ofstream(target_, std::ios::binary) << kOldProgram;
    // Set explicitly after writing, because the mode of a newly created file depends on the umask.
    fs::permissions(target_, static_cast<fs::perms>(kMode));
    server_ = std::make_unique<UpdateServer>(std::make_unique<httplib::Server>(), "http");
    events_id_ = bus_.subscribe([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(events_mu_);
      // Events arrive while the plugin works on its own thread, so the list is shared and locked.
      // Events with other names are ignored.
      if (name == kDownloadEvent) events_.push_back(json::parse(payload));
    });
  }
  void TearDown() override {
    bus_.unsubscribe(events_id_);
    // Stops the server thread before the directory goes away; in the https test the certificate
    // files live there.
    server_.reset();
    fs::remove_all(root_);
  }

  // Reads the address from the current server_, so a test that swaps the server must call this
  // afterwards. The same holds for offer.
  UpdaterConfig config() const {
    UpdaterConfig c;
    c.endpoint = server_->url("/latest.json");
    c.public_key = key_.public_key_setting();
    c.current_version = kCurrent;
    c.install_path = target_.string();
    c.download_dir = (root_ / "downloads").string();
    c.allow_loopback_http = true;
    return c;
  }

  void offer(const std::string& version, const std::string& path, const std::string& sig) {
    // The manifest carries the whole signature text in base64, so it is encoded here and the tests
    // pass it in plain form.
    server_->set_manifest(manifest(version, server_->url(path), b64(sig)));
  }

  void expect_installed_program_untouched() {
    EXPECT_EQ(read_file(target_), kOldProgram);
    EXPECT_EQ(mode_of(target_), kMode);
    // Exactly one name means that no staged copy was left beside the program; the empty downloads
    // directory below means that the private download directory was removed too.
    EXPECT_EQ(names_in(root_ / "app"), std::vector<std::string>{"quorvel"});
    EXPECT_TRUE(names_in(root_ / "downloads").empty());
  }

  std::vector<json> events() {
    // Returns a copy, so the caller can walk it without holding the lock.
    std::lock_guard lock(events_mu_);
    return events_;
  }

  fs::path root_, target_;
  TestKey key_ = TestKey::make();
  EventBus bus_;
  std::unique_ptr<UpdateServer> server_;
  int events_id_ = 0;
  std::mutex events_mu_;
  std::vector<json> events_;
};

TEST_F(UpdaterPluginTest, SignedUpdateReplacesTheProgramAndKeepsItsMode) {
  const std::string program = new_program();
  server_->set_package(program);
  struct Case {
    bool prehashed;
    std::vector<const char*> ops;
  };
  // Covers both signature kinds and both ways to install: a prehashed signature with the combined
  // operation, and a legacy one with two separate calls.
  const Case cases[] = {{true, {"download_and_install"}}, {false, {"download", "install"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ops.front());
    // The second case starts from the program the first one installed, so the old content is put
    // back. Truncating keeps the file's mode, which the first case has just checked.
    std::ofstream(target_, std::ios::binary | std::ios::trunc) << kOldProgram;
    {
      std::lock_guard lock(events_mu_);
      events_.clear();
    }
    offer("v1.3.0", "/quorvel", key_.sign(program, c.prehashed));
    UpdaterPlugin plugin(config(), bus_);

    const Answer checked = call(plugin, "check");
    ASSERT_TRUE(checked.ok) << checked.body;
    EXPECT_EQ(json::parse(checked.body), json::parse(R"({"version":"1.3.0","currentVersion":"1.2.0",
        "date":"2025-05-01T08:00:00Z","body":"新版本说明"})"));
    for (const char* op : c.ops) {
      const Answer a = call(plugin, op);
      ASSERT_TRUE(a.ok) << op << ": " << a.body;
      EXPECT_EQ(a.body, "null");
    }
    EXPECT_EQ(read_file(target_), program);
    EXPECT_EQ(mode_of(target_), kMode);
    EXPECT_EQ(names_in(root_ / "app"), std::vector<std::string>{"quorvel"});
    EXPECT_TRUE(names_in(root_ / "downloads").empty());

    // Read without waiting, so this relies on the events having been delivered before the last
    // answer came.
    const auto ev = events();
    ASSERT_GE(ev.size(), 4u);  // Started, at least two Progress, Finished
    EXPECT_EQ(ev.front(),
              json::parse(R"({"event":"Started","data":{"contentLength":)" + std::to_string(program.size()) + "}}"));
    EXPECT_EQ(ev.back(), json::parse(R"({"event":"Finished"})"));
    std::uint64_t sum = 0;
    // Skips the first and last entries, Started and Finished, so that each event between them has
    // to be Progress.
    for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
      ASSERT_EQ(ev[i]["event"], "Progress");
      sum += ev[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    // The chunk lengths are increments, not running totals, and the remainder below the reporting
    // step must be included for the sum to match.
    EXPECT_EQ(sum, program.size());
    // Installed once: the update is used up.
    EXPECT_FALSE(call(plugin, "install").ok);
  }
}

TEST_F(UpdaterPluginTest, RejectedPackagesLeaveTheProgramUntouched) {
  const std::string program = new_program();
  server_->set_package(program);
  const TestKey other = TestKey::make();
  std::string bad_comment = key_.sign(program, true);
  // Both texts are 12 characters long, so only the content of the comment changes and not the
  // layout. The edit comes after signing, so the signature over the comment no longer fits.
  bad_comment.replace(bad_comment.find("file:quorvel"), 12, "file:evil123");
  struct Case {
    const char* name;
    std::string path;
    std::string sig;
    std::uint64_t max_bytes;
    std::string error;
  };
  // Each case spoils one thing and leaves the rest valid. A maximum of 0 keeps the configured
  // default, while 1024 lies far below the package of about 300 KiB.
  const Case cases[] = {
      {"signature of other bytes", "/quorvel", key_.sign(program + "x", true), 0, "下载更新失败: 更新签名与更新包不符"},
      {"legacy signature of other bytes", "/quorvel", key_.sign("other", false), 0, "更新签名与更新包不符"},
      {"signed by another key", "/quorvel", other.sign(program, true), 0,
       "更新签名由密钥 " + other.id_hex() + " 签署，而非受信任的密钥 " + key_.id_hex()},
      {"trusted comment altered", "/quorvel", bad_comment, 0, "可信注释校验失败"},
      {"cut short", "/cut-short", key_.sign(program, true), 0, "下载更新失败: 连接中断：已收到"},
      {"missing package", "/nothing", key_.sign(program, true), 0, "更新服务器返回 HTTP 404"},
      {"too large", "/quorvel", key_.sign(program, true), 1024, "更新包过大"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("1.3.0", c.path, c.sig);
    auto cfg = config();
    if (c.max_bytes) cfg.max_package_bytes = c.max_bytes;
    UpdaterPlugin plugin(cfg, bus_);
    // The check succeeds even for a bad signature, since it only requires that one is present; the
    // rejection has to come from the download.
    ASSERT_TRUE(call(plugin, "check").ok);
    const Answer a = call(plugin, "download_and_install");
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.body.find(c.error), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("127.0.0.1"), std::string::npos) << "no address in error texts";
    expect_installed_program_untouched();
    // A failed download must not leave anything that a separate install call could still pick up.
    EXPECT_EQ(call(plugin, "install").body, "安装更新失败: 没有已下载的更新可安装");
  }
}

TEST_F(UpdaterPluginTest, CheckAnswersNullForNoUpdateAndClearErrors) {
  const int closed_port = unused_port();
  const std::string sig = b64(key_.sign("p", true));
  struct Case {
    const char* name;
    std::string manifest;
    std::string endpoint;  // empty: the fake server's manifest
    bool allow_http;
    const char* error;  // nullptr: no update (null)
  };
  // The address "u" is no usable URL, but it does not matter: a version that is not newer ends the
  // selection before packages are read, and the plain http case fails before the manifest is used.
  const Case cases[] = {
      {"same version", manifest("1.2.0", "u", sig), "", true, nullptr},
      {"older version", manifest("v1.1.9", "u", sig), "", true, nullptr},
      {"pre-release of the current version", manifest("1.2.0-rc.2", "u", sig), "", true, nullptr},
      {"unreachable endpoint", "", "http://127.0.0.1:" + std::to_string(closed_port) + "/latest.json", true,
       "检查更新失败: 无法连接更新服务器"},
      {"plain http not allowed", manifest("1.3.0", "u", sig), "", false, "检查更新失败: 更新地址必须使用 https"},
      {"no manifest", "", server_->url("/missing.json"), true, "更新服务器返回 HTTP 404"},
      {"broken manifest", "{\"version\":", "", true, "invalid update manifest: not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set_manifest(c.manifest);
    auto cfg = config();
    if (!c.endpoint.empty()) cfg.endpoint = c.endpoint;
    cfg.allow_loopback_http = c.allow_http;
    UpdaterPlugin plugin(cfg, bus_);
    const Answer a = call(plugin, "check");
    if (c.error == nullptr) {
      ASSERT_TRUE(a.ok) << a.body;
      EXPECT_EQ(a.body, "null");
    } else {
      ASSERT_FALSE(a.ok);
      EXPECT_NE(a.body.find(c.error), std::string::npos) << a.body;
    }
    // Neither "no update" nor a failed check may leave something to download, so the combined
    // operation stops at its first half and carries the download prefix.
    EXPECT_EQ(call(plugin, "download_and_install").body, "下载更新失败: 没有可下载的更新，请先检查更新");
    expect_installed_program_untouched();
  }
}

TEST_F(UpdaterPluginTest, OneOperationAtATimeAndShutdownCancelsTheTransfer) {
  // The signature covers unrelated bytes, which is enough here: it must parse and name the right
  // key for the transfer to begin, and the content is never reached.
  offer("1.3.0", "/stall", key_.sign("p", true));
  auto plugin = std::make_unique<UpdaterPlugin>(config(), bus_);
  ASSERT_TRUE(call(*plugin, "check").ok);
  std::promise<Answer> download;
  plugin->invoke("download_and_install", "{}", [&download](Answer a) { download.set_value(std::move(a)); });
  // Without this wait, the next steps could run before the transfer had begun and would not test
  // an operation in flight.
  server_->wait_for_stalled_request();

  const Answer second = call(*plugin, "check");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.body, "另一项更新操作正在进行");

  // The destructor joins the worker, so returning at all while the handler is still blocked shows
  // that cancelling ended the transfer. The pending operation must still get its answer.
  plugin.reset();  // must not wait for the stalled server
  const Answer a = download.get_future().get();
  EXPECT_EQ(a.body, "下载更新失败: 更新已取消");
  server_->release();
  expect_installed_program_untouched();
}

TEST_F(UpdaterPluginTest, HttpsVerifiesTheServerCertificate) {
  const fs::path cert = root_ / "cert.pem", key = root_ / "key.pem";
  // Needs the openssl command on the machine. The client connects by IP address, so the
  // certificate names that address in subjectAltName and not just as the common name.
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key.string() + " -out " +
                          cert.string() +
                          " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Replaces the plain server from SetUp, which changes scheme and port; offer and config are
  // therefore called only after this line.
  server_ = std::make_unique<UpdateServer>(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()), "https");
  const std::string program = new_program();
  server_->set_package(program);
  offer("1.3.0", "/quorvel", key_.sign(program, true));

  auto untrusted = config();
  // With the exception for plain http switched off, both halves of the test also show that https
  // to the loopback address does not depend on it.
  untrusted.allow_loopback_http = false;
  const Answer refused = call(*std::make_unique<UpdaterPlugin>(untrusted, bus_), "check");
  EXPECT_EQ(refused.body, "检查更新失败: 无法验证更新服务器的证书");
  expect_installed_program_untouched();

  // Differs from the refused settings only in ca_file, so the certificate is the sole reason for
  // the different outcome.
  auto trusted = untrusted;
  trusted.ca_file = cert.string();
  UpdaterPlugin plugin(trusted, bus_);
  ASSERT_TRUE(call(plugin, "check").ok);
  const Answer a = call(plugin, "download_and_install");
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(read_file(target_), program);
}

}  // namespace
}  // namespace quorvel::host::updater
