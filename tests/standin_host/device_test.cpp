#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_host.hpp"

namespace {

using host::Format;
using host::MemoryHeap;
using host::Resource;
using host::ResourceUsage;
using standin::Check;

// Levels, layers and samples stay at ResourceDesc's defaults, which the device accepts. The
// refusal test changes them to provoke messages.
host::ResourceDesc texture_desc(uint32_t width, uint32_t height, Format format = Format::r8g8b8a8_unorm,
                                MemoryHeap heap = MemoryHeap::gpu_only)
{
    host::ResourceDesc desc;
    desc.type = host::ResourceType::texture_2d;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.heap = heap;
    desc.usage = ResourceUsage::shader_resource;
    return desc;
}

host::ResourceViewDesc view_desc(Format format = Format::r8g8b8a8_unorm)
{
    host::ResourceViewDesc desc;
    desc.type = host::ResourceViewType::texture_2d;
    desc.format = format;
    return desc;
}

class DeviceTest : public testing::Test {
protected:
    // Expects success and a non-zero handle, so a test fails where the creation failed rather than
    // later.
    Resource create(const host::ResourceDesc& desc, ResourceUsage state, const host::SubresourceData* data = nullptr)
    {
        Resource resource;
        EXPECT_TRUE(device.create_resource(desc, data, state, &resource, nullptr));
        EXPECT_NE(resource.handle, 0u);
        return resource;
    }

    // The checks reported since the last call, then forgotten.
    std::vector<Check> taken_checks()
    {
        std::vector<Check> found;
        for (const standin::ValidationMessage& m : checks.messages())
            found.push_back(m.check);
        // Clearing lets each loop case assert only its own checks.
        checks.clear();
        return found;
    }

    std::string last_message() const
    {
        // Returns an empty string when nothing was reported, so a find on it fails instead of
        // reading from an empty vector.
        return checks.messages().empty() ? "" : checks.messages().back().text;
    }

