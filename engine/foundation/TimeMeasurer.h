#pragma once
// TTimeMeasurer measures a run's parse time for the lines-per-second figure.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace kiv {

class TTimeMeasurer {
 public:
  TTimeMeasurer() : FStart(std::chrono::steady_clock::now()) {}
  // The elapsed text for Count items (see FormatElapsedText).
  std::string ElapsedText(int64_t Count) const;

 private:
  std::chrono::steady_clock::time_point FStart;
};

// "<seconds, 2 decimals>°<Count per second, 0 decimals>" for Ms whole
// milliseconds, with "." as decimal separator; the empty text when Ms is 0.
std::string FormatElapsedText(int64_t Ms, int64_t Count);

void StartTimeMeasurer(std::unique_ptr<TTimeMeasurer>& Timer);
// Text := the timer's elapsed text for Count; then the timer is freed.
void StopTimeMeasurer(std::unique_ptr<TTimeMeasurer>& Timer, int64_t Count, std::string& Text);

}  // namespace kiv
