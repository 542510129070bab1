#include "mods/command_list_tables.h"

#include <utility>
#include <vector>

#include "utils/sharded_map.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::descriptor_table;

struct KeptTable {
  uint64_t layout;  // 0 once the layout is destroyed: the table is only waiting to be freed
  uint32_t set;
  // Used by a command recorded since the list's last reset.
  bool taken;
  descriptor_table table;
};

struct ListTables {
  reshade::api::device* device = nullptr;
  std::vector<KeptTable> tables;
};

// Keyed by command list. A list is recorded on one thread at a time, but a layout may be
// destroyed on any thread: every change goes through the list's submap lock.
utils::ShardedMap<uint64_t, ListTables> kept_tables;

uint64_t KeyOf(const reshade::api::command_list* cmd_list) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd_list));
}

// What a list at this address kept for another device belonged to a list that is gone.
void BelongTo(ListTables& list, reshade::api::device* device) {
  if (list.device != device) {
    list.device = device;
    list.tables.clear();
  }
}

bool TakeSpareTable(uint64_t key, reshade::api::device* device, uint64_t layout, uint32_t set,
                    descriptor_table& out) {
  bool taken = false;
  kept_tables.Modify(key, [&](ListTables& list) {
    BelongTo(list, device);
    for (KeptTable& kept : list.tables) {
      if (!kept.taken && kept.layout == layout && kept.set == set) {
        kept.taken = true;
        out = kept.table;
        taken = true;
        return;
      }
    }
  });
  return taken;
}

void FreeTables(reshade::api::device* device, const std::vector<descriptor_table>& tables) {
  if (device != nullptr && !tables.empty()) {
    device->free_descriptor_tables(static_cast<uint32_t>(tables.size()), tables.data());
  }
}

}  // namespace

bool TakeCommandListTable(reshade::api::command_list* cmd_list, reshade::api::device* device,
                          reshade::api::pipeline_layout layout, uint32_t set,
                          descriptor_table* out_table) {
  if (cmd_list == nullptr || device == nullptr || layout.handle == 0 || out_table == nullptr) {
    return false;
  }
  const uint64_t key = KeyOf(cmd_list);
  if (TakeSpareTable(key, device, layout.handle, set, *out_table)) {
    return true;
  }
  // Allocated outside the lock: the host call may take locks of its own.
  descriptor_table allocated{0};
  if (!device->allocate_descriptor_tables(1, layout, set, &allocated) || allocated.handle == 0) {
    return false;
  }
  kept_tables.Upsert(key, [&](ListTables& list, bool) {
    BelongTo(list, device);
    list.tables.push_back({layout.handle, set, true, allocated});
  });
  *out_table = allocated;
  return true;
}

void RetireLayoutTables(reshade::api::pipeline_layout layout) {
  if (layout.handle == 0) {
    return;
  }
  kept_tables.EraseIf([&](uint64_t, ListTables& list) {
    for (KeptTable& kept : list.tables) {
      if (kept.layout == layout.handle) {
        kept.layout = 0;
      }
    }
    return false;
  });
}

void ForgetCommandListTables() {
  kept_tables.EraseIf([](uint64_t, ListTables&) { return true; });
}

void OnResetCommandList(reshade::api::command_list* cmd_list) {
  reshade::api::device* device = nullptr;
  std::vector<descriptor_table> retired;
  kept_tables.Modify(KeyOf(cmd_list), [&](ListTables& list) {
    device = list.device;
    for (KeptTable& kept : list.tables) {
      kept.taken = false;
      if (kept.layout == 0) {
        retired.push_back(kept.table);
      }
    }
    std::erase_if(list.tables, [](const KeptTable& kept) { return kept.layout == 0; });
  });
  FreeTables(device, retired);
}

void OnDestroyCommandList(reshade::api::command_list* cmd_list) {
  reshade::api::device* device = nullptr;
  std::vector<descriptor_table> freed;
  kept_tables.Erase(KeyOf(cmd_list), [&](ListTables& list) {
    device = list.device;
    for (const KeptTable& kept : list.tables) {
      freed.push_back(kept.table);
    }
  });
  FreeTables(device, freed);
}

}  // namespace luxara::mods::shader