    standin::Checks checks;
    // Declared after checks, so it is constructed with a Checks that already exists.
    standin::Device device{checks};
};

TEST_F(DeviceTest, CreatesTexturesZeroedOrFromInitialDataWithItsRowPitch)
{
    const Resource blank = create(texture_desc(3, 2), ResourceUsage::shader_resource);
    // A 3x2 r8g8b8a8 texture is 3*2*4 = 24 bytes, all zero when no initial data is given.
    EXPECT_EQ(device.pixels(blank).size(), 3u * 2u * 4u);
    for (const uint8_t byte : device.pixels(blank))
        ASSERT_EQ(byte, 0);

    // Rows padded to 16 bytes in the source; the texture holds them packed.
    std::vector<uint8_t> source(16 * 2, 0xEE);
    for (uint8_t i = 0; i < 12; ++i) {
        source[i] = i;
        source[16 + i] = static_cast<uint8_t>(100 + i);
    }
    // Row pitch 16 and slice pitch 32. Each 3-texel row uses 12 bytes, and the last 4 bytes of
    // each row are 0xEE filler that must not reach the texture.
    const host::SubresourceData data{source.data(), 16, 32};
    const Resource filled = create(texture_desc(3, 2), ResourceUsage::shader_resource, &data);
    const auto pixels = device.pixels(filled);
    ASSERT_EQ(pixels.size(), 24u);
    for (uint8_t i = 0; i < 12; ++i) {
        EXPECT_EQ(pixels[i], i);
        // The second row starts at byte 12 once packed, against byte 16 in the source.
        EXPECT_EQ(pixels[12 + i], 100 + i);
    }
    // The state passed at creation becomes the tracked state.
    EXPECT_EQ(device.texture(filled)->state, ResourceUsage::shader_resource);
    EXPECT_TRUE(checks.messages().empty());
}

TEST_F(DeviceTest, RefusesWhatItDoesNotSupportWithAMessage)
{
    struct Case {
        const char* name;
        host::ResourceDesc desc;
        bool with_bad_data;
        const char* message_part;
    };
    host::ResourceDesc not_2d = texture_desc(4, 4);
    not_2d.type = host::ResourceType::unknown;
    host::ResourceDesc levels = texture_desc(4, 4);
    levels.levels = 2;
    host::ResourceDesc layers = texture_desc(4, 4);
    layers.depth_or_layers = 6;
    // message_part is matched as a substring of the last message. "too many bytes" keeps each side
    // within 16384, but 16384*16384*16 bytes is 4294967296, so only the byte total is refused.
    // "short row pitch" supplies 8 bytes per row where four r8g8b8a8 texels need 16.
    const Case cases[] = {
        {"not 2D", not_2d, false, "only 2D textures"},
        {"zero width", texture_desc(0, 4), false, "size 0x4 is outside 1 to 16384"},
        {"too high", texture_desc(4, 16385), false, "size 4x16385"},
        {"mip levels", levels, false, "one layer, one level and one sample"},
        {"array layers", layers, false, "one layer, one level and one sample"},
        {"unknown format", texture_desc(4, 4, Format::unknown), false, "format 0 is not supported"},
        {"unknown heap", texture_desc(4, 4, Format::r8g8b8a8_unorm, MemoryHeap::unknown), false, "memory heap 0"},
        {"too many bytes", texture_desc(16384, 16384, Format::r32g32b32a32_float), false, "too large"},
        {"short row pitch", texture_desc(4, 4), true, "row pitch below 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[64] = {};
        const host::SubresourceData data{bytes, 8, 32};
        // The handle is preset to 12345 so the test can see a refusal reset it to 0.
        Resource resource{12345};
        EXPECT_FALSE(device.create_resource(c.desc, c.with_bad_data ? &data : nullptr, ResourceUsage::shader_resource,
                                            &resource, nullptr));
        EXPECT_EQ(resource.handle, 0u);
        EXPECT_NE(last_message().find(c.message_part), std::string::npos) << last_message();
        EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_argument});
    }

    // Valid pitches with a null data pointer are still refused.
    const host::SubresourceData no_pixels{nullptr, 16, 64};
    Resource resource;
    EXPECT_FALSE(device.create_resource(texture_desc(4, 4), &no_pixels, ResourceUsage::shader_resource, &resource,
                                        nullptr));
    void* shared = &resource;
    // Asking for a shared handle is refused, and the device writes nullptr into it.
    EXPECT_FALSE(device.create_resource(texture_desc(4, 4), nullptr, ResourceUsage::shader_resource, &resource,
                                        &shared));
    EXPECT_EQ(shared, nullptr);
    // A null out-pointer for the resource is refused.
    EXPECT_FALSE(device.create_resource(texture_desc(4, 4), nullptr, ResourceUsage::shader_resource, nullptr, nullptr));
    EXPECT_EQ(taken_checks(), (std::vector<Check>{Check::bad_argument, Check::bad_argument, Check::bad_argument}));
    // None of the refusals left a resource alive.
    EXPECT_TRUE(device.live_resources().empty());
}

TEST_F(DeviceTest, InjectedCreationFailuresFailQuietlyThenStop)
{
    // An injected failure is quiet: the handle becomes 0, no message is reported, and the next
    // creation succeeds again.
    device.fail_next_resource_creations(1);
    Resource resource{77};
    EXPECT_FALSE(device.create_resource(texture_desc(2, 2), nullptr, ResourceUsage::shader_resource, &resource, nullptr));
    EXPECT_EQ(resource.handle, 0u);
    resource = create(texture_desc(2, 2), ResourceUsage::shader_resource);

    device.fail_next_view_creations(2);
    host::ResourceView view{77};
    EXPECT_FALSE(device.create_resource_view(resource, ResourceUsage::shader_resource, view_desc(), &view));
    EXPECT_EQ(view.handle, 0u);
    EXPECT_FALSE(device.create_resource_view(resource, ResourceUsage::shader_resource, view_desc(), &view));
    // The third call succeeds because both injected failures were used up.
    EXPECT_TRUE(device.create_resource_view(resource, ResourceUsage::shader_resource, view_desc(), &view));
    EXPECT_TRUE(checks.messages().empty());
}

