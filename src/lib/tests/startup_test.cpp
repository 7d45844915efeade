// The program's start-up failures, run as a real process: message, exit code, and that
// nothing was served or shown.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
};

// tests/offline.env: every outside address and proxy pointed at a closed loopback port.
std::map<std::string, std::string> offline_env() {
  std::map<std::string, std::string> env;
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/tests/offline.env");
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find('=');
    if (line.empty() || line[0] == '#' || at == std::string::npos || at == 0) continue;
    env.emplace(line.substr(0, at), line.substr(at + 1));
  }
  return env;
}

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return s;
}

// Runs the program with only the given environment; kills it if it keeps running.
Outcome run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv_s{QUORVEL_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  for (auto& e : env_s) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int out[2], err[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  Outcome o;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return o;
  }
  int status = 0;
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 1200) {  // still running after a minute: it should have stopped
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program kept running";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  o.out = drain(out[0]);
  o.err = drain(err[0]);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

class Startup : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quorvel-startup-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra) const {
    extra.emplace("HOME", dir.string());
    extra.emplace("QUORVEL_DATA_DIR", (dir / "data").string());
    extra.emplace("QUORVEL_URL_FILE", (dir / "url").string());
    extra.merge(offline_env());
    return extra;
  }
  fs::path dir;
};

TEST_F(Startup, FailuresStopWithTheirMessage) {
  // A port that is taken.
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t len = sizeof at;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&at), &len);
  const std::string taken = std::to_string(ntohs(at.sin_port));

  const struct {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    std::string message;
  } cases[] = {
      {"context fails", {"--browser"}, {{"QUORVEL_UPDATE_PUBKEY", "garbage!"}}, 101,
       "failed to create the generated application context: invalid updater public key: the update public key is not valid base64\n"},
      {"context fails before a window", {}, {{"DISPLAY", ":99"}, {"QUORVEL_UPDATE_ENDPOINT", "ftp://x/latest.json"}}, 101,
       "failed to create the generated application context: invalid updater endpoint `ftp://x/latest.json`: not an http(s) address\n"},
      {"no data directory", {"--browser"}, {{"QUORVEL_DATA_DIR", (dir / "file").string()}}, 1,
       "failed to resolve app_data_dir: " + (dir / "file").string() + " is not a directory\n"},
      {"port taken", {"--browser", "--port", taken}, {}, 1,
       "failed to run the application: cannot listen on 127.0.0.1:" + taken + ": Address already in use\n"},
      {"unknown flag", {"--bogus"}, {}, 2, "unknown argument `--bogus`\nusage: quorvel [--browser] [--port N]\n"},
      {"a provider client cannot be built", {"--browser"}, {{"QUORVEL_SINA_FUTURES_BASE_URL", "ftp://mirror"}}, 1,
       "failed to build the HTTP client of SinaGlobalClient: invalid base address (QUORVEL_SINA_FUTURES_BASE_URL)\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = run_program(c.args, env(c.env));
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(o.err, c.message) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_FALSE(fs::exists(dir / "url")) << c.what;
  }
  ::close(busy);
}

}  // namespace
