// The runner channel: slot and room rules, texts cut to the channel's
// length, per-run area names and their protection, the two halves meeting
// over real shared memory, a long stream without loss or reordering, and
// hostile area contents.
#include "runner/RunnerChannel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>
#include <random>
#include <string>
#include <system_error>
#include <thread>

namespace kiv {
namespace {

TEST(RunnerChannelRules, SlotAndRoom) {
  struct TCase {
    uint32_t Counter;
    uint32_t Slot;
  } const Slots[] = {{0, 0}, {1, 1}, {9998, 9998}, {9999, 0}, {10000, 1}, {19998, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu % 9999}};
  for (const TCase& C : Slots) EXPECT_EQ(RingSlotIndex(C.Counter), C.Slot) << C.Counter;

  struct TRoom {
    uint32_t Write, Read;
    bool Room;
  } const Rooms[] = {
      {0, 0, true},         {9989, 0, true},   {9990, 0, false},       {9991, 1, false},
      {19990, 10001, true}, {5, 6, false},  // a reader ahead of the writer leaves no room
      {3, 0xFFFFFFF0u, true},                // the counters wrapped around 2^32
  };
  for (const TRoom& R : Rooms) EXPECT_EQ(RingHasRoom(R.Write, R.Read), R.Room) << R.Write << " " << R.Read;
  // A line of several slots needs room for all of them.
  EXPECT_TRUE(RingHasRoom(9987, 0, 3));
  EXPECT_FALSE(RingHasRoom(9988, 0, 3));
  EXPECT_FALSE(RingHasRoom(5, 6, 2));
  struct TSlots {
    std::size_t Length;
    uint32_t Slots;
  } const Sizes[] = {{0, 1}, {256, 1}, {257, 2}, {512, 2}, {513, 3}, {kChannelLineLength, kChannelLineSlots},
                     {kChannelLineLength + 1, kChannelLineSlots}};
  for (const TSlots& S : Sizes) EXPECT_EQ(ChannelLineSlots(std::u16string(S.Length, u'x')), S.Slots) << S.Length;
}

TEST(RunnerChannelText, CutToTheChannelLength) {
  struct TCase {
    std::u16string Text;
    std::size_t Stored;
    bool Whole;
  };
  std::u16string Surrogate = std::u16string(255, u'a') + u"\U0001F600";  // the pair at units 255 and 256
  const TCase Cases[] = {
      {u"", 0, true},
      {std::u16string(256, u'x'), 256, true},
      {std::u16string(257, u'x'), 256, false},
      {std::u16string(300, u'x'), 256, false},
      {Surrogate, 255, false},  // half a pair is never kept
  };
  for (const TCase& C : Cases) {
    TChannelText Field;
    std::fill(std::begin(Field), std::end(Field), u'?');
    EXPECT_EQ(SetChannelText(Field, C.Text), C.Whole);
    EXPECT_EQ(ChannelText(Field), std::u16string_view(C.Text).substr(0, C.Stored));
    EXPECT_EQ(Field[kChannelTextLength], u'\0');
  }
  // A field without a terminator reads as its first 256 units, never more.
  TChannelText Full;
  std::fill(std::begin(Full), std::end(Full), u'z');
  EXPECT_EQ(ChannelText(Full).size(), kChannelTextLength);
}

// A finding too long for the room it has still names its file, check, line
// and help topic: its text (then its element) gives way, and only a line
// that cannot keep them is cut plainly (shown here with the room of one
// slot).
TEST(RunnerChannelText, ALongFindingKeepsItsOtherFields) {
  const std::u16string Pair = u"\U0001F600";
  struct TCase {
    std::u16string Line;
    std::u16string Arrives;
  } const Cases[] = {
      {u"@1;;C:\\src\\Unit1.pas;WARN1;" + std::u16string(300, u't') + u";12;345",
       u"@1;;C:\\src\\Unit1.pas;WARN1;" + std::u16string(222, u't') + u";12;345"},
      {u"@0;;;;" + std::u16string(400, u'm') + u";0;0", u"@0;;;;" + std::u16string(246, u'm') + u";0;0"},
      // The text is not enough: the element gives way too.
      {u"@2;" + std::u16string(250, u'e') + u";F.pas;CONV1;" + std::u16string(50, u't') + u";7;8",
       u"@2;" + std::u16string(236, u'e') + u";F.pas;CONV1;;7;8"},
      // Half a surrogate pair is never kept: one unit more goes.
      {u"@1;;F.pas;WARN1;" + std::u16string(232, u't') + Pair + std::u16string(20, u't') + u";12;345",
       u"@1;;F.pas;WARN1;" + std::u16string(232, u't') + u";12;345"},
      // A path too long to arrive whole: its folder goes, the file's name,
      // the code, the line and the help context stay, and the text as far as
      // it then fits.
      {u"@1;;C:\\" + std::u16string(250, u'd') + u"\\Unit1.pas;WARN1;Text;12;345", u"@1;;Unit1.pas;WARN1;Text;12;345"},
      {u"@3;El;/home/" + std::u16string(240, u'd') + u"/\u00dcnit.pas;CONV2;" + std::u16string(300, u't') + u";7;8",
       u"@3;El;\u00dcnit.pas;CONV2;" + std::u16string(231, u't') + u";7;8"},
      // A file name that leaves no room, a line of too few fields, a plain
      // line: the first 256 units.
      {u"@1;;" + std::u16string(260, u'f') + u";WARN1;t;1;2", u"@1;;" + std::u16string(252, u'f')},
      {u"@1;x;" + std::u16string(300, u'f'), u"@1;x;" + std::u16string(251, u'f')},
      {u"Parsing unit interface: " + std::u16string(300, u'u'), u"Parsing unit interface: " + std::u16string(232, u'u')},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FitChannelLine(C.Line, kChannelTextLength), C.Arrives) << C.Line.size();
  // A line that fits is kept whole, semicolons and all.
  const std::u16string Fits = u"@1;;F.pas;WARN1;a;b;c;12;345" + std::u16string(200, u' ');
  EXPECT_EQ(FitChannelLine(Fits, kChannelTextLength), Fits);
}

// A line longer than a slot takes the slots it needs and arrives whole,
// whatever slot it starts in (the ring wraps inside it); only a line longer
// than kChannelLineLength is fitted, as above.
TEST(RunnerChannel, LongLinesArriveWholeOverSeveralSlots) {
  const std::u16string Path = u"/home/" + std::u16string(4000, u'd') + u"/Unit1.pas";
  const std::u16string Finding = u"@1;TForm1.Button1Click;" + Path + u";WARN1;Variable declared but never used;12;345";
  struct TCase {
    std::u16string Line;
    std::u16string Arrives;
  } const Cases[] = {
      {Finding, Finding},
      {std::u16string(257, u'x'), std::u16string(257, u'x')},
      {std::u16string(512, u'x'), std::u16string(512, u'x')},
      {std::u16string(255, u'a') + u"\U0001F600" + u"b", std::u16string(255, u'a') + u"\U0001F600" + u"b"},
      {std::u16string(kChannelLineLength, u'y'), std::u16string(kChannelLineLength, u'y')},
      {u"@1;;F.pas;WARN1;" + std::u16string(kChannelLineLength, u't') + u";12;345",
       u"@1;;F.pas;WARN1;" + std::u16string(kChannelLineLength - 23, u't') + u";12;345"},
  };
  for (const uint32_t Start : {0u, kRingSlotsUsed - 2}) {
    TRunnerChannel Plugin(NewRunTag());
    Plugin.CreateDataMapping();
    TRunnerChannel Runner(Plugin.RunTag());
    Runner.OpenDataMapping();
    TChannelLine Line;
    for (uint32_t I = 0; I < Start; ++I) {
      Runner.WriteToRing(u"x");
      ASSERT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Line);
    }
    for (const TCase& C : Cases) {
      const uint32_t Before = Runner.ReadCountSeen();
      ASSERT_TRUE(Runner.RingHasRoom(C.Line));
      Runner.WriteToRing(C.Line);
      Runner.WriteToRing(u"next");
      ASSERT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Line);
      EXPECT_EQ(Line, C.Arrives) << C.Line.size();
      EXPECT_EQ(Runner.ReadCountSeen() - Before, ChannelLineSlots(C.Arrives));
      ASSERT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Line);
      EXPECT_EQ(Line, u"next");
    }
  }
}