TEST_F(DeviceTest, ViewsLeadBackToTheirResource)
{
    const Resource resource = create(texture_desc(2, 2), ResourceUsage::shader_resource);
    host::ResourceView view;
    ASSERT_TRUE(device.create_resource_view(resource, ResourceUsage::shader_resource, view_desc(), &view));
    host::ResourceView unknown_format_view;
    // A view with an unknown format is accepted and still leads back to its texture.
    ASSERT_TRUE(device.create_resource_view(resource, ResourceUsage::shader_resource, view_desc(Format::unknown),
                                            &unknown_format_view));
    EXPECT_EQ(device.get_resource_from_view(view), resource);
    EXPECT_EQ(device.get_resource_from_view(unknown_format_view), resource);
    EXPECT_TRUE(checks.messages().empty());

    host::ResourceView refused{9};
    // A float view of an r8g8b8a8 texture is refused with bad_argument.
    EXPECT_FALSE(device.create_resource_view(resource, ResourceUsage::shader_resource,
                                             view_desc(Format::r32g32b32a32_float), &refused));
    EXPECT_EQ(refused.handle, 0u);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_argument});

    device.destroy_resource_view(view);
    // A destroyed view resolves to the null Resource and reports bad_handle, naming the call and
    // the view.
    EXPECT_EQ(device.get_resource_from_view(view), Resource{});
    EXPECT_NE(last_message().find("get_resource_from_view: resource view"), std::string::npos);
    EXPECT_NE(last_message().find("no longer exists"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_handle});
}

