// Runtime replacement: the shader details of each pipeline, replacement pipelines built from a
// copy of the game's subobjects, and their binding over the game's own.
#include <algorithm>
#include <string>

#include "host/binding.h"
#include "utils/log_text.h"
#include "utils/pipeline_layout.h"
#include "utils/pipeline_names.h"
#include "utils/shader.h"
#include "utils/shader_internal.h"
#include "utils/stage_bits.h"

namespace luxara::utils::shader {
namespace {

using pipeline::PipelineDetails;
using pipeline::PipelineKind;
using pipeline::ShaderHashEntry;
using pipeline::SubobjectCopy;

constexpr uint32_t kAllStages = stage_bits::kAll;
constexpr uint32_t kShaderStageBits = stage_bits::kShadersWithMesh;
constexpr uint32_t kGraphicsBits = stage_bits::kGraphicsWithMesh;

// The runtime replacement of `hash` for a pipeline made with `layout`, when it may take one.
std::optional<CodeSpan> RuntimeReplacement(const ShaderReplacementStore& store,
                                           reshade::api::device* device,
                                           reshade::api::pipeline_layout layout, uint32_t hash,
                                           const char* origin) {
  // Stays null when the table has no entry; AdmitReplacement refuses null code, so an unknown hash
  // and a refused program both come back as nullopt.
  CodeSpan found;
  store.runtime_replacements.Find({device, hash}, [&](const CodeSpan& code) { found = code; });
  return AdmitReplacement(device, layout, hash, found, origin);
}

// Copies the layout record's injection data into the details. When the layout is unknown or too
// short for the block, the defaults remain, and the null injection_layout makes CreationLayout
// fall back to the game's layout.
void CopyInjectionFields(PipelineShaderDetails& details) {
  if (details.layout.handle == 0 || pipeline_layout::Store() == nullptr) {
    return;
  }
  pipeline_layout::Store()->layouts.Find(
      details.layout.handle, [&](const pipeline_layout::PipelineLayoutData& data) {
        // A layout short of the block keeps the game's programs, which read none of it.
        if (!CarriesBlock(data)) {
          return;
        }
        details.injection_layout = data.injection_layout;
        // A negative index means no injected parameter; -1 becomes 0xFFFFFFFF, the same value the
        // field has by default.
        details.injection_index = static_cast<uint32_t>(data.injection_index);
        details.cbv_index = data.cbv_index;
        details.injection_offset = data.injection_offset;
        details.injection_count = data.injection_count;
        // The index is checked against the parameter list before use. A parameter that is not push
        // constants leaves the visibility at kVisibleToAll.
        if (data.injection_index >= 0 &&
            static_cast<size_t>(data.injection_index) < data.params.size()) {
          const auto& param = data.params[static_cast<size_t>(data.injection_index)];
          if (param.type == reshade::api::pipeline_layout_param_type::push_constants) {
            details.injection_visibility = static_cast<uint32_t>(param.push_constants.visibility);
          }
        }
        details.descriptor_push_locations.clear();
        details.descriptor_push_locations.insert(data.descriptor_push_locations.begin(),
                                                 data.descriptor_push_locations.end());
      });
}

// Exchanges the bytecode of the copy's subobject `index` for `code`.
void ExchangeCode(SubobjectCopy& copy, uint32_t index, const CodeSpan& code,
                  reshade::api::device* device) {
  copy.ReplaceShaderCode(index, code.code, code.size, UsesMainEntryPoint(device));
}

// Edits only the working copy and the stage mask; the caller creates the pipeline once every entry
// has been handled.
void BuildReplacementPipeline(PipelineShaderDetails& details, SubobjectCopy& copy,
                              const reshade::api::pipeline_subobject* subobjects, uint32_t count,
                              const ShaderHashEntry& entry, const CodeSpan& code,
                              bool bind_time_only) {
  // Leaving the copy empty makes the caller return without creating anything. Unless a
  // creation-time swap has set it, resolved stays false, and the work falls to
  // GetReplacementPipeline at bind time.
  if (bind_time_only) {
    return;
  }
  // The copy is made at the first swap and reused by later ones, so replacing both a vertex and a
  // pixel program yields one pipeline with both exchanged. Pipelines with nothing to replace never
  // pay for a copy.
  if (copy.empty()) {
    copy = SubobjectCopy(count, subobjects);
  }
  log_text::Log(host::kLogDebug, "utils::shader::BuildReplacementPipeline(Replacing ",
                log_text::Hash(entry.hash), ")");
  ExchangeCode(copy, entry.subobject_index, code, details.device);
  details.replaced_stages |= entry.stage;
}

void LogReplacingPipeline(const PipelineShaderDetails& details, const ShaderHashEntry& entry,
                          reshade::api::pipeline_subobject_type type) {
  log_text::Log(
      host::kLogDebug, "utils::shader::PipelineShaderDetails(Replacing pipeline for ",
      log_text::Hash(entry.hash), ", pipeline: ", log_text::Handle(details.pipeline.handle),
      ", index: ", std::to_string(entry.subobject_index),
      ", type: ", pipeline::SubobjectTypeName(type), ", stage: ",
      pipeline::PipelineStageName(static_cast<reshade::api::pipeline_stage>(entry.stage)), ")");
}

// Replacement programs read the injected block, so their pipeline is created against the layout
// that carries it when one is recorded, and against the game's layout otherwise.
reshade::api::pipeline_layout CreationLayout(reshade::api::pipeline_layout injection_layout,
                                             reshade::api::pipeline_layout layout) {
  return injection_layout.handle != 0 ? injection_layout : layout;
}

// A handle of 0 is the answer used here whenever there is no replacement to bind.
pipeline::BindAnswer Override(uint64_t handle) {
  return pipeline::BindAnswer::Bind({handle});
}

bool IsOwner() {
  return Registry().IsOwner();
}

// What GetReplacementPipeline copies out of the record under the shared lock.
struct Snapshot {
  // Serial and generation identify the record the snapshot came from; both are compared again
  // before a result is written back.
  uint64_t serial = 0;
  uint64_t generation = 0;
  bool resolved = false;
  ReplacementPipeline stored;
  reshade::api::device* device = nullptr;
  reshade::api::pipeline_layout layout{0};
  reshade::api::pipeline_layout injection_layout{0};
  SharedVector<ShaderHashEntry> hashes;
  // A deep copy, since the record may change or disappear once the lock is released and the build
  // still needs the subobjects.
  SubobjectCopy copy;
};

}  // namespace

// Goes through the hashed shaders once, gathers every runtime swap in a single subobject copy,
// then creates one pipeline from it. With no swap, or in bind-time-only mode, it returns details
// that hold no replacement pipeline.
PipelineShaderDetails MakePipelineShaderDetails(
    reshade::api::pipeline pipeline, reshade::api::device* device,
    reshade::api::pipeline_layout layout, const reshade::api::pipeline_subobject* subobjects,
    uint32_t count, const SharedVector<ShaderHashEntry>& hashes,
    const SharedVector<uint32_t>& replaced_at_creation) {
  PipelineShaderDetails details;
  details.pipeline = pipeline;
  details.device = device;
  details.layout = layout;
  // Must run before the creation below, which reads details.injection_layout.
  CopyInjectionFields(details);
  const ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr) {
    return details;
  }
  SubobjectCopy copy;
  for (const ShaderHashEntry& entry : hashes) {
    // The index comes from the hash list, not from this array, so it is bounds-checked before use;
    // a subobject without shader code has nothing to exchange.
    if (entry.subobject_index >= count ||
        pipeline::ShaderWithCode(subobjects[entry.subobject_index]) == nullptr) {
      continue;
    }
    const bool at_creation = std::find(replaced_at_creation.begin(), replaced_at_creation.end(),
                                       entry.subobject_index) != replaced_at_creation.end();
    // The game's pipeline was already created with the replacement bytecode for this subobject, so
    // it needs no runtime swap.
    if (at_creation) {
      details.resolved = true;
    } else if (const auto code = RuntimeReplacement(*store, device, layout, entry.hash,
                                                    "utils::shader::PipelineShaderDetails")) {
      BuildReplacementPipeline(details, copy, subobjects, count, entry, *code,
                               store->flags.bind_time_only != 0);
    }
    if (!copy.empty()) {
      LogReplacingPipeline(details, entry, subobjects[entry.subobject_index].type);
    }
  }
  // No runtime swap was prepared. If resolved is still false here, the first bind that reaches
  // GetReplacementPipeline settles the record.
  if (copy.empty()) {
    return details;
  }
  reshade::api::pipeline replacement{0};
  if (device->create_pipeline(CreationLayout(details.injection_layout, layout), copy.size(),
                              copy.data(), &replacement)) {
    details.replacement_pipeline = replacement;
    details.resolved = true;
  } else {
    host::LogMessage(host::kLogError,
                     "utils::shader::PipelineShaderDetails(Failed to replace pipeline)");
    // Clearing the mask keeps the record from claiming stages it has no pipeline for. This branch
    // does not set resolved, so an otherwise unresolved record is looked at again at bind time.
    details.replaced_stages = 0;
  }
  return details;
}

