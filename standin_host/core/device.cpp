#include "device.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace standin {

namespace {

// Prefixes the method name, giving messages such as "create_resource: texture too large".
std::string prefixed(std::string_view method, const std::string& text)
{
    return std::string(method) + ": " + text;
}

// Only the two CPU-visible heaps can be mapped. gpu_only textures can be created but never mapped.
bool mappable(host::MemoryHeap heap)
{
    return heap == host::MemoryHeap::gpu_to_cpu || heap == host::MemoryHeap::cpu_to_gpu;
}

size_t row_bytes(const Texture& texture)
{
    // Rows are tightly packed. For example, a 256-wide r32g32b32a32_float texture has rows of 256
    // × 16 = 4096 bytes.
    return size_t{texture.desc.width} * bytes_per_texel(texture.desc.format);
}

// A rectangle of texels inside one texture.
struct Region {
    uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The region a box names (the whole texture for null); false when the box is
// empty, reversed, not one slice deep or reaches outside the texture.
bool region_of(const Texture& texture, const host::SubresourceBox* box, Region& out)
{
    // A null box means the whole texture.
    if (!box) {
        out = {0, 0, texture.desc.width, texture.desc.height};
        return true;
    }
    // Right and bottom are exclusive. For example, left 2, right 6, top 0, bottom 1 in an 8x4
    // texture gives a region at (2,0) that is 4 wide and 1 high.
    if (box->left < 0 || box->top < 0 || box->right <= box->left || box->bottom <= box->top)
        return false;
    // Only slice 0 may be named. back may be 0 or 1.
    if (box->front != 0 || box->back > 1)
        return false;
    // By this point left and top are at least 0 and right and bottom exceed them, so the unsigned
    // casts see non-negative values.
    if (static_cast<uint32_t>(box->right) > texture.desc.width ||
        static_cast<uint32_t>(box->bottom) > texture.desc.height)
        return false;
    out = {static_cast<uint32_t>(box->left), static_cast<uint32_t>(box->top),
           static_cast<uint32_t>(box->right - box->left), static_cast<uint32_t>(box->bottom - box->top)};
    return true;
}

std::string describe_texture(const Texture& texture)
{
    // This is a two-way choice: any format other than r8g8b8a8_unorm is printed as
    // r32g32b32a32_float.
    const char* format = texture.desc.format == host::Format::r8g8b8a8_unorm ? "r8g8b8a8_unorm"
                                                                             : "r32g32b32a32_float";
    return std::to_string(texture.desc.width) + "x" + std::to_string(texture.desc.height) + " " + format;
}

} // namespace

uint32_t bytes_per_texel(host::Format format)
{
    // A result of 0 marks a format as unsupported. describe_supported relies on that.
    switch (format) {
    case host::Format::r8g8b8a8_unorm: return 4;
    case host::Format::r32g32b32a32_float: return 16;
    case host::Format::unknown: return 0;
    }
    // Reached for values outside the enumerators.
    return 0;
}

// ---------------------------------------------------------------------------
// ObjectCore

bool ObjectCore::enter(Call call)
{
    // The call is counted and recorded before the liveness check, so calls on destroyed objects
    // still appear in counts and order tests.
    ++calls.counts[static_cast<size_t>(call)];
    checks->record_call(call);
    if (alive)
        return true;
    checks->report(Check::use_after_destroy,
                   std::string(call_name(call)) + ": called on a destroyed " + kind);
    return false;
}

void ObjectCore::get_private_data(const host::PrivateDataKey& key, uint64_t* out_value)
{
    if (!enter(Call::get_private_data)) {
        // On a destroyed object the caller reads 0 rather than whatever its variable held.
        if (out_value)
            *out_value = 0;
        return;
    }
    // The call is already counted when a null output is refused.
    if (!out_value) {
        checks->report(Check::bad_argument, "get_private_data: null output");
        return;
    }
    *out_value = private_data.get(key);
}

void ObjectCore::set_private_data(const host::PrivateDataKey& key, uint64_t value)
{
    // On a destroyed object the write is counted, reported by enter and dropped.
    if (enter(Call::set_private_data))
        private_data.set(key, value);
}

// ---------------------------------------------------------------------------
// CommandList

void CommandList::get_private_data(const host::PrivateDataKey& key, uint64_t* out_value)
{
    core_.get_private_data(key, out_value);
}

void CommandList::set_private_data(const host::PrivateDataKey& key, uint64_t value)
{
    core_.set_private_data(key, value);
}

void CommandList::barrier(uint32_t count, const host::Resource* resources, const host::ResourceUsage* old_states,
                          const host::ResourceUsage* new_states)
{
    // count 0 returns before the arrays are examined, so null arrays are accepted with a count of
    // 0.
    if (!core_.enter(Call::barrier) || count == 0)
        return;
    if (!resources || !old_states || !new_states) {
        core_.checks->report(Check::bad_argument, "barrier: null array");
        return;
    }
    // Entries are handled one by one. An unknown handle is reported and skipped, and the remaining
    // entries still apply.
    for (uint32_t i = 0; i < count; ++i) {
        Texture* texture = device_.find_texture(resources[i], "barrier");
        if (!texture)
            continue;
        // A mismatch is reported, but the new state is still applied. Later calls then see the
        // state the caller asked for, and only this barrier is reported.
        if (texture->state != old_states[i])
            core_.checks->report(Check::wrong_state,
                                 "barrier: resource " + std::to_string(resources[i].handle) + " is in state " +
                                     describe_state(texture->state) + ", not " + describe_state(old_states[i]));
        texture->state = new_states[i];
    }
}

void CommandList::copy_texture_region(host::Resource source, uint32_t source_subresource,
                                      const host::SubresourceBox* source_box, host::Resource dest,
                                      uint32_t dest_subresource, const host::SubresourceBox* dest_box,
                                      host::FilterMode)
{
    if (!core_.enter(Call::copy_texture_region))
        return;
    Checks& checks = *core_.checks;
    Texture* from = device_.find_texture(source, "copy_texture_region");
    Texture* to = device_.find_texture(dest, "copy_texture_region");
    // Both handles are looked up first, so two bad handles produce two reports.
    if (!from || !to)
        return;
    if (source_subresource != 0 || dest_subresource != 0) {
        checks.report(Check::bad_argument, "copy_texture_region: textures have only subresource 0");
        return;
    }
    // A wrong state is reported but does not stop the copy.
    if (from->state != host::ResourceUsage::copy_source)
        checks.report(Check::wrong_state, "copy_texture_region: source " + std::to_string(source.handle) +
                                              " is in state " + describe_state(from->state) +
                                              ", not copy source (0x800)");
    if (to->state != host::ResourceUsage::copy_dest)
        checks.report(Check::wrong_state, "copy_texture_region: destination " + std::to_string(dest.handle) +
                                              " is in state " + describe_state(to->state) +
                                              ", not copy destination (0x400)");

    Region from_region, to_region;
    if (!region_of(*from, source_box, from_region) || !region_of(*to, dest_box, to_region)) {
        checks.report(Check::mismatched_copy, "copy_texture_region: a box lies outside its texture or is empty");
        return;
    }
    // A source box without a destination box lands at the destination's
    // corner; two whole textures must match as they are.
    if (source_box && !dest_box) {
        // For example, a 4x4 source box with no destination box, copied into an 8x8 destination,
        // turns the destination region from the whole 8x8 texture into a 4x4 region at (0,0).
        to_region.width = from_region.width;
        to_region.height = from_region.height;
    }
    const bool same_size = from_region.width == to_region.width && from_region.height == to_region.height;
    // This matters when a source box is used without a destination box. A 16x16 source box aimed
    // at an 8x8 destination fails here and is reported as a mismatched copy.
    const bool fits = to_region.left + to_region.width <= to->desc.width &&
                      to_region.top + to_region.height <= to->desc.height;
    // The format must match exactly; no conversion is done.
    if (from->desc.format != to->desc.format || !same_size || !fits) {
        checks.report(Check::mismatched_copy, "copy_texture_region: from " + describe_texture(*from) + " to " +
                                                  describe_texture(*to) + " (regions " +
                                                  std::to_string(from_region.width) + "x" +
                                                  std::to_string(from_region.height) + " and " +
                                                  std::to_string(to_region.width) + "x" +
                                                  std::to_string(to_region.height) + ")");
        return;
    }

    const size_t texel = bytes_per_texel(from->desc.format);
    for (uint32_t y = 0; y < from_region.height; ++y) {
        // Regions are copied row by row because the two textures may differ in width. For example,
        // with 16-byte texels, row top 1 and left 2 in an 8-wide texture starts at (1 × 8 + 2) ×
        // 16 = 160. memmove allows source and destination to overlap within one texture.
        const uint8_t* src = from->bytes.data() + (size_t{from_region.top + y} * from->desc.width + from_region.left) * texel;
        uint8_t* dst = to->bytes.data() + (size_t{to_region.top + y} * to->desc.width + to_region.left) * texel;
        std::memmove(dst, src, size_t{from_region.width} * texel);
    }
}

// ---------------------------------------------------------------------------
// CommandQueue

void CommandQueue::get_private_data(const host::PrivateDataKey& key, uint64_t* out_value)
{
    core_.get_private_data(key, out_value);
}

void CommandQueue::set_private_data(const host::PrivateDataKey& key, uint64_t value)
{
    core_.set_private_data(key, value);
}

host::CommandList* CommandQueue::get_immediate_command_list()
{
    // The result of enter is ignored. A destroyed queue is still counted and reported, and it
    // still returns its list.
    core_.enter(Call::get_immediate_command_list);
    // Still the list after destruction: a caller holding a stale queue gets
    // messages from the list too instead of a crash.
    return &list_;
}

void CommandQueue::retire()
{
    // The queue and its list are marked destroyed together.
    core_.alive = false;
    list_.retire();
}

// ---------------------------------------------------------------------------
// Device

Device::Device(Checks& checks) : core_(checks, "device"), queue_(checks, *this) {}

void Device::get_private_data(const host::PrivateDataKey& key, uint64_t* out_value)
{
    core_.get_private_data(key, out_value);
}

void Device::set_private_data(const host::PrivateDataKey& key, uint64_t value)
{
    core_.set_private_data(key, value);
}

bool Device::describe_supported(const host::ResourceDesc& desc, std::string_view method)
{
    // The checks run in order, and only the first problem found is reported. For example, a 0x16
    // texture gives "create_resource: size 0x16 is outside 1 to …" with the configured maximum.
    std::string problem;
    if (desc.type != host::ResourceType::texture_2d)
        problem = "only 2D textures are supported";
    else if (desc.width == 0 || desc.height == 0 || desc.width > max_texture_size || desc.height > max_texture_size)
        problem = "size " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + " is outside 1 to " +
                  std::to_string(max_texture_size);
    else if (desc.depth_or_layers != 1 || desc.levels != 1 || desc.samples != 1)
        problem = "only one layer, one level and one sample are supported";
    else if (bytes_per_texel(desc.format) == 0)
        problem = "format " + std::to_string(static_cast<uint32_t>(desc.format)) + " is not supported";
    else if (desc.heap != host::MemoryHeap::gpu_only && !mappable(desc.heap))
        problem = "memory heap " + std::to_string(static_cast<uint32_t>(desc.heap)) + " is not supported";
    else if (size_t{desc.width} * desc.height * bytes_per_texel(desc.format) > max_texture_bytes)
        problem = "texture too large";
    // Success returns here without a report; otherwise the single problem found is reported with
    // the method prefix.
    if (problem.empty())
        return true;
    core_.checks->report(Check::bad_argument, prefixed(method, problem));
    return false;
}

host::Resource Device::add_texture(const host::ResourceDesc& desc, host::ResourceUsage state, bool host_owned)
{
    // The bytes are zero-filled. The handle comes from the shared counter, so it is unique across
    // the whole host and never reused. No validation happens here; callers do it first.
    Texture texture;
    texture.desc = desc;
    texture.state = state;
    texture.host_owned = host_owned;
    texture.bytes.assign(size_t{desc.width} * desc.height * bytes_per_texel(desc.format), 0);
    const host::Resource resource{core_.checks->new_handle()};
    textures_.emplace(resource.handle, std::move(texture));
    return resource;
}

bool Device::create_resource(const host::ResourceDesc& desc, const host::SubresourceData* initial_data,
                             host::ResourceUsage initial_state, host::Resource* out_resource, void** shared_handle)
{
    if (!core_.enter(Call::create_resource))
        return false;
    if (!out_resource) {
        core_.checks->report(Check::bad_argument, "create_resource: null output");
        return false;
    }
    *out_resource = {};
    // Any non-null shared_handle pointer is refused and set to null.
    if (shared_handle) {
        *shared_handle = nullptr;
        core_.checks->report(Check::bad_argument, "create_resource: shared resources are not supported");
        return false;
    }
    if (!describe_supported(desc, "create_resource"))
        return false;
    const size_t pitch = size_t{desc.width} * bytes_per_texel(desc.format);
    // row_pitch may exceed the packed pitch (padded rows) but may not be smaller. A 4-wide unorm
    // texture needs at least 16 bytes.
    if (initial_data && (!initial_data->data || initial_data->row_pitch < pitch)) {
        core_.checks->report(Check::bad_argument,
                             "create_resource: initial data without pixels or with a row pitch below " +
                                 std::to_string(pitch));
        return false;
    }
    // While failing_resources_ is positive, an otherwise valid creation fails without any message
    // and uses up one count.
    if (failing_resources_ > 0) {
        --failing_resources_;
        return false;
    }
    // A std::bad_alloc while building the texture becomes a plain false return, with no handle
    // left behind in textures_.
    try {
        const host::Resource resource = add_texture(desc, initial_state, false);
        if (initial_data) {
            Texture& texture = textures_.at(resource.handle);
            const auto* src = static_cast<const uint8_t*>(initial_data->data);
            // Source rows advance by the caller's row_pitch, and destination rows by the packed
            // pitch.
            for (uint32_t y = 0; y < desc.height; ++y)
                std::memcpy(texture.bytes.data() + y * pitch, src + size_t{y} * initial_data->row_pitch, pitch);
        }
        *out_resource = resource;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Device::destroy_resource(host::Resource resource)
{
    if (!core_.enter(Call::destroy_resource))
        return;
    Texture* texture = find_texture(resource, "destroy_resource");
    if (!texture)
        return;
    // The host's own textures outlive any add-on that reached them through a
    // binding; destroying one would pull it from under the effect.
    if (texture->host_owned) {
        core_.checks->report(Check::bad_handle, "destroy_resource: resource " + std::to_string(resource.handle) +
                                                    " belongs to the host");
        return;
    }
    // A mapped texture is reported but still destroyed.
    if (texture->mapped)
        core_.checks->report(Check::wrong_state,
                             "destroy_resource: resource " + std::to_string(resource.handle) + " is still mapped");
    textures_.erase(resource.handle);
}

bool Device::create_resource_view(host::Resource resource, host::ResourceUsage, const host::ResourceViewDesc& desc,
                                  host::ResourceView* out_view)
{
    if (!core_.enter(Call::create_resource_view))
        return false;
    if (!out_view) {
        core_.checks->report(Check::bad_argument, "create_resource_view: null output");
        return false;
    }
    *out_view = {};
    const Texture* texture = find_texture(resource, "create_resource_view");
    if (!texture)
        return false;
    // Format unknown in the view description means the view takes the texture's own format.
    const bool format_fits = desc.format == host::Format::unknown || desc.format == texture->desc.format;
    if (desc.type != host::ResourceViewType::texture_2d || !format_fits || desc.first_level != 0 ||
        desc.levels != 1 || desc.first_layer != 0 || desc.layers != 1) {
        core_.checks->report(Check::bad_argument,
                             "create_resource_view: only whole-texture 2D views of the texture's format are supported");
        return false;
    }
    // While failing_views_ is positive, each otherwise valid view creation fails silently and uses
    // up one count.
    if (failing_views_ > 0) {
        --failing_views_;
        return false;
    }
    const host::ResourceView view{core_.checks->new_handle()};
    views_.emplace(view.handle, View{resource, desc, false});
    *out_view = view;
    return true;
}

void Device::destroy_resource_view(host::ResourceView view)
{
    if (!core_.enter(Call::destroy_resource_view))
        return;
    const View* record = find_view(view, "destroy_resource_view");
    // Host-owned views are refused and kept. Unknown handles were already reported by find_view.
    if (record && record->host_owned)
        core_.checks->report(Check::bad_handle,
                             "destroy_resource_view: view " + std::to_string(view.handle) + " belongs to the host");
    else if (record)
        views_.erase(view.handle);
}

host::Resource Device::get_resource_from_view(host::ResourceView view)
{
    if (!core_.enter(Call::get_resource_from_view))
        return {};
    const View* record = find_view(view, "get_resource_from_view");
    // A bad or unknown view yields a null resource.
    return record ? record->resource : host::Resource{};
}

bool Device::map_texture_region(host::Resource resource, uint32_t subresource, const host::SubresourceBox* box,
                                host::MapAccess, host::SubresourceData* out_data)
{
    if (!core_.enter(Call::map_texture_region))
        return false;
    if (!out_data) {
        core_.checks->report(Check::bad_argument, "map_texture_region: null output");
        return false;
    }
    *out_data = {};
    Texture* texture = find_texture(resource, "map_texture_region");
    if (!texture)
        return false;
    const std::string name = "map_texture_region: resource " + std::to_string(resource.handle);
    Region region;
    if (subresource != 0 || !region_of(*texture, box, region)) {
        core_.checks->report(Check::bad_argument, name + ": subresource or box outside the texture");
        return false;
    }
    // A gpu_only texture cannot be mapped; it is refused with wrong_state.
    if (!mappable(texture->desc.heap)) {
        core_.checks->report(Check::wrong_state, name + " is not on a CPU-visible heap");
        return false;
    }
    // Only one map at a time is allowed. unmap_texture_region must clear the flag before the
    // texture can be mapped again.
    if (texture->mapped) {
        core_.checks->report(Check::wrong_state, name + " is already mapped");
        return false;
    }
    texture->mapped = true;
    const size_t pitch = row_bytes(*texture);
    // The pointer addresses the box's first texel, and row_pitch is a full texture row, so the
    // caller steps between rows by row_pitch. For example, with an 8-wide float texture and a box
    // at left 2, top 1, the offset is 1 × 128 + 2 × 16 = 160 bytes.
    out_data->data = texture->bytes.data() + region.top * pitch + size_t{region.left} * bytes_per_texel(texture->desc.format);
    out_data->row_pitch = static_cast<uint32_t>(pitch);
    out_data->slice_pitch = static_cast<uint32_t>(pitch * texture->desc.height);
    return true;
}

void Device::unmap_texture_region(host::Resource resource, uint32_t subresource)
{
    if (!core_.enter(Call::unmap_texture_region))
        return;
    Texture* texture = find_texture(resource, "unmap_texture_region");
    if (!texture)
        return;
    // Only subresource 0 of a mapped texture can be unmapped. Anything else is reported and
    // changes nothing.
    if (subresource != 0 || !texture->mapped) {
        core_.checks->report(Check::wrong_state, "unmap_texture_region: resource " + std::to_string(resource.handle) +
                                                     " subresource " + std::to_string(subresource) +
                                                     " is not mapped");
        return;
    }
    texture->mapped = false;
}

const Texture* Device::texture(host::Resource resource) const
{
    // The plain lookups neither count nor report. They serve the host and tests, not add-on calls.
    const auto it = textures_.find(resource.handle);
    return it == textures_.end() ? nullptr : &it->second;
}

Texture* Device::texture(host::Resource resource)
{
    const auto it = textures_.find(resource.handle);
    return it == textures_.end() ? nullptr : &it->second;
}

const View* Device::view(host::ResourceView view) const
{
    const auto it = views_.find(view.handle);
    return it == views_.end() ? nullptr : &it->second;
}

std::span<const uint8_t> Device::pixels(host::Resource resource) const
{
    const Texture* record = texture(resource);
    // The span points into the texture's own bytes. It stays valid only while that texture exists.
    return record ? std::span<const uint8_t>(record->bytes) : std::span<const uint8_t>();
}

std::vector<float> Device::float_pixels(host::Resource resource) const
{
    const Texture* record = texture(resource);
    // Only float textures are converted; any other format, or a missing texture, gives an empty
    // vector. The values are copied out with memcpy instead of reinterpreting the bytes.
    if (!record || record->desc.format != host::Format::r32g32b32a32_float)
        return {};
    std::vector<float> values(record->bytes.size() / sizeof(float));
    std::memcpy(values.data(), record->bytes.data(), record->bytes.size());
    return values;
}

bool Device::write_pixels(host::Resource resource, std::span<const uint8_t> bytes)
{
    Texture* record = texture(resource);
    // The byte count must match the texture's exactly; otherwise nothing is written.
    if (!record || bytes.size() != record->bytes.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), record->bytes.begin());
    return true;
}

bool Device::write_pixels(host::Resource resource, std::span<const float> values)
{
    Texture* record = texture(resource);
    if (!record || record->desc.format != host::Format::r32g32b32a32_float ||
        values.size_bytes() != record->bytes.size())
        return false;
    std::memcpy(record->bytes.data(), values.data(), values.size_bytes());
    return true;
}

host::Resource Device::create_host_texture(uint32_t width, uint32_t height, host::Format format,
                                           host::ResourceUsage state)
{
    // Host textures skip describe_supported and enter. They are marked host-owned, so add-ons
    // cannot destroy them and retire does not report them.
    host::ResourceDesc desc;
    desc.type = host::ResourceType::texture_2d;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.heap = host::MemoryHeap::gpu_only;
    desc.usage = host::ResourceUsage::shader_resource;
    return add_texture(desc, state, true);
}

host::ResourceView Device::create_host_view(host::Resource resource)
{
    const Texture* record = texture(resource);
    if (!record)
        return {};
    host::ResourceViewDesc desc;
    desc.type = host::ResourceViewType::texture_2d;
    desc.format = record->desc.format;
    const host::ResourceView view{core_.checks->new_handle()};
    // The view is marked host-owned, like its texture.
    views_.emplace(view.handle, View{resource, desc, true});
    return view;
}

void Device::destroy_host_texture(host::Resource resource, host::ResourceView view)
{
    // This is neither counted nor checked, unlike the interface's destroy methods.
    views_.erase(view.handle);
    textures_.erase(resource.handle);
}

std::vector<host::Resource> Device::live_resources() const
{
    std::vector<host::Resource> live;
    for (const auto& [handle, record] : textures_)
        if (!record.host_owned)
            live.push_back({handle});
    // Handles only ever increase, so sorting by handle lists resources in creation order. This
    // keeps retire's messages in a fixed order.
    std::sort(live.begin(), live.end(), [](host::Resource a, host::Resource b) { return a.handle < b.handle; });
    return live;
}

std::vector<host::ResourceView> Device::live_views() const
{
    std::vector<host::ResourceView> live;
    for (const auto& [handle, record] : views_)
        if (!record.host_owned)
            live.push_back({handle});
    std::sort(live.begin(), live.end(),
              [](host::ResourceView a, host::ResourceView b) { return a.handle < b.handle; });
    return live;
}

CallCounts Device::all_calls() const
{
    // The counts of the device, its queue and its list are summed into one.
    CallCounts total = core_.calls;
    total += queue_.calls();
    total += queue_.immediate_list().calls();
    return total;
}

void Device::reset_calls()
{
    core_.calls = {};
    queue_.reset_calls();
    queue_.immediate_list().reset_calls();
}

void Device::retire()
{
    // Leftover resources are reported before clearing. Host-owned entries are cleared too, but
    // never reported.
    for (const host::Resource resource : live_resources())
        core_.checks->report(Check::alive_at_destruction,
                             "destroy_device: resource " + std::to_string(resource.handle) + " (" +
                                 describe_texture(textures_.at(resource.handle)) + ") is still alive");
    for (const host::ResourceView view : live_views())
        core_.checks->report(Check::alive_at_destruction,
                             "destroy_device: resource view " + std::to_string(view.handle) + " is still alive");
    textures_.clear();
    views_.clear();
    core_.alive = false;
    // The queue goes last, and it retires its list, so every object of this device now reports use
    // after destroy.
    queue_.retire();
}

Texture* Device::find_texture(host::Resource resource, std::string_view method)
{
    if (Texture* record = texture(resource))
        return record;
    // This gives messages such as "destroy_resource: resource 7 was never created".
    core_.checks->report(Check::bad_handle, prefixed(method, describe_bad_handle(*core_.checks, "resource", resource.handle)));
    return nullptr;
}

const View* Device::find_view(host::ResourceView view, std::string_view method)
{
    if (const View* record = this->view(view))
        return record;
    core_.checks->report(Check::bad_handle,
                         prefixed(method, describe_bad_handle(*core_.checks, "resource view", view.handle)));
    return nullptr;
}

} // namespace standin
