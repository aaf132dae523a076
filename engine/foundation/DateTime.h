#pragma once
// Time stamps and dates as the product writes them, independent of the
// user's regional settings.
#include <chrono>
#include <string>

namespace kiv {

// A local date and time (no time zone attached), to the millisecond.
using TDateTime = std::chrono::local_time<std::chrono::milliseconds>;

// The current local date and time.
TDateTime LocalNow();

// "yyyymmdd_hhmmss", e.g. "20240305_090703"; hours 00 to 23.
std::string FormatTimeStamp(TDateTime DateTime);

}  // namespace kiv
