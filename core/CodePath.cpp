/*
 * Settles which path a request runs by stepping down from AVX2 to SSE2 to portable code until
 * build and processor allow it.
 */
#include "CodePath.h"

namespace {

bool ProcessorHasAvx2()
{
#ifdef VELMORA_AVX2
    // The compiler's check also asks the system whether it saves the wide
    // registers.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

bool BuildHasSse2()
{
#ifdef __SSE2__
    return true;
#else
    return false;
#endif
}

}  // namespace

TCodePath ChosenPath(TCodePath wanted)
{
    if ((wanted == TCodePath::Fastest || wanted == TCodePath::Avx2) && ProcessorHasAvx2())
        return TCodePath::Avx2;
    // An Avx2 request that the processor cannot meet also lands here and runs as SSE2.
    if (wanted != TCodePath::Portable && BuildHasSse2())
        return TCodePath::Sse2;
    return TCodePath::Portable;
}

std::vector<TCodePath> AvailablePaths()
{
    std::vector<TCodePath> paths{TCodePath::Portable};
    if (BuildHasSse2())
        paths.push_back(TCodePath::Sse2);
    if (ProcessorHasAvx2())
        paths.push_back(TCodePath::Avx2);
    return paths;
}

const char* PathName(TCodePath path)
{
    // Names the path that would run, so Fastest never shows and an unmet Avx2 request reads "SSE2"
    // or "portable".
    switch (ChosenPath(path)) {
    case TCodePath::Avx2: return "AVX2";
    case TCodePath::Sse2: return "SSE2";
    default: return "portable";
    }
}
