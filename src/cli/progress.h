// The progress line of a file being coded: name, percent, bytes done and
// speed, redrawn in place on stderr a few times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvath::cli {

class ProgressDisplay {
  public:
    // A disabled display ignores every report.
    ProgressDisplay(std::ostream& Err, bool Enabled) : Err(Err), Enabled(Enabled) {}
    ~ProgressDisplay() { Clear(); }

    bool IsEnabled() const { return Enabled; }
    // One report of the library's progress sequence: (0, total) at the
    // start, (done, total) after each piece, (0, 0) at the end.
    void Report(std::string_view Name, int64_t Current, int64_t Maximal);
    // Removes the line, if one is shown.
    void Clear();

    // "report.txt  42%  215.3 MB  180.2 MB/s"
    static std::string Line(std::string_view Name, int64_t Current, int64_t Maximal,
                            double Seconds);

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& Err;
    bool Enabled;
    bool Shown = false;
    Clock::time_point Start;
    Clock::time_point LastDrawn;
};

} // namespace quorvath::cli
