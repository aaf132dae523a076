#pragma once
// TBmhSearcher: exact, case-sensitive search of one byte pattern in a byte
// text by the Boyer-Moore-Horspool method. Set the pattern once, then search
// many texts with it. Results are 0-based byte offsets of the match's first
// byte, -1 when there is no further match; matches do not overlap.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

class TBmhSearcher {
 public:
  // The first match in the text, -1 when none.
  int32_t FindFirst();
  // The next match after the previous one, -1 when none.
  int32_t FindNext();
  // Kept without a product caller: its tests check the class's behaviour through it.
  const std::string& GetPattern() const { return FPattern; }
  const std::string& GetText() const { return FText; }
  // True without change when Pattern equals the current pattern; false
  // without change when it is empty; otherwise stores it and gives true.
  bool SetPattern(std::string_view Pattern);
  // Stores a copy of Text and starts searching from its beginning.
  void SetText(std::string_view Text);

 private:
  int32_t Search();

  size_t FPos = 0;        // the text byte aligned with the pattern's last byte
  size_t FLastShift = 0;  // shift after a mismatch at a candidate position
  std::string FPattern;
  std::string FText;
  std::array<uint32_t, 256> FSkip{};  // shift for each byte value; 0 for the last byte
};

}  // namespace kiv