TEST(RunnerChannelNames, PerUserAndPerRun) {
  const std::string Tag = NewRunTag();
  EXPECT_TRUE(IsValidRunTag(Tag)) << Tag;
  EXPECT_NE(NewRunTag(), Tag);
  EXPECT_EQ(ParamsAreaName(Tag), "/QuibrexKivParams." + Tag);
  EXPECT_EQ(DataAreaName(Tag), "/QuibrexKivData." + Tag);
  const std::string Uid = std::to_string(::getuid());
  const std::string Invalid[] = {"",
                                 Uid,
                                 Uid + ".12",
                                 Uid + ".12.",
                                 Uid + ".12.abc.d",
                                 Uid + ".12.ABC",
                                 Uid + ".x.abc",
                                 Uid + ".12.abc/../x",
                                 Uid + "0.12.abc",  // another user
                                 Uid + ".12." + std::string(17, 'a'),
                                 "-h"};
  for (const std::string& T : Invalid) EXPECT_FALSE(IsValidRunTag(T)) << T;
}

TRunnerParams SampleParams() {
  TRunnerParams Params{};
  Params.Target = 119;
  SetChannelText(Params.Configuration, u"Debug");
  SetChannelText(Params.ModuleFilter, u"C:\\src\\Unit1.pas");
  SetChannelText(Params.MainFile, u"C:\\src\\Project1.dpr");
  Params.EngineOptions.WarningsReportSections = 0x123456789ULL;
  Params.Quick = 1;
  return Params;
}

