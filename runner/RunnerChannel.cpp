/*
 * Carries text lines from one process to another through a ring of fixed-size slots in shared
 * memory, and start parameters the other way through a second area. One side creates both areas
 * with CreateRunChannel and then polls ReadLine; the other copies the parameters, opens the ring,
 * claims it and adds lines with WriteToRing. Each side keeps a private counter and publishes it to
 * the ring only after its slots are filled or copied out. The free functions build and check area
 * names and cut texts to size without splitting surrogate pairs.
 */
#include "runner/RunnerChannel.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <system_error>

namespace kiv {

namespace {

constexpr std::string_view kParamsAreaPrefix = "/QuibrexKivParams.";
constexpr std::string_view kDataAreaPrefix = "/QuibrexKivData.";

uint32_t LoadAcquire(uint32_t& Counter) noexcept {
  return std::atomic_ref<uint32_t>(Counter).load(std::memory_order_acquire);
}

void StoreRelease(uint32_t& Counter, uint32_t Value) noexcept {
  std::atomic_ref<uint32_t>(Counter).store(Value, std::memory_order_release);
}

bool IsHighSurrogate(char16_t Ch) { return Ch >= 0xD800 && Ch <= 0xDBFF; }

bool AllDigits(std::string_view S) {
  return !S.empty() && S.size() <= 20 && std::all_of(S.begin(), S.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; });
}

bool AllHexDigits(std::string_view S) {
  return !S.empty() && S.size() <= 16 && std::all_of(S.begin(), S.end(), [](char Ch) {
    return (Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'f');
  });
}

}  // namespace

// The state is tested before the code, because the same number in Code means something else when
// the process did not exit by itself. Findings is used only for a runner that gave up waiting.
std::string DescribeRunnerEnding(const plat::TChildStatus& Status, int32_t Findings) {
  if (Status.State == plat::TChildState::Exited && Status.Code == kRunnerReaderGone)
    return "The runner gave up: the IDE took none of its results for " + std::to_string(kRunnerReaderPatienceSeconds) +
           " seconds, so the rest of the analysis was lost; " + std::to_string(Findings) + " findings arrived";
  return "The runner ended without finishing the analysis (" + plat::DescribeChildStatus(Status) + ")";
}

// A text of 300 units is stored as its first 256 and gives false; if unit 256 is a high surrogate,
// only 255 are stored, since its partner would be lost.
bool SetChannelText(TChannelText& Field, std::u16string_view Text) noexcept {
  std::size_t Length = std::min(Text.size(), kChannelTextLength);
  if (Length < Text.size() && Length > 0 && IsHighSurrogate(Text[Length - 1])) --Length;
  std::copy_n(Text.data(), Length, Field);
  std::fill(Field + Length, Field + kChannelTextUnits, u'\0');
  return Length == Text.size();
}

