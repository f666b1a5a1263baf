// The fault campaign: many seeded downloads on the fake line, against the device model, in
// virtual time, each with its own mix of line and unit faults drawn from its seed. Every run
// is checked (tests/support/DownloadCampaign.h says what); the program prints the runs, the
// outcomes, the failures by code, the breaches by kind and the seeds of every breach, and
// exits with 1 when there was any breach.
//
//   download_campaign [--seeds N] [--first S] [--seed S] [--late-max MS] [--dup-gap-max MS]
//                     [--settle TICKS] [--repeat-every K] [--late-window MS]
//                     [--no-duplicates] [--strict]
//
// A breach in a run whose line put a stale copy of a reply on it (a duplicate, or a reply
// later than the late window) that shows as wrong unit content after "Download complete!" is
// the residual risk that no timing rule closes: it is counted apart and does not fail the
// run unless --strict is given. Every other breach fails it.
// --seed S plays that one seed and prints what the line did and what was checked.

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/DownloadCampaign.h"

namespace {

using namespace tabsend::campaign;

// Command-line settings. By default seeds 1..2000 are played and every tenth run is played a
// second time.
struct Args {
    std::uint32_t first = 1;
    std::uint32_t seeds = 2000;
    // Set by --seed: main then describes the single seed a.first instead of running the campaign.
    bool one = false;
    FaultMixOptions mix;
    PlayOptions play;
    // A value of 0 turns the second runs off.
    std::uint32_t repeatEvery = 10;
    bool strict = false;  // residual-risk breaches count as breaches too
};

// Exits with 2, so bad arguments stay apart from the 1 that signals a breach.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: download_campaign [--seeds N] [--first S] [--seed S] [--late-max MS]\n"
                 "                         [--dup-gap-max MS] [--settle TICKS] [--repeat-every K]\n"
                 "                         [--late-window MS] [--no-duplicates] [--strict]\n");
    std::exit(2);
}

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        // Reads the next argument as a non-negative decimal and steps i past it. A missing value,
        // trailing characters ("12x") or a negative number end in usage().
        const auto value = [&]() -> long {
            if (i + 1 >= argc) usage();
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < 0) usage();
            return v;
        };
        const std::string o = argv[i];
        if (o == "--seeds")
            a.seeds = static_cast<std::uint32_t>(value());
        else if (o == "--first")
            a.first = static_cast<std::uint32_t>(value());
        else if (o == "--seed") {
            // Options are read in order, so a --first given after --seed changes which seed is
            // described.
            a.first = static_cast<std::uint32_t>(value());
            a.seeds = 1;
            a.one = true;
        } else if (o == "--late-max")
            a.mix.lateMaxUs = value() * 1000;
        else if (o == "--dup-gap-max")
            a.mix.duplicateGapMaxUs = value() * 1000;
        else if (o == "--settle")
            a.play.settleTicks = static_cast<std::int32_t>(value());
        else if (o == "--repeat-every")
            a.repeatEvery = static_cast<std::uint32_t>(value());
        else if (o == "--late-window")
            a.mix.lateWindowUs = value() * 1000;
        else if (o == "--no-duplicates")
            a.mix.duplicates = false;
        else if (o == "--strict")
            a.strict = true;
        else
            usage();
    }
    // Checked after all options, so the defaults must also pass. Late replies capped under 80 ms,
    // or duplicate gaps capped under 25 ms, are refused.
    if (a.mix.lateMaxUs < 80'000 || a.mix.duplicateGapMaxUs < 25'000) usage();
    return a;
}

// The scenario and the fault mix both come from the seed alone, so a seed gives the same run each
// time. A SlowErase fault replaces the scenario's erase time with the mix's.
Verdict playSeed(std::uint32_t seed, const Args& a, std::vector<std::string>* notes) {
    Scenario sc = scenarioFromSeed(seed);
    const FaultMix mix = faultMixFromSeed(seed);
    for (const FaultKind k : mix.kinds)
        if (k == FaultKind::SlowErase) sc.eraseUs = mix.eraseUs;
    return playDownload(sc, campaignPolicy(mix, seed, a.mix, notes), a.play, notes);
}

