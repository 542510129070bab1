/*
 * Gives out device handles from a running counter and keeps a log of the pipelines and tables
 * created, destroyed or freed, which tests compare with what they expect. Recording threads may
 * share one device, so the counter and logs are guarded by one mutex, and the log getters return
 * copies that stay valid after the lock is released. Repeatable shader bytes and process-wide
 * unique handles come from two free functions.
 */
#include "tests/unit/tracking/fakes.h"

#include <cstring>

#include "utils/pipeline_subobjects.h"

namespace luxara::testing {

bool FakeDevice::create_pipeline(api::pipeline_layout layout, uint32_t count,
                                 const api::pipeline_subobject* subobjects,
                                 api::pipeline* out_pipeline) {
  std::lock_guard lock(mutex_);
  // Tested before a handle is taken, so a failed creation logs nothing and leaves the output
  // untouched.
  if (fail_pipeline_creation) {
    return false;
  }
  // Pipelines and tables share this counter, so their handles never coincide; the first one is
  // 0x90000010.
  CreatedPipeline created{layout, {next_handle_ += 0x10}, {}, {}};
  for (uint32_t i = 0; i < count; ++i) {
    if (const auto* desc = utils::pipeline::ShaderWithCode(subobjects[i])) {
      // The bytes are copied because the caller may change or free its code later. The entry point
      // is kept as a bare pointer.
      const auto* bytes = static_cast<const uint8_t*>(desc->code);
      created.shaders.emplace_back(bytes, bytes + desc->code_size);
      created.entry_points.push_back(desc->entry_point);
    }
  }
  *out_pipeline = created.pipeline;
  created_.push_back(std::move(created));
  return true;
}

void FakeDevice::destroy_pipeline(api::pipeline pipeline) {
  std::lock_guard lock(mutex_);
  destroyed_.push_back(pipeline);
}

bool FakeDevice::allocate_descriptor_tables(uint32_t count, api::pipeline_layout, uint32_t,
                                            api::descriptor_table* out_tables) {
  std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    out_tables[i] = {next_handle_ += 0x10};
  }
  return true;
}

void FakeDevice::free_descriptor_tables(uint32_t count, const api::descriptor_table* tables) {
  std::lock_guard lock(mutex_);
  freed_tables_.insert(freed_tables_.end(), tables, tables + count);
}

// Tables are heaps of their own: a table's descriptors start at offset `binding` of the heap
// named after the table.
void FakeDevice::get_descriptor_heap_offset(api::descriptor_table table, uint32_t binding,
                                            uint32_t array_offset, api::descriptor_heap* out_heap,
                                            uint32_t* out_offset) const {
  *out_heap = {table.handle};
  *out_offset = binding + array_offset;
}

std::vector<FakeDevice::CreatedPipeline> FakeDevice::Created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::vector<api::pipeline> FakeDevice::Destroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}

std::vector<api::descriptor_table> FakeDevice::FreedTables() const {
  std::lock_guard lock(mutex_);
  return freed_tables_;
}

std::vector<uint8_t> Program(uint32_t seed, size_t size) {
  std::vector<uint8_t> code(size);
  // The odd multiplier maps different seeds to different start states, and unsigned overflow
  // simply wraps.
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : code) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return code;
}

uint64_t FreshHandle() {
  static std::atomic<uint64_t> next{0x7ff600000000ull};
  return next += 0x40;
}

}  // namespace luxara::testing