std::u16string FitChannelLine(std::u16string_view Line, std::size_t Capacity) {
  // The first Capacity units, never half of a surrogate pair.
  auto Cut = [Capacity](std::u16string_view Text) {
    std::size_t Length = std::min(Text.size(), Capacity);
    if (Length < Text.size() && Length > 0 && IsHighSurrogate(Text[Length - 1])) --Length;
    return std::u16string(Text.substr(0, Length));
  };
  if (Line.size() <= Capacity || !Line.starts_with(u'@')) return Cut(Line);
  // The ends of the element (between the first and second ";"), the file
  // (between the second and third) and the text (between the fourth and
  // fifth), as the reader splits the line.
  std::size_t Semicolons[5];
  std::size_t Found = 0;
  for (std::size_t I = 0; I < Line.size() && Found < 5; ++I)
    if (Line[I] == u';') Semicolons[Found++] = I;
  // With fewer than five semicolons the fields cannot be told apart, so the line is simply cut at
  // its end.
  if (Found < 5) return Cut(Line);
  const std::size_t ElementStart = Semicolons[0] + 1, FileStart = Semicolons[1] + 1, TextStart = Semicolons[3] + 1;
  std::u16string_view Element = Line.substr(ElementStart, Semicolons[1] - ElementStart);
  std::u16string_view File = Line.substr(FileStart, Semicolons[2] - FileStart);
  std::u16string_view Text = Line.substr(TextStart, Semicolons[4] - TextStart);
  // The units still to lose; each step below lowers it. With 100 to lose, a text of 60 and an
  // element of 50, the folder stays, the text goes entirely and the element keeps 10.
  std::size_t Excess = Line.size() - Capacity;
  // A path too long to leave room for the rest cannot arrive whole anyway:
  // its folder goes, the file's name stays (the part the view shows).
  if (Excess > Text.size() + Element.size()) {
    // Reached when emptying text and element would not be enough. With 100 to lose, a text of 30,
    // an element of 20 and a folder of 80 units with its delimiter, 20 remain to lose and the text
    // keeps 10.
    const std::size_t Delimiter = File.find_last_of(u"\\/");
    if (Delimiter != std::u16string_view::npos) {
      Excess -= std::min(Excess, Delimiter + 1);
      File.remove_prefix(Delimiter + 1);
    }
  }
  // Keeps Length - Excess units of a field (as few as its length allows),
  // never half of a surrogate pair.
  auto Shorten = [&Excess](std::u16string_view& Part) {
    std::size_t Kept = Part.size() - std::min(Excess, Part.size());
    if (Kept < Part.size() && Kept > 0 && IsHighSurrogate(Part[Kept - 1])) --Kept;
    // Dropping a lone surrogate can remove one unit more than Excess; the minimum keeps the
    // unsigned value from wrapping round to a huge one.
    Excess -= std::min(Excess, Part.size() - Kept);
    Part = Part.substr(0, Kept);
  };
  Shorten(Text);
  Shorten(Element);
  // The cut works on the original line, so a folder dropped above is back in it.
  if (Excess > 0) return Cut(Line);
  std::u16string Fitted;
  for (const std::u16string_view Part :
       {Line.substr(0, ElementStart), Element, std::u16string_view(u";"), File,
        Line.substr(Semicolons[2], TextStart - Semicolons[2]), Text, Line.substr(Semicolons[4])})
    Fitted += Part;
  return Fitted;
}

std::u16string_view ChannelText(const TChannelText& Field) noexcept {
  const char16_t* End = std::find(Field, Field + kChannelTextLength, u'\0');
  return std::u16string_view(Field, static_cast<std::size_t>(End - Field));
}

std::string NewRunTag() {
  std::random_device Source;
  const uint64_t Random = (static_cast<uint64_t>(Source()) << 32) ^ Source();
  char Hex[17] = {};
  // Writes the highest four bits first, giving 16 digits with leading zeros kept; the seventeenth
  // array element stays zero and ends the string.
  for (int I = 15; I >= 0; --I) Hex[15 - I] = "0123456789abcdef"[(Random >> (4 * I)) & 15];
  return std::to_string(::getuid()) + "." + std::to_string(::getpid()) + "." + Hex;
}

// A third dot would fall into the random part and fail the hex test. The user id is compared as
// text, so one with leading zeros is refused.
bool IsValidRunTag(std::string_view Tag) {
  const std::size_t Dot1 = Tag.find('.');
  if (Dot1 == std::string_view::npos) return false;
  const std::size_t Dot2 = Tag.find('.', Dot1 + 1);
  if (Dot2 == std::string_view::npos) return false;
  const std::string_view Uid = Tag.substr(0, Dot1);
  const std::string_view Pid = Tag.substr(Dot1 + 1, Dot2 - Dot1 - 1);
  const std::string_view Random = Tag.substr(Dot2 + 1);
  return AllDigits(Uid) && AllDigits(Pid) && AllHexDigits(Random) && Uid == std::to_string(::getuid());
}

std::string ParamsAreaName(std::string_view Tag) { return std::string(kParamsAreaPrefix) + std::string(Tag); }

std::string DataAreaName(std::string_view Tag) { return std::string(kDataAreaPrefix) + std::string(Tag); }

