#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace plat {

namespace {

[[noreturn]] void RaiseError(int Code, const std::string& What) {
  throw std::system_error(Code, std::generic_category(), What);
}

void* MapWhole(int Fd, std::size_t Size) {
  void* Data = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  return Data == MAP_FAILED ? nullptr : Data;
}

}  // namespace

TSharedMemory::~TSharedMemory() { Close(); }

TSharedMemory::TSharedMemory(TSharedMemory&& Other) noexcept
    : FName(std::move(Other.FName)),
      FData(std::exchange(Other.FData, nullptr)),
      FSize(std::exchange(Other.FSize, 0)),
      FOwner(std::exchange(Other.FOwner, false)) {}

TSharedMemory& TSharedMemory::operator=(TSharedMemory&& Other) noexcept {
  if (this != &Other) {
    Close();
    FName = std::move(Other.FName);
    FData = std::exchange(Other.FData, nullptr);
    FSize = std::exchange(Other.FSize, 0);
    FOwner = std::exchange(Other.FOwner, false);
  }
  return *this;
}

TSharedMemory TSharedMemory::Create(const std::string& Name, std::size_t Size) {
  const int Fd = ::shm_open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (Fd < 0) RaiseError(errno, "cannot create shared memory " + Name);
  // The mode is set again in case the process's umask took bits away; it
  // never grants more than the owner's read and write.
  if (::fchmod(Fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(Fd, static_cast<off_t>(Size)) != 0) {
    const int Code = errno;
    ::close(Fd);
    ::shm_unlink(Name.c_str());
    RaiseError(Code, "cannot size shared memory " + Name);
  }
  // The pages are reserved now: an area the system cannot back (a full
  // /dev/shm) is refused here, not met as a fault at the first write into
  // it, in whichever process writes.
  if (const int Code = ::posix_fallocate(Fd, 0, static_cast<off_t>(Size)); Code != 0) {
    ::close(Fd);
    ::shm_unlink(Name.c_str());
    RaiseError(Code, "cannot create shared memory " + Name);
  }
  void* Data = MapWhole(Fd, Size);
  const int Code = errno;
  ::close(Fd);
  if (Data == nullptr) {
    ::shm_unlink(Name.c_str());
    RaiseError(Code, "cannot map shared memory " + Name);
  }
  // A fresh object reads as zeros already (ftruncate extends with zeros).
  return TSharedMemory(Name, Data, Size, true);
}

TSharedMemory TSharedMemory::Open(const std::string& Name, std::size_t Size) {
  const int Fd = ::shm_open(Name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (Fd < 0) RaiseError(errno, "cannot open shared memory " + Name);
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) {
    const int Code = errno;
    ::close(Fd);
    RaiseError(Code, "cannot read the owner of shared memory " + Name);
  }
  // Only an area of this user's own that no one else may read or write is
  // taken: another's could be read or changed under the run.
  if (Info.st_uid != ::geteuid()) {
    ::close(Fd);
    RaiseError(EPERM, "shared memory " + Name + " belongs to user " + std::to_string(Info.st_uid) +
                          ", not to this process's user " + std::to_string(::geteuid()) + "; it is not used");
  }
  if ((Info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char Mode[8];
    std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(Info.st_mode & 07777));
    ::close(Fd);
    RaiseError(EPERM, "shared memory " + Name + " may be read or written by other users (mode " + Mode +
                          "); it is not used");
  }
  if (Info.st_size < 0 || static_cast<std::size_t>(Info.st_size) < Size) {
    ::close(Fd);
    RaiseError(EINVAL, "shared memory " + Name + " is too small");
  }
  void* Data = MapWhole(Fd, Size);
  const int Code = errno;
  ::close(Fd);
  if (Data == nullptr) RaiseError(Code, "cannot map shared memory " + Name);
  return TSharedMemory(Name, Data, Size, false);
}

void TSharedMemory::Close() noexcept {
  if (FData != nullptr) ::munmap(FData, FSize);
  FData = nullptr;
  FSize = 0;
  if (FOwner) ::shm_unlink(FName.c_str());
  FOwner = false;
}

void UnlinkSharedMemory(const std::string& Name) noexcept { ::shm_unlink(Name.c_str()); }

// Kept without a caller in the product: whether an area exists; the runner tests check areas are gone with it.
bool SharedMemoryExists(const std::string& Name) {
  const int Fd = ::shm_open(Name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (Fd < 0) return false;
  ::close(Fd);
  return true;
}

}  // namespace plat