void OnInitPipeline(PipelineDetails& record, uint32_t subobject_count,
                    const reshade::api::pipeline_subobject* subobjects) {
  ShaderReplacementStore* store = Registry().Data();
  // Only the owner of the shared store goes on, so that several add-ons attached to it do not each
  // build a replacement for the same record.
  if (store == nullptr || !IsOwner()) {
    return;
  }
  PipelineShaderDetails details =
      MakePipelineShaderDetails(record.pipeline, record.device, record.layout, subobjects,
                                subobject_count, record.shader_hashes, record.replaced_at_creation);
  const pipeline::PipelineStore* pipelines = pipeline::Store();
  // GetReplacementPipeline can build later only from this copy; without it, an unresolved record
  // settles on having no replacement.
  if (pipelines != nullptr && pipelines->clone_subobjects && subobject_count != 0) {
    details.subobjects = SubobjectCopy(subobject_count, subobjects);
    details.shader_hashes = record.shader_hashes;
  }
  record.shader_details = std::move(details);
  if (store->flags.track_pipelines_by_shader != 0 && !record.shader_details.shader_hashes.empty()) {
    for (const ShaderHashEntry& entry : record.shader_hashes) {
      store->pipelines_by_shader.Upsert(
          {record.device, entry.hash},
          [&](SharedSet<uint64_t>& set, bool) { set.insert(record.pipeline.handle); });
    }
  }
}