void TRunnerChannel::CreateDataMapping() {
  FData = plat::TSharedMemory::Create(DataAreaName(FRunTag), sizeof(TResultRing));
  FReadCount = 0;
}

void TRunnerChannel::CreateParamsMapping(const TRunnerParams& Params) {
  FParams = plat::TSharedMemory::Create(ParamsAreaName(FRunTag), sizeof(TRunnerParams));
  std::memcpy(FParams.Data(), &Params, sizeof Params);
}

void TRunnerChannel::CloseParamsMapping() noexcept { FParams.Close(); }

void TRunnerChannel::CloseDataMapping() noexcept { FData.Close(); }

void TRunnerChannel::SetCancelRequested(bool Cancel) noexcept {
  if (TResultRing* Ring = DataView())
    std::atomic_ref<uint8_t>(Ring->CancelRequested).store(Cancel ? 1 : 0, std::memory_order_release);
}

TRunnerChannel::TReadResult TRunnerChannel::ReadLine(TChannelLine& Line) noexcept {
  TResultRing* Ring = DataView();
  if (Ring == nullptr) return TReadResult::Empty;
  // Unsigned on purpose: with a WriteCount of 5 and 7 slots already taken the difference is
  // 4294967294, which the damage test below catches.
  const uint32_t Unread = LoadAcquire(Ring->WriteCount) - FReadCount;
  if (Unread == 0) return TReadResult::Empty;
  // The cancel line may come on top of a full ring; anything beyond cannot
  // come from a writer that keeps the room rule.
  if (Unread > kRingRoom + 1) return TReadResult::Damaged;
  // The line's slots, as far as they were written and a line may take.
  Line.clear();
  uint32_t Taken = 0;
  // Three things end a line: a slot without the continuation mark, the last published slot, and
  // the slot limit. The last two keep the loop bounded when the marks are wrong.
  for (bool Continues = true; Continues && Taken < Unread && Taken < kChannelLineSlots; ++Taken) {
    const TChannelText& Slot = Ring->Slots[RingSlotIndex(FReadCount + Taken)];
    const std::u16string_view Text = ChannelText(Slot);
    Line += Text;
    Continues = Text.size() == kChannelTextLength && Slot[kChannelTextLength] == kSlotContinues;
  }
  FReadCount += Taken;
  // Must follow the copying, because from this store on the writer may refill these slots.
  StoreRelease(Ring->ReadCount, FReadCount);
  return TReadResult::Line;
}

void TRunnerChannel::ReadParams(TRunnerParams& Params) {
  FParams = plat::TSharedMemory::Open(ParamsAreaName(FRunTag), sizeof(TRunnerParams));
  std::memcpy(&Params, FParams.Data(), sizeof Params);
  FParams.Close();
}

void TRunnerChannel::OpenDataMapping() {
  FData = plat::TSharedMemory::Open(DataAreaName(FRunTag), sizeof(TResultRing));
  // Taking over the ring's count, not assuming zero, lets ClaimFreshRing notice a ring that was
  // already written to.
  FWriteCount = LoadAcquire(DataView()->WriteCount);
}

// Call it after OpenDataMapping and before the first Beat, which would make the ring look taken.
bool TRunnerChannel::ClaimFreshRing() noexcept {
  TResultRing* Ring = DataView();
  if (Ring == nullptr || FWriteCount != 0 || LoadAcquire(Ring->ReadCount) != 0) return false;
  // The addition returns the old value in one atomic step, so of two runners racing here only one
  // sees 0.
  return std::atomic_ref<uint16_t>(Ring->Heartbeat).fetch_add(1, std::memory_order_acq_rel) == 0;
}

uint16_t TRunnerChannel::HeartbeatSeen() const noexcept {
  TResultRing* Ring = DataView();
  return Ring == nullptr ? 0 : std::atomic_ref<uint16_t>(Ring->Heartbeat).load(std::memory_order_relaxed);
}

void TRunnerChannel::Beat() noexcept {
  if (TResultRing* Ring = DataView()) std::atomic_ref<uint16_t>(Ring->Heartbeat).fetch_add(1, std::memory_order_relaxed);
}

