// The descriptor tables the constant-injection module writes the declared descriptors of custom
// shaders into on Vulkan, kept per command list. A command recorded with a table reads it when
// the GPU runs the command, long after the recording, so a table is never written again while a
// recording that uses it may still run: every push takes a table no command of the current
// recording uses, and a command list gets its tables back only when the host resets it (which it
// does only once the list's earlier recording has finished running) or destroys it.
#pragma once

#include <cstdint>

#include "host/api.h"

namespace luxara::mods::shader {

// A table of `layout`'s descriptor set `set` that no command recorded on `cmd_list` since its
// last reset uses; allocated from `device` when the list has none to spare. False when the
// allocation fails.
bool TakeCommandListTable(reshade::api::command_list* cmd_list, reshade::api::device* device,
                          reshade::api::pipeline_layout layout, uint32_t set,
                          reshade::api::descriptor_table* out_table);

// Tables of a destroyed layout are never handed out again (a new layout may come to have its
// handle); each is freed once the command list that holds it no longer runs.
void RetireLayoutTables(reshade::api::pipeline_layout layout);

// Forgets every kept table without freeing one: recordings of the game may still use them, and
// the host frees them with their device. For the module's detach.
void ForgetCommandListTables();

// Host event handlers: a reset gives the list its tables back (and frees the retired ones), a
// destroy frees them all.
void OnResetCommandList(reshade::api::command_list* cmd_list);
void OnDestroyCommandList(reshade::api::command_list* cmd_list);

}  // namespace luxara::mods::shader
