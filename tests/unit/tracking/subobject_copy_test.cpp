// Deep copies of subobject arrays: every type's data is the copy's own (so the game may free
// its memory), entry points and semantics included; the game's pointers stay for unknown types.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/tracking/fakes.h"
#include "utils/pipeline_subobjects.h"

namespace luxara::utils::pipeline {
namespace {

using reshade::api::input_element;
using reshade::api::pipeline_subobject;
using reshade::api::pipeline_subobject_type;
using reshade::api::shader_desc;

// Each source block is filled, copied, then overwritten, and the checks read only through
// copy.data(). A copy that still pointed into a source buffer would show the zeros or x's written
// afterwards.
TEST(SubobjectCopy, OwnsEveryDataBlockOfKnownTypes) {
  std::vector<uint8_t> code = testing::Program(7);
  std::string entry = "CSMain";
  shader_desc shader{code.data(), code.size(), entry.c_str(), 0, nullptr, nullptr};
  std::string semantic = "TEXCOORD";
  // The second element has no semantic name, so the string duplication must pass null through
  // rather than read it.
  input_element elements[2] = {{0, semantic.c_str(), 0, {}, 0, 0, 16, 0},
                               {1, nullptr, 1, {}, 0, 8, 16, 0}};
  uint8_t blend[268] = {};
  // The marker sits in the last of the 268 bytes, so a block copied too short would lose it.
  blend[267] = 0x5A;
  uint32_t formats[2] = {10, 24};
  int unknown_data = 3;
  const pipeline_subobject source[] = {
      {pipeline_subobject_type::compute_shader, 1, &shader},
      {pipeline_subobject_type::input_layout, 2, elements},
      {pipeline_subobject_type::blend_state, 1, blend},
      {pipeline_subobject_type::render_target_formats, 2, formats},
      {static_cast<pipeline_subobject_type>(40), 1, &unknown_data},
  };
  SubobjectCopy copy(5, source);
  // The game's memory changes after the call.
  const std::vector<uint8_t> original = code;
  // Refilling at the same size overwrites the bytes in place, so shader.code stays a valid pointer
  // but now leads to zeros. The comparison below therefore needs the snapshot taken just before.
  code.assign(code.size(), 0);
  entry = "xxxxxx";
  semantic = "XXXXXXXX";
  blend[267] = 0;
  formats[1] = 0;

  // A fatal check, because the lines below index entries 0 to 4.
  ASSERT_EQ(copy.size(), 5u);
  const auto* copied_shader = static_cast<const shader_desc*>(copy.data()[0].data);
  ASSERT_NE(copied_shader, &shader);
  EXPECT_EQ(std::memcmp(copied_shader->code, original.data(), original.size()), 0);
  EXPECT_STREQ(copied_shader->entry_point, "CSMain");
  const auto* copied_elements = static_cast<const input_element*>(copy.data()[1].data);
  EXPECT_STREQ(copied_elements[0].semantic, "TEXCOORD");
  EXPECT_EQ(copied_elements[1].semantic, nullptr);
  EXPECT_EQ(copied_elements[1].offset, 8u);
  EXPECT_EQ(static_cast<const uint8_t*>(copy.data()[2].data)[267], 0x5A);
  EXPECT_EQ(static_cast<const uint32_t*>(copy.data()[3].data)[1], 24u);
  // With a type it does not know, the copy cannot tell how large the data is, so the source
  // pointer itself must come back.
  EXPECT_EQ(copy.data()[4].data, &unknown_data);
}

TEST(SubobjectCopy, EmptyEntryPointBecomesNullAndReplacementOwnsItsCode) {
  std::vector<uint8_t> code = testing::Program(8);
  shader_desc shader{code.data(), code.size(), "", 0, nullptr, nullptr};
  const pipeline_subobject source{pipeline_subobject_type::pixel_shader, 1, &shader};
  SubobjectCopy copy(1, &source);
  EXPECT_EQ(static_cast<const shader_desc*>(copy.data()[0].data)->entry_point, nullptr);

  const std::vector<uint8_t> replacement = testing::Program(9, 64);
  // The last argument is true here, and the entry point, null until now, is expected to read
  // "main" afterwards.
  ASSERT_TRUE(copy.ReplaceShaderCode(0, replacement.data(), replacement.size(), true));
  const auto* replaced = static_cast<const shader_desc*>(copy.data()[0].data);
  EXPECT_NE(replaced->code, replacement.data());
  EXPECT_EQ(replaced->code_size, 64u);
  EXPECT_STREQ(replaced->entry_point, "main");
  // Index 1 is one past the only subobject, so the call must refuse it and return false.
  EXPECT_FALSE(copy.ReplaceShaderCode(1, replacement.data(), replacement.size(), false));
}

TEST(SubobjectCopy, PlainArrayFormRoundTrips) {
  std::vector<uint8_t> code = testing::Program(10);
  shader_desc shader{code.data(), code.size(), "main", 0, nullptr, nullptr};
  const pipeline_subobject source{pipeline_subobject_type::vertex_shader, 1, &shader};
  pipeline_subobject* clone = ClonePipelineSubobjects(&source, 1);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone[0].data, source.data);
  EXPECT_STREQ(static_cast<const shader_desc*>(clone[0].data)->entry_point, "main");
  // The clone is released only after its last read, with the same count it was made with.
  DestroyPipelineSubobjects(clone, 1);
}

}  // namespace
}  // namespace luxara::utils::pipeline
