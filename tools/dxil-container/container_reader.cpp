#include "tools/dxil-container/container_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/dxil-container/byte_cursor.h"

namespace luxara::dxil {
namespace {

// Magic, digest, two 16-bit version words, total size and part count.
constexpr size_t kHeaderSize = 32;
constexpr size_t kPartHeaderSize = 8;
constexpr char kMagic[4] = {'D', 'X', 'B', 'C'};

std::string Number(uint64_t value) {
  return std::to_string(value);
}

std::string ReadHeader(std::span<const uint8_t> bytes, Container& container) {
  if (bytes.size() < kHeaderSize) {
    return "truncated header: " + Number(bytes.size()) + " bytes, the header takes " +
           Number(kHeaderSize);
  }
  if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
    return "bad magic: the container does not start with \"DXBC\"";
  }
  container.digest = StoredDigest(bytes);
  const uint32_t version = WordAt(bytes, 20);
  container.major_version = static_cast<uint16_t>(version & 0xFFFF);
  container.minor_version = static_cast<uint16_t>(version >> 16);
  if (container.major_version != 1 || container.minor_version != 0) {
    return "unknown container version " + Number(container.major_version) + "." +
           Number(container.minor_version) + " (1.0 expected)";
  }
  container.total_size = WordAt(bytes, 24);
  if (container.total_size != bytes.size()) {
    return "total size " + Number(container.total_size) + " differs from the " +
           Number(bytes.size()) + " bytes given";
  }
  return {};
}

std::string PartName(const Part& part, size_t index) {
  return "part " + Number(index) + " (" + FourCcText(part.fourcc) + ")";
}

std::string ReadPartTable(std::span<const uint8_t> bytes, Container& container) {
  const uint64_t count = WordAt(bytes, 28);
  const uint64_t table_end = kHeaderSize + 4 * count;
  if (table_end > bytes.size()) {
    return "part table of " + Number(count) + " entries runs past the end (" +
           Number(bytes.size()) + " bytes)";
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = WordAt(bytes, kHeaderSize + 4 * i);
    if (offset < table_end || uint64_t{offset} + kPartHeaderSize > bytes.size()) {
      return "part " + Number(i) + " offset " + Number(offset) + " out of range (parts lie from " +
             Number(table_end) + " to " + Number(bytes.size()) + ")";
    }
    Part part{WordAt(bytes, offset), offset, {}};
    const uint64_t size = WordAt(bytes, offset + 4);
    if (size > bytes.size() - offset - kPartHeaderSize) {
      return PartName(part, i) + " of " + Number(size) + " bytes at offset " + Number(offset) +
             " runs past the end (" + Number(bytes.size()) + " bytes)";
    }
    part.data = bytes.subspan(offset + kPartHeaderSize, size);
    container.parts.push_back(part);
  }
  return {};
}

std::string CheckNoOverlap(const std::vector<Part>& parts) {
  std::vector<size_t> order(parts.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return parts[a].offset < parts[b].offset; });
  for (size_t i = 1; i < order.size(); ++i) {
    const Part& before = parts[order[i - 1]];
    const Part& after = parts[order[i]];
    const uint64_t before_end = uint64_t{before.offset} + kPartHeaderSize + before.data.size();
    if (before_end > after.offset) {
      return PartName(before, order[i - 1]) + " overlaps " + PartName(after, order[i]);
    }
  }
  return {};
}

// The one part with this code: a program has exactly one.
std::string FindOnePart(const std::vector<Part>& parts, uint32_t fourcc, const Part*& found) {
  found = nullptr;
  for (const Part& part : parts) {
    if (part.fourcc != fourcc) {
      continue;
    }
    if (found != nullptr) {
      return "more than one " + FourCcText(fourcc) + " part";
    }
    found = &part;
  }
  return found == nullptr ? "missing " + FourCcText(fourcc) + " part" : std::string();
}

std::string CheckDigest(std::span<const uint8_t> bytes, const Digest& stored) {
  const Digest computed = ComputeDigest(bytes);
  if (stored == computed) {
    return {};
  }
  if (stored == Digest{}) {
    return "unsigned: the digest is all zeros (computed " + DigestText(computed) + ")";
  }
  return "wrong digest: stored " + DigestText(stored) + ", computed " + DigestText(computed);
}

std::string ReadParts(Container& container) {
  const Part* program = nullptr;
  const Part* state = nullptr;
  std::string fault = FindOnePart(container.parts, kProgramPart, program);
  if (fault.empty()) {
    fault = FindOnePart(container.parts, kPipelineStatePart, state);
  }
  if (fault.empty()) {
    fault = ReadProgramPart(program->data, container.program);
    if (!fault.empty()) {
      fault = "DXIL part: " + fault;
    }
  }
  if (fault.empty()) {
    fault = ReadPipelineStatePart(state->data, container.pipeline_state);
    if (!fault.empty()) {
      fault = "PSV0 part: " + fault;
    }
  }
  return fault;
}

}  // namespace

std::string FourCcText(uint32_t fourcc) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(fourcc >> (8 * i));
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

ReadResult ReadContainer(std::span<const uint8_t> bytes, DigestCheck digest_check) {
  ReadResult result;
  Container& container = result.container;
  result.fault = ReadHeader(bytes, container);
  if (result.fault.empty()) {
    result.fault = ReadPartTable(bytes, container);
  }
  if (result.fault.empty()) {
    result.fault = CheckNoOverlap(container.parts);
  }
  if (result.fault.empty()) {
    result.fault = ReadParts(container);
  }
  if (result.fault.empty() && digest_check == DigestCheck::kVerify) {
    result.fault = CheckDigest(bytes, container.digest);
  }
  return result;
}

}  // namespace luxara::dxil
