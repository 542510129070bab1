// The host's object model as the add-on sees it: abstract classes whose instances the host
// passes to event callbacks. Only what the add-on calls is declared; the simulation host and
// the unit-test fakes implement these classes.
#pragma once

#include <cstdint>

namespace reshade::api {

// Graphics API of a device, as the host tags it.
enum class device_api : uint32_t {
  d3d9 = 0x9000,
  d3d10 = 0xa000,
  d3d11 = 0xb000,
  d3d12 = 0xc000,
  opengl = 0x10000,
  vulkan = 0x20000,
};

// Colour space of a swap chain's back buffers, as the host reports it.
enum class color_space : uint32_t {
  unknown = 0,
  srgb_nonlinear,
  extended_srgb_linear,
  hdr10_st2084,
  hdr10_hlg,
};

// A rectangle in pixels, as present and copy events pass it.
struct rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A 16-byte GUID as the host keys private data with it.
struct guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// Every host object carries one 64-bit private value per GUID and exposes its native handle.
class api_object {
 public:
  virtual bool get_private_data(const guid& key, uint64_t* data) const = 0;
  virtual void set_private_data(const guid& key, uint64_t data) = 0;
  virtual uint64_t get_native() const = 0;

 protected:
  ~api_object() = default;
};

class device : public api_object {
 public:
  virtual device_api get_api() const = 0;

 protected:
  ~device() = default;
};

class device_object : public api_object {
 public:
  virtual device* get_device() const = 0;

 protected:
  ~device_object() = default;
};

class command_list : public device_object {
 protected:
  ~command_list() = default;
};

class command_queue : public device_object {
 protected:
  ~command_queue() = default;
};

class swapchain : public device_object {
 public:
  virtual color_space get_color_space() const = 0;

 protected:
  ~swapchain() = default;
};

class effect_runtime : public swapchain {
 protected:
  ~effect_runtime() = default;
};

}  // namespace reshade::api
