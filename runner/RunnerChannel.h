#pragma once
// The channel between the plug-in and its runner process: two named
// shared-memory areas. The parameter area carries one run's arguments to the
// runner; the result ring carries the engine's message lines back and the
// plug-in's cancel request forward.
//
// Both records cross the process boundary byte for byte, between x86 and
// x86-64 processes too: every field has a fixed width and offset, padding is
// spelled out, and the static_asserts below pin the size and every offset in
// both builds.
//
// The ring has one writer per field: the runner writes the slots,
// WriteCount and Heartbeat, the plug-in ReadCount and CancelRequested. The runner fills a
// slot before it publishes it with a release store of WriteCount; the plug-in
// reads WriteCount with an acquire load before it reads the slot, and gives
// the slot back with a release store of ReadCount once it has copied it.
//
// A line longer than a slot takes as many consecutive slots as it needs
// (at most kChannelLineSlots): every slot but its last is full, 256 units
// with kSlotContinues in place of the terminator; the last is terminated as
// a one-slot line is. The writer publishes all of a line's slots with one
// store of WriteCount, so the reader sees a line whole or not at all.
//
// Neither side trusts what it reads from an area: counters, slots and texts
// may hold anything (another process wrote them). Texts are read up to their
// terminator but never past their field; a reader keeps its own counter and
// only publishes it; a writer keeps its own counter too.
//
// Areas are named per user and per run ("/QuibrexKivParams.<tag>" and
// "/QuibrexKivData.<tag>", the tag being "<uid>.<pid>.<random>"), so two
// IDEs, or a new run beside a runner of an earlier one, never share them.
// The plug-in creates both (mode 0600) and removes their names; the runner
// gets the tag as its one argument.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/VoxcoreOptions.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

namespace kiv {

// A text crossing the process boundary: at most 256 UTF-16 code units and a
// zero terminator.
inline constexpr std::size_t kChannelTextUnits = 257;
inline constexpr std::size_t kChannelTextLength = kChannelTextUnits - 1;
using TChannelText = char16_t[kChannelTextUnits];
// A line as the reader takes it out of the ring.
using TChannelLine = std::u16string;
// The most slots one line takes, and the longest line that arrives whole
// (room for a path as long as the system allows and the rest of a finding).
inline constexpr uint32_t kChannelLineSlots = 64;
inline constexpr std::size_t kChannelLineLength = kChannelTextLength * kChannelLineSlots;
// In a slot's terminator place: the line goes on in the next slot.
inline constexpr char16_t kSlotContinues = u'\uFFFF';

struct alignas(8) TRunnerParams {
  uint8_t Target;  // the compiler target handed to Analyze
  uint8_t Padding1;
  TChannelText Configuration;  // empty when the IDE has no configurations
  TChannelText ModuleFilter;   // the module of a module run; empty for a project run
  uint8_t Padding2[2];
  TEngineOptions EngineOptions;
  TChannelText MainFile;  // the project file
  uint8_t Quick;          // 1 for a quick analysis
  uint8_t Padding3[5];
};

static_assert(sizeof(TRunnerParams) == 18792);
static_assert(alignof(TRunnerParams) == 8);
static_assert(offsetof(TRunnerParams, Target) == 0);
static_assert(offsetof(TRunnerParams, Padding1) == 1);
static_assert(offsetof(TRunnerParams, Configuration) == 2);
static_assert(offsetof(TRunnerParams, ModuleFilter) == 516);
static_assert(offsetof(TRunnerParams, Padding2) == 1030);
static_assert(offsetof(TRunnerParams, EngineOptions) == 1032);
static_assert(offsetof(TRunnerParams, MainFile) == 18272);
static_assert(offsetof(TRunnerParams, Quick) == 18786);
static_assert(offsetof(TRunnerParams, Padding3) == 18787);

// Slots a run uses (one slot of the record stays unused) and the most
// unread lines the writer leaves in them; the margin keeps the slot being
// read apart from the one being written.
inline constexpr uint32_t kRingSlotCount = 10000;
inline constexpr uint32_t kRingSlotsUsed = 9999;
inline constexpr uint32_t kRingRoom = 9990;

struct alignas(4) TResultRing {
  uint8_t CancelRequested;  // the plug-in writes 1 to stop the runner
  uint8_t Padding1;
  TChannelText Slots[kRingSlotCount];
  uint16_t Heartbeat;   // counted up by the runner every few milliseconds while it lives
  uint32_t WriteCount;  // lines the runner has put into the ring
  uint32_t ReadCount;   // lines the plug-in has taken out
};

static_assert(sizeof(TResultRing) == 5140012);
static_assert(alignof(TResultRing) == 4);
static_assert(offsetof(TResultRing, CancelRequested) == 0);
static_assert(offsetof(TResultRing, Padding1) == 1);
static_assert(offsetof(TResultRing, Slots) == 2);
static_assert(sizeof(TResultRing::Slots[0]) == 514);
static_assert(offsetof(TResultRing, Heartbeat) == 5140002);
static_assert(offsetof(TResultRing, WriteCount) == 5140004);
static_assert(offsetof(TResultRing, ReadCount) == 5140008);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free && std::atomic_ref<uint16_t>::is_always_lock_free &&
                  std::atomic_ref<uint8_t>::is_always_lock_free,
              "the counters are shared between processes");
