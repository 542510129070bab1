// POSIX has no registry: there ReadRegistryDword reads a text file that stands in for it, named by
// the environment variable LUXARA_REGISTRY_FILE, which whoever runs the add-on writes.
//
//   [Software\Corvane Studios\Starbolt - Hollow Orbit\Graphics]
//   Bloom=dword:1
//   HDRMaxNits=dword:1000000
//   Vignette=sz:off
//
// A section is a key path under HKEY_CURRENT_USER; each line below it is one value, written as
// name, '=', type, ':', data. "dword" data is a decimal number of at most 32 bits; any other type
// (such as "sz", text) exists but is not a DWORD, so a DWORD read of it fails the way a typed
// registry read would. Key paths and value names match without regard to ASCII case, as the
// registry does. Lines starting with ';' or '#', blank lines and lines that do not parse are
// skipped; so are lines longer than kMaxLineBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace luxara::platform::registry_file {

inline constexpr char kPathVariable[] = "LUXARA_REGISTRY_FILE";
inline constexpr char kDwordType[] = "dword";
inline constexpr char kTextType[] = "sz";
inline constexpr size_t kMaxLineBytes = 1024;

// Looks up `value_name` under the key path `key_name` (both UTF-8) in the registry text read from
// `file`: true with the DWORD in `out`, false when the value is missing or not a DWORD.
bool FindDword(FILE* file, const char* key_name, const char* value_name, uint32_t* out);

}  // namespace luxara::platform::registry_file
