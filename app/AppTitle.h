#pragma once
// The title the program gives itself: the tray icon's hint and the caption
// of its message boxes. The scripts read it from here too (tests/e2e/velmora.py).
inline constexpr const char* kApplicationTitle = "Velmora Ver 1.0";