mode_t AreaMode(const std::string& Name) {
  struct stat Info {};
  if (::stat(("/dev/shm" + Name).c_str(), &Info) != 0) return 0;
  return Info.st_mode & 0777;
}

TEST(RunnerChannel, BothHalvesMeetOverSharedMemory) {
  TRunnerChannel Plugin(NewRunTag());
  Plugin.CreateDataMapping();
  Plugin.CreateParamsMapping(SampleParams());
  EXPECT_EQ(AreaMode(DataAreaName(Plugin.RunTag())), 0600u);
  EXPECT_EQ(AreaMode(ParamsAreaName(Plugin.RunTag())), 0600u);

  TRunnerChannel Runner(Plugin.RunTag());
  Runner.OpenDataMapping();
  TRunnerParams Read;
  Runner.ReadParams(Read);
  const TRunnerParams Sample = SampleParams();
  EXPECT_EQ(std::memcmp(&Read, &Sample, sizeof Read), 0);

  EXPECT_FALSE(Runner.CancelRequested());
  Plugin.SetCancelRequested(true);
  EXPECT_TRUE(Runner.CancelRequested());
  Plugin.SetCancelRequested(false);

  TChannelLine Line;
  EXPECT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Empty);
  Runner.WriteToRing(u"Parsing main module: Project1");
  Runner.WriteToRing(std::u16string(300, u'x'));
  ASSERT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Line);
  EXPECT_EQ(std::u16string_view(Line.data()), u"Parsing main module: Project1");
  ASSERT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Line);
  EXPECT_EQ(Line, std::u16string(300, u'x'));
  EXPECT_EQ(Runner.ReadCountSeen(), 3u);
  EXPECT_FALSE(Runner.ReadCountDamaged());
  // A reader's count ahead of the lines written is damage the writer sees.
  Plugin.DataView()->ReadCount = 4;
  EXPECT_TRUE(Runner.ReadCountDamaged());
  EXPECT_FALSE(Runner.RingHasRoom());
  Plugin.DataView()->ReadCount = 3;

  // The plug-in removes both names; the runner's open view stays usable.
  Plugin.CloseParamsMapping();
  Plugin.CloseDataMapping();
  EXPECT_FALSE(plat::SharedMemoryExists(ParamsAreaName(Plugin.RunTag())));
  EXPECT_FALSE(plat::SharedMemoryExists(DataAreaName(Plugin.RunTag())));
  Runner.WriteToRing(u"late");
  EXPECT_FALSE(Plugin.DataMapped());
  EXPECT_EQ(Plugin.ReadLine(Line), TRunnerChannel::TReadResult::Empty);
}

