/*
 * Starts benchmark child processes with redirected standard streams and measures their CPU in
 * three ways: from the rusage of a reaped child, from /proc schedstat for a running process's
 * threads, and from /proc stat for the wineserver, which is found by its working folder. The path
 * overload of spawn opens the output file and passes its descriptor to the descriptor overload.
 * Callers wait for a child's first output line with waitForFirstLine, read results with readFile,
 * and reap the child with wait4 before handing its rusage to cpuOf.
 */
#include "bench/support/BenchProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace tabsend::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The parent returns at once with the child's pid, or with -1 when fork fails. The getppid check
// catches a parent that died before prctl took effect, since the death signal would then never
// come.
pid_t spawn(const std::vector<std::string>& argv, int outFd, const fs::path& err) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If /dev/null or the err file cannot be opened, or the passed descriptor is invalid, the
    // child exits 127.
    if (in < 0 || e < 0 || outFd < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    // Descriptors 3 to 1023 are closed so that files the bench holds, such as other children's
    // outputs, do not reach this program.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) ::close(fd);
    // execv wants non-const char pointers, so the arguments are copied first.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
    // O_CLOEXEC: the child's dup2 onto standard output makes a copy without that flag, and the
    // original descriptor closes at exec.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = spawn(argv, o, err);
    if (o >= 0) ::close(o);
    return pid;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Seconds and microseconds are summed separately, for example 1.7 s user plus 0.6 s system gives 1
// + 1300000/1e6 = 2.3.
double cpuOf(const rusage& ru) {
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Adds up the first schedstat field of every thread, which is CPU time in nanoseconds; a vanished
// process yields 0 because the error_code ends the loop.
double cpuSeconds(pid_t pid) {
    double ns = 0;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(tasks, ec)) {
        std::istringstream in(readFile(t.path() / "schedstat"));
        double run = 0;
        if (in >> run) ns += run;
    }
    return ns / 1e9;
}

std::string waitForFirstLine(const fs::path& file, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        std::ifstream in(file);
        std::string line;
        // good() still holds only when getline stopped at a newline, so a line still being written
        // keeps the wait going, retried every 10 ms.
        if (std::getline(in, line) && !line.empty() && in.good()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The server's working folder is the prefix's server folder.
std::optional<double> wineserverCpu(const fs::path& prefix) {
    // The prefix's device and inode numbers are what name its server folder.
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) return std::nullopt;
    // The server folder is /tmp/.wine-UID/server-DEV-INODE (or another folder of the same
    // name where the system keeps them): the name is the prefix's.
    char folder[64];
    // For example, device 0x803 and inode 0x1a2b give "/server-803-1a2b".
    std::snprintf(folder, sizeof folder, "/server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // utime and stime in /proc stat are counted in these clock ticks.
    const long tick = ::sysconf(_SC_CLK_TCK);
    // The first process whose working folder ends in that name is taken; an unreadable cwd gives
    // an empty string and is skipped.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code e;
        const std::string cwd = fs::read_symlink(entry.path() / "cwd", e).string();
        if (cwd.size() < std::strlen(folder) ||
            cwd.compare(cwd.size() - std::strlen(folder), std::string::npos, folder) != 0)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The command name in parentheses may hold spaces or ')', so the fields are read after the
        // last ')', and +2 skips ") ".
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
        unsigned long long user = 0, system = 0;
        // For example, 250 + 50 ticks at 100 ticks per second give 3.0 s.
        fields >> user >> system;
        return static_cast<double>(user + system) / static_cast<double>(tick);
    }
    return std::nullopt;
}

}  // namespace tabsend::bench