void describe(std::uint32_t seed, const Args& a) {
    const Scenario sc = scenarioFromSeed(seed);
    const FaultMix mix = faultMixFromSeed(seed);
    std::printf("seed %u\n", seed);
    // Only the slots marked due are printed, numbered 1..3.
    for (int s = 0; s < 3; ++s) {
        if (!sc.due[s]) continue;
        std::printf("  slot %d: %zu strings:", s + 1, sc.lengths[s].size());
        for (auto l : sc.lengths[s]) std::printf(" %d", l);
        std::printf("\n");
    }
    std::printf("  faults:");
    // Rates are fractions: 0.05 prints as "5 %".
    for (std::size_t i = 0; i < mix.kinds.size(); ++i)
        std::printf(" %s (%.0f %%)", faultName(mix.kinds[i]), mix.rates[i] * 100);
    std::printf("; once-only event at frame %zu\n", mix.eventFrame);
    std::vector<std::string> notes;
    const Verdict v = playSeed(seed, a, &notes);
    for (const auto& n : notes) std::printf("  %s\n", n.c_str());
    std::printf("  outcome: %s (CommErrorCode %d), %zu frames, %lld ticks (bound %lld)\n",
                resultName(v.result), v.commErrorCode, v.framesSent,
                static_cast<long long>(v.ticks), static_cast<long long>(v.boundTicks));
    for (const auto& b : v.breaches)
        std::printf("  BREACH %s: %s\n", breachName(b.kind), b.detail.c_str());
    if (v.breaches.empty()) std::printf("  no breach\n");
}

}  // namespace

