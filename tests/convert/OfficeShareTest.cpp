// How the work is shared among the offices: how many offices a machine gets, and how a deck's
// slides are handed out in ranges. No office runs here.
#include <gtest/gtest.h>

#include <vector>

#include "office/OfficePool.h"
#include "office/RangePlan.h"

namespace tevrano::convert {
namespace {

using office::RangePlan;
using office::SlideRange;

constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

TEST(OfficeShare, OneOfficeForTwoCoresAtMostFourAndNoMoreThanTheMemoryHolds) {
    const struct {
        int cores;
        std::optional<std::uint64_t> memory;
        int offices;
    } cases[] = {
        {1, std::nullopt, 1},    {2, std::nullopt, 1}, {3, std::nullopt, 1},  {4, std::nullopt, 2},
        {7, std::nullopt, 3},    {8, std::nullopt, 4}, {15, std::nullopt, 4}, {64, std::nullopt, 4},
        {15, 24 * kGiB, 4},      {15, 1 * kGiB, 1},    {15, 2 * kGiB, 4},     {15, kGiB / 2, 1},
        {8, kGiB + kGiB / 2, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(office::DefaultOfficeCount({c.cores, c.memory}), c.offices)
            << c.cores << " cores, " << (c.memory ? *c.memory / (1024 * 1024) : 0) << " MiB";
    }
}

// The ranges one office after the other takes while `working` offices take part.
std::vector<SlideRange> HandOut(RangePlan& plan, int working) {
    std::vector<SlideRange> ranges;
    while (auto range = plan.Next(working))
        ranges.push_back(*range);
    return ranges;
}

TEST(OfficeShare, AShortDeckOrALonelyOfficeWritesTheWholeDeckInOnePiece) {
    const struct {
        int slides;
        int offices;
        int working;
    } cases[] = {{1, 4, 4}, {24, 4, 4}, {29, 1, 1}, {105, 1, 1}, {25, 4, 1}, {40, 4, 1}};
    for (const auto& c : cases) {
        RangePlan plan(c.slides, c.offices);
        const std::vector<SlideRange> ranges = HandOut(plan, c.working);
        ASSERT_EQ(ranges.size(), 1u) << c.slides << " slides, " << c.offices << " offices";
        EXPECT_TRUE(ranges[0].whole);
        EXPECT_EQ(ranges[0].first, 1);
        EXPECT_EQ(ranges[0].last, c.slides);
        EXPECT_FALSE(plan.Left());
    }
}

TEST(OfficeShare, ALongDeckGoesOutInOrderInShrinkingRangesThatCoverEverySlideOnce) {
    const struct {
        int slides;
        int working;
        std::vector<int> sizes;
    } cases[] = {
        {105, 4, {8, 25, 18, 14, 10, 8, 8, 14}},  // the first small, for the first pictures
        {29, 4, {8, 8, 13}},
        {105, 1, {53, 52}},  // alone, in halves, so that an office that comes free can help
        {300, 1, {150, 75, 75}},
        {1000, 3, {8, 331, 221, 147, 98, 65, 44, 29, 19, 13, 9, 8, 8}},
    };
    for (const auto& c : cases) {
        RangePlan plan(c.slides, 4);
        ASSERT_TRUE(plan.Shared());
        std::vector<int> sizes;
        int next = 1;
        for (const SlideRange& range : HandOut(plan, c.working)) {
            EXPECT_EQ(range.first, next) << c.slides << " slides";
            EXPECT_FALSE(range.whole);
            EXPECT_EQ(range.tries, 1);
            sizes.push_back(range.Count());
            next = range.last + 1;
        }
        EXPECT_EQ(next, c.slides + 1);
        EXPECT_EQ(sizes, c.sizes) << c.slides << " slides, " << c.working << " offices";
    }
}

TEST(OfficeShare, ARangeWhoseOfficeWasLostGoesOutAgainFirstButOnlyOnce) {
    RangePlan plan(105, 4);
    (void)plan.Next(4);
    const SlideRange second = *plan.Next(4);
    EXPECT_TRUE(plan.GiveBack(second));
    const SlideRange again = *plan.Next(4);
    EXPECT_EQ(again.first, second.first);
    EXPECT_EQ(again.last, second.last);
    EXPECT_EQ(again.tries, 2);
    EXPECT_FALSE(plan.GiveBack(again)) << "a range has two tries";
    EXPECT_EQ(plan.Next(4)->first, second.last + 1) << "the plan goes on after it";
    // The whole deck of a short one has its second try too.
    RangePlan whole(6, 4);
    const SlideRange all = *whole.Next(1);
    EXPECT_FALSE(whole.Left());
    EXPECT_TRUE(whole.GiveBack(all));
    EXPECT_TRUE(whole.Left());
    EXPECT_TRUE(whole.Next(1)->whole);
}

}  // namespace
}  // namespace tevrano::convert
