// The container reader on containers built here: a sound one decodes in full, and each kind of
// damage (a table of them) is refused with its own reason.
#include "tools/dxil-container/container_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/dxil/container_builder.h"
#include "tools/dxil-container/container_seal.h"

namespace luxara::testing {
namespace {

using dxil::DigestCheck;
using dxil::ReadContainer;
using dxil::ResourceClass;
using ::testing::StartsWith;

// Offsets in the builder's default container: five parts after a table ending at 52.
constexpr size_t kPartTable = 32;
// Parts are numbered in the builder's order: SFI0, ISG1, OSG1, PSV0, DXIL. The same number indexes
// both `builder.parts` and the finished part table, so a change to the builder's order or part
// count shifts these constants and the literal offsets in the cases below.
constexpr size_t kPsvPart = 3;
constexpr size_t kProgramPart = 4;

// Looks the offset up in the part table instead of assuming it: each entry is one 4-byte word, so
// index 4 reads the word at 32 + 16 = 48, which holds 272 in the default container. The index must
// be below the container's part count.
size_t PartOffset(const std::vector<uint8_t>& bytes, size_t index) {
  return GetWord(bytes, kPartTable + 4 * index);
}

TEST(ContainerReader, DecodesEveryPieceOfASoundContainer) {
  const std::vector<uint8_t> bytes = ContainerBuilder().Bytes();
  const dxil::ReadResult read = ReadContainer(bytes, DigestCheck::kVerify);
  ASSERT_TRUE(read.ok()) << read.fault;
  const dxil::Container& container = read.container;
  EXPECT_EQ(container.total_size, bytes.size());
  EXPECT_EQ(container.major_version, 1);
  EXPECT_EQ(container.minor_version, 0);
  std::vector<std::string> codes;
  for (const dxil::Part& part : container.parts) {
    codes.push_back(dxil::FourCcText(part.fourcc));
  }
  // The comparison fixes the order as well as the set, since the index constants above rely on it.
  EXPECT_EQ(codes, (std::vector<std::string>{"SFI0", "ISG1", "OSG1", "PSV0", "DXIL"}));
  EXPECT_EQ(container.parts[kProgramPart].offset, PartOffset(bytes, kProgramPart));
  EXPECT_EQ(container.program.shader_kind, 5u);
  EXPECT_EQ(container.program.shader_model_major, 6u);
  EXPECT_EQ(container.program.shader_model_minor, 6u);
  EXPECT_EQ(container.program.dxil_version, 0x106u);
  ASSERT_EQ(container.program.bitcode.size(), 16u);
  EXPECT_EQ(container.program.bitcode[0], 'B');
  // Compares addresses, not contents: the bitcode is a view into the last 16 bytes of the caller's
  // buffer. The buffer must therefore outlive the container that was read from it.
  EXPECT_EQ(container.program.bitcode.data(), bytes.data() + bytes.size() - 16);

  const dxil::PipelineState& state = container.pipeline_state;
  EXPECT_EQ(state.shader_stage, dxil::kComputeStage);
  EXPECT_EQ(state.thread_group, (std::array<uint32_t, 3>{8, 8, 1}));
  ASSERT_EQ(state.bindings.size(), 4u);
  const ResourceClass classes[] = {ResourceClass::kConstantBuffer, ResourceClass::kSampler,
                                   ResourceClass::kShaderResource, ResourceClass::kUnorderedAccess};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(state.bindings[i].resource_class, classes[i]) << i;
  }
  // The third binding spans two registers, 5 and 6, so a reader that took one field for both
  // bounds would be caught here.
  EXPECT_EQ(state.bindings[2].lower_register, 5u);
  EXPECT_EQ(state.bindings[2].upper_register, 6u);
  EXPECT_EQ(state.bindings[2].kind, 4u);
}

TEST(ContainerReader, ReadsEveryResourceTypeIntoItsClassAndAnUnsizedArray) {
  ContainerBuilder builder;
  std::vector<BindingRecord> records;
  for (uint32_t type = 1; type <= 9; ++type) {
    // The fields are type, space, lower register, upper register and kind. The space repeats the
    // type so that each decoded binding can be matched to its own record, and type 3 alone gets
    // the unbounded upper register.
    records.push_back({type, type, 0, type == 3 ? dxil::kUnboundedRegister : type, 0});
  }
  builder.parts[kPsvPart].data = ContainerBuilder::PipelineStateData(records, 64, 1, 1);
  const dxil::ReadResult read = ReadContainer(builder.Bytes(), DigestCheck::kVerify);
  ASSERT_TRUE(read.ok()) << read.fault;
  std::string letters;
  for (const dxil::ResourceBinding& binding : read.container.pipeline_state.bindings) {
    letters += dxil::RegisterLetter(binding.resource_class);
    EXPECT_EQ(binding.space, binding.type);
  }
  // One letter per type in ascending order: type 1 is a sampler, 2 a constant buffer, 3 to 5 are
  // shader resources and 6 to 9 unordered access. Type 3 lands at index 2, which is where the
  // unbounded upper register is looked for.
  EXPECT_EQ(letters, "sbtttuuuu");
  EXPECT_EQ(read.container.pipeline_state.bindings[2].upper_register, dxil::kUnboundedRegister);
}

// The first versions of PSV0: 16-byte binding records carry no kind, and runtime information
// shorter than 48 bytes no thread-group size.
TEST(ContainerReader, ReadsTheShorterRecordsOfEarlierVersions) {
  std::vector<uint8_t> data;
  // The leading word is the size of the runtime information that follows. 36 is the smallest size
  // the reader takes; the table of malformed cases has 24 refused as too short.
  AppendWord(data, 36);
  std::vector<uint8_t> info(36, 0);
  // The shader stage is the byte at offset 24 of the runtime information, and 5 is the compute
  // stage that the default container also carries.
  info[24] = 5;
  data.insert(data.end(), info.begin(), info.end());
  // One record of 16 bytes follows, four words holding type 6, space 0 and registers 1 to 1. With
  // no fifth word there is no kind to read, so the reader must report 0 rather than take the next
  // word, the string table's size, for it.
  AppendWord(data, 1);
  AppendWord(data, 16);
  for (uint32_t word : {6u, 0u, 1u, 1u}) {
    AppendWord(data, word);
  }
  // The string table is its byte count followed by its bytes, and the semantic index table after
  // it is just a count of 0. A reader that stepped wrongly over the short records would misread
  // these closing sizes.
  AppendWord(data, 4);
  data.insert(data.end(), {'m', 'a', 'i', 'n'});
  AppendWord(data, 0);
  ContainerBuilder builder;
  builder.parts[kPsvPart].data = data;
  const dxil::ReadResult read = ReadContainer(builder.Bytes(), DigestCheck::kVerify);
  ASSERT_TRUE(read.ok()) << read.fault;
  EXPECT_FALSE(read.container.pipeline_state.thread_group.has_value());
  ASSERT_EQ(read.container.pipeline_state.bindings.size(), 1u);
  EXPECT_EQ(read.container.pipeline_state.bindings[0].kind, 0u);
  EXPECT_EQ(read.container.pipeline_state.bindings[0].lower_register, 1u);
}

// One row of the table. Damage can be done at two stages: `build` changes the parts before they
// are laid out, so offsets, sizes and digest follow the change, while `edit` changes finished
// bytes and can make the header or part table disagree with the contents.
struct MalformedCase {
  const char* name;
  // Null means the default container is laid out unchanged.
  std::function<void(ContainerBuilder&)> build;
  // Applied to the laid-out bytes; the digest is then written again unless `keep_digest`.
  std::function<void(std::vector<uint8_t>&)> edit;
  const char* fault;  // the start of the reason
  // Set on the rows where a stale digest is part of the damage; elsewhere the digest is renewed so
  // that it cannot be the reason for refusal.
  bool keep_digest = false;
  // When false the container is laid out without a digest, and BuildCase does not write one after
  // `edit` either.
  bool sealed = true;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter.
// Otherwise it would print the struct's raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) {
  *out << c.name;
}

// The offset counts from the start of the part's data, after its 8-byte header. In the default
// PSV0, for example, 4 size bytes and 48 of runtime information put the binding count at 52 and
// the record size at 56.
void EditPart(ContainerBuilder& builder, size_t part, size_t offset, uint32_t value) {
  PutWord(builder.parts[part].data, offset, value);
}

// The expected texts hold numbers from the default layout: parts at 52, 68, 84, 100 and 272, 320
// bytes in all. Giving part 1 a size of 16 makes it end at 68 + 8 + 16 = 92, past part 2's start
// at 84. A DXIL size of 41 ends at 321, one byte too far. The huge values guard against 32-bit
// wraparound: 0x40000000 records of 24 bytes come to a multiple of 2^32, which would wrap to 0 and
// seem to fit.
const MalformedCase kMalformed[] = {
    {"a header cut short", nullptr, [](auto& b) { b.resize(31); },
     "truncated header: 31 bytes, the header takes 32"},
    {"a wrong magic", nullptr, [](auto& b) { b[3] = 'D'; },
     "bad magic: the container does not start with \"DXBC\""},
    {"an unknown container version", nullptr, [](auto& b) { PutWord(b, 20, 2); },
     "unknown container version 2.0 (1.0 expected)"},
    {"a container cut short", nullptr, [](auto& b) { b.resize(300); },
     "total size 320 differs from the 300 bytes given"},
    {"bytes after the container's end", nullptr, [](auto& b) { b.push_back(0); },
     "total size 320 differs from the 321 bytes given"},
    {"a part table past the end", nullptr, [](auto& b) { PutWord(b, 28, 100); },
     "part table of 100 entries runs past the end (320 bytes)"},
    {"a part table of 2^32 - 1 entries", nullptr, [](auto& b) { PutWord(b, 28, 0xFFFFFFFF); },
     "part table of 4294967295 entries runs past the end (320 bytes)"},
    {"a part offset past the end", nullptr,
     [](auto& b) { PutWord(b, kPartTable + 16, 0xFFFFFFFC); },
     "part 4 offset 4294967292 out of range (parts lie from 52 to 320)"},
    {"a part offset inside the part table", nullptr, [](auto& b) { PutWord(b, kPartTable, 40); },
     "part 0 offset 40 out of range (parts lie from 52 to 320)"},
    {"a part header that does not fit before the end", nullptr,
     [](auto& b) { PutWord(b, kPartTable + 16, 316); },
     "part 4 offset 316 out of range (parts lie from 52 to 320)"},
    {"an oversized part", nullptr,
     [](auto& b) { PutWord(b, PartOffset(b, kPsvPart) + 4, 0xFFFFFFFF); },
     "part 3 (PSV0) of 4294967295 bytes at offset 100 runs past the end (320 bytes)"},
    {"a part one byte too long", nullptr,
     [](auto& b) { PutWord(b, PartOffset(b, kProgramPart) + 4, 41); },
     "part 4 (DXIL) of 41 bytes at offset 272 runs past the end (320 bytes)"},
    {"a part that runs into the next", nullptr, [](auto& b) { PutWord(b, 68 + 4, 16); },
     "part 1 (ISG1) overlaps part 2 (OSG1)"},
    {"two parts at one offset", nullptr, [](auto& b) { PutWord(b, kPartTable + 4, 52); },
     "part 0 (SFI0) overlaps part 1 (SFI0)"},
    {"no DXIL part", [](ContainerBuilder& c) { c.parts.pop_back(); }, nullptr, "missing DXIL part"},
    {"no PSV0 part", [](ContainerBuilder& c) { c.parts.erase(c.parts.begin() + kPsvPart); },
     nullptr, "missing PSV0 part"},
    {"two DXIL parts", [](ContainerBuilder& c) { c.parts.push_back(c.parts[kProgramPart]); },
     nullptr, "more than one DXIL part"},
    {"two PSV0 parts", [](ContainerBuilder& c) { c.parts.push_back(c.parts[kPsvPart]); }, nullptr,
     "more than one PSV0 part"},
    {"a program header cut short",
     [](ContainerBuilder& c) { c.parts[kProgramPart].data.resize(20); }, nullptr,
     "DXIL part: truncated program header: 20 bytes, 24 needed"},
    {"a program size that is not the part's",
     [](ContainerBuilder& c) { EditPart(c, kProgramPart, 4, 99); }, nullptr,
     "DXIL part: program size of 99 words differs from the part's 40 bytes"},
    {"a bitcode header without \"DXIL\"",
     [](ContainerBuilder& c) { c.parts[kProgramPart].data[8] = 'X'; }, nullptr,
     "DXIL part: the bitcode header does not start with \"DXIL\""},
    {"bitcode larger than the part",
     [](ContainerBuilder& c) { EditPart(c, kProgramPart, 20, 0xFFFFFFF0); }, nullptr,
     "DXIL part: bitcode at offset 16 of 4294967280 bytes does not fit the part's 32 bytes"},
    {"bitcode starting past the part",
     [](ContainerBuilder& c) { EditPart(c, kProgramPart, 16, 0xFFFFFFF0); }, nullptr,
     "DXIL part: bitcode at offset 4294967280 of 16 bytes does not fit"},
    {"bitcode starting inside its own header",
     [](ContainerBuilder& c) { EditPart(c, kProgramPart, 16, 8); }, nullptr,
     "DXIL part: bitcode at offset 8 of 16 bytes does not fit"},
    {"bitcode without LLVM's magic",
     [](ContainerBuilder& c) { c.parts[kProgramPart].data[25] = 0; }, nullptr,
     "DXIL part: the bitcode does not start with LLVM's bitcode magic"},
    {"empty bitcode",
     [](ContainerBuilder& c) { c.parts[kProgramPart].data = ContainerBuilder::ProgramData(0); },
     nullptr, "DXIL part: the bitcode does not start with LLVM's bitcode magic"},
    {"an empty PSV0", [](ContainerBuilder& c) { c.parts[kPsvPart].data.clear(); }, nullptr,
     "PSV0 part: truncated before the runtime information"},
    {"runtime information past the part's end",
     [](ContainerBuilder& c) { EditPart(c, kPsvPart, 0, 1000); }, nullptr,
     "PSV0 part: runtime information of 1000 bytes runs past the part's end"},
    {"runtime information without the shader stage",
     [](ContainerBuilder& c) {
       std::vector<uint8_t>& data = c.parts[kPsvPart].data;
       // The declared size and the bytes are cut together. Lowering the size alone would leave 24
       // stray bytes to be taken for the binding count and what follows it.
       PutWord(data, 0, 24);
       // Removes data bytes 28 to 51, so the binding count directly follows the shortened runtime
       // information and its size stays the only thing wrong.
       data.erase(data.begin() + 4 + 24, data.begin() + 4 + 48);
     },
     nullptr, "PSV0 part: runtime information of 24 bytes is shorter than the 36"},
    {"PSV0 ending after the runtime information",
     [](ContainerBuilder& c) { c.parts[kPsvPart].data.resize(52); }, nullptr,
     "PSV0 part: truncated before the binding count"},
    {"binding records past the part's end",
     [](ContainerBuilder& c) { EditPart(c, kPsvPart, 52, 0x40000000); }, nullptr,
     "PSV0 part: 1073741824 binding records of 24 bytes run past the part's end"},
    {"binding records of 2^32 - 1 bytes",
     [](ContainerBuilder& c) { EditPart(c, kPsvPart, 56, 0xFFFFFFFF); }, nullptr,
     "PSV0 part: 4 binding records of 4294967295 bytes run past the part's end"},
    {"binding records too small to hold a register range",
     [](ContainerBuilder& c) { EditPart(c, kPsvPart, 56, 12); }, nullptr,
     "PSV0 part: binding records of 12 bytes, at least 16 expected"},
    {"a binding of an unknown resource type",
     [](ContainerBuilder& c) {
       // Type 10 is the first value above the known types 1 to 9.
       c.parts[kPsvPart].data = ContainerBuilder::PipelineStateData({{10, 0, 0, 0, 0}}, 8, 8, 1);
     },
     nullptr, "PSV0 part: binding 0 has unknown resource type 10"},
    {"a binding whose lower register is above its upper",
     [](ContainerBuilder& c) {
       // The first record is valid, so the reason has to name binding 1. This shows that the
       // reader checks past the first record and reports the right index.
       c.parts[kPsvPart].data =
           ContainerBuilder::PipelineStateData({{2, 0, 1, 1, 0}, {3, 0, 7, 5, 0}}, 8, 8, 1);
     },
     nullptr, "PSV0 part: binding 1 has lower register 7 above its upper register 5"},
    {"PSV0 ending before the string table",
     [](ContainerBuilder& c) { c.parts[kPsvPart].data.resize(c.parts[kPsvPart].data.size() - 8); },
     nullptr, "PSV0 part: truncated before the string table"},
    {"a string table past the part's end",
     [](ContainerBuilder& c) {
       std::vector<uint8_t>& data = c.parts[kPsvPart].data;
       // The default PSV0 ends with two zero words, the string table's size and the semantic index
       // count. The word 8 bytes from the end is the string size, and only 4 bytes follow it, far
       // fewer than the 100 claimed.
       PutWord(data, data.size() - 8, 100);
     },
     nullptr, "PSV0 part: the string table of 100 x 1 bytes runs past the part's end"},
    {"a semantic index table past the part's end",
     [](ContainerBuilder& c) {
       std::vector<uint8_t>& data = c.parts[kPsvPart].data;
       // The last word counts 4-byte entries. 0x40000000 x 4 is exactly 2^32, so a 32-bit product
       // would be 0 and the table would appear to fit.
       PutWord(data, data.size() - 4, 0x40000000);
     },
     nullptr, "PSV0 part: the semantic index table of 1073741824 x 4 bytes runs past"},
    {"signature elements counted but absent",
     [](ContainerBuilder& c) { c.parts[kPsvPart].data[4 + 29] = 2; }, nullptr,
     "PSV0 part: truncated before the signature element size"},
    {"no digest", nullptr, nullptr, "unsigned: the digest is all zeros (computed ", false, false},
    {"a digest with one bit changed", nullptr, [](auto& b) { b[4] ^= 1; }, "wrong digest: stored ",
     true},
    {"a byte changed after sealing", nullptr, [](auto& b) { b.back() ^= 0x80; },
     "wrong digest: stored ", true},
    {"the version changed after sealing", nullptr, [](auto& b) { b[20] ^= 1; },
     "unknown container version 0.0", true},
};

class MalformedContainer : public ::testing::TestWithParam<MalformedCase> {};

// Runs a row's two stages in order: `build` on the parts, layout with or without a digest, then
// `edit` on the bytes. Both parameterized tests go through here, so they see the same damaged
// container.
std::vector<uint8_t> BuildCase(const MalformedCase& c) {
  ContainerBuilder builder;
  if (c.build) {
    c.build(builder);
  }
  std::vector<uint8_t> bytes = builder.Bytes(c.sealed);
  if (c.edit) {
    c.edit(bytes);
    if (!c.keep_digest && c.sealed) {
      // Without a fresh digest, an edited container would carry a digest fault besides the one the
      // row is about, and the row could no longer show that its own fault is enough for refusal.
      dxil::WriteDigest(bytes);
    }
  }
  return bytes;
}

TEST_P(MalformedContainer, IsRefusedWithItsReason) {
  const MalformedCase& c = GetParam();
  const std::vector<uint8_t> bytes = BuildCase(c);
  const dxil::ReadResult read = ReadContainer(bytes, DigestCheck::kVerify);
  // Only the start is compared, so a row can leave out a tail that is tedious to state, such as
  // the digest computed for an unsigned container.
  EXPECT_THAT(read.fault, StartsWith(c.fault));
}

// Sealing mends a missing or stale digest and nothing else: any other fault stays refused, and
// the refused container is left untouched.
TEST_P(MalformedContainer, IsSealedOnlyWhenTheDigestIsAllThatIsWrong) {
  const MalformedCase& c = GetParam();
  std::vector<uint8_t> bytes = BuildCase(c);
  const std::string fault = c.fault;
  // The expected reason decides which way a row goes. The row that changes the version after
  // sealing also has a stale digest, but its reason is the version, so it belongs with those that
  // must stay refused.
  if (fault.starts_with("unsigned") || fault.starts_with("wrong digest")) {
    EXPECT_EQ(dxil::SealContainer(bytes), "");
    // The reader is asked again because an empty result from sealing does not by itself show that
    // the digest written is the one the reader computes.
    EXPECT_TRUE(ReadContainer(bytes, DigestCheck::kVerify).ok());
    return;
  }
  // SealContainer works in place, so a copy is needed to show that a refusal wrote nothing.
  const std::vector<uint8_t> before = bytes;
  EXPECT_THAT(dxil::SealContainer(bytes), StartsWith(c.fault));
  EXPECT_EQ(bytes, before) << "a refused container was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedContainer, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so "two DXIL parts" becomes "two_DXIL_parts". Names must also
                           // stay distinct after the replacement.
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             // The cast matters because std::isalnum is undefined for negative
                             // values, which a plain char may hold.
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

TEST(ContainerSeal, WritesTheDigestThatTheReaderVerifies) {
  std::vector<uint8_t> bytes = ContainerBuilder().Bytes(false);
  ASSERT_THAT(ReadContainer(bytes, DigestCheck::kVerify).fault, StartsWith("unsigned"));
  // With the digest ignored the same bytes are accepted, so the missing digest is their only fault
  // and sealing has nothing else to object to.
  ASSERT_TRUE(ReadContainer(bytes, DigestCheck::kIgnore).ok());
  EXPECT_EQ(dxil::SealContainer(bytes), "");
  EXPECT_EQ(dxil::StoredDigest(bytes), dxil::ComputeDigest(bytes));
  EXPECT_TRUE(ReadContainer(bytes, DigestCheck::kVerify).ok());
  // A second sealing must give the same bytes, which holds only if the digest does not depend on
  // the digest already stored.
  const std::vector<uint8_t> sealed = bytes;
  EXPECT_EQ(dxil::SealContainer(bytes), "");
  EXPECT_EQ(bytes, sealed) << "sealing twice changed the container";
}

}  // namespace
}  // namespace luxara::testing
