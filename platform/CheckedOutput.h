#pragma once
// Standard output for the command-line programs, written straight to
// descriptor 1 and keeping the first failure of any write (a full disk, a
// closed pipe, a closed descriptor): a report cut short must not pass for a
// whole one. After a failure the rest is dropped.
#include <streambuf>

namespace plat {

class TCheckedOutput : public std::streambuf {
 public:
  // Started with standard output closed, nothing can be written, and the
  // descriptor is held on /dev/null so that no file the program opens takes
  // its number.
  TCheckedOutput();
  ~TCheckedOutput() override { Drain(); }
  TCheckedOutput(const TCheckedOutput&) = delete;
  TCheckedOutput& operator=(const TCheckedOutput&) = delete;

  // Writes what is buffered and closes the descriptor (a file system may
  // report its failure only there); 0 when everything was written, else the
  // errno of the first failure.
  int Close();

 protected:
  int_type overflow(int_type Ch) override;
  int sync() override {
    Drain();
    return 0;
  }

 private:
  void Drain();

  char FBuffer[1 << 16];
  int FError = 0;
  bool FClosed = false;
};

}  // namespace plat
