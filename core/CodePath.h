#pragma once
// Which vector code a pixel loop runs, decided once per process from what the
// build was compiled for and what the processor reports.

#include "Bitmap32.h"

#include <vector>

// The path that a request runs on this build and processor: never Fastest.
TCodePath ChosenPath(TCodePath wanted);

// Every path that runs as itself here, the portable one first.
std::vector<TCodePath> AvailablePaths();

// "portable", "SSE2" or "AVX2".
const char* PathName(TCodePath path);
