#include "foundation/UserRegistry.h"

#include "platform/Registry.h"

namespace kiv {

std::string ReadRegistryString(const plat::TUserRegistry& Registry, HKEY RootKey, std::string_view Key,
                               std::string_view Name) {
  if (RootKey != HKEY_CURRENT_USER) return {};
  return Registry.ReadString(Key, Name);
}

std::string ReadRegistryString(HKEY RootKey, std::string_view Key, std::string_view Name) {
  if (RootKey != HKEY_CURRENT_USER) return {};
  return ReadRegistryString(plat::TUserRegistry::LoadCurrentUser(), RootKey, Key, Name);
}

bool RegistryKeyExists(const plat::TUserRegistry& Registry, HKEY RootKey, std::string_view Key) {
  return RootKey == HKEY_CURRENT_USER && Registry.KeyExists(Key);
}

// Kept without a caller yet: the current user's form, for a caller that holds no registry of its own.
bool RegistryKeyExists(HKEY RootKey, std::string_view Key) {
  if (RootKey != HKEY_CURRENT_USER) return false;
  return RegistryKeyExists(plat::TUserRegistry::LoadCurrentUser(), RootKey, Key);
}

}  // namespace kiv
