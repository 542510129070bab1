// The HDR analysis on back buffers made as a Direct3D 12 swap chain makes them: no unordered
// access, so no shader may write them. The device refuses what D3D12 refuses there, and the
// analysis still reads the frame (through a copy of its own) and draws its view into it; its
// histogram is checked against one computed on the CPU from the same stored texels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addon/analysis.h"
#include "sim/device/command_queue.h"
#include "sim/device/swapchain.h"
#include "sim/game/transfer.h"
#include "tests/gpu/device/device_fixture.h"

namespace luxara::tests {
namespace {

namespace analysis = mod::analysis;
namespace game = sim::game;

// Sides that leave the reduction's last tiles partly outside the frame.
constexpr uint32_t kWidth = 72;
constexpr uint32_t kHeight = 40;
constexpr api::resource_usage kSwapChainUsage =
    static_cast<api::resource_usage>(static_cast<uint32_t>(api::resource_usage::render_target) |
                                     static_cast<uint32_t>(api::resource_usage::shader_resource) |
                                     static_cast<uint32_t>(api::resource_usage::copy_dest) |
                                     static_cast<uint32_t>(api::resource_usage::copy_source));

api::resource_desc BackBufferDesc(api::format format) {
  api::resource_desc desc{};
  desc.type = api::resource_type::texture_2d;
  desc.texture = {kWidth, kHeight, 1, 1, format, 1};
  desc.heap = api::memory_heap::gpu_only;
  desc.usage = kSwapChainUsage;
  return desc;
}

// The light of pixel i in BT.2020 nits: luminance climbing over the whole axis and past both of
// its ends, in a few tints, so every bin and both clamped ends get pixels.
std::array<double, 3> PixelNits(size_t i) {
  static constexpr std::array<std::array<double, 3>, 4> kTints = {
      {{1.0, 1.0, 1.0}, {1.4, 0.85, 0.6}, {0.5, 1.1, 1.3}, {1.0, 0.9, 2.2}}};
  const double t = static_cast<double>(i) / (size_t{kWidth} * kHeight - 1);
  const double luminance = std::pow(10.0, -1.6 + 5.9 * t);
  const std::array<double, 3>& tint = kTints[i % kTints.size()];
  const double scale = luminance / game::LuminanceBt2020(tint);
  return {tint[0] * scale, tint[1] * scale, tint[2] * scale};
}

struct StoredFrame {
  api::format format{};
  std::vector<std::byte> texels;
  // What each texel decodes to, in BT.2020 nits, as the add-on is to read it.
  std::vector<std::array<double, 3>> nits;
};

uint32_t PqCode(double nits) {
  return static_cast<uint32_t>(std::lround(game::NitsToPq(nits) * 1023.0));
}

StoredFrame Hdr10Frame() {
  StoredFrame frame{api::format{24}, {}, {}};  // DXGI_FORMAT_R10G10B10A2_UNORM
  for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
    const std::array<double, 3> c = PixelNits(i);
    const uint32_t codes[3] = {PqCode(c[0]), PqCode(c[1]), PqCode(c[2])};
    const uint32_t word = codes[0] | codes[1] << 10 | codes[2] << 20 | 3u << 30;
    const auto* bytes = reinterpret_cast<const std::byte*>(&word);
    frame.texels.insert(frame.texels.end(), bytes, bytes + 4);
    frame.nits.push_back({game::PqToNits(codes[0] / 1023.0), game::PqToNits(codes[1] / 1023.0),
                          game::PqToNits(codes[2] / 1023.0)});
  }
  return frame;
}

// Linear BT.709 with 1.0 at 80 nits, in half floats; colours outside BT.709 go negative.
StoredFrame ScRgbFrame() {
  StoredFrame frame{api::format{10}, {}, {}};  // DXGI_FORMAT_R16G16B16A16_FLOAT
  for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
    const std::array<double, 3> c = game::Bt2020ToBt709(PixelNits(i));
    const _Float16 halves[4] = {static_cast<_Float16>(c[0] / 80.0),
                                static_cast<_Float16>(c[1] / 80.0),
                                static_cast<_Float16>(c[2] / 80.0), static_cast<_Float16>(1.0)};
    const auto* bytes = reinterpret_cast<const std::byte*>(halves);
    frame.texels.insert(frame.texels.end(), bytes, bytes + sizeof halves);
    std::array<double, 3> nits = game::Bt709ToBt2020({static_cast<double>(halves[0]) * 80.0,
                                                      static_cast<double>(halves[1]) * 80.0,
                                                      static_cast<double>(halves[2]) * 80.0});
    for (double& v : nits) {
      v = std::max(v, 0.0);
    }
    frame.nits.push_back(nits);
  }
  return frame;
}

