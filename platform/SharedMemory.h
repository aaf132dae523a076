#pragma once
// Named shared memory between processes of one user (POSIX shm): an area is
// created by its owner, opened by name by the other process, and removed
// from the name space by the owner. Areas are created with mode 0600 and
// never replace an existing name.
//
// Failures raise std::system_error with the system's error code and text.
#include <cstddef>
#include <string>

namespace plat {

class TSharedMemory {
 public:
  TSharedMemory() = default;
  ~TSharedMemory();  // unmaps; unlinks when this object created the name
  TSharedMemory(TSharedMemory&& Other) noexcept;
  TSharedMemory& operator=(TSharedMemory&& Other) noexcept;
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // A new area Name ("/" and a name without further "/") of Size bytes, all
  // zero, its pages reserved, mapped read-write. Fails with EEXIST when the
  // name is taken, and (leaving no name behind) when the system has no room
  // for the pages.
  static TSharedMemory Create(const std::string& Name, std::size_t Size);
  // The existing area Name, mapped read-write; fails (EPERM) when it is not
  // this process's user's or others (group or other) may read or write it,
  // and (EINVAL) when it is smaller than Size, so that no access can reach
  // past its end.
  static TSharedMemory Open(const std::string& Name, std::size_t Size);

  void* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  bool Mapped() const { return FData != nullptr; }
  const std::string& Name() const { return FName; }

  // Unmaps the view; the owner also removes the name. Repeating it is
  // harmless.
  void Close() noexcept;

 private:
  TSharedMemory(std::string AName, void* AData, std::size_t ASize, bool AOwner)
      : FName(std::move(AName)), FData(AData), FSize(ASize), FOwner(AOwner) {}

  std::string FName;
  void* FData = nullptr;
  std::size_t FSize = 0;
  bool FOwner = false;
};

// Removes the name of an area (for owners that have closed their view
// already); a missing name is no error.
void UnlinkSharedMemory(const std::string& Name) noexcept;

// Whether an area of that name exists.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool SharedMemoryExists(const std::string& Name);

}  // namespace plat
