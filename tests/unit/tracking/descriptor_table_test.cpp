// Descriptor tables allocated per layout parameter and cached, and the device's mirror of the
// game's descriptor writes.
#include "utils/descriptor_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/tracking/fakes.h"
#include "utils/use_reason.h"

namespace luxara::utils::descriptor_table {
namespace {

using ::testing::ElementsAre;
using testing::FakeDevice;
using testing::FreshHandle;
using ::testing::IsEmpty;

class DescriptorTableTest : public ::testing::Test {
 protected:
  // Tracking is requested before the attach, and the device is announced last. TearDown undoes the
  // attach and the device in reverse order.
  void SetUp() override {
    SetTrackDescriptors();
    Use(utils::kAttach);
    OnInitDevice(&device_);
  }
  void TearDown() override {
    OnDestroyDevice(&device_);
    Use(utils::kDetach);
  }
  FakeDevice device_;
};

TEST_F(DescriptorTableTest, LayoutTableIsAllocatedOnceAndCached) {
  const reshade::api::pipeline_layout layout{FreshHandle()};
  reshade::api::descriptor_table first{0};
  reshade::api::descriptor_table again{0};
  reshade::api::descriptor_table other{0};
  // Parameter 3 is asked for twice and parameter 0 once. The fake device gives a new handle per
  // allocation, so equal handles mean the second request came from the cache.
  ASSERT_TRUE(GetLayoutDescriptorTable(&device_, layout, 3, &first));
  ASSERT_TRUE(GetLayoutDescriptorTable(&device_, layout, 3, &again));
  ASSERT_TRUE(GetLayoutDescriptorTable(&device_, layout, 0, &other));
  EXPECT_NE(first.handle, 0u);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  // A null device, a zero layout and a null output each give false.
  EXPECT_FALSE(GetLayoutDescriptorTable(nullptr, layout, 0, &other));
  EXPECT_FALSE(GetLayoutDescriptorTable(&device_, {0}, 0, &other));
  EXPECT_FALSE(GetLayoutDescriptorTable(&device_, layout, 0, nullptr));

  // Destroying the layout releases its tables.
  OnDestroyPipelineLayout(&device_, layout);
  // Frees are checked in order: the table of parameter 0 goes before that of parameter 3, although
  // it was allocated later.
  EXPECT_THAT(device_.FreedTables(), ElementsAre(other, first));
}

TEST_F(DescriptorTableTest, DestroyingTheDeviceDropsItsCacheWithoutFreeing) {
  const reshade::api::pipeline_layout layout{FreshHandle()};
  reshade::api::descriptor_table first{0};
  ASSERT_TRUE(GetLayoutDescriptorTable(&device_, layout, 0, &first));
  OnDestroyDevice(&device_);
  // The cached table is forgotten without a call to free it on the device being destroyed.
  EXPECT_THAT(device_.FreedTables(), IsEmpty());
  reshade::api::descriptor_table fresh{0};
  OnInitDevice(&device_);
  ASSERT_TRUE(GetLayoutDescriptorTable(&device_, layout, 0, &fresh));
  // The fake's handle counter only moves forward, so a new handle shows that nothing cached
  // outlived the device.
  EXPECT_NE(fresh, first);
}

TEST_F(DescriptorTableTest, MirrorsUpdatesAndCopies) {
  const reshade::api::resource_view views[2] = {{0x51}, {0x52}};
  const reshade::api::buffer_range buffer{{0x60}, 16, 256};
  // The fake maps a table to the heap of the same number, with the binding as offset. The views
  // land in slots 2 and 3 and the buffer in slot 0, so the mirrored heap has 2 + 2 = 4 slots.
  const reshade::api::descriptor_table_update updates[2] = {
      {{0x1000}, 2, 0, 2, reshade::api::descriptor_type::texture_shader_resource_view, views},
      {{0x1000}, 0, 0, 1, reshade::api::descriptor_type::constant_buffer, &buffer}};
  EXPECT_FALSE(OnUpdateDescriptorTables(&device_, 2, updates));
  // Copies slots 2 and 3 of 0x1000 to binding 0 plus array offset 1 of 0x2000. They land in slots
  // 1 and 2, which makes that heap 3 slots long.
  const reshade::api::descriptor_table_copy copy{{0x1000}, 2, 0, {0x2000}, 0, 1, 2};
  EXPECT_FALSE(OnCopyDescriptorTables(&device_, 1, &copy));

  DeviceDescriptors* mirror = GetDeviceDescriptors(&device_);
  ASSERT_NE(mirror, nullptr);
  const auto& source = mirror->heaps.at(0x1000);
  ASSERT_EQ(source.size(), 4u);
  EXPECT_EQ(source[0].buffer.size, 256u);
  EXPECT_EQ(source[3].handle, 0x52u);
  const auto& dest = mirror->heaps.at(0x2000);
  ASSERT_EQ(dest.size(), 3u);
  EXPECT_EQ(dest[1].handle, 0x51u);
  EXPECT_EQ(dest[2].handle, 0x52u);
  EXPECT_EQ(dest[2].type, reshade::api::descriptor_type::texture_shader_resource_view);
}

}  // namespace
}  // namespace luxara::utils::descriptor_table
