/*
 * Turns a coder's running byte counts into one status line that overwrites itself. Report expects
 * the start, piece and end reports in that order: the start sets the clock that speed is measured
 * from, later ones redraw through Line, and the end goes to Clear. Shown records whether a line is
 * on screen, so that Clear writes nothing when there is none.
 */
#include "cli/progress.h"

#include <cstdio>

namespace quorvath::cli {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr const char* kEraseLine = "\r\033[K";
} // namespace

std::string ProgressDisplay::Line(std::string_view Name, int64_t Current, int64_t Maximal,
                                  double Seconds) {
    // Multiplied before dividing, since whole-number division would otherwise give 0 until the
    // end: 300 of 700 is 30000 / 700 = 42. A Maximal of 0 counts as done.
    const int Percent = Maximal > 0 ? static_cast<int>(Current * 100 / Maximal) : 100;
    const double Megabytes = static_cast<double>(Current) / 1e6;
    char Numbers[96];
    if (Seconds > 0)
        std::snprintf(Numbers, sizeof Numbers, "  %3d%%  %.1f MB  %.1f MB/s", Percent, Megabytes,
                      Megabytes / Seconds);
    else
        std::snprintf(Numbers, sizeof Numbers, "  %3d%%  %.1f MB", Percent, Megabytes);
    return std::string(Name) + Numbers;
}

void ProgressDisplay::Report(std::string_view Name, int64_t Current, int64_t Maximal) {
    if (!Enabled) return;
    const Clock::time_point Now = Clock::now();
    if (Current == 0 && Maximal == 0) {
        Clear();
        return;
    }
    // A start report is drawn at once, without a speed as no time has passed. The last piece
    // (Current equal to Maximal) also skips the interval, so that 100% is shown.
    if (Current == 0) {
        Start = Now;
    } else if (Current < Maximal && Now - LastDrawn < kRedrawInterval) {
        return; // called every 4096 bytes: draw only now and then
    }
    LastDrawn = Now;
    const double Seconds = std::chrono::duration<double>(Now - Start).count();
    Err << kEraseLine << Line(Name, Current, Maximal, Seconds) << std::flush;
    Shown = true;
}

void ProgressDisplay::Clear() {
    if (!Shown) return;
    Err << kEraseLine << std::flush;
    Shown = false;
}

} // namespace quorvath::cli
