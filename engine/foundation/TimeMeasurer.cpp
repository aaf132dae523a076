/*
 * Turns the steady-clock time since a timer's construction into a text of seconds and rate;
 * starting replaces any held timer, stopping reads the timer before freeing it.
 */
#include "foundation/TimeMeasurer.h"

#include <cstdio>

namespace kiv {

std::string FormatElapsedText(int64_t Ms, int64_t Count) {
  // Keeps Seconds above zero for the division below; 2500 ms with 1000 items gives 2.50 and 400.
  if (Ms <= 0) return {};
  const double Seconds = static_cast<double>(Ms) / 1000.0;
  char Buf[96];
  std::snprintf(Buf, sizeof Buf, "%.2f\xC2\xB0%.0f", Seconds, static_cast<double>(Count) / Seconds);
  return Buf;
}

std::string TTimeMeasurer::ElapsedText(int64_t Count) const {
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
  return FormatElapsedText(Ms.count(), Count);
}

void StartTimeMeasurer(std::unique_ptr<TTimeMeasurer>& Timer) { Timer = std::make_unique<TTimeMeasurer>(); }

void StopTimeMeasurer(std::unique_ptr<TTimeMeasurer>& Timer, int64_t Count, std::string& Text) {
  Text = Timer ? Timer->ElapsedText(Count) : std::string();
  Timer.reset();
}

}  // namespace kiv
