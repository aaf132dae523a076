#pragma once
// The hourglass cursor for as long as an object lives.
#include "ide/ClassLib.h"

namespace kiv {

class THourGlassCursor {
public:
  THourGlassCursor() { ide::Application().SetScreenCursor(ide::TCursor::HourGlass); }
  ~THourGlassCursor() { ide::Application().SetScreenCursor(ide::TCursor::Default); }
  THourGlassCursor(const THourGlassCursor&) = delete;
  THourGlassCursor& operator=(const THourGlassCursor&) = delete;
};

}  // namespace kiv