namespace {

// A bind that the record alone does not answer. Out of line, so that the common bind, which it
// answers, saves no registers for the calls made here.
[[gnu::noinline]] pipeline::BindAnswer BindLookingFurther(reshade::api::pipeline_stage stages,
                                                          reshade::api::pipeline pipeline,
                                                          PipelineKind kind,
                                                          const pipeline::BoundRecord* record) {
  const ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr || store->flags.use_runtime == 0 || pipeline.handle == 0 || !IsOwner()) {
    return Override(0);
  }
  // The mask is what gets compared with the replaced stages. A bind of all stages is first
  // narrowed to those of the pipeline's kind, and a kind other than graphics or compute gets no
  // override. A partial bind that touches no shader stage, such as blend state alone, ends here
  // too.
  uint32_t mask = static_cast<uint32_t>(stages);
  if (mask == kAllStages) {
    if (kind == PipelineKind::kGraphics) {
      mask = kGraphicsBits;
    } else if (kind == PipelineKind::kCompute) {
      mask = stage_bits::kCompute;
    } else {
      return Override(0);
    }
  } else if ((mask & kShaderStageBits) == 0) {
    return Override(0);
  }
  // Without a bound record the full lookup runs, which may create the replacement during this
  // bind.
  if (record == nullptr) {
    const ReplacementPipeline replacement = GetReplacementPipeline(pipeline);
    const bool applies = replacement.found && (replacement.stages & mask) != 0;
    return Override(applies ? replacement.pipeline.handle : 0);
  }
  // The record cannot decide yet: either its runtime work is unfinished, or it names replaced
  // stages without a pipeline to bind for them.
  if (!record->resolved ||
      (record->replaced_stages != 0 && record->replacement_pipeline.handle == 0)) {
    return pipeline::BindAnswer::AskAgain();
  }
  // One shared stage is enough. If vertex and pixel are replaced, a bind of pixel alone gets the
  // replacement, while a bind whose mask holds neither gets 0.
  return Override((mask & record->replaced_stages) != 0 ? record->replacement_pipeline.handle : 0);
}

}  // namespace

pipeline::BindAnswer OnBindPipeline(reshade::api::command_list*,
                                    reshade::api::pipeline_stage stages,
                                    reshade::api::pipeline pipeline, PipelineKind kind,
                                    const pipeline::BoundRecord* record) {
  // Most binds are of pipelines that have nothing to replace: answered from the record alone.
  if (record != nullptr && record->resolved && record->replaced_stages == 0) [[likely]] {
    return Override(0);
  }
  return BindLookingFurther(stages, pipeline, kind, record);
}

