// The add-on's cost in a recorded frame, measured under Wine through the host's interface: the
// add-on loaded into this host, its registered callbacks fired the way the host fires them
// (bind_pipeline, then dispatch), on command lists and a device built with clang's MSVC target.
// A frame binds 507 compute pipelines in turn, 20,000 bind-and-dispatch pairs, on one thread and
// on four, each thread on a command list of its own; beside it the same frame through the host
// with no callback registered. It prints figures and checks nothing: it is run on request
// (luxara_windows_test <add-on> --frame), never as part of the suite.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/api.h"
#include "host/events.h"
#include "tests/windows/checks.h"
#include "tests/windows/fake_host.h"
#include "tests/windows/msvc/bridge.h"

namespace luxara::windows_test {
namespace {

namespace api = reshade::api;
using api::addon_event;

constexpr int kPipelines = 507;
constexpr int kPairsPerFrame = 20000;
constexpr int kFrames = 60;

template <addon_event E>
api::addon_event_callback<E> CallbackFor() {
  for (const EventCall& call : Record().registered_events) {
    if (call.event == static_cast<uint32_t>(E)) {
      return reinterpret_cast<api::addon_event_callback<E>>(call.callback);
    }
  }
  return nullptr;
}

// The host's side of the two events: every callback registered for each, in turn.
struct FrameHost {
  std::vector<api::addon_event_callback<addon_event::bind_pipeline>> binds;
  std::vector<api::addon_event_callback<addon_event::dispatch>> dispatches;

  __attribute__((noinline)) void Bind(api::command_list* cmd, api::pipeline pipeline) const {
    for (auto callback : binds) {
      callback(cmd, api::pipeline_stage::compute_shader, pipeline);
    }
  }
  __attribute__((noinline)) bool Dispatch(api::command_list* cmd) const {
    bool skip = false;
    for (auto callback : dispatches) {
      skip = callback(cmd, 8, 8, 1) || skip;
    }
    return skip;
  }
};

std::vector<uint8_t> MadeUpProgram(uint32_t seed) {
  std::vector<uint8_t> code(4096);
  for (size_t i = 0; i < code.size(); ++i) {
    code[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 9));
  }
  return code;
}

api::pipeline PipelineOf(int i) {
  return {0x7ff612340000ull + static_cast<uint64_t>(i) * 0x40};
}

int64_t Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

double Seconds(int64_t ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

void RecordFrames(const FrameHost& host, api::command_list* cmd, int start) {
  int at = start;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int pair = 0; pair < kPairsPerFrame; ++pair) {
      at = (at + 37) % kPipelines;
      host.Bind(cmd, PipelineOf(at));
      host.Dispatch(cmd);
    }
  }
}

// Nanoseconds per pair on each of `threads` threads, recording at once.
double NanosecondsPerPair(const FrameHost& host, int threads) {
  // One frame first on every list, so that whatever is kept per thread or list is made.
  for (int t = 0; t < threads; ++t) {
    auto* cmd = static_cast<api::command_list*>(luxara_msvc_frame_command_list(t));
    for (int pair = 0; pair < kPairsPerFrame; ++pair) {
      host.Bind(cmd, PipelineOf(pair % kPipelines));
      host.Dispatch(cmd);
    }
  }
  std::vector<std::thread> workers;
  const int64_t begin = Now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&host, t] {
      RecordFrames(host, static_cast<api::command_list*>(luxara_msvc_frame_command_list(t)),
                   t * 11);
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  const double seconds = Seconds(Now() - begin);
  return seconds * 1e9 / (static_cast<double>(kFrames) * kPairsPerFrame);
}

}  // namespace

void RunFrameMeasurement(const std::wstring& addon_path) {
  HMODULE addon = LoadLibraryW(addon_path.c_str());
  if (addon == nullptr) {
    std::printf("frame: the add-on did not load (error %lu)\n", GetLastError());
    return;
  }
  auto init_list = CallbackFor<addon_event::init_command_list>();
  auto destroy_list = CallbackFor<addon_event::destroy_command_list>();
  auto init_pipeline = CallbackFor<addon_event::init_pipeline>();
  auto destroy_pipeline = CallbackFor<addon_event::destroy_pipeline>();
  auto bind = CallbackFor<addon_event::bind_pipeline>();
  auto dispatch = CallbackFor<addon_event::dispatch>();
  if (init_list == nullptr || init_pipeline == nullptr || bind == nullptr || dispatch == nullptr) {
    std::printf("frame: the add-on registered no command-list, pipeline, bind or dispatch event\n");
    FreeLibrary(addon);
    return;
  }
  auto* device = static_cast<api::device*>(luxara_msvc_device());
  for (int t = 0; t < kMsvcFrameCommandLists; ++t) {
    init_list(static_cast<api::command_list*>(luxara_msvc_frame_command_list(t)));
  }
  for (int i = 0; i < kPipelines; ++i) {
    const std::vector<uint8_t> code = MadeUpProgram(static_cast<uint32_t>(i));
    api::shader_desc desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1, &desc};
    init_pipeline(device, {0}, 1, &subobject, PipelineOf(i));
  }

  FrameHost with_addon{{bind}, {dispatch}};
  const FrameHost without_addon;
  for (int threads : {1, 4}) {
    const double alone = NanosecondsPerPair(without_addon, threads);
    const double with = NanosecondsPerPair(with_addon, threads);
    std::printf(
        "frame: %d thread(s), %d pairs per frame over %d pipelines: %.1f ns per pair with the "
        "add-on, %.1f ns with none; %.1f M pairs/s with the add-on\n",
        threads, kPairsPerFrame, kPipelines, with, alone, threads * 1e3 / with);
  }

  for (int i = 0; i < kPipelines && destroy_pipeline != nullptr; ++i) {
    destroy_pipeline(device, PipelineOf(i));
  }
  for (int t = 0; t < kMsvcFrameCommandLists && destroy_list != nullptr; ++t) {
    destroy_list(static_cast<api::command_list*>(luxara_msvc_frame_command_list(t)));
  }
  FreeLibrary(addon);
}

}  // namespace luxara::windows_test
