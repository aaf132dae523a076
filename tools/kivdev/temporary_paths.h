#pragma once
// The temporary files and folders of a command, removed when a terminating
// signal ends kivdev before the command could remove them itself (SIGTERM,
// SIGHUP, and SIGINT unless the command takes it as its cancel): nothing is
// left behind. The handler only unlinks what was added, newest first, and
// then ends the process by the same signal.
#include <string>

namespace kivdev {

class TTemporaryPaths {
 public:
  explicit TTemporaryPaths(bool WithInterrupt);
  ~TTemporaryPaths();  // the handlers before it come back; the paths stay the command's to remove
  TTemporaryPaths(const TTemporaryPaths&) = delete;
  TTemporaryPaths& operator=(const TTemporaryPaths&) = delete;

  // A file, or a folder (removed once the files added after it are gone).
  // At most kMaxPaths, each shorter than kMaxPathBytes; false for one more.
  bool Add(const std::string& Path);

  // Makes a file or folder with Make (which gives its path, empty when it
  // made none) and adds it, with the signals held between the two: a signal
  // that comes meanwhile finds the path added.
  template <class TMake>
  std::string Create(TMake Make) {
    Hold();
    std::string Path = Make();
    if (!Path.empty()) Add(Path);
    Release();
    return Path;
  }

  static constexpr int kMaxPaths = 8;
  static constexpr int kMaxPathBytes = 4096;

 private:
  void Hold();
  void Release();
};

}  // namespace kivdev