// The bin of a luminance on the histogram's axis, as a real number: its whole part is the bin.
double BinPosition(double luminance) {
  const double t = (std::log10(std::max(luminance, 1e-6)) - analysis::kLowLog10) /
                   (analysis::kHighLog10 - analysis::kLowLog10);
  return std::clamp(t * analysis::kHistogramBins, 0.0, analysis::kHistogramBins - 0.5);
}

struct BackBufferCase {
  const char* name;
  api::color_space color_space;
  StoredFrame (*make)();
};

class AnalysisBackBuffer : public DeviceTest, public ::testing::WithParamInterface<BackBufferCase> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    device_ = std::make_unique<sim::Device>(gpu());
    queue_ = std::make_unique<sim::CommandQueue>(*device_);
    stored_ = GetParam().make();
    ASSERT_TRUE(device_->create_resource(BackBufferDesc(stored_.format), nullptr,
                                         api::resource_usage::present, &back_buffer_, nullptr));
    device_->update_texture_region({stored_.texels.data(), 0, 0}, back_buffer_, 0, nullptr);
    chain_ = std::make_unique<sim::Swapchain>(*device_, GetParam().color_space,
                                              platform::OutputDescription{});
    chain_->SetBackBuffers({back_buffer_});
    analysis::Attach();
    analysis::OnInitSwapchain(chain_.get(), false);
  }
  void TearDown() override {
    if (chain_) {
      analysis::viewSetting = 0.0f;
      analysis::OnDestroySwapchain(chain_.get(), false);
      analysis::Detach();
      device_->destroy_resource(back_buffer_);
    }
    DeviceTest::TearDown();
  }
  // One present with the section shown; false when the list the analysis recorded failed.
  bool Present() {
    analysis::NoteSectionShown(-1.0f, -1.0f);
    analysis::OnPresent(queue_.get(), chain_.get(), nullptr, nullptr, 0, nullptr);
    return static_cast<sim::CommandList*>(queue_->get_immediate_command_list())->Execute();
  }

  std::unique_ptr<sim::Device> device_;
  std::unique_ptr<sim::CommandQueue> queue_;
  std::unique_ptr<sim::Swapchain> chain_;
  api::resource back_buffer_{0};
  StoredFrame stored_;
};

TEST_P(AnalysisBackBuffer, TheDeviceRefusesShaderWritesAndBarriersD3d12Refuses) {
  api::resource_view_desc view{};
  view.type = api::resource_view_type::texture_2d;
  view.format = stored_.format;
  view.texture = {0, 1, 0, 1};
  api::resource_view made{0};
  EXPECT_FALSE(device_->create_resource_view(back_buffer_, api::resource_usage::unordered_access,
                                             view, &made));
  EXPECT_TRUE(device_->create_resource_view(back_buffer_, api::resource_usage::shader_resource,
                                            view, &made));
  device_->destroy_resource_view(made);
  const api::resource_usage present = api::resource_usage::present;
  const api::resource_usage uav = api::resource_usage::unordered_access;
  const api::resource_usage copy_source = api::resource_usage::copy_source;
  const api::resource_usage copy_dest = api::resource_usage::copy_dest;
  sim::CommandList list(*device_);
  list.barrier(1, &back_buffer_, &present, &uav);
  EXPECT_FALSE(list.Execute()) << "a barrier into a state the back buffer cannot be in passed";
  list.barrier(1, &back_buffer_, &copy_source, &copy_dest);
  EXPECT_FALSE(list.Execute()) << "a barrier from a state the back buffer is not in passed";
  // The back buffer is still where it started, and goes to a copy and back.
  list.barrier(1, &back_buffer_, &present, &copy_source);
  list.barrier(1, &back_buffer_, &copy_source, &present);
  EXPECT_TRUE(list.Execute());
}

