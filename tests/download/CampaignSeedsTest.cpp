// Seeds of the fault campaign that once ended in "Download complete!" with the unit missing
// data: a reply came late after a timeout and was taken as the answer to a later, lost
// request. Each is played again as a whole download; without the settle window after a
// timeout each still shows the fault, so the seeds keep their power.

#include <gtest/gtest.h>

#include "tests/support/DownloadCampaign.h"

namespace tabsend::campaign {
namespace {

Verdict play(std::uint32_t seed, std::int32_t settleTicks) {
    Scenario sc = scenarioFromSeed(seed);
    const FaultMix mix = faultMixFromSeed(seed);
    for (const FaultKind k : mix.kinds)
        if (k == FaultKind::SlowErase) sc.eraseUs = mix.eraseUs;
    FaultMixOptions options;
    options.duplicates = false;
    PlayOptions play;
    play.settleTicks = settleTicks;
    return playDownload(sc, campaignPolicy(mix, seed, options, nullptr), play);
}

std::string describe(const Verdict& v) {
    std::string s = resultName(v.result);
    for (const auto& b : v.breaches) s += std::string("; ") + breachName(b.kind) + ": " + b.detail;
    return s;
}

class CampaignSeed : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(CampaignSeed, LateReplyAfterATimeoutLeavesNothingMissing) {
    const Verdict without = play(GetParam(), 0);
    ASSERT_EQ(without.result, Result::Complete) << describe(without);
    ASSERT_FALSE(without.breaches.empty()) << "the seed no longer shows the fault";

    const Verdict with = play(GetParam(), -1);
    EXPECT_TRUE(with.breaches.empty()) << describe(with);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CampaignSeed, ::testing::Values(1595u, 13719u, 16579u, 19200u));

}  // namespace
}  // namespace tabsend::campaign