TEST_F(DeviceTest, ReportsNullDestroyedAndNeverCreatedHandles)
{
    const Resource resource = create(texture_desc(2, 2), ResourceUsage::shader_resource);
    // Destroying a valid resource once is silent.
    device.destroy_resource(resource);
    EXPECT_TRUE(checks.messages().empty());

    struct Case {
        const char* name;
        Resource resource;
        const char* message_part;
    };
    // Each kind of bad handle gets its own wording, so a destroyed handle is told apart from one
    // never handed out.
    const Case cases[] = {
        {"null", Resource{}, "null resource"},
        {"destroyed", resource, "no longer exists"},
        {"never created", Resource{999999}, "was never created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.destroy_resource(c.resource);
        host::SubresourceData data;
        EXPECT_FALSE(device.map_texture_region(c.resource, 0, nullptr, host::MapAccess::read_only, &data));
        EXPECT_EQ(data.data, nullptr);
        const ResourceUsage from = ResourceUsage::shader_resource, to = ResourceUsage::copy_source;
        device.queue().immediate_list().barrier(1, &c.resource, &from, &to);
        host::ResourceView view{5};
        EXPECT_FALSE(device.create_resource_view(c.resource, ResourceUsage::shader_resource, view_desc(), &view));
        EXPECT_EQ(view.handle, 0u);
        EXPECT_NE(last_message().find(c.message_part), std::string::npos) << last_message();
        // There are four calls per case (destroy, map, barrier, view creation), each reporting
        // bad_handle once.
        EXPECT_EQ(taken_checks(), std::vector<Check>(4, Check::bad_handle));
    }
}

TEST_F(DeviceTest, TheHostsOwnTexturesAndViewsCannotBeDestroyedByAnAddOn)
{
    // A texture and view made through the host-side calls refuse destruction from an add-on with
    // bad_handle, and both stay usable afterwards.
    const Resource resource = device.create_host_texture(4, 2, Format::r8g8b8a8_unorm, ResourceUsage::shader_resource);
    const host::ResourceView view = device.create_host_view(resource);
    device.destroy_resource_view(view);
    EXPECT_NE(last_message().find("belongs to the host"), std::string::npos) << last_message();
    device.destroy_resource(resource);
    EXPECT_NE(last_message().find("belongs to the host"), std::string::npos) << last_message();
    EXPECT_EQ(taken_checks(), std::vector<Check>(2, Check::bad_handle));

    EXPECT_EQ(device.get_resource_from_view(view).handle, resource.handle);
    EXPECT_NE(device.texture(resource), nullptr);
    EXPECT_TRUE(checks.messages().empty());
}

TEST_F(DeviceTest, BarriersTrackStateAndReportAWrongOldState)
{
    const Resource resource = create(texture_desc(2, 2), ResourceUsage::shader_resource);
    standin::CommandList& list = device.queue().immediate_list();
    const ResourceUsage shader = ResourceUsage::shader_resource, source = ResourceUsage::copy_source,
                        dest = ResourceUsage::copy_dest;

    // A barrier moves the tracked state from old to new. The old state must match what is tracked.
    list.barrier(1, &resource, &shader, &source);
    EXPECT_EQ(device.texture(resource)->state, source);
    list.barrier(1, &resource, &source, &shader);
    EXPECT_TRUE(checks.messages().empty());

    // Claims copy destination while it is a shader resource: reported, moved anyway.
    list.barrier(1, &resource, &dest, &source);
    EXPECT_EQ(device.texture(resource)->state, source);
    EXPECT_EQ(last_message(), "barrier: resource " + std::to_string(resource.handle) +
                                  " is in state shader resource (0xC0), not copy destination (0x400)");
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});

    // Several at once, each checked against its own state.
    const Resource other = create(texture_desc(2, 2), ResourceUsage::copy_dest);
    const Resource both[2] = {resource, other};
    const ResourceUsage olds[2] = {source, dest}, news[2] = {shader, shader};
    // Each resource is checked against its own old state: resource was left in copy source, other
    // was created in copy destination.
    list.barrier(2, both, olds, news);
    EXPECT_TRUE(checks.messages().empty());
    // A count of 0 with null arrays is a silent no-op. A count of 1 with null resources is one
    // bad_argument.
    list.barrier(0, nullptr, nullptr, nullptr);
    list.barrier(1, nullptr, olds, news);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_argument});
}

class CopyTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // 4x3 texels of 4 bytes give 48 bytes numbered 1 to 48. No source byte is 0, so any copied
        // byte stands out against a zeroed destination.
        std::vector<uint8_t> texels(4 * 3 * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<uint8_t>(i + 1);
        // Row pitch 16 is 4 texels * 4 bytes, with no padding.
        const host::SubresourceData data{texels.data(), 16, 48};
        source = create(texture_desc(4, 3), ResourceUsage::copy_source, &data);
        dest = create(texture_desc(4, 3), ResourceUsage::copy_dest);
    }

    void copy(Resource from, const host::SubresourceBox* from_box, Resource to, const host::SubresourceBox* to_box)
    {
        device.queue().immediate_list().copy_texture_region(from, 0, from_box, to, 0, to_box,
                                                            host::FilterMode::min_mag_mip_point);
    }

    uint8_t dest_byte(uint32_t x, uint32_t y, uint32_t channel) const
    {
        // Byte index in the packed 4-wide r8g8b8a8 destination. For example, x=2, y=1, channel 3
        // gives (1*4+2)*4+3 = 27.
        return device.pixels(dest)[(y * 4 + x) * 4 + channel];
    }

    Resource source, dest;
};