// Works in three steps: copy what is needed out of the record, build the pipeline outside the
// record callbacks, then store it if the record is still the same and unresolved. Two threads may
// therefore build at once; the first to store wins and the other destroys its own.
ReplacementPipeline GetReplacementPipeline(reshade::api::pipeline pipeline) {
  const ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr) {
    return {};
  }
  Snapshot snapshot;
  const bool present = pipeline::FindPipeline(pipeline, [&](const PipelineDetails& record) {
    const PipelineShaderDetails& details = record.shader_details;
    snapshot.serial = record.serial;
    snapshot.generation = details.generation;
    snapshot.resolved = details.resolved;
    // Already settled, possibly with a null pipeline and no stages, so the costly copies below are
    // skipped.
    if (details.resolved) {
      snapshot.stored = {true, details.replacement_pipeline, details.replaced_stages};
      return;
    }
    snapshot.device = record.device;
    snapshot.layout = record.layout;
    snapshot.injection_layout = details.injection_layout;
    snapshot.hashes = record.shader_hashes;
    if (!details.subobjects.empty()) {
      snapshot.copy = SubobjectCopy(details.subobjects.size(), details.subobjects.data());
    }
  });
  if (!present) {
    return {};
  }
  if (snapshot.resolved) {
    return snapshot.stored;
  }
  // Collects only the stages actually exchanged. If just the pixel program has a replacement, the
  // mask holds the pixel bit alone, although the new pipeline also contains the game's vertex
  // program.
  uint32_t stages = 0;
  if (!snapshot.copy.empty()) {
    for (const ShaderHashEntry& entry : snapshot.hashes) {
      if (const auto code = RuntimeReplacement(*store, snapshot.device, snapshot.layout, entry.hash,
                                               "utils::shader::GetReplacementPipeline")) {
        ExchangeCode(snapshot.copy, entry.subobject_index, *code, snapshot.device);
        stages |= entry.stage;
      }
    }
  }
  reshade::api::pipeline created{0};
  // With no stage exchanged, nothing is created and the empty outcome is still stored below. A
  // failed creation returns before the store, leaving the record unresolved, so a later call tries
  // again.
  if (stages != 0 &&
      !snapshot.device->create_pipeline(CreationLayout(snapshot.injection_layout, snapshot.layout),
                                        snapshot.copy.size(), snapshot.copy.data(), &created)) {
    return {};
  }
  ReplacementPipeline result{true, created, stages};
  bool stored = false;
  pipeline::ModifyPipeline(pipeline, [&](PipelineDetails& record) {
    PipelineShaderDetails& details = record.shader_details;
    // The handle may by now belong to another pipeline, or the details may have been renewed;
    // storing would then attach a replacement built from outdated subobjects.
    if (record.serial != snapshot.serial || details.generation != snapshot.generation) {
      return;
    }
    // Another thread settled the record in the meantime, so its result is returned in place of
    // ours.
    if (details.resolved) {
      result = {true, details.replacement_pipeline, details.replaced_stages};
      return;
    }
    details.replacement_pipeline = created;
    details.replaced_stages = stages;
    // Set even when no stage was replaced, so that later binds take the short path in
    // OnBindPipeline instead of searching again.
    details.resolved = true;
    stored = true;
  });
  // A pipeline that was not stored has no owner and is destroyed here. The result is cleared only
  // if it still names that pipeline; one taken from the other thread's record stays valid to
  // return.
  if (!stored && created.handle != 0) {
    snapshot.device->destroy_pipeline(created);
    if (result.pipeline == created) {
      result = {};
    }
  }
  return result;
}

// Undoes what OnInitPipeline and GetReplacementPipeline left behind: the handle's entries in the
// per-shader sets and the replacement pipeline. The game's own pipeline is not destroyed here.
void OnDestroyPipeline(const PipelineDetails& details) {
  ShaderReplacementStore* store = Registry().Data();
  if (store == nullptr || !IsOwner()) {
    return;
  }
  if (store->flags.track_pipelines_by_shader != 0) {
    for (const ShaderHashEntry& entry : details.shader_hashes) {
      store->pipelines_by_shader.Modify(
          {details.device, entry.hash},
          [&](SharedSet<uint64_t>& set) { set.erase(details.pipeline.handle); });
    }
  }
  // The record owns its replacement, whether built at init or at first bind, and this is where it
  // is released. A null handle means none was built.
  const reshade::api::pipeline replacement = details.shader_details.replacement_pipeline;
  if (replacement.handle != 0 && details.device != nullptr) {
    details.device->destroy_pipeline(replacement);
  }
}

}  // namespace luxara::utils::shader