TEST_P(AnalysisBackBuffer, FiguresAndHistogramAgreeWithTheCpu) {
  EXPECT_EQ(analysis::UnavailableReason(), "");
  // The figures of a present come back two presents later.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Present()) << "the analysis recorded work the device refused";
  }
  const std::optional<analysis::Figures> figures = analysis::LatestFigures();
  ASSERT_TRUE(figures) << "no figures after three presents";
  std::array<uint32_t, analysis::kHistogramBins> cpu{};
  // Pixels whose luminance lies this close to a bin's edge may fall on either side of it: the
  // GPU decodes in single precision, whose error in a bin's position stays far below a
  // thousandth of a bin (a relative 1e-5 in nits is 5e-5 of a bin).
  constexpr double kEdgeMargin = 1e-3;
  std::array<uint32_t, analysis::kHistogramBins> near_edge{};
  double max_cll = 0.0;
  double sum_brightest = 0.0;
  for (const std::array<double, 3>& c : stored_.nits) {
    const double position = BinPosition(game::LuminanceBt2020(c));
    const auto bin = static_cast<size_t>(position);
    ++cpu[bin];
    const double into = position - static_cast<double>(bin);
    if (into < kEdgeMargin && bin > 0) {
      ++near_edge[bin];
      ++near_edge[bin - 1];
    } else if (into > 1.0 - kEdgeMargin && bin + 1 < cpu.size()) {
      ++near_edge[bin];
      ++near_edge[bin + 1];
    }
    const double brightest = std::max({c[0], c[1], c[2]});
    max_cll = std::max(max_cll, brightest);
    sum_brightest += brightest;
  }
  uint64_t total = 0;
  uint32_t worst = 0;
  for (size_t b = 0; b < cpu.size(); ++b) {
    total += figures->histogram[b];
    const uint32_t off = static_cast<uint32_t>(
        std::abs(static_cast<int64_t>(figures->histogram[b]) - static_cast<int64_t>(cpu[b])));
    worst = std::max(worst, off);
    EXPECT_LE(off, near_edge[b]) << "bin " << b << ": GPU " << figures->histogram[b] << ", CPU "
                                 << cpu[b];
  }
  EXPECT_EQ(total, stored_.nits.size()) << "the histogram lost or added pixels";
  EXPECT_GT(cpu.front(), 0u);
  EXPECT_GT(cpu.back(), 0u);
  const double max_fall = sum_brightest / static_cast<double>(stored_.nits.size());
  std::printf(
      "%s: histogram worst bin off by %u pixels; MaxCLL %.2f (CPU %.2f), MaxFALL %.3f "
      "(CPU %.3f)\n",
      GetParam().name, worst, figures->max_cll, max_cll, figures->max_fall, max_fall);
  EXPECT_NEAR(figures->max_cll, max_cll, max_cll * 0.005);
  EXPECT_NEAR(figures->max_fall, max_fall, max_fall * 0.005);
}

TEST_P(AnalysisBackBuffer, TheViewIsDrawnIntoTheBackBuffer) {
  analysis::viewSetting = 1.0f;
  ASSERT_TRUE(Present()) << "the analysis recorded work the device refused";
  const std::vector<std::byte> drawn = gpu().Readback(*device_->TextureOf(back_buffer_));
  EXPECT_NE(drawn, stored_.texels) << "the heat map left the back buffer as it was";
  for (const std::string& line : DeviceLogLines()) {
    ADD_FAILURE() << "device: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SwapChains, AnalysisBackBuffer,
    ::testing::Values(BackBufferCase{"hdr10", api::color_space::hdr10_st2084, Hdr10Frame},
                      BackBufferCase{"scrgb", api::color_space::extended_srgb_linear, ScRgbFrame}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace luxara::tests