TEST_F(CopyTest, CopiesWholeTexturesAndBoxes)
{
    copy(source, nullptr, dest, nullptr);
    EXPECT_TRUE(std::equal(device.pixels(source).begin(), device.pixels(source).end(), device.pixels(dest).begin()));

    // Texel (1, 1) to (2, 0), and a box placed by the destination box's corner.
    const Resource second = create(texture_desc(4, 3), ResourceUsage::copy_dest);
    // As the loop below shows, this box covers x 1 and 2 of row 1. The destination box puts those
    // two texels at x 2 and 3 of row 0.
    const host::SubresourceBox from{1, 1, 0, 3, 2, 1};
    const host::SubresourceBox to{2, 0, 0, 4, 1, 1};
    copy(source, &from, second, &to);
    const auto pixels = device.pixels(second);
    const auto source_pixels = device.pixels(source);
    for (uint32_t x = 0; x < 2; ++x)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(pixels[((2 + x) * 4) + c], source_pixels[((1 * 4) + 1 + x) * 4 + c]);
    // pixels[0] is texel (0, 0), which lies outside the destination box.
    EXPECT_EQ(pixels[0], 0) << "outside the box stays untouched";
    EXPECT_TRUE(checks.messages().empty());
}

TEST_F(CopyTest, ReportsMismatchedTexturesAndLeavesTheDestination)
{
    struct Case {
        const char* name;
        host::ResourceDesc dest_desc;
        const host::SubresourceBox* from_box;
        const host::SubresourceBox* to_box;
    };
    // Right edge 5 passes the source's width of 4. The empty box has left equal to right.
    const host::SubresourceBox outside{2, 0, 0, 5, 1, 1};
    const host::SubresourceBox two_wide{0, 0, 0, 2, 1, 1};
    const host::SubresourceBox three_wide{0, 0, 0, 3, 1, 1};
    const host::SubresourceBox empty{1, 1, 0, 1, 2, 1};
    const Case cases[] = {
        {"smaller destination", texture_desc(2, 3), nullptr, nullptr},
        {"larger destination", texture_desc(8, 3), nullptr, nullptr},
        {"other format", texture_desc(4, 3, Format::r32g32b32a32_float), nullptr, nullptr},
        {"box outside the source", texture_desc(4, 3), &outside, nullptr},
        {"boxes of different size", texture_desc(4, 3), &two_wide, &three_wide},
        {"empty box", texture_desc(4, 3), &empty, nullptr},
        {"region past the destination's edge", texture_desc(1, 1), &two_wide, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resource target = create(c.dest_desc, ResourceUsage::copy_dest);
        copy(source, c.from_box, target, c.to_box);
        // Each refused copy leaves the target zeroed and reports one mismatched_copy.
        for (const uint8_t byte : device.pixels(target))
            ASSERT_EQ(byte, 0);
        EXPECT_EQ(taken_checks(), std::vector<Check>{Check::mismatched_copy});
    }
}

TEST_F(CopyTest, ReportsResourcesNotInCopyStates)
{
    const ResourceUsage source_state = ResourceUsage::copy_source, dest_state = ResourceUsage::copy_dest,
                        shader = ResourceUsage::shader_resource;
    standin::CommandList& list = device.queue().immediate_list();
    // Moves source out of copy source so the copy finds it in the wrong state. The barriers below
    // undo that and move dest out instead.
    list.barrier(1, &source, &source_state, &shader);
    copy(source, nullptr, dest, nullptr);
    EXPECT_NE(last_message().find("is in state shader resource (0xC0), not copy source (0x800)"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});

    list.barrier(1, &source, &shader, &source_state);
    list.barrier(1, &dest, &dest_state, &shader);
    copy(source, nullptr, dest, nullptr);
    EXPECT_NE(last_message().find("not copy destination (0x400)"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});
}

TEST_F(DeviceTest, MapsReadbackTexturesOnlyAndOnlyOnce)
{
    std::vector<float> values(256 * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) * 0.5f;
    const Resource readback =
        create(texture_desc(256, 1, Format::r32g32b32a32_float, MemoryHeap::gpu_to_cpu), ResourceUsage::copy_dest);
    // 256 RGBA float texels take all 1024 floats.
    ASSERT_TRUE(device.write_pixels(readback, std::span<const float>(values)));

    host::SubresourceData data;
    ASSERT_TRUE(device.map_texture_region(readback, 0, nullptr, host::MapAccess::read_only, &data));
    // 256 texels * 16 bytes (4 floats each) = 4096.
    EXPECT_EQ(data.row_pitch, 256u * 16u);
    std::vector<float> mapped(values.size());
    std::memcpy(mapped.data(), data.data, mapped.size() * sizeof(float));
    EXPECT_EQ(mapped, values);

    host::SubresourceData again;
    // A second map while the texture is still mapped fails. Only the first of the following two
    // unmaps is accepted.
    EXPECT_FALSE(device.map_texture_region(readback, 0, nullptr, host::MapAccess::read_only, &again));
    EXPECT_NE(last_message().find("is already mapped"), std::string::npos);
    device.unmap_texture_region(readback, 0);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});

    device.unmap_texture_region(readback, 0);
    EXPECT_NE(last_message().find("is not mapped"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});

    // A box maps from its corner.
    const host::SubresourceBox box{10, 0, 0, 20, 1, 1};
    ASSERT_TRUE(device.map_texture_region(readback, 0, &box, host::MapAccess::read_only, &data));
    // Left edge 10 times 4 floats gives float offset 40, the first channel of texel 10, which
    // holds 40 * 0.5 = 20.
    EXPECT_EQ(*static_cast<const float*>(data.data), values[40]);
    device.destroy_resource(readback);
    // Destroying a texture while it is mapped reports wrong_state.
    EXPECT_NE(last_message().find("is still mapped"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});

    const Resource gpu_only = create(texture_desc(2, 2), ResourceUsage::shader_resource);
    EXPECT_FALSE(device.map_texture_region(gpu_only, 0, nullptr, host::MapAccess::read_only, &data));
    EXPECT_EQ(data.data, nullptr);
    // Only CPU-visible heaps can be mapped.
    EXPECT_NE(last_message().find("is not on a CPU-visible heap"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::wrong_state});

    const Resource upload = create(texture_desc(2, 2, Format::r8g8b8a8_unorm, MemoryHeap::cpu_to_gpu),
                                   ResourceUsage::copy_source);
    const host::SubresourceBox beyond{0, 0, 0, 3, 1, 1};
    // A box whose right edge of 3 passes the width of 2, and subresource 1 of a one-level texture,
    // are both refused with bad_argument.
    EXPECT_FALSE(device.map_texture_region(upload, 0, &beyond, host::MapAccess::write_only, &data));
    EXPECT_FALSE(device.map_texture_region(upload, 1, nullptr, host::MapAccess::write_only, &data));
    EXPECT_EQ(taken_checks(), (std::vector<Check>{Check::bad_argument, Check::bad_argument}));
}

