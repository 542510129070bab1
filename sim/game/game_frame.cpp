// The game's textures, its three passes and one frame.
#include <chrono>
#include <cmath>
#include <cstring>

#include "sim/device/display.h"
#include "sim/game/forged_bytecode.h"
#include "sim/game/game.h"
#include "sim/game/textures.h"
#include "sim/game/transfer.h"

namespace luxara::sim::game {
namespace {

constexpr uint32_t kBackBufferCount = 2;
constexpr uint32_t kGroupSize = 8;  // every program's numthreads is 8 x 8 x 1

// D3D12 sampler numbers: filters point 0 and linear 0x15, addresses wrap 1 and clamp 3.
constexpr uint32_t kFilterPoint = 0;
constexpr uint32_t kFilterLinear = 0x15;
constexpr uint32_t kAddressWrap = 1;
constexpr uint32_t kAddressClamp = 3;

api::sampler_desc SamplerDesc(uint32_t filter, uint32_t address) {
  api::sampler_desc desc{};
  desc.filter = filter;
  desc.address_u = desc.address_v = desc.address_w = address;
  desc.max_lod = 1000.0f;
  return desc;
}

gpu::Format BackBufferFormat(uint32_t dxgi) {
  switch (dxgi) {
    case kDxgiColorSpaceHdr10:
      return gpu::Format::kR10G10B10A2Unorm;
    case kDxgiColorSpaceScRgb:
      return gpu::Format::kR16G16B16A16Float;
    default:
      return gpu::Format::kR8G8B8A8Unorm;
  }
}

float HalfToFloat(uint16_t half) {
  const int exponent = (half >> 10) & 31;
  const int mantissa = half & 1023;
  const float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                      : exponent == 31
                          ? INFINITY
                          : std::ldexp(static_cast<float>(mantissa | 1024), exponent - 25);
  return (half & 0x8000) ? -value : value;
}

// The three channels of texel i of a back buffer read back in `format`, as stored (0..1).
std::array<double, 3> StoredTexel(const std::vector<std::byte>& bytes, gpu::Format format,
                                  size_t i) {
  switch (format) {
    case gpu::Format::kR10G10B10A2Unorm: {
      uint32_t word;
      std::memcpy(&word, bytes.data() + i * 4, 4);
      return {(word & 1023) / 1023.0, ((word >> 10) & 1023) / 1023.0,
              ((word >> 20) & 1023) / 1023.0};
    }
    case gpu::Format::kR16G16B16A16Float: {
      uint16_t halves[3];
      std::memcpy(halves, bytes.data() + i * 8, 6);
      return {HalfToFloat(halves[0]), HalfToFloat(halves[1]), HalfToFloat(halves[2])};
    }
    default: {
      const auto* texel = reinterpret_cast<const uint8_t*>(bytes.data() + i * 4);
      return {texel[0] / 255.0, texel[1] / 255.0, texel[2] / 255.0};
    }
  }
}

}  // namespace

bool Game::CreateTextures(const SceneImage& scene, std::string& error) {
  const auto texture = [&](const Picture& picture, api::resource_view& view) {
    const api::resource resource =
        Texture(picture.width, picture.height, 1, gpu::Format::kR32G32B32A32Float,
                picture.rgba.data(), error);
    view = View(resource, api::resource_view_type::texture_2d);
    return resource.handle != 0;
  };
  const auto lut = [&](const Picture& picture, api::resource_view& view) {
    const api::resource resource =
        Texture(kGradingLutSize, kGradingLutSize, kGradingLutSize, gpu::Format::kR32G32B32A32Float,
                picture.rgba.data(), error);
    view = View(resource, api::resource_view_type::texture_3d);
    return resource.handle != 0;
  };
  const Picture scene_picture{scene.width, scene.height, scene.rgba};
  if (!texture(scene_picture, bound_.scene) || !texture(MakeBloom(scene), bound_.bloom) ||
      !texture(MakeFlare(scene), bound_.flare) || !texture(MakeGhostSource(scene), bound_.ghost) ||
      !texture(MakeFlareNoise(), bound_.flare_noise) || !texture(MakeGrainNoise(), bound_.grain) ||
      !texture(MakeUiLayer(settings_.width, settings_.height), bound_.ui) ||
      !lut(MakeIdentityLut(), bound_.identity_lut) || !lut(MakeWarmLut(), bound_.warm_lut)) {
    return false;
  }
  const auto target = [&](uint32_t w, uint32_t h, uint32_t d, gpu::Format format,
                          api::resource_view_type type, api::resource_view& view) {
    const api::resource resource = Texture(w, h, d, format, nullptr, error);
    view = View(resource, type);
    return resource;
  };
  if (target(kGradingLutSize, kGradingLutSize, kGradingLutSize, gpu::Format::kR16G16B16A16Float,
             api::resource_view_type::texture_3d, bound_.game_lut)
              .handle == 0 ||
      (lens_output_ = target(settings_.width, settings_.height, 1, gpu::Format::kR16G16B16A16Float,
                             api::resource_view_type::texture_2d, bound_.lens_output))
              .handle == 0 ||
      target(settings_.width, settings_.height, 1, gpu::Format::kR16G16B16A16Float,
             api::resource_view_type::texture_2d, bound_.scene_output)
              .handle == 0) {
    return false;
  }
  if (!CreateBackBuffers(settings_.width, settings_.height, error)) {
    return false;
  }
  // The metering pass's result: one float, read as a structured buffer.
  const float exposure = settings_.auto_exposure;
  const api::resource exposure_buffer = Buffer(&exposure, sizeof(exposure), error);
  api::resource_view_desc buffer_view{};
  buffer_view.type = api::resource_view_type::buffer;
  buffer_view.buffer = {0, ~uint64_t{0}};
  hooked::CreateResourceView(*device_, exposure_buffer, api::resource_usage::shader_resource,
                             buffer_view, &bound_.exposure);
  views_.push_back(bound_.exposure);
  const MiscCB misc = MiscConstants(settings_);
  const ToneMapCB tone_map = ToneMapConstants(settings_, frame_);
  bound_.misc_constants = Buffer(&misc, sizeof(misc), error);
  bound_.tone_map_constants = Buffer(&tone_map, sizeof(tone_map), error);
  const std::pair<api::sampler*, api::sampler_desc> samplers[] = {
      {&bound_.point, SamplerDesc(kFilterPoint, kAddressClamp)},
      {&bound_.image, SamplerDesc(kFilterLinear, kAddressClamp)},
      {&bound_.noise, SamplerDesc(kFilterLinear, kAddressWrap)},
  };
  for (const auto& [sampler, desc] : samplers) {
    if (!device_->create_sampler(desc, sampler)) {
      error = "the device refused a sampler";
      return false;
    }
    samplers_.push_back(*sampler);
  }
  return exposure_buffer.handle != 0 && bound_.misc_constants.handle != 0 &&
         bound_.tone_map_constants.handle != 0;
}

bool Game::CreateBackBuffers(uint32_t width, uint32_t height, std::string& error) {
  const gpu::Format format = BackBufferFormat(settings_.dxgi_color_space);
  // A swap chain's buffers start in the present state, as do the game's own output's here (no
  // barrier of the game's moves either).
  const api::resource_usage present = api::resource_usage::present;
  const auto output = [&] {
    const api::resource resource =
        Texture(width, height, 1, format, nullptr, error, kShaderTextureUsage, present);
    bound_.back_buffers.push_back(View(resource, api::resource_view_type::texture_2d));
    return resource;
  };
  if (!settings_.back_buffer_unordered_access) {
    frame_output_ = output();
  }
  const auto swap_chain_usage =
      static_cast<api::resource_usage>(static_cast<uint32_t>(api::resource_usage::render_target) |
                                       static_cast<uint32_t>(api::resource_usage::shader_resource) |
                                       static_cast<uint32_t>(api::resource_usage::copy_dest) |
                                       static_cast<uint32_t>(api::resource_usage::copy_source));
  for (uint32_t i = 0; i < kBackBufferCount; ++i) {
    const api::resource back_buffer =
        settings_.back_buffer_unordered_access
            ? output()
            : Texture(width, height, 1, format, nullptr, error, swap_chain_usage, present);
    if (back_buffer.handle == 0) {
      return false;
    }
    back_buffers_.push_back(back_buffer);
  }
  return frame_output_.handle != 0 || settings_.back_buffer_unordered_access;
}

bool Game::ResizeSwapchain(uint32_t width, uint32_t height, std::string& error) {
  if (!settings_.back_buffer_unordered_access || width < settings_.width ||
      height < settings_.height) {
    error = "only back buffers a shader writes, and large enough for the game's frame";
    return false;
  }
  // The old back buffers stay among the game's resources until it ends, unused.
  back_buffers_.clear();
  bound_.back_buffers.clear();
  if (!CreateBackBuffers(width, height, error)) {
    return false;
  }
  hooked::ResizeSwapchain(presenter_, back_buffers_);
  std::vector<api::descriptor_table_update> updates;
  for (size_t i = 0; i < tone_map_passes_.size(); ++i) {
    updates.push_back({tone_map_passes_[i].tables[kUnorderedAccess], 0, 0, 1,
                       api::descriptor_type::texture_unordered_access_view,
                       &bound_.back_buffers[i]});
  }
  hooked::UpdateDescriptorTables(*device_, updates);
  return true;
}

bool Game::AllocateTables(Pass& pass) {
  for (uint32_t p = 0; p < kRootParamCount; ++p) {
    if (!device_->allocate_descriptor_tables(1, layout_, p, &pass.tables[p])) {
      return false;
    }
  }
  return true;
}

void Game::WriteTables(const Pass& pass,
                       std::span<const std::pair<uint32_t, api::resource_view>> srvs,
                       api::resource constants, std::span<const api::resource_view> uavs) {
  std::vector<api::descriptor_table_update> updates;
  for (const auto& [slot, view] : srvs) {
    updates.push_back({pass.tables[kShaderResources], slot, 0, 1,
                       api::descriptor_type::texture_shader_resource_view, &view});
  }
  const api::buffer_range range{constants, 0, ~uint64_t{0}};
  updates.push_back(
      {pass.tables[kConstantBuffers], 2, 0, 1, api::descriptor_type::constant_buffer, &range});
  updates.push_back({pass.tables[kUnorderedAccess], 0, 0, static_cast<uint32_t>(uavs.size()),
                     api::descriptor_type::texture_unordered_access_view, uavs.data()});
  const api::sampler samplers[] = {bound_.point, {0}, bound_.image, bound_.noise};
  updates.push_back({pass.tables[kSamplers], 0, 0, 4, api::descriptor_type::sampler, samplers});
  hooked::UpdateDescriptorTables(*device_, updates);
}

bool Game::CreatePasses(std::string& error) {
  // The LUT builder: grading LUTs t5..t8 are identity, warm, warm, identity.
  const size_t builder = static_cast<size_t>(settings_.lut_builder);
  const size_t program_index[] = {1, 2, 0, 4, 3};  // GamePrograms() order of base .. blend4
  lut_pass_.pipeline = pipelines_[program_index[builder]];
  lut_pass_.groups[0] = kGradingLutSize / kGroupSize;
  lut_pass_.groups[1] = kGradingLutSize / kGroupSize;
  lut_pass_.groups[2] = kGradingLutSize;
  const uint32_t frame_groups[3] = {settings_.width / kGroupSize, settings_.height / kGroupSize, 1};
  lens_pass_.pipeline = pipelines_[5];
  std::copy(std::begin(frame_groups), std::end(frame_groups), lens_pass_.groups);
  if (!AllocateTables(lut_pass_) || !AllocateTables(lens_pass_)) {
    error = "the device refused the game's descriptor tables";
    return false;
  }
  const std::vector<std::pair<uint32_t, api::resource_view>> luts = {{5, bound_.identity_lut},
                                                                     {6, bound_.warm_lut},
                                                                     {7, bound_.warm_lut},
                                                                     {8, bound_.identity_lut}};
  WriteTables(lut_pass_, luts, bound_.misc_constants, std::span(&bound_.game_lut, 1));
  const std::vector<std::pair<uint32_t, api::resource_view>> frame = {
      {5, bound_.game_lut}, {6, bound_.scene},        {7, bound_.bloom},  {8, bound_.flare},
      {9, bound_.ghost},    {10, bound_.flare_noise}, {11, bound_.scene}, {12, bound_.warm_lut},
      {13, bound_.grain},   {14, bound_.exposure},    {15, bound_.ui}};
  WriteTables(lens_pass_, frame, bound_.tone_map_constants, std::span(&bound_.lens_output, 1));
  for (const api::resource_view back_buffer : bound_.back_buffers) {
    Pass pass;
    pass.pipeline = pipelines_[6];
    std::copy(std::begin(frame_groups), std::end(frame_groups), pass.groups);
    if (!AllocateTables(pass)) {
      error = "the device refused the game's descriptor tables";
      return false;
    }
    const api::resource_view outputs[] = {back_buffer, bound_.scene_output};
    WriteTables(pass, frame, bound_.tone_map_constants, outputs);
    tone_map_passes_.push_back(pass);
  }
  return true;
}

void Game::RecordPass(const Pass& pass) {
  hooked::BindPipeline(*list_, api::pipeline_stage::compute_shader, pass.pipeline);
  hooked::BindDescriptorTables(*list_, api::shader_stage::all_compute, layout_, 0, pass.tables);
  hooked::Dispatch(*list_, pass.groups[0], pass.groups[1], pass.groups[2]);
}

bool Game::RenderFrame(double* gpu_seconds) {
  const ToneMapCB constants = ToneMapConstants(settings_, frame_);
  device_->update_buffer_region(&constants, bound_.tone_map_constants, 0, sizeof(constants));
  hooked::ResetCommandList(*list_);
  RecordPass(lut_pass_);
  RecordPass(lens_pass_);
  const uint32_t current = presenter_.swapchain->get_current_back_buffer_index();
  RecordPass(tone_map_passes_[std::min<size_t>(current, tone_map_passes_.size() - 1)]);
  if (frame_output_.handle != 0) {
    // The host hooks copies too, but no add-on here asks for their event.
    list_->copy_resource(frame_output_, back_buffers_[current]);
  }
  const auto start = std::chrono::steady_clock::now();
  const bool ok = queue_->Execute(*list_);
  if (gpu_seconds != nullptr) {
    *gpu_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  presented_ = presenter_.swapchain->get_current_back_buffer_index();
  hooked::Present(*queue_, presenter_);
  ++frame_;
  return ok;
}

std::vector<float> Game::ReadLensEffects() const {
  const std::vector<std::byte> bytes = gpu_.Readback(*device_->TextureOf(lens_output_));
  const size_t count = size_t{settings_.width} * settings_.height;
  std::vector<float> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const std::array<double, 3> c = StoredTexel(bytes, gpu::Format::kR16G16B16A16Float, i);
    std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i * 3));
  }
  return rgb;
}