TEST(RunnerChannel, MissingTakenOrShortAreasAreErrors) {
  const std::string Tag = NewRunTag();
  TRunnerChannel Runner(Tag);
  TRunnerParams Params;
  EXPECT_THROW(Runner.OpenDataMapping(), std::system_error);
  EXPECT_THROW(Runner.ReadParams(Params), std::system_error);

  // A name that is taken is never shared: the plug-in's create fails.
  plat::TSharedMemory Squatter = plat::TSharedMemory::Create(DataAreaName(Tag), 100);
  TRunnerChannel Plugin(Tag);
  EXPECT_THROW(Plugin.CreateDataMapping(), std::system_error);
  // An area too small for the ring is refused rather than mapped short.
  EXPECT_THROW(Runner.OpenDataMapping(), std::system_error);
  EXPECT_FALSE(Runner.DataMapped());
}

// An area others may read or write (made by someone else under the run's
// name) is refused, with the reason; the plug-in's own areas are taken.
TEST(RunnerChannel, AreasOpenToOtherUsersAreRefused) {
  for (const mode_t Mode : {0666, 0640, 0604}) {
    const std::string Tag = NewRunTag();
    const std::string Name = DataAreaName(Tag);
    const int Fd = ::shm_open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::fchmod(Fd, Mode), 0);
    ASSERT_EQ(::ftruncate(Fd, sizeof(TResultRing)), 0);
    ::close(Fd);
    TRunnerChannel Runner(Tag);
    try {
      Runner.OpenDataMapping();
      ADD_FAILURE() << "mode " << Mode << " taken";
    } catch (const std::system_error& E) {
      EXPECT_EQ(E.code().value(), EPERM);
      char Text[8];
      std::snprintf(Text, sizeof Text, "%04o", static_cast<unsigned>(Mode));
      EXPECT_NE(std::string(E.what()).find("may be read or written by other users (mode " + std::string(Text) + ")"),
                std::string::npos)
          << E.what();
    }
    EXPECT_FALSE(Runner.DataMapped());
    ::shm_unlink(Name.c_str());
  }
  const std::string Tag = NewRunTag();
  TRunnerChannel Plugin(Tag);
  Plugin.CreateDataMapping();
  Plugin.CreateParamsMapping(TRunnerParams{});
  TRunnerChannel Runner(Tag);
  TRunnerParams Params;
  EXPECT_NO_THROW(Runner.ReadParams(Params));
  EXPECT_NO_THROW(Runner.OpenDataMapping());
  EXPECT_TRUE(Runner.DataMapped());
}

// A runner that gave up on an IDE that took nothing is not reported as a
// normal ending, and the findings that arrived are counted.
TEST(RunnerChannel, RunnerEndingsAsThePlugInShowsThem) {
  using plat::TChildState;
  EXPECT_EQ(DescribeRunnerEnding({TChildState::Exited, kRunnerReaderGone}, 17),
            "The runner gave up: the IDE took none of its results for 60 seconds, so the rest of the analysis was "
            "lost; 17 findings arrived");
  EXPECT_EQ(DescribeRunnerEnding({TChildState::Exited, 3}, 17),
            "The runner ended without finishing the analysis (exit code 3)");
  EXPECT_EQ(DescribeRunnerEnding({TChildState::Signalled, 0}, 0),
            "The runner ended without finishing the analysis (an ending it did not report)");
}

