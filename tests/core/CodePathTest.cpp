// Which vector code a request runs: each path runs as itself where the build
// and the processor have it and falls back to the best one below it
// elsewhere, and the list of paths that the tests loop over holds every one
// that runs here, once each.
#include "CodePath.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// What this build and processor have, found apart from the code under test:
// SSE2 from the compiler's own target, AVX2 (built on 64-bit x86 only) from
// the processor.
bool BuildHasSse2()
{
#ifdef __SSE2__
    return true;
#else
    return false;
#endif
}

bool ProcessorRunsAvx2()
{
#ifdef __x86_64__
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

TCodePath BestBelowAvx2()
{
    return BuildHasSse2() ? TCodePath::Sse2 : TCodePath::Portable;
}

TCodePath Best()
{
    return ProcessorRunsAvx2() ? TCodePath::Avx2 : BestBelowAvx2();
}

}  // namespace

TEST(CodePath, EachRequestRunsItsOwnPathOrTheBestOneBelowIt)
{
    struct Case {
        TCodePath Wanted;
        TCodePath Runs;
    };
    const Case cases[] = {
        {TCodePath::Portable, TCodePath::Portable},
        {TCodePath::Sse2, BestBelowAvx2()},
        {TCodePath::Avx2, Best()},
        {TCodePath::Fastest, Best()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathName(c.Wanted));
        EXPECT_EQ(c.Runs, ChosenPath(c.Wanted));
        EXPECT_STREQ(PathName(c.Runs), PathName(c.Wanted));
    }
}

TEST(CodePath, TheAvailablePathsAreEveryPathThatRunsHereEachOnceAndAsItself)
{
    std::vector<TCodePath> expected{TCodePath::Portable};
    if (BuildHasSse2())
        expected.push_back(TCodePath::Sse2);
    if (ProcessorRunsAvx2())
        expected.push_back(TCodePath::Avx2);
    EXPECT_EQ(expected, AvailablePaths());

    std::set<std::string> names;
    for (TCodePath path : AvailablePaths()) {
        EXPECT_EQ(path, ChosenPath(path)) << PathName(path);
        names.insert(PathName(path));
    }
    EXPECT_EQ(AvailablePaths().size(), names.size()) << "each path runs its own code";
}

#ifdef __x86_64__
// Every 64-bit x86 processor has SSE2, so the tests that run every path run
// at least two there.
TEST(CodePath, A64BitX86BuildRunsAtLeastThePortableAndTheSse2Paths)
{
    EXPECT_GE(AvailablePaths().size(), 2u);
    EXPECT_EQ(TCodePath::Sse2, ChosenPath(TCodePath::Sse2));
}
#endif