PresentedFrame Game::ReadPresented() const {
  const gpu::Format format = BackBufferFormat(settings_.dxgi_color_space);
  const std::vector<std::byte> bytes =
      gpu_.Readback(*device_->TextureOf(back_buffers_[presented_]));
  // The back buffers' size, the frame's unless the swap chain was resized.
  const api::resource_desc desc = api::GetResourceDesc(*device_, back_buffers_[presented_]);
  PresentedFrame frame{desc.texture.width, desc.texture.height, {}};
  const size_t count = size_t{frame.width} * frame.height;
  frame.nits.resize(count * 3);
  const bool pq = settings_.dxgi_color_space != kDxgiColorSpaceSrgb;
  for (size_t i = 0; i < count; ++i) {
    std::array<double, 3> c = StoredTexel(bytes, format, i);
    if (pq) {
      c = {PqToNits(c[0]), PqToNits(c[1]), PqToNits(c[2])};
    } else {
      for (double& v : c) {
        v = std::pow(std::clamp(v, 0.0, 1.0), kSdrDisplayGamma) * kSdrWhiteNits;
      }
      c = Bt709ToBt2020(c);
    }
    for (int k = 0; k < 3; ++k) {
      frame.nits[i * 3 + k] = static_cast<float>(c[k]);
    }
  }
  return frame;
}

}  // namespace luxara::sim::game
