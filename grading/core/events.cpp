/*
 * Host event handlers, each run inside addon::guarded. Init handlers create a record with new,
 * attach its address as the object's private data and confirm it by fetching it back. Destroy
 * handlers free the record's resources, detach it, then delete it. Per frame, begin_effects writes
 * edits and applies compare, and finish_effects reads the histogram. Reload and preset change read
 * everything from the effect again and restart history.
 */
#include "core/events.hpp"

#include "addon_binding.hpp"
#include "host_boundary.hpp"
#include "core/grading_state.hpp"
#include "core/histogram_readback.hpp"
#include "core/wheel_image.hpp"

namespace grading {

namespace {

template <typename Record>
void attach(host::ApiObject& object, Record* record)
{
    // Stores the address as an integer; passing nullptr detaches.
    object.set_private_data(private_data_key, reinterpret_cast<uintptr_t>(record));
}

// A new record on the object, read back from it as every later handler will;
// null (and nothing kept) when the object does not hold it.
template <typename Record, typename Object>
Record* attach_new(Object* object, Record* (*fetch)(Object*))
{
    // Reading the record back confirms that later handlers will find it; if they would not, it is
    // deleted rather than leaked.
    auto* record = new Record{};
    attach(*object, record);
    if (fetch(object) == record)
        return record;
    delete record;
    return nullptr;
}

// The effect's values replace the records', so the steps before no longer
// lead back to anything the user sees.
void reread_effect(host::EffectRuntime* runtime, HistoryStart why)
{
    GradingState* state = grading_state(runtime);
    if (!state)
        return;
    // Only a preset change drops the compare state; a reload keeps it.
    if (why == HistoryStart::preset_changed)
        forget_compare(*state);
    // Forces update_effect to store the curves again and rebuild the curve texture after the
    // reread.
    state->curves_changed = true;
    read_effect_variables(*state);
    update_effect(*state);
    restart_history(*state, why);
}

} // namespace

void on_init_device(host::Device* device) noexcept
{
    addon::guarded([device] {
        if (!device)
            return;
        // When the record cannot be attached, init stops, and every later handler finds no record
        // and returns.
        DeviceState* state = attach_new(device, &device_state);
        if (!state)
            return;
        state->device = device;
        // Images are loaded only once the module is registered, as resource lookup needs it.
        if (addon::registered_module())
            load_wheel_images(*state);
    });
}

void on_destroy_device(host::Device* device) noexcept
{
    addon::guarded([device] {
        DeviceState* state = device_state(device);
        if (!state)
            return;
        // For each image, the view is destroyed before its texture.
        for (WheelImage* image : {&state->wheel_background, &state->colour_balls}) {
            if (image->view.handle != 0)
                device->destroy_resource_view(image->view);
            if (image->texture.handle != 0)
                device->destroy_resource(image->texture);
        }
        // Detached before delete, so no later fetch returns the freed address.
        attach<DeviceState>(*device, nullptr);
        delete state;
    });
}

void on_init_effect_runtime(host::EffectRuntime* runtime) noexcept
{
    addon::guarded([runtime] {
        if (!runtime)
            return;
        GradingState* state = attach_new(runtime, &grading_state);
        if (!state)
            return;
        state->runtime = runtime;
        // Read, then written back, then history restarted, so history begins from the values now
        // in the effect.
        read_effect_variables(*state);
        update_effect(*state);
        restart_history(*state, HistoryStart::runtime_created);
        // Without a device no readback textures exist, and read_histogram returns early.
        if (host::Device* device = runtime->get_device())
            create_readback_textures(*state, *device);
        addon::log_info("initialization completed");
    });
}

void on_destroy_effect_runtime(host::EffectRuntime* runtime) noexcept
{
    addon::guarded([runtime] {
        GradingState* state = grading_state(runtime);
        if (!state)
            return;
        // Compare is ended while the record and runtime are still intact.
        end_compare(*state);
        if (host::Device* device = runtime->get_device())
            destroy_readback_textures(*state, *device);
        attach<GradingState>(*runtime, nullptr);
        delete state;
    });
}

void on_begin_effects(host::EffectRuntime* runtime, host::CommandList*, host::ResourceView,
                      host::ResourceView) noexcept
{
    addon::guarded([runtime] {
        GradingState* state = grading_state(runtime);
        if (!state)
            return;
        // Runs each frame; update_effect writes only dirty parameters and, while curves_changed is
        // set, the curves.
        update_effect(*state);
        apply_compare(*state);
    });
}

void on_finish_effects(host::EffectRuntime* runtime, host::CommandList*, host::ResourceView,
                       host::ResourceView) noexcept
{
    addon::guarded([runtime] {
        if (GradingState* state = grading_state(runtime))
            read_histogram(*state);
    });
}

void on_reloaded_effects(host::EffectRuntime* runtime) noexcept
{
    addon::guarded([runtime] { reread_effect(runtime, HistoryStart::effect_reloaded); });
}

void on_set_current_preset_path(host::EffectRuntime* runtime, const char*) noexcept
{
    addon::guarded([runtime] { reread_effect(runtime, HistoryStart::preset_changed); });
}

} // namespace grading
