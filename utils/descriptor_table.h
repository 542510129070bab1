// DescriptorTableUtil: per pipeline layout, a cache of the descriptor tables the engine
// allocates for its own descriptor pushes; and per device, when some add-on asks for it, a
// mirror of what the game writes into descriptor tables.
#pragma once

#include <cstdint>

#include "host/api.h"
#include "platform/platform.h"
#include "utils/shared_containers.h"

namespace luxara::utils::descriptor_table {

// One descriptor as the mirror keeps it.
struct DescriptorRecord {
  reshade::api::descriptor_type type;
  union {
    uint64_t handle;  // the view, or the sampler
    reshade::api::buffer_range buffer;
  };
};
static_assert(sizeof(DescriptorRecord) == 32);

struct LayoutTables {
  reshade::api::device* device = nullptr;
  // Indexed by layout parameter; 0 where none was allocated.
  SharedVector<reshade::api::descriptor_table> tables;
};

struct DescriptorTableStore {
  struct {
    uint8_t track_descriptors = 0;
    uint8_t reserved[63] = {};
  } header;
  ShardedMap<uint64_t, LayoutTables> layouts;
};

// The per-device mirror, attached to the device as private data.
struct DeviceDescriptors {
  platform::RwLock lock;
  SharedHashMap<uint64_t, SharedVector<DescriptorRecord>> heaps;
};

// Asks for the game's descriptor writes to be mirrored; takes effect at the next attach.
void SetTrackDescriptors();
void Use(uint32_t reason);

// The cached descriptor table of `layout`'s parameter, allocating and caching one on first use.
// False when an argument is missing or the allocation fails.
bool GetLayoutDescriptorTable(reshade::api::device* device, reshade::api::pipeline_layout layout,
                              uint32_t parameter, reshade::api::descriptor_table* out_table);

// The device's mirror, or null.
DeviceDescriptors* GetDeviceDescriptors(reshade::api::device* device);

// Host event handlers.
void OnInitDevice(reshade::api::device* device);
void OnDestroyDevice(reshade::api::device* device);
void OnDestroyPipelineLayout(reshade::api::device* device, reshade::api::pipeline_layout layout);
bool OnUpdateDescriptorTables(reshade::api::device* device, uint32_t count,
                              const reshade::api::descriptor_table_update* updates);
bool OnCopyDescriptorTables(reshade::api::device* device, uint32_t count,
                            const reshade::api::descriptor_table_copy* copies);

}  // namespace luxara::utils::descriptor_table