TEST_F(DeviceTest, HostSideWritesCheckSizeAndFormat)
{
    // A 2x1 r8g8b8a8 texture takes exactly 8 bytes, so a 9-byte write is refused.
    const Resource bytes = create(texture_desc(2, 1), ResourceUsage::shader_resource);
    const std::vector<uint8_t> right(8, 7), wrong(9, 7);
    EXPECT_TRUE(device.write_pixels(bytes, std::span<const uint8_t>(right)));
    EXPECT_FALSE(device.write_pixels(bytes, std::span<const uint8_t>(wrong)));
    const std::vector<float> floats(8, 1.0f);
    // Float data is refused for a byte texture, and float_pixels on it returns nothing.
    EXPECT_FALSE(device.write_pixels(bytes, std::span<const float>(floats))) << "not a float texture";
    EXPECT_TRUE(device.float_pixels(bytes).empty());
    // An unknown handle is refused without a message.
    EXPECT_FALSE(device.write_pixels(Resource{424242}, std::span<const uint8_t>(right)));
    EXPECT_EQ(std::vector<uint8_t>(device.pixels(bytes).begin(), device.pixels(bytes).end()), right);
    EXPECT_TRUE(checks.messages().empty()) << "host-side calls are not checked";
}

TEST(PrivateData, OneSlotPerKeyAndObject)
{
    standin::Host host;
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    host::ApiObject* objects[] = {&device, &device.queue(), &device.queue().immediate_list(), &runtime};
    const host::PrivateDataKey first{{0x96, 0xC2, 0xB1, 0x88, 0xEE, 0xF7, 0xED, 0x11, 0xB6, 0x7E, 0x02, 0x42, 0xAC,
                                      0x12, 0x00, 0x02}};
    host::PrivateDataKey second = first;
    // second differs from first only in its last byte, so the two must still get separate slots.
    second.bytes[15] = 0x03;

    for (size_t i = 0; i < std::size(objects); ++i)
        objects[i]->set_private_data(first, 100 + i);
    objects[0]->set_private_data(second, 7);
    for (size_t i = 0; i < std::size(objects); ++i) {
        SCOPED_TRACE(i);
        // Preset to 1, so a slot that was never set must overwrite it with 0.
        uint64_t value = 1;
        objects[i]->get_private_data(first, &value);
        EXPECT_EQ(value, 100 + i);
        objects[i]->get_private_data(second, &value);
        EXPECT_EQ(value, i == 0 ? 7u : 0u);
    }

    // Overwriting replaces; 0 empties the slot.
    uint64_t value = 0;
    device.set_private_data(first, 55);
    device.get_private_data(first, &value);
    EXPECT_EQ(value, 55u);
    device.set_private_data(first, 0);
    device.get_private_data(first, &value);
    EXPECT_EQ(value, 0u);
    device.get_private_data(second, &value);
    // Emptying first leaves the device's other key untouched.
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST(CallCounts, EveryInterfaceCallCountsOnceOnItsOwnObject)
{
    standin::Host host;
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    // Resets the counts so the setup calls above do not count.
    host.reset_call_counts();

    host::PrivateDataKey key{};
    uint64_t value = 0;
    runtime.get_private_data(key, &value);
    runtime.get_private_data(key, &value);
    runtime.find_uniform_variable("absent.fx", "x");
    host::Resource resource;
    device.create_resource(texture_desc(1, 1), nullptr, ResourceUsage::shader_resource, &resource, nullptr);
    device.destroy_resource(resource);
    // get_command_queue counts on the runtime, get_immediate_command_list on the queue and barrier
    // on the list. Each call counts on the object it was made on.
    runtime.get_command_queue()->get_immediate_command_list()->barrier(0, nullptr, nullptr, nullptr);

    using standin::Call;
    EXPECT_EQ(runtime.calls()[Call::get_private_data], 2u);
    EXPECT_EQ(runtime.calls()[Call::find_uniform_variable], 1u);
    EXPECT_EQ(runtime.calls()[Call::get_command_queue], 1u);
    // 2 get_private_data + 1 find_uniform_variable + 1 get_command_queue = 4.
    EXPECT_EQ(runtime.calls().total(), 4u);
    EXPECT_EQ(device.calls()[Call::create_resource], 1u);
    EXPECT_EQ(device.calls()[Call::destroy_resource], 1u);
    EXPECT_EQ(device.calls().total(), 2u);
    EXPECT_EQ(device.queue().calls()[Call::get_immediate_command_list], 1u);
    EXPECT_EQ(device.queue().immediate_list().calls()[Call::barrier], 1u);
    // Device 2 + queue 1 + list 1 = 4.
    EXPECT_EQ(device.all_calls().total(), 4u);

    const standin::CallCounts all = host.call_counts();
    // Runtime 4 + device family 4 = 8. Leaving out the 2 get_private_data calls gives 6.
    EXPECT_EQ(all.total(), 8u);
    EXPECT_EQ(all.total_except(Call::get_private_data), 6u);
    // describe lists the non-zero counts in an order set by the code, not call order.
    // find_uniform_variable was called third but is listed last.
    EXPECT_EQ(all.describe(), "get_private_data=2 create_resource=1 destroy_resource=1 get_immediate_command_list=1 "
                              "barrier=1 get_command_queue=1 find_uniform_variable=1");
    host.reset_call_counts();
    EXPECT_EQ(host.call_counts().total(), 0u);
    // With every count at zero, describe returns "no calls".
    EXPECT_EQ(host.call_counts().describe(), "no calls");
}

TEST(DeviceLifetime, ReportsWhatAddOnsLeftAliveAndLaterCalls)
{
    standin::Host host;
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    host.load_effects(runtime, TEST_EFFECTS_DIR); // host-owned textures: never reported

    host::Resource kept, freed;
    ASSERT_TRUE(device.create_resource(texture_desc(256, 1, Format::r32g32b32a32_float, MemoryHeap::gpu_to_cpu),
                                       nullptr, ResourceUsage::copy_dest, &kept, nullptr));
    ASSERT_TRUE(device.create_resource(texture_desc(1, 1), nullptr, ResourceUsage::shader_resource, &freed, nullptr));
    host::ResourceView view;
    ASSERT_TRUE(device.create_resource_view(kept, ResourceUsage::shader_resource,
                                            view_desc(Format::r32g32b32a32_float), &view));
    device.destroy_resource(freed);
    // Only kept remains, since freed was destroyed.
    EXPECT_EQ(device.live_resources(), std::vector<Resource>{kept});
    EXPECT_EQ(device.live_views(), std::vector<host::ResourceView>{view});

    host.destroy_device(device);
    // Destroying the device reports each live add-on resource and view as alive_at_destruction,
    // giving a resource's size and format.
    ASSERT_EQ(host.validation_messages().size(), 2u);
    EXPECT_EQ(host.validation_messages()[0].check, Check::alive_at_destruction);
    EXPECT_EQ(host.validation_messages()[0].text, "destroy_device: resource " + std::to_string(kept.handle) +
                                                      " (256x1 r32g32b32a32_float) is still alive");
    EXPECT_EQ(host.validation_messages()[1].text,
              "destroy_device: resource view " + std::to_string(view.handle) + " is still alive");
    host.clear_validation_messages();

    // The objects stay behind as shells that report every call.
    host::Resource late;
    // Each call on the device, runtime, queue or list now reports use_after_destroy. The six
    // messages come from create_resource, find_uniform_variable, get_command_queue,
    // get_immediate_command_list, barrier and get_private_data, so barrier's is at index 4.
    EXPECT_FALSE(device.create_resource(texture_desc(1, 1), nullptr, ResourceUsage::shader_resource, &late, nullptr));
    EXPECT_EQ(runtime.find_uniform_variable("probe.fx", "Gain"), host::UniformVariable{});
    runtime.get_command_queue()->get_immediate_command_list()->barrier(0, nullptr, nullptr, nullptr);
    uint64_t value = 9;
    runtime.get_private_data(host::PrivateDataKey{}, &value);
    // get_private_data on the destroyed runtime still writes 0 over the preset 9.
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(host.validation_messages().size(), 6u);
    for (const standin::ValidationMessage& message : host.validation_messages())
        EXPECT_EQ(message.check, Check::use_after_destroy) << message.text;
    EXPECT_EQ(host.validation_messages()[0].text, "create_resource: called on a destroyed device");
    EXPECT_EQ(host.validation_messages()[1].text, "find_uniform_variable: called on a destroyed effect runtime");
    EXPECT_EQ(host.validation_messages()[4].text, "barrier: called on a destroyed command list");
}

} // namespace