bool TRunnerChannel::CancelRequested() const noexcept {
  TResultRing* Ring = DataView();
  return Ring != nullptr && std::atomic_ref<uint8_t>(Ring->CancelRequested).load(std::memory_order_acquire) != 0;
}

bool TRunnerChannel::RingHasRoom(std::u16string_view Line) const noexcept {
  TResultRing* Ring = DataView();
  // A line of 600 units needs three slots, so at most 9987 may be unread. The kiv:: is required,
  // as the member hides the free function of the same name.
  return Ring != nullptr && kiv::RingHasRoom(FWriteCount, LoadAcquire(Ring->ReadCount), ChannelLineSlots(Line));
}

uint32_t TRunnerChannel::ReadCountSeen() const noexcept {
  TResultRing* Ring = DataView();
  return Ring == nullptr ? 0 : LoadAcquire(Ring->ReadCount);
}

bool TRunnerChannel::ReadCountDamaged() const noexcept {
  // The one slot above kRingRoom allows for a cancel line written to a full ring. A reader count
  // ahead of the writer's wraps to a huge difference and is caught too.
  return DataView() != nullptr && FWriteCount - ReadCountSeen() > kRingRoom + 1;
}

void TRunnerChannel::RemoveOrphanedNames() const noexcept {
  plat::UnlinkSharedMemory(ParamsAreaName(FRunTag));
  plat::UnlinkSharedMemory(DataAreaName(FRunTag));
}

// Calls must not overlap: FWriteCount is a plain member, and two threads would fill the same
// slots. Room is not checked here, so call RingHasRoom first for ordinary lines.
void TRunnerChannel::WriteToRing(std::u16string_view Text) noexcept {
  TResultRing* Ring = DataView();
  if (Ring == nullptr) return;
  // Only a line longer than any path and finding text is fitted (and
  // copied); every other line goes into the slots as it is.
  std::u16string Fitted;
  // Fitted is declared outside this block because Text may point into it until the last slot is
  // filled. An over-long line never fits to an empty one, so empty means the copy failed.
  if (Text.size() > kChannelLineLength) {
    try {
      Fitted = FitChannelLine(Text, kChannelLineLength);
    } catch (const std::bad_alloc&) {
      // Without memory for the fitted copy the line's first units still go.
    }
    Text = Fitted.empty() ? Text.substr(0, kChannelLineLength) : std::u16string_view(Fitted);
  }
  uint32_t Slots = 0;
  // The body runs at least once, so an empty line still takes a slot, as ChannelLineSlots counts
  // it. A line of 300 units fills one slot with 256 and a mark, then a second with 44.
  do {
    TChannelText& Slot = Ring->Slots[RingSlotIndex(FWriteCount + Slots++)];
    const std::u16string_view Chunk = Text.substr(0, kChannelTextLength);
    // Zeroes everything behind the chunk, so nothing of an earlier line stays in a reused slot.
    std::fill(std::copy(Chunk.begin(), Chunk.end(), Slot), Slot + kChannelTextUnits, u'\0');
    Text.remove_prefix(Chunk.size());
    if (!Text.empty()) Slot[kChannelTextLength] = kSlotContinues;
  } while (!Text.empty());
  FWriteCount += Slots;
  StoreRelease(Ring->WriteCount, FWriteCount);
}

std::unique_ptr<TRunnerChannel> CreateRunChannel(const TRunnerParams& Params,
                                                 const std::function<std::string()>& NewTag) {
  for (int Attempt = 1;; ++Attempt) {
    auto Channel = std::make_unique<TRunnerChannel>(NewTag());
    try {
      Channel->CreateDataMapping();
      Channel->CreateParamsMapping(Params);
      // Only a taken name is worth another try. The channel is destroyed before the next round, so
      // a ring whose parameter name was taken is not left behind.
      return Channel;
    } catch (const std::system_error& E) {
      // The channel's areas are closed (and their names removed) as it goes.
      if (E.code() != std::errc::file_exists || Attempt == kRunTagAttempts) throw;
    }
  }
}

}  // namespace kiv