int main(int argc, char** argv) {
    const Args a = parse(argc, argv);
    if (a.one) {
        describe(a.first, a);
        // The one-seed mode returns 0 even when the run breached.
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::map<Result, std::uint64_t> results;
    std::map<int, std::uint64_t> codes;
    // The tallies are indexed by enum value and sized by the enum's Count.
    std::array<std::uint64_t, static_cast<std::size_t>(BreachKind::Count)> breaches{};
    std::map<std::uint32_t, std::vector<BreachKind>> breachSeeds;
    std::array<std::uint64_t, static_cast<std::size_t>(BreachKind::Count)> residual{};
    std::vector<std::uint32_t> residualSeeds;
    std::array<std::uint64_t, static_cast<std::size_t>(FaultKind::Count)> runsWith{},
        completeWith{};
    std::uint64_t ticks = 0, repeats = 0;
    // Plays the seeds a.first through a.first + a.seeds - 1.
    for (std::uint32_t k = 0; k < a.seeds; ++k) {
        const std::uint32_t seed = a.first + k;
        Verdict v = playSeed(seed, a, nullptr);
        // With the default of 10, the runs k = 0, 10, 20, … are played a second time.
        if (a.repeatEvery > 0 && k % a.repeatEvery == 0) {
            ++repeats;
            const Verdict again = playSeed(seed, a, nullptr);
            // A second run with another frame hash or result adds a NotReproducible breach to this
            // run's verdict, so it is tallied like any other breach.
            if (again.frameHash != v.frameHash || again.result != v.result)
                v.breaches.push_back({BreachKind::NotReproducible, "other frames on a second run"});
        }
        ++results[v.result];
        // Error codes are counted only for runs that did not complete.
        if (v.result != Result::Complete) ++codes[v.commErrorCode];
        ticks += static_cast<std::uint64_t>(v.ticks);
        // A run counts once under each kind in its mix, and a kind listed twice is counted twice.
        for (const FaultKind f : faultMixFromSeed(seed).kinds) {
            ++runsWith[static_cast<std::size_t>(f)];
            if (v.result == Result::Complete) ++completeWith[static_cast<std::size_t>(f)];
        }
        // Without --strict, a residual run's breaches go to the residual tally and never reach the
        // exit status. Its result, code and ticks are already counted above.
        if (v.residual && !a.strict) {
            for (const auto& b : v.breaches) ++residual[static_cast<std::size_t>(b.kind)];
            residualSeeds.push_back(seed);
            continue;
        }
        for (const auto& b : v.breaches) {
            ++breaches[static_cast<std::size_t>(b.kind)];
            breachSeeds[seed].push_back(b.kind);
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // A negative settle value prints "as built".
    std::printf(
        "Fault campaign: seeds %u..%u, late replies up to %lld ms, duplicates up to %lld ms "
        "apart, settle %s\n",
        a.first, a.first + a.seeds - 1, static_cast<long long>(a.mix.lateMaxUs / 1000),
        static_cast<long long>(a.mix.duplicateGapMaxUs / 1000),
        a.play.settleTicks < 0 ? "as built" : std::to_string(a.play.settleTicks).c_str());
    std::printf("runs              %u (%llu played twice for reproducibility)\n", a.seeds,
                static_cast<unsigned long long>(repeats));
    for (const Result r :
         {Result::Complete, Result::Timeout, Result::Conflict, Result::Illegal, Result::NoOutcome})
        std::printf("  %-22s %llu\n", resultName(r), static_cast<unsigned long long>(results[r]));
    std::printf("failures by CommErrorCode:");
    for (const auto& [c, n] : codes)
        std::printf(" %d: %llu", c, static_cast<unsigned long long>(n));
    std::printf("\nbreaches by kind:");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < breaches.size(); ++i) {
        total += breaches[i];
        if (breaches[i])
            std::printf(" %s: %llu", breachName(static_cast<BreachKind>(i)),
                        static_cast<unsigned long long>(breaches[i]));
    }
    std::printf("%s\n", total ? "" : " none");
    if (!breachSeeds.empty()) {
        std::printf("breach seeds (replay one with --seed S):");
        std::size_t shown = 0;
        // The map lists seeds in ascending order, each with its first breach kind. After 50 seeds
        // a single "..." ends the line.
        for (const auto& [seed, kinds] : breachSeeds) {
            if (shown++ == 50) {
                std::printf(" ...");
                break;
            }
            std::printf(" %u(%s)", seed, breachName(kinds.front()));
        }
        std::printf("\n");
    }
    std::printf("residual risk (stale copies: duplicated replies, replies later than %lld ms):",
                static_cast<long long>(a.mix.lateWindowUs / 1000));
    std::uint64_t residualTotal = 0;
    for (std::size_t i = 0; i < residual.size(); ++i) {
        residualTotal += residual[i];
        if (residual[i])
            std::printf(" %s: %llu", breachName(static_cast<BreachKind>(i)),
                        static_cast<unsigned long long>(residual[i]));
    }
    std::printf("%s\n", residualTotal ? "" : " none");
    if (!residualSeeds.empty()) {
        std::printf("  in %zu runs (%.3f %%), seeds:", residualSeeds.size(),
                    100.0 * static_cast<double>(residualSeeds.size()) / a.seeds);
        for (std::size_t i = 0; i < residualSeeds.size() && i < 20; ++i)
            std::printf(" %u", residualSeeds[i]);
        std::printf("%s\n", residualSeeds.size() > 20 ? " ..." : "");
    }
    std::printf("runs per fault kind (complete of runs):\n");
    for (std::size_t i = 0; i < runsWith.size(); ++i)
        std::printf("  %-20s %llu of %llu\n", faultName(static_cast<FaultKind>(i)),
                    static_cast<unsigned long long>(completeWith[i]),
                    static_cast<unsigned long long>(runsWith[i]));
    // Ticks are divided by 100 for seconds and then by 3600: 360000 ticks print as 1.0 h.
    std::printf("virtual time      %.1f h in all, %.2f s per run\n",
                static_cast<double>(ticks) / 100.0 / 3600.0,
                static_cast<double>(ticks) / 100.0 / static_cast<double>(a.seeds));
    // Here the second runs do count: 2000 seeds with 200 second runs divide the wall time by 2200.
    std::printf("wall time         %.1f s (%.2f ms per run)\n", wall,
                wall * 1000.0 / static_cast<double>(a.seeds + repeats));
    // Exits with 1 when any breach was tallied; residual breaches count only with --strict.
    return total ? 1 : 0;
}
