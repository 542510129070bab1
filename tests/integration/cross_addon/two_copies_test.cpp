// Two copies of one module, loaded from two files with their own code and statics, find one
// registry record through the operating system's named objects and share its block.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Call {
  int action;  // 1 register, 0 unregister
  uint32_t event;
  const void* handler;
  bool operator==(const Call&) const = default;
};

std::vector<Call> calls;

void Record(int action, uint32_t event, const void* handler) {
  calls.push_back({action, event, handler});
}

constexpr uint32_t kEvents[] = {0, 26, 42};

// One loaded copy and the functions it exports.
class Copy {
 public:
  explicit Copy(const fs::path& file) {
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      ADD_FAILURE() << dlerror();
      return;
    }
    Resolve(set_recorder, "luxara_fixture_set_recorder");
    Resolve(attach, "luxara_fixture_attach");
    Resolve(detach, "luxara_fixture_detach");
    Resolve(is_owner, "luxara_fixture_is_owner");
    Resolve(shared_block, "luxara_fixture_shared_block");
    Resolve(module_key, "luxara_fixture_module_key");
    Resolve(handler, "luxara_fixture_handler");
    Resolve(store, "luxara_fixture_store");
    Resolve(load, "luxara_fixture_load");
    Resolve(erase, "luxara_fixture_erase");
    Resolve(set_logger, "luxara_fixture_set_logger");
    if (set_recorder != nullptr) {
      set_recorder(&Record);
    }
  }

  ~Copy() {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  bool loaded() const { return handle_ != nullptr && erase != nullptr; }

  std::vector<Call> Registrations(int action) const {
    std::vector<Call> expected;
    for (uint32_t event : kEvents) {
      expected.push_back({action, event, handler(event)});
    }
    return expected;
  }

  void (*set_recorder)(void (*)(int, uint32_t, const void*)) = nullptr;
  bool (*attach)() = nullptr;
  void (*detach)() = nullptr;
  bool (*is_owner)() = nullptr;
  const void* (*shared_block)() = nullptr;
  const void* (*module_key)() = nullptr;
  const void* (*handler)(uint32_t) = nullptr;
  bool (*store)(uint64_t, uint64_t) = nullptr;
  bool (*load)(uint64_t, uint64_t*) = nullptr;
  bool (*erase)(uint64_t) = nullptr;
  void (*set_logger)(void (*)(int, const char*)) = nullptr;

 private:
  template <class Fn>
  void Resolve(Fn& function, const char* name) {
    function = reinterpret_cast<Fn>(dlsym(handle_, name));
    if (function == nullptr) {
      ADD_FAILURE() << "missing export " << name;
    }
  }

  void* handle_ = nullptr;
};

fs::path CopyFixture(const char* name) {
  const fs::path directory = fs::path(LUXARA_TEST_OUTPUT_DIR);
  fs::create_directories(directory);
  const fs::path target = directory / name;
  // A new file rather than an overwrite: a copy loaded earlier may still map the old one.
  fs::remove(target);
  fs::copy_file(LUXARA_REGISTRY_FIXTURE_PATH, target);
  return target;
}

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