static_assert(std::atomic_ref<uint32_t>::required_alignment <= 4);

// How long the runner waits at the end for a plug-in that takes no line,
// and the exit code of a runner that gave up waiting (its last lines never
// reached the ring).
inline constexpr int kRunnerReaderPatienceSeconds = 60;
inline constexpr int kRunnerReaderGone = 4;

// What the plug-in shows when its runner ended (Status) without a last line
// in the ring, after Findings findings had arrived.
std::string DescribeRunnerEnding(const plat::TChildStatus& Status, int32_t Findings);

// The line the runner writes when it has been asked to stop.
inline constexpr std::u16string_view kRunnerCancelLine = u"@0;;;;Cancelled by user;0;0";

// The slot of the line with counter value Counter (counted from 0).
constexpr uint32_t RingSlotIndex(uint32_t Counter) noexcept { return Counter % kRingSlotsUsed; }
// Whether the writer may add a line of Slots slots while the reader has
// taken ReadCount of WriteCount slots (unsigned: a reader ahead of the
// writer leaves no room).
constexpr bool RingHasRoom(uint32_t WriteCount, uint32_t ReadCount, uint32_t Slots = 1) noexcept {
  const uint32_t Unread = WriteCount - ReadCount;
  return Unread < kRingRoom && Slots <= kRingRoom - Unread;
}
// The slots the line Line takes in the ring.
constexpr uint32_t ChannelLineSlots(std::u16string_view Line) noexcept {
  const std::size_t Length = std::min(Line.size(), kChannelLineLength);
  return Length == 0 ? 1 : static_cast<uint32_t>((Length + kChannelTextLength - 1) / kChannelTextLength);
}

// Stores at most 256 code units of Text and the terminator (a cut never
// leaves half of a surrogate pair); the units after it are zeroed. Returns
// whether Text fitted whole.
bool SetChannelText(TChannelText& Field, std::u16string_view Text) noexcept;
// An engine line fitted to at most Capacity units. A line that fits is kept
// whole. An item line ("@category;element;file;code;text;line;help") too
// long loses units of its text, then of its element, so that its file,
// code, line and help context stay whole; when even that cannot make it
// fit, the file's folder goes first and its name stays. Only when that is
// not enough, and for any other line, the first Capacity units are kept
// (never half of a surrogate pair).
std::u16string FitChannelLine(std::u16string_view Line, std::size_t Capacity);
// The text of a field up to its terminator, or its first 256 units when it
// has none.
std::u16string_view ChannelText(const TChannelText& Field) noexcept;