// Another local user who takes a run's names first (they can be watched)
// only costs the run a fresh tag; names left behind by a failed attempt are
// removed, and only a run whose every tag is taken fails.
TEST(RunnerChannel, TakenNamesMakeTheRunTryFreshOnes) {
  const std::string Taken[] = {NewRunTag(), NewRunTag(), NewRunTag()};
  plat::TSharedMemory DataSquatter = plat::TSharedMemory::Create(DataAreaName(Taken[0]), 100);
  plat::TSharedMemory ParamsSquatter = plat::TSharedMemory::Create(ParamsAreaName(Taken[1]), 100);
  std::vector<std::string> Offered = {Taken[0], Taken[1], Taken[2]};
  std::size_t Next = 0;
  const std::unique_ptr<TRunnerChannel> Channel =
      CreateRunChannel(SampleParams(), [&] { return Offered[Next++]; });
  EXPECT_EQ(Channel->RunTag(), Taken[2]);
  EXPECT_TRUE(Channel->DataMapped());
  // The ring made under the second tag went with it.
  EXPECT_FALSE(plat::SharedMemoryExists(DataAreaName(Taken[1])));
  TRunnerChannel Runner(Taken[2]);
  TRunnerParams Read;
  Runner.ReadParams(Read);
  const TRunnerParams Sample = SampleParams();
  EXPECT_EQ(std::memcmp(&Read, &Sample, sizeof Read), 0);

  int Tries = 0;
  try {
    CreateRunChannel(SampleParams(), [&] { ++Tries; return Taken[0]; });
    ADD_FAILURE() << "a run whose names are all taken was made";
  } catch (const std::system_error& E) {
    EXPECT_EQ(E.code(), std::errc::file_exists);
  }
  EXPECT_EQ(Tries, kRunTagAttempts);
}

// A /dev/shm without room (a container's small default, or another process
// filling it) refuses the run's areas when they are made, and leaves no name
// behind, rather than letting the first write into an area fault. The test
// runs in a child with a 1 MiB /dev/shm of its own (a mount namespace,
// where the system allows one).
TEST(RunnerChannel, AFullSharedMemoryFolderRefusesTheAreasAtCreation) {
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=1m") != 0)
      ::_exit(77);
    TRunnerParams Params{};
    std::unique_ptr<TRunnerChannel> Channel;
    try {
      Channel = CreateRunChannel(Params);
    } catch (const std::system_error& E) {
      const bool Named = std::string(E.what()).find("cannot create shared memory /QuibrexKivData.") != std::string::npos;
      const bool Empty = std::filesystem::is_empty("/dev/shm");
      ::_exit(Named && Empty ? 0 : 2);
    }
    // Made: writing the ring shows whether its pages are there.
    std::memset(static_cast<void*>(Channel->DataView()), 1, sizeof(TResultRing));
    ::_exit(3);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  if (WIFEXITED(Status) && WEXITSTATUS(Status) == 77) GTEST_SKIP() << "no mount namespace with a small /dev/shm here";
  ASSERT_FALSE(WIFSIGNALED(Status)) << "the child died of signal " << WTERMSIG(Status);
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "2: refused without the create error or leaving names, 3: made on a full /dev/shm";
}

