// The program run as a real process: its start-up failures (message, exit code, nothing
// served or shown), --help, browser mode under a descriptor limit, and the data folder's
// rights.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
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
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/fixture_file.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  // Stays -1 if the program could not be started or was ended by a signal.
  int code = -1;
  std::string out, err;
};

// tests/offline.env: every outside address and proxy pointed at a closed loopback port.
std::map<std::string, std::string> offline_env() {
  std::map<std::string, std::string> env;
  std::istringstream in(quorvel::testing::read_fixture_file(std::string(QUORVEL_SOURCE_DIR) + "/tests/offline.env"));
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find('=');
    // Skips blank lines, comments, and lines without '=' or without a name. An empty value is
    // kept.
    if (line.empty() || line[0] == '#' || at == std::string::npos || at == 0) continue;
    // Splits at the first '=' only, so "A=b=c" gives A the value "b=c"; of a repeated name the
    // first line wins.
    env.emplace(line.substr(0, at), line.substr(at + 1));
  }
  return env;
}

// Reads until end-of-file, or an error, and closes the descriptor. End-of-file comes only when
// every write end of the pipe is closed.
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
  // The pointers are taken once both string vectors are complete: growing one afterwards could
  // move its strings and leave the pointers dangling. The null entries end the lists, as exec
  // requires.
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  for (auto& e : env_s) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  // Close-on-exec keeps the pipes' own descriptors out of the program, which gets only the copies
  // on 1 and 2. The parent closes its write ends after the spawn, or drain would wait for ever.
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
  // Polls every 50 ms, so 1200 rounds make 60 seconds. The output is read only after the program
  // has ended, so it has to fit in the pipes' buffers: a program that fills one would block and be
  // killed here.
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

// Gives each test its own folder, named by process id and removed afterwards. Nothing in it exists
// beforehand except "file", a regular file for the case where the data directory is not a
// directory.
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
    // Neither emplace nor merge replaces a key already there, so a case's own values win over
    // these defaults, and these win over offline.env. A case that sets QUORVEL_DATA_DIR keeps its
    // value.
    extra.emplace("HOME", dir.string());
    extra.emplace("QUORVEL_DATA_DIR", (dir / "data").string());
    extra.emplace("QUORVEL_URL_FILE", (dir / "url").string());
    extra.merge(offline_env());
    return extra;
  }
  fs::path dir;
};

TEST_F(Startup, FailuresStopWithTheirMessage) {
  const std::string kUserInfo = "invalid base address: user-info (user@ or user:pass@) is not allowed";
  // A port that is taken.
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the kernel picks a free one at bind, and getsockname then tells which.
  // The socket listens until the cases are done, which keeps the port taken.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t len = sizeof at;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&at), &len);
  const std::string taken = std::to_string(ntohs(at.sin_port));

  // `message` is the whole of stderr, newline included, not a part of it. The cases tell three
  // exit codes apart: 101 for the context, 2 for the command line, 1 for the other failures.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    std::string message;
  } cases[] = {
      {"context fails",
       {"--browser"},
       {{"QUORVEL_UPDATE_PUBKEY", "garbage!"}},
       101,
       "failed to create the generated application context: invalid updater public key: the update public key is not valid base64\n"},
      {"context fails before a window",
       {},
       {{"DISPLAY", ":99"}, {"QUORVEL_UPDATE_ENDPOINT", "ftp://x/latest.json"}},
       101,
       "failed to create the generated application context: invalid updater endpoint `ftp://x/latest.json`: not an http(s) address\n"},
      {"no data directory",
       {"--browser"},
       {{"QUORVEL_DATA_DIR", (dir / "file").string()}},
       1,
       "failed to resolve app_data_dir: " + (dir / "file").string() + " is not a directory\n"},
      {"port taken",
       {"--browser", "--port", taken},
       {},
       1,
       "failed to run the application: cannot listen on 127.0.0.1:" + taken + ": Address already in use\n"},
      {"unknown flag",
       {"--bogus"},
       {},
       2,
       "unknown argument `--bogus`\nusage: quorvel [--browser] [--port N] [--help]\n"},
      {"a provider client cannot be built",
       {"--browser"},
       {{"QUORVEL_SINA_FUTURES_BASE_URL", "ftp://mirror"}},
       1,
       "failed to build the HTTP client of SinaGlobalClient: invalid base address (QUORVEL_SINA_FUTURES_BASE_URL)\n"},
      // User-info moves the host to after the '@': refused wherever it stands.
      {"user-info before another host",
       {"--browser"},
       {{"QUORVEL_FUYAO_BASE_URL", "http://127.0.0.1:1@192.0.2.7:8080"}},
       1,
       "building the Fuyao HTTP client failed: " + kUserInfo + " (QUORVEL_FUYAO_BASE_URL)\n"},
      {"a user name",
       {"--browser"},
       {{"QUORVEL_FUYAO_BASE_URL", "https://user@api.example/v1"}},
       1,
       "building the Fuyao HTTP client failed: " + kUserInfo + " (QUORVEL_FUYAO_BASE_URL)\n"},
      {"user and password",
       {"--browser"},
       {{"QUORVEL_TICKFLOW_BASE_URL", "https://u:p@127.0.0.1"}},
       1,
       "building the TickFlow HTTP client failed: " + kUserInfo + " (QUORVEL_TICKFLOW_BASE_URL)\n"},
      {"an empty user-info",
       {"--browser"},
       {{"QUORVEL_TENCENT_BASE_URL", "http://@127.0.0.1:9"}},
       1,
       "failed to build the HTTP client of TencentQuoteClient: " + kUserInfo + " (QUORVEL_TENCENT_BASE_URL)\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = run_program(c.args, env(c.env));
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(o.err, c.message) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    // Browser mode writes its address to this file, so its absence shows that no page was offered.
    EXPECT_FALSE(fs::exists(dir / "url")) << c.what;
  }
  ::close(busy);

  // --help: the usage on stdout, nothing started.
  fs::remove_all(dir / "data");
  // The data folder is removed just before, as an earlier case may have created it; the checks
  // below can then tell that --help creates none.
  const Outcome help = run_program({"--help"}, env({}));
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_THAT(help.out, ::testing::StartsWith("usage: quorvel [--browser] [--port N] [--help]\n"));
  EXPECT_THAT(help.out, ::testing::HasSubstr("cn.tamsek.desktop"));
  EXPECT_FALSE(fs::exists(dir / "data"));
  EXPECT_FALSE(fs::exists(dir / "url"));
}

}  // namespace

