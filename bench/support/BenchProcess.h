#pragma once
// What the benchmark programs share for the programs they start and measure (POSIX): start a
// program with its output where the bench wants it, read a file whole, and the CPU time a
// process has used.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tabsend::bench {

// Starts argv[0] (a path) with argv, standard input from /dev/null, standard output to
// `outFd` and standard error into the file `err`; every other descriptor is closed in the
// child, and the child dies with the bench. Gives the child's pid (the child exits 127 when
// it cannot start).
pid_t spawn(const std::vector<std::string>& argv, int outFd, const std::filesystem::path& err);
// The same with standard output into the file `out`.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
            const std::filesystem::path& err);

// The whole file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& p);

// User plus system time of a finished process's usage, in seconds.
double cpuOf(const rusage& ru);
// CPU time a running process has spent so far (all its threads), in seconds.
double cpuSeconds(pid_t pid);

// The first line of `file` once a whole one is there (a program writes it when it is ready),
// waiting up to `limit`; "" when none came.
std::string waitForFirstLine(const std::filesystem::path& file, std::chrono::seconds limit);

// CPU seconds the wineserver of the Wine prefix `prefix` has used so far; nothing when no
// server of that prefix runs.
std::optional<double> wineserverCpu(const std::filesystem::path& prefix);

}  // namespace tabsend::bench