// One writer thread and one reader stream 100,000 lines through the ring
// (it wraps ten times); the writer keeps the room rule and waits for room.
TEST(RunnerChannel, LongStreamArrivesWholeAndInOrder) {
  constexpr uint32_t kLines = 100000;
  TRunnerChannel Plugin(NewRunTag());
  Plugin.CreateDataMapping();
  std::thread Writer([Tag = Plugin.RunTag()] {
    TRunnerChannel Runner(Tag);
    Runner.OpenDataMapping();
    for (uint32_t I = 0; I < kLines; ++I) {
      while (!Runner.RingHasRoom()) std::this_thread::yield();
      const std::string Text = "@1;;F.pas;WARN1;Finding " + std::to_string(I) + ";" + std::to_string(I) + ";0";
      Runner.WriteToRing(std::u16string(Text.begin(), Text.end()));
    }
    while (!Runner.RingHasRoom()) std::this_thread::yield();
    Runner.WriteToRing(u"#100000;0");
  });
  TChannelLine Line;
  uint32_t Received = 0;
  std::u16string Last;
  uint32_t MostUnread = 0;
  for (;;) {
    const TRunnerChannel::TReadResult Result = Plugin.ReadLine(Line);
    ASSERT_NE(Result, TRunnerChannel::TReadResult::Damaged);
    if (Result == TRunnerChannel::TReadResult::Empty) {
      std::this_thread::yield();
      continue;
    }
    MostUnread = std::max(MostUnread, Plugin.DataView()->WriteCount - Received);
    Last = Line.data();
    if (Last.front() == u'#') break;
    const std::string Expected = "@1;;F.pas;WARN1;Finding " + std::to_string(Received) + ";" +
                                 std::to_string(Received) + ";0";
    ASSERT_EQ(Last, std::u16string(Expected.begin(), Expected.end()));
    ++Received;
  }
  Writer.join();
  EXPECT_EQ(Received, kLines);
  EXPECT_EQ(Last, u"#100000;0");
  EXPECT_LE(MostUnread, kRingRoom + 1);
}

// Whatever another process leaves in the ring, the reader stays inside it,
// hands on lines of at most kChannelLineLength units, and reports counters that
// no writer keeping the room rule can leave as damage.
TEST(RunnerChannelRobustness, HostileRingContents) {
  TRunnerChannel Plugin(NewRunTag());
  Plugin.CreateDataMapping();
  TRunnerChannel Runner(Plugin.RunTag());
  Runner.OpenDataMapping();
  TResultRing& Ring = *Plugin.DataView();
  std::mt19937 Random(1234);
  TChannelLine Line;
  int Damaged = 0, Lines = 0;
  uint32_t Taken = 0;  // the reader's own count, as it last published it
  for (int Round = 0; Round < 300; ++Round) {
    // Scribble over slots (no terminators at all in some), the counters and
    // the flag.
    for (int I = 0; I < 40; ++I) {
      auto& Slot = Ring.Slots[Random() % kRingSlotCount];
      const char16_t Fill = static_cast<char16_t>(Random() % 3 == 0 ? 0 : Random());
      std::fill(std::begin(Slot), std::end(Slot), Fill);
    }
    const uint32_t Choices[] = {static_cast<uint32_t>(Random()), Taken + static_cast<uint32_t>(Random() % 20000),
                                Taken - 1, Taken + kRingRoom + 1, Taken + kRingRoom + 2};
    Ring.WriteCount = Choices[Random() % 5];
    Ring.ReadCount = static_cast<uint32_t>(Random());
    Ring.CancelRequested = static_cast<uint8_t>(Random());
    for (int I = 0; I < 50; ++I) {
      const TRunnerChannel::TReadResult Result = Plugin.ReadLine(Line);
      if (Result == TRunnerChannel::TReadResult::Damaged) {
        ++Damaged;
        break;
      }
      if (Result == TRunnerChannel::TReadResult::Empty) break;
      ++Lines;
      Taken = Ring.ReadCount;
      EXPECT_LE(Line.size(), kChannelLineLength);
    }
    // The writer neither crashes nor writes outside the ring, whatever the
    // reader's count says; every non-zero flag asks it to stop.
    EXPECT_EQ(Runner.CancelRequested(), Ring.CancelRequested != 0);
    if (Runner.RingHasRoom(std::u16string(400, u'w'))) Runner.WriteToRing(std::u16string(400, u'w'));
  }
  EXPECT_GT(Damaged, 0);
  EXPECT_GT(Lines, 0);
}

}  // namespace
}  // namespace kiv
