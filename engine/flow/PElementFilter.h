#pragma once
// The element filter that checks reporting declarations apply before their
// own test: five bytes of element kinds (the element must be of one of the
// set kinds), six bytes of properties the element must have and six bytes of
// properties it must not have. Bit b of byte n is written n.b below.
#include <array>
#include <cstdint>

namespace kiv {

class TAbsElement;

struct TElementFilter {
  std::array<uint8_t, 17> Bytes{};
};

// Check sections: the (section, number) pair names one check.
inline constexpr uint8_t kSectionStwa = 3;
inline constexpr uint8_t kSectionWarn = 4;
inline constexpr uint8_t kSectionOpti = 5;
inline constexpr uint8_t kSectionMemo = 6;

// The element is of a kind the filter selects and passes its property tests.
// A filter without kind bits matches nothing.
bool ElementMatchesFilter(const TAbsElement* Element, const TElementFilter& Filter);

// The filter of a check; false for a check without one.
bool FilterForCheck(uint8_t Section, uint8_t Number, TElementFilter& Filter);

// The element is not suppressed for the check (the predefined Self never is)
// and matches the check's filter; a check without a filter accepts every
// element that is not suppressed.
bool ElementQualifiesForCheck(const TAbsElement* Element, uint8_t Section, uint8_t Number);

}  // namespace kiv
