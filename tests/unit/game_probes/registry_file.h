// Writes the simulated registry file that the add-on reads on Linux and points the add-on at it
// for the duration of a test.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix_registry.h"

namespace luxara::testing {

class RegistryFile {
 public:
  RegistryFile()
      : path_(::testing::TempDir() + "luxara_registry_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt") {
    setenv(platform::registry_file::kPathVariable, path_.c_str(), 1);
  }
  ~RegistryFile() {
    std::remove(path_.c_str());
    unsetenv(platform::registry_file::kPathVariable);
  }

  // Replaces the whole file.
  void Write(const std::string& contents) const {
    std::ofstream(path_, std::ios::trunc) << contents;
  }
  void Remove() const { std::remove(path_.c_str()); }

 private:
  std::string path_;
};

// The section header of the game's key.
inline const std::string kGameSection =
    "[Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics]\n";

}  // namespace luxara::testing