namespace {

// The program running in browser mode, started with a descriptor limit; ended (SIGTERM)
// when this goes.
struct Running {
  pid_t pid = -1;
  // Stays 0 if no address appears in time, so each test asserts on it before connecting.
  std::uint16_t port = 0;
  std::string ticket_target;  // "/?ticket=..."

  // Starts the program and waits for its address. The strings and pointer lists are made before
  // the fork, which leaves the child only a few system calls to make before exec.
  Running(const std::map<std::string, std::string>& env, const fs::path& url_file, rlim_t descriptors) {
    std::vector<std::string> env_s;
    for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = QUORVEL_BINARY, flag = "--browser";
    char* argv[] = {bin.data(), flag.data(), nullptr};
    // A plain fork, because the descriptor limit has to be set in the child between fork and exec,
    // and posix_spawn has no setting for it.
    pid = ::fork();
    if (pid == 0) {
      // The soft and hard limits are equal, so the program cannot get round the test by raising
      // its soft limit.
      const rlimit limit{descriptors, descriptors};
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      // If either call fails, the child leaves through _exit with 127, without running the exit
      // handlers it inherited from the test process.
      if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    // Waits up to 30 seconds, 600 rounds of 50 ms, for the program to write its address.
    for (int i = 0; i < 600 && port == 0; ++i) {
      std::ifstream in(url_file);
      std::string line;
      // "Open http://127.0.0.1:PORT/?ticket=..."
      if (std::getline(in, line) && line.starts_with("Open http://127.0.0.1:")) {
        const auto at = std::string("Open http://127.0.0.1:").size();
        const auto slash = line.find('/', at);
        port = static_cast<std::uint16_t>(std::stoi(line.substr(at, slash - at)));
        ticket_target = line.substr(slash);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  ~Running() {
    // A failed fork leaves -1, and kill(-1) would signal every process the user may signal. The
    // wait after the signal makes sure that the program is gone before the test removes its
    // folder.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  // Seconds of CPU the process has used so far.
  double cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The text after the last ')' and a blank starts with field 3, which is why the count below
    // starts at 3. A program name with blanks would upset a count from the start of the line.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; rest >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
    // With 100 ticks a second, 12 user and 8 system ticks make 0.2 seconds.
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
};

// Connects to the loopback port; returns a descriptor the caller has to close, or -1.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One GET; the whole response head ("HTTP/1.1 303 See Other\r\n..."), empty on failure.
std::string get(std::uint16_t port, const std::string& target, const std::string& cookie = "") {
  const int fd = connect_to(port);
  if (fd < 0) return "";
  // A read that gets nothing for 5 seconds fails and so ends the loop below; a server that never
  // answers cannot hang the test.
  timeval t{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  std::string req =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
  if (!cookie.empty()) req += "Cookie: " + cookie + "\r\n";
  req += "\r\n";
  std::string head;
  if (::write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
    char buf[4096];
    // Stops once the blank line after the head has arrived; the body is not needed and may be left
    // unread.
    for (ssize_t n; head.find("\r\n\r\n") == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0;)
      head.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // An answer that broke off before the blank line is returned as far as it came.
  return head.substr(0, head.find("\r\n\r\n"));
}

}  // namespace

// With its descriptors used up by connections that say nothing, browser mode neither
// spins nor stays locked: it waits, and serves the page once they are gone.
TEST_F(Startup, BrowserModeUnderADescriptorLimit) {
#if defined(QUORVEL_SANITIZE)
  // UBSan checks a type by probing memory through a pipe; with no descriptor free it
  // reports every call of a virtual function not seen before as one on a broken object.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  // The program holds about 40 descriptors of its own once every client is up.
  for (const rlim_t limit : {64}) {
    SCOPED_TRACE("descriptor limit " + std::to_string(limit));
    // The address file of an earlier run would otherwise be taken for this one's, and the test
    // would connect to a dead port.
    fs::remove(dir / "url");
    fs::remove_all(dir / "data");
    Running app(env({}), dir / "url", limit);
    ASSERT_NE(app.port, 0) << "no address printed";
    std::vector<int> idle;
    // The kernel completes a connection in the listen queue before the program accepts it, so all
    // 100 can connect although the limit of 64 leaves too few descriptors to accept them.
    for (int i = 0; i < 100; ++i)
      if (const int fd = connect_to(app.port); fd >= 0) idle.push_back(fd);
    EXPECT_EQ(idle.size(), 100u);
    // Gives the program time to accept until its descriptors run out, so the measurement covers
    // only the exhausted state.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = app.cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = app.cpu_seconds() - before;
    // A loop retrying accept without a pause would use close to 2 seconds here; 0.4 allows a fifth
    // of one processor.
    EXPECT_LT(used, 0.4) << "CPU seconds used in 2 s while the connections stay open";
    for (const int fd : idle) ::close(fd);

    std::string login;
    // The program needs a moment to notice the closed connections and free their descriptors, so
    // the login is tried up to 100 times, 100 ms apart.
    for (int i = 0; i < 100 && !login.starts_with("HTTP/1.1 303"); ++i) {
      login = get(app.port, app.ticket_target);
      if (!login.starts_with("HTTP/1.1 303")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_THAT(login, ::testing::StartsWith("HTTP/1.1 303")) << "the page cannot get in";
    const auto at = login.find("Set-Cookie: ");
    ASSERT_NE(at, std::string::npos) << login;
    // "Set-Cookie: " is 12 characters long, and the cookie ends at the first ';': "Set-Cookie:
    // s=1; Path=/" gives "s=1".
    const std::string cookie = login.substr(at + 12, login.find(';', at) - at - 12);
    // Sent without the ticket, so the cookie alone has to open the page.
    EXPECT_THAT(get(app.port, "/", cookie), ::testing::StartsWith("HTTP/1.1 200"));
  }
}

// A data folder left open to others by hand or by an earlier version: the program makes
// it the user's alone, and its database files too.
TEST_F(Startup, AnOpenDataFolderEndsPrivate) {
  const fs::path data = dir / "data";
  fs::create_directories(data);
  // Set explicitly, because the mode of a newly created folder depends on the mask of whoever runs
  // the test.
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  // The program inherits this mask through the fork. Under it a file created with 0666 comes out
  // as 0644, so the 0600 expected below has to be the program's own doing.
  const mode_t old_mask = ::umask(022);
  {
    // The checks run while the program does: SQLite normally deletes the -wal and -shm files when
    // the last connection closes. The limit of 1024 leaves descriptors to spare.
    Running app(env({}), dir / "url", 1024);
    ASSERT_NE(app.port, 0) << "no address printed";
    auto mode = [](const fs::path& p) {
      struct stat st {};
      EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
      // Keeps the permission bits and drops the file type. If stat fails, the zeroed struct gives
      // 0, which matches neither expected mode.
      return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(data), 0700u);
    for (const char* name : {"tamsek.sqlite3", "tamsek.sqlite3-wal", "tamsek.sqlite3-shm"})
      EXPECT_EQ(mode(data / name), 0600u) << name;
  }
  ::umask(old_mask);
}
