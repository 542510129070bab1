// The simulated registry reader: what a DWORD read finds in the file the simulation writes.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/unit/game_probes/registry_file.h"

namespace luxara {
namespace {

using testing::kGameSection;
using testing::RegistryFile;

// Each test writes a registry file through RegistryFile, whose constructor names that file in an
// environment variable, then reads it back with Read. Read turns the reader's success flag and
// output word into an optional, so a failed read compares as nullopt. This wide path must spell
// the same key as kGameSection, or the cases that expect a value would fail.
constexpr wchar_t kKey[] = L"Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";

std::optional<uint32_t> Read(const wchar_t* key, const wchar_t* value) {
  // The starting pattern is a value no case stores, so a failed read that wrote to the word would
  // show.
  uint32_t data = 0xDEADBEEF;
  if (!platform::ReadRegistryDword(key, value, &data)) {
    // A failed read leaves the caller's word alone.
    EXPECT_EQ(data, 0xDEADBEEF);
    return std::nullopt;
  }
  return data;
}

struct ReadCase {
  const char* what;
  // A std::string, because some cases hold NUL bytes that a C string would end at.
  std::string contents;
  const wchar_t* value;
  // nullopt means the read must fail.
  std::optional<uint32_t> expected;
};

TEST(SimulatedRegistry, ReadsDwordsAndRejectsEverythingElse) {
  // 2014 characters before the line break. A reader that cut the line into pieces would find 7 in
  // the first piece; the case expects 2, from the line after it.
  const std::string long_line = "Bloom=dword:7" + std::string(2000, ' ') + "9\n";
  // Strings with a NUL are built with an explicit length (13 characters, the NUL, then the rest),
  // since the literal alone would stop at the NUL. "Bloom=dword:6" is 13 characters, so padding by
  // 1024 - 13 gives a line of exactly 1024, the longest still read.
  const ReadCase cases[] = {
      {"plain value", kGameSection + "Bloom=dword:0\n", L"Bloom", 0u},
      {"largest dword", kGameSection + "HDRMaxNits=dword:4294967295\n", L"HDRMaxNits", 4294967295u},
      {"too large for a dword", kGameSection + "HDRMaxNits=dword:4294967296\n", L"HDRMaxNits",
       std::nullopt},
      {"text value", kGameSection + "Vignette=sz:0\n", L"Vignette", std::nullopt},
      {"no type", kGameSection + "Vignette=0\n", L"Vignette", std::nullopt},
      {"not a number", kGameSection + "Vignette=dword:1x\n", L"Vignette", std::nullopt},
      {"negative", kGameSection + "Vignette=dword:-1\n", L"Vignette", std::nullopt},
      {"missing value", kGameSection + "Bloom=dword:1\n", L"Vignette", std::nullopt},
      {"other key", "[Software\\Other]\nBloom=dword:1\n", L"Bloom", std::nullopt},
      {"value after the section ends",
       kGameSection + "Bloom=dword:0\n[Software\\Other]\nVignette=dword:1\n", L"Vignette",
       std::nullopt},
      {"case-insensitive names",
       "[software\\corvane studios\\starbolt - hollow orbit\\GRAPHICS]\nbloom=dword:5\n", L"BLOOM",
       5u},
      {"blanks, comments and line ends",
       "; written by a test\r\n\r\n" + kGameSection + "  # comment\r\n Bloom = dword: 3 \r\n",
       L"Bloom", 3u},
      {"garbage lines around the value",
       "\x01\x02garbage\n[unterminated\n=dword:1\n" + kGameSection + "junk\nBloom=dword:9\n",
       L"Bloom", 9u},
      {"over-long line is skipped whole", kGameSection + long_line + "Bloom=dword:2\n", L"Bloom",
       2u},
      {"NUL inside a line hides no later line",
       kGameSection + std::string("Bloom=dword:1\0x\n", 16) + "Vignette=dword:0\n", L"Vignette",
       0u},
      {"a line with a NUL is not read", kGameSection + std::string("Bloom=dword:1\0\n", 15),
       L"Bloom", std::nullopt},
      {"longest line", kGameSection + "Bloom=dword:6" + std::string(1024 - 13, ' ') + "\n",
       L"Bloom", 6u},
      {"one past the longest line",
       kGameSection + "Bloom=dword:6" + std::string(1025 - 13, ' ') + "\nBloom=dword:8\n", L"Bloom",
       8u},
      {"last line without a line break", kGameSection + "Bloom=dword:4", L"Bloom", 4u},
  };
  // One file serves all cases: Write truncates it, so no case sees the lines of the one before.
  RegistryFile file;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    file.Write(c.contents);
    EXPECT_EQ(Read(kKey, c.value), c.expected);
  }
}

TEST(SimulatedRegistry, FailsWithoutAFile) {
  {
    // The inner block ends this object's life before the last read.
    RegistryFile file;
    file.Write(kGameSection + "Bloom=dword:1\n");
    // This success shows that the failures below come from the missing file and not from its
    // contents.
    EXPECT_EQ(Read(kKey, L"Bloom"), 1u);
    file.Remove();
    EXPECT_EQ(Read(kKey, L"Bloom"), std::nullopt);
  }
  // RegistryFile's end unsets the variable: no file named at all.
  EXPECT_EQ(Read(kKey, L"Bloom"), std::nullopt);
}

TEST(SimulatedRegistry, MatchesKeysWithCharactersBeyondAscii) {
  RegistryFile file;
  // The names are UTF-8 bytes, with characters of two, three and four bytes, while the reads below
  // pass wide strings.
  file.Write("[Software\\Caf\xC3\xA9 \xE2\x82\xAC\\\xF0\x9F\x8E\xAE]\nN\xC3\xBC=dword:11\n");
  EXPECT_EQ(Read(L"Software\\Caf\u00e9 \u20ac\\\U0001F3AE", L"N\u00fc"), 11u);
  // A plain e does not match the accented one.
  EXPECT_EQ(Read(L"Software\\Cafe \u20ac\\\U0001F3AE", L"N\u00fc"), std::nullopt);
}

}  // namespace
}  // namespace luxara
