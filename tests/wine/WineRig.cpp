/*
 * Prepares one shared Wine environment for the tests and runs Windows programs under it as
 * children that answer line by line over pipes. WineRig::get runs setUp on the first call only; on
 * success it keeps the rig and registers shutDown with atexit, and on failure each later call
 * returns null with the same reason. setUp checks the build folder and Wine, exports the prefix
 * and Wine settings into this process's environment, starts a persistent wineserver and maps COM1
 * to a symlink that pointCom1At can retarget. LineChild starts one program with its standard input
 * and output on pipes, and ask sends a line and waits for one back.
 */
#include "tests/wine/WineRig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace winetest {

namespace {

// A child keeps none of the test's descriptors: a pseudo-terminal's master held by a Wine
// process (or by the wineserver, which outlives the test) would keep the line from ever
// hanging up.
void closeInheritedDescriptors() {
    // sysconf gives -1 when there is no fixed limit, hence the fallback of 1024; descriptors 0 to
    // 2 stay open because callers have already set them up.
    const int top = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < (top > 0 ? top : 1024); ++fd) ::close(fd);
}

// Runs a shell command with the rig's environment; its exit code.
int shell(const std::string& command) {
    // Exit code 127 marks a failed exec; a failed fork or wait, or a child ended by a signal,
    // gives -1.
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        closeInheritedDescriptors();
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps the text in single quotes for sh; each embedded quote closes, escapes and reopens, so it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::unique_ptr<WineRig> g_rig;
std::string g_why;
// Set before setUp runs, so a failed set-up is never retried and its reason in g_why is reported
// on every call.
bool g_tried = false;
bool g_serverRunning = false;

}  // namespace

WineRig* WineRig::get(std::string* why) {
    if (!g_tried) {
        g_tried = true;
        auto rig = std::make_unique<WineRig>();
        if (rig->setUp(g_why)) {
            g_rig = std::move(rig);
            std::atexit(&WineRig::shutDown);
        }
    }
    if (why != nullptr) *why = g_why;
    return g_rig.get();
}

bool WineRig::required() {
    const char* v = std::getenv("TABSEND_WINE_REQUIRED");
    // Unset, empty or "0" means not required; any other value, such as "1", means required.
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

void WineRig::shutDown() {
    if (!g_serverRunning) return;
    g_serverRunning = false;
    // -k stops the server and -w waits until it has gone, so no later start meets the old one.
    shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
}

bool WineRig::setUp(std::string& why) {
    const char* build = std::getenv("TABSEND_WIN_BUILD");
    if (build == nullptr || *build == '\0') {
        why = "TABSEND_WIN_BUILD is not set (the Windows build folder)";
        return false;
    }
    winBuild_ = fs::absolute(build);
    // A CMakeCache.txt is taken as proof of a configured build folder.
    if (!fs::exists(winBuild_ / "CMakeCache.txt")) {
        why = "TABSEND_WIN_BUILD=" + winBuild_.string() + " is no build folder";
        return false;
    }
    if (shell("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1") != 0) {
        why = "wine is not installed";
        return false;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    // A WINEPREFIX from the environment wins, else wine-prefix in the build folder; exporting it
    // makes every wine command and LineChild child, which inherit the environment, use the same
    // prefix.
    prefix_ = fs::absolute(prefix != nullptr && *prefix != '\0' ? fs::path(prefix)
                                                                : winBuild_ / "wine-prefix");
    ::setenv("WINEPREFIX", prefix_.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    // No Mono or Gecko installers, no menu entries on the Linux side.
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
    const std::string log = quoted((prefix_ / "wineserver.log").string());
    fs::create_directories(prefix_);
    com1Link_ = prefix_ / "tabsend-com1";

    // One wineserver for everything, its standard error in the log; the set-up runs under it.
    shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
    // -p keeps the server alive between wine commands; its standard error is appended to the log.
    if (shell("wineserver -p 2>>" + log + " >/dev/null") != 0) {
        why = "wineserver would not start";
        return false;
    }
    g_serverRunning = true;
    // wineboot -u runs only when system.reg is missing, so an existing prefix is reused as is.
    if (!fs::exists(prefix_ / "system.reg") && shell("wine wineboot -u >/dev/null 2>&1") != 0) {
        why = "the Wine prefix " + prefix_.string() + " could not be made";
        return false;
    }
    // COM1 is the rig's link. The mount manager reads the registry when Wine starts, so the
    // server starts again after the change.
    std::error_code ignored;
    // Errors here are ignored; only the registry step can fail the set-up. The link starts out
    // pointing at /dev/null.
    fs::remove(com1Link_, ignored);
    fs::create_symlink("/dev/null", com1Link_, ignored);
    if (shell("wine reg add 'HKLM\\Software\\Wine\\Ports' /v COM1 /d " +
              quoted(com1Link_.string()) + " /f >/dev/null 2>&1") != 0) {
        why = "could not point COM1 at " + com1Link_.string();
        return false;
    }
    shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
    if (shell("wineserver -p 2>>" + log + " >/dev/null") != 0) {
        why = "wineserver would not start again";
        return false;
    }
    return true;
}

bool WineRig::pointCom1At(const std::string& device) const {
    // The new link is made under a ".new" name and renamed over the old one, which replaces it in
    // one step.
    const fs::path fresh = com1Link_.string() + ".new";
    std::error_code e;
    fs::remove(fresh, e);
    fs::create_symlink(device, fresh, e);
    if (e) return false;
    fs::rename(fresh, com1Link_, e);  // at once: never a moment without COM1
    return !e;
}

std::vector<std::string> WineRig::command(const fs::path& program,
                                          const std::vector<std::string>& args) const {
    // execv does no PATH search, so wine is named by its full path.
    std::vector<std::string> argv{"/usr/bin/wine", program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Z: is Wine's drive for the Linux root by default, so /tmp/a.txt becomes Z:\tmp\a.txt.
std::string WineRig::windowsPath(const fs::path& path) {
    std::string s = fs::absolute(path).string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return "Z:" + s;
}

// ---------------------------------------------------------------- LineChild

LineChild::LineChild(const std::vector<std::string>& argv, const fs::path& err) {
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these ends out of other children; the dup2 copies in this child lose the
    // flag, so standard input and output survive exec.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    // The parent's id is taken before fork so the child can tell if the parent died before prctl
    // took effect.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // If the error file cannot be opened, standard error stays inherited.
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        if (e >= 0) ::dup2(e, STDERR_FILENO);
        closeInheritedDescriptors();
        // An empty mask keeps the test's blocked signals from passing to the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // execv needs writable char pointers, hence a mutable copy of the arguments.
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (auto& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return;
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
}

// Sends "quit" and closes standard input, then waits up to 200 × 10 ms = 2 s for the child to exit
// before killing and reaping it.
LineChild::~LineChild() {
    if (in_ >= 0) {
        const std::string quit = "quit\n";
        if (::write(in_, quit.data(), quit.size()) < 0) {
        }
        ::close(in_);
    }
    if (pid_ > 0) {
        // A moment for an orderly end (the port closed), then the hard way.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(10'000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0) ::close(out_);
}

// Each pass first returns any complete line already buffered, so bytes after the first newline
// wait in pending_ for the next ask; with "ok\r\nnext\n" buffered it returns "ok" and keeps
// "next\n". The time left is recomputed each pass against one deadline; a short write, timeout,
// poll error or end of output gives nullopt.
std::optional<std::string> LineChild::ask(const std::string& line, int timeoutMs) {
    if (pid_ <= 0) return std::nullopt;
    const std::string sent = line + "\n";
    if (::write(in_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string answer = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace winetest
