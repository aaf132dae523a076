#pragma once
// Read-only access to the registry of the current user. Every call reads the
// registry afresh; the overloads that take a loaded plat::TUserRegistry let
// a caller that reads many values share one load.
//
// Key paths use "\" between their parts; an empty key addresses the root key
// itself. Key and value names compare ignoring case. Only HKEY_CURRENT_USER
// is available: every other root key reads as empty.
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {
class TUserRegistry;
}

namespace kiv {

enum HKEY : std::uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
  HKEY_USERS = 0x80000003u,
};

// The text value Name of Key below RootKey; the empty text when the key or
// the value does not exist, and also when the value exists with a type other
// than text or expandable text (never an error).
std::string ReadRegistryString(HKEY RootKey, std::string_view Key, std::string_view Name);
std::string ReadRegistryString(const plat::TUserRegistry& Registry, HKEY RootKey, std::string_view Key,
                               std::string_view Name);

// Whether Key exists below RootKey.
bool RegistryKeyExists(HKEY RootKey, std::string_view Key);
bool RegistryKeyExists(const plat::TUserRegistry& Registry, HKEY RootKey, std::string_view Key);

}  // namespace kiv