// "<uid>.<pid>.<random>" for a new run of this process.
std::string NewRunTag();
// Whether Tag has that form and names this user; the runner refuses any
// other argument.
bool IsValidRunTag(std::string_view Tag);
std::string ParamsAreaName(std::string_view Tag);
std::string DataAreaName(std::string_view Tag);

// One run's channel. The plug-in creates the areas, the runner opens them;
// each uses its own half of the routines. Failures to create, open or map
// an area raise std::system_error with the system's text.
class TRunnerChannel {
 public:
  explicit TRunnerChannel(std::string ARunTag) : FRunTag(std::move(ARunTag)) {}
  const std::string& RunTag() const { return FRunTag; }

  // --- the plug-in's half ---
  // A new ring, all zero, mapped until CloseDataMapping.
  void CreateDataMapping();
  // A new parameter area holding Params, mapped until CloseParamsMapping.
  void CreateParamsMapping(const TRunnerParams& Params);
  // Unmap and remove the area's name (the runner's open view stays valid).
  void CloseParamsMapping() noexcept;
  void CloseDataMapping() noexcept;
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool DataMapped() const { return FData.Mapped(); }
  void SetCancelRequested(bool Cancel) noexcept;
  // The runner's heartbeat as the ring holds it (0 when not mapped).
  uint16_t HeartbeatSeen() const noexcept;

  enum class TReadResult : uint8_t { Empty, Line, Damaged };
  // The next unread line (from as many slots as it takes), copied into
  // Line, and its slots given back to the writer. Damaged when the ring claims more unread lines than
  // a writer can leave (the contents are not to be trusted).
  TReadResult ReadLine(TChannelLine& Line) noexcept;

  // --- the runner's half ---
  // Copies the parameter area into Params and unmaps it again.
  void ReadParams(TRunnerParams& Params);
  void OpenDataMapping();
  // Takes the mapped ring for this runner: true when it is fresh (nothing
  // written or read, and no runner's heartbeat yet), which the first beat
  // claims at once. Another runner started with the same tag finds it taken
  // and must write nothing.
  bool ClaimFreshRing() noexcept;
  bool CancelRequested() const noexcept;
  // Whether the ring has room for the slots of Line (one for a short line).
  bool RingHasRoom(std::u16string_view Line = {}) const noexcept;
  // Counts the heartbeat up: the runner lives.
  void Beat() noexcept;
  // Puts the line Text (fitted to kChannelLineLength units) into the next
  // slots and publishes it. The caller decides about room; the cancel line
  // is written without it.
  void WriteToRing(std::u16string_view Text) noexcept;
  // The reader's count as the ring holds it (0 when not mapped).
  uint32_t ReadCountSeen() const noexcept;
  // Whether the reader's count is one no reader can publish (ahead of the
  // lines written): the writer can no longer tell where there is room.
  bool ReadCountDamaged() const noexcept;
  // Removes both areas' names, for a runner whose plug-in is gone and can
  // no longer do it.
  void RemoveOrphanedNames() const noexcept;

  // The mapped ring, nil when not mapped (tests look at it).
  TResultRing* DataView() const noexcept { return static_cast<TResultRing*>(FData.Data()); }

 private:
  std::string FRunTag;
  plat::TSharedMemory FParams;
  plat::TSharedMemory FData;
  uint32_t FReadCount = 0;   // the plug-in's own count of lines taken
  uint32_t FWriteCount = 0;  // the runner's own count of lines written
};

// How many run tags the plug-in tries before it gives up on a run whose
// area names are taken.
inline constexpr int kRunTagAttempts = 5;

// The plug-in's channel of a new run: the ring and the parameter area
// holding Params, under a tag from NewTag. The names can be watched, so
// another local user may take a run's names first: then both areas of that
// tag are let go and a fresh tag is tried, kRunTagAttempts times in all
// before the last failure is raised. Other failures are raised at once.
std::unique_ptr<TRunnerChannel> CreateRunChannel(const TRunnerParams& Params,
                                                 const std::function<std::string()>& NewTag = NewRunTag);

}  // namespace kiv
