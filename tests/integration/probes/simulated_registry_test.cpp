// The simulation's registry writer and the add-on's reader meet in the file between them.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/posix_registry.h"
#include "sim/device/registry.h"

namespace luxara {
namespace {

// Writes values with the simulation's registry and reads them back through the add-on's platform
// reader, with a file as the link between them. Publish() writes the file and makes it the one the
// reader finds; after that, Save() to the same path is enough to show new values. Setters change
// memory, and the reader sees nothing new until the file is written. The key is spelled out here
// in wide characters, apart from the simulation's own constant, so the two spellings are checked
// against each other.
constexpr wchar_t kGameKey[] = L"Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";

std::optional<uint32_t> Read(const wchar_t* key, const wchar_t* value) {
  uint32_t data = 0;
  // The result, not the data, tells whether a value was found: a stored 0 comes back as 0, a
  // missing or non-DWORD value as nullopt.
  if (!platform::ReadRegistryDword(key, value, &data)) {
    return std::nullopt;
  }
  return data;
}

class SimulatedRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::remove(path_.c_str());
    unsetenv(platform::registry_file::kPathVariable);
  }

  std::string path_ = ::testing::TempDir() + "luxara_sim_registry_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  sim::Registry registry_;
};

TEST_F(SimulatedRegistryTest, TheAddOnReadsWhatTheSimulationWrites) {
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "Bloom", 0));
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "HDRMaxNits", 1000000));
  ASSERT_TRUE(registry_.SetText(sim::kGameGraphicsKey, "Vignette", "0"));
  // The same value name under another key, with 7 against 0, shows that the reader tells keys
  // apart.
  ASSERT_TRUE(registry_.SetDword("Software\\Other", "Bloom", 7));
  ASSERT_TRUE(registry_.Publish(path_));

  EXPECT_EQ(Read(kGameKey, L"Bloom"), 0u);
  EXPECT_EQ(Read(kGameKey, L"HDRMaxNits"), 1000000u);
  EXPECT_EQ(Read(kGameKey, L"Vignette"), std::nullopt) << "text is not a DWORD";
  EXPECT_EQ(Read(kGameKey, L"ChromaticAberration"), std::nullopt);
  EXPECT_EQ(Read(L"Software\\Other", L"Bloom"), 7u);
}

TEST_F(SimulatedRegistryTest, ChangesReachTheReaderWhenSavedAgain) {
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "Vignette", 0));
  ASSERT_TRUE(registry_.Publish(path_));
  EXPECT_EQ(Read(kGameKey, L"Vignette"), 0u);

  // Setting a value again replaces it, whatever the case of its name or its old type.
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "VIGNETTE", 1));
  EXPECT_EQ(Read(kGameKey, L"Vignette"), 0u) << "not saved yet";
  ASSERT_TRUE(registry_.Save(path_));
  EXPECT_EQ(Read(kGameKey, L"Vignette"), 1u);

  // Changing the type to text must also take away the old number, or the reader would still return
  // 1.
  ASSERT_TRUE(registry_.SetText(sim::kGameGraphicsKey, "Vignette", "on"));
  ASSERT_TRUE(registry_.Save(path_));
  EXPECT_EQ(Read(kGameKey, L"Vignette"), std::nullopt);

  // The largest 32-bit value, 2^32 - 1, does not fit a signed 32-bit number, so both sides have to
  // treat the data as unsigned.
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "Vignette", 4294967295u));
  // Bloom was not set in this test; removing it must leave Vignette alone.
  registry_.Remove(sim::kGameGraphicsKey, "Bloom");
  ASSERT_TRUE(registry_.Save(path_));
  EXPECT_EQ(Read(kGameKey, L"Vignette"), 4294967295u);

  registry_.Remove(sim::kGameGraphicsKey, "vignette");
  ASSERT_TRUE(registry_.Save(path_));
  EXPECT_EQ(Read(kGameKey, L"Vignette"), std::nullopt);
}

TEST_F(SimulatedRegistryTest, RefusesWhatTheFileCannotHold) {
  struct Refused {
    const char* what;
    std::string key;
    std::string name;
    std::string text;
  };
  const Refused cases[] = {
      {"empty name", sim::kGameGraphicsKey, "", "x"},
      {"name with '='", sim::kGameGraphicsKey, "A=B", "x"},
      {"name with a line break", sim::kGameGraphicsKey, "A\nB", "x"},
      {"name that reads as a section", sim::kGameGraphicsKey, "[Other]", "x"},
      {"name that reads as a comment", sim::kGameGraphicsKey, ";A", "x"},
      {"name with leading blanks", sim::kGameGraphicsKey, " A", "x"},
      {"key with ']'", "Software\\A]B", "A", "x"},
      {"key with a line break", "Software\\A\r\nB", "A", "x"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(registry_.SetText(c.key, c.name, c.text));
    EXPECT_FALSE(registry_.SetDword(c.key, c.name, 1));
  }
  // Written raw, this text would end its own line and open a section holding B = 1, which the
  // check on Injected below would find.
  EXPECT_FALSE(registry_.SetText(sim::kGameGraphicsKey, "A", "x\n[Injected]\nB=dword:1"));
  ASSERT_TRUE(registry_.Publish(path_));
  EXPECT_EQ(Read(L"Injected", L"B"), std::nullopt);
  EXPECT_EQ(Read(kGameKey, L"A"), std::nullopt);
}

TEST_F(SimulatedRegistryTest, SaveFailsForAnUnwritablePath) {
  EXPECT_FALSE(registry_.Save("/nonexistent-directory/registry.txt"));
  EXPECT_FALSE(registry_.Publish("/nonexistent-directory/registry.txt"));
  // A failed Publish() must not point the reader at a file that was not written.
  EXPECT_EQ(std::getenv(platform::registry_file::kPathVariable), nullptr);
}

}  // namespace
}  // namespace luxara