TEST(TwoAddonCopies, ShareOneRecordAndHandOverOwnership) {
  calls.clear();
  Copy first(CopyFixture("first-copy.so"));
  Copy second(CopyFixture("second-copy.so"));
  ASSERT_TRUE(first.loaded());
  ASSERT_TRUE(second.loaded());
  // Really two copies: separate statics and separate code.
  ASSERT_NE(first.module_key(), second.module_key());
  ASSERT_NE(first.handler(0), second.handler(0));

  ASSERT_TRUE(first.attach());
  EXPECT_THAT(calls, UnorderedElementsAreArray(first.Registrations(1)));
  EXPECT_TRUE(first.is_owner());

  calls.clear();
  ASSERT_TRUE(second.attach());
  EXPECT_THAT(calls, IsEmpty()) << "the second copy registered handlers of its own";
  EXPECT_FALSE(second.is_owner());
  ASSERT_NE(first.shared_block(), nullptr);
  EXPECT_EQ(second.shared_block(), first.shared_block());

  // Entries one copy puts in the shared table are seen and removable by the other.
  ASSERT_TRUE(first.store(0x7000, 70));
  uint64_t value = 0;
  EXPECT_TRUE(second.load(0x7000, &value));
  EXPECT_EQ(value, 70u);
  EXPECT_TRUE(second.erase(0x7000));
  EXPECT_FALSE(first.load(0x7000, &value));

  calls.clear();
  first.detach();
  EXPECT_TRUE(second.is_owner());
  EXPECT_FALSE(first.is_owner());
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_THAT(std::vector<Call>(calls.begin(), calls.begin() + 3),
              UnorderedElementsAreArray(first.Registrations(0)));
  EXPECT_THAT(std::vector<Call>(calls.begin() + 3, calls.end()),
              UnorderedElementsAreArray(second.Registrations(1)));

  // The first copy comes back: its earlier participant is older, so it owns the utility again.
  calls.clear();
  EXPECT_TRUE(first.attach());
  EXPECT_TRUE(first.is_owner());
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_THAT(std::vector<Call>(calls.begin(), calls.begin() + 3),
              UnorderedElementsAreArray(second.Registrations(0)));
  EXPECT_THAT(std::vector<Call>(calls.begin() + 3, calls.end()),
              UnorderedElementsAreArray(first.Registrations(1)));

  calls.clear();
  first.detach();
  second.detach();
  EXPECT_FALSE(first.is_owner());
  EXPECT_FALSE(second.is_owner());
  // Every registration made during the test was taken back.
  EXPECT_THAT(calls, UnorderedElementsAreArray([&] {
                std::vector<Call> expected = first.Registrations(0);
                for (const Call& c : second.Registrations(1)) {
                  expected.push_back(c);
                }
                for (const Call& c : second.Registrations(0)) {
                  expected.push_back(c);
                }
                return expected;
              }()));
}

// Open descriptors of this process, and the memory files it maps (the registry's named objects).
int OpenDescriptors() {
  int count = 0;
  DIR* directory = opendir("/proc/self/fd");
  while (directory != nullptr && readdir(directory) != nullptr) {
    ++count;
  }
  if (directory != nullptr) {
    closedir(directory);
  }
  return count;
}

int MappedMemoryFiles() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    count += line.find("/memfd:") != std::string::npos ? 1 : 0;
  }
  return count;
}

// The first copy keeps the record's mapping for the process; every later load of a copy leaves
// nothing behind.
TEST(TwoAddonCopies, LoadsAgainAndAgainHoldNoDescriptorOrMapping) {
  Copy first(CopyFixture("resident-copy.so"));
  ASSERT_TRUE(first.loaded());
  first.attach();
  const fs::path file = CopyFixture("reloaded-copy.so");
  const int descriptors = OpenDescriptors();
  const int mappings = MappedMemoryFiles();
  for (int i = 0; i < 200; ++i) {
    Copy again(file);
    ASSERT_TRUE(again.loaded());
    ASSERT_TRUE(again.attach());
    EXPECT_FALSE(again.is_owner());
    again.detach();
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(MappedMemoryFiles(), mappings);
  first.detach();
}

std::string logged;
void Log(int level, const char* text) {
  logged += std::to_string(level) + " " + text + "\n";
}

// With every descriptor in use the registry cannot be opened: the copy says so in the log.
TEST(TwoAddonCopies, AFailedEnrolmentIsLogged) {
  const fs::path file = CopyFixture("starved-copy.so");
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new process: no record of the utility exists here yet.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto set_logger = reinterpret_cast<void (*)(void (*)(int, const char*))>(
        handle ? dlsym(handle, "luxara_fixture_set_logger") : nullptr);
    auto attach =
        reinterpret_cast<bool (*)()>(handle ? dlsym(handle, "luxara_fixture_attach") : nullptr);
    if (set_logger == nullptr || attach == nullptr) {
      _exit(3);
    }
    set_logger(&Log);
    const rlimit few{static_cast<rlim_t>(OpenDescriptors() + 8),
                     static_cast<rlim_t>(OpenDescriptors() + 8)};
    setrlimit(RLIMIT_NOFILE, &few);
    while (dup(STDERR_FILENO) >= 0) {
    }
    const bool attached = attach();
    const bool sent = write(report[1], logged.data(), logged.size()) >= 0;
    _exit(attached ? 1 : (sent ? 0 : 2));
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(report[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the starved copy enrolled";
  EXPECT_THAT(text, ::testing::HasSubstr("1 Cross-add-on registry 7E57F1C5-0001-0002: its shared "
                                         "record could not be opened"));
}

}  // namespace
