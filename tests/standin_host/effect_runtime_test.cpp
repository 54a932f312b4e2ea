#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin_host.hpp"

namespace {

using standin::Check;

// Effect file name used as the default lookup key by the fixture's helpers.
const char* const probe = "probe.fx";

// Members are initialised in declaration order. host must come first, because device is obtained
// from host and runtime from device. report is filled in SetUp.
class RuntimeTest : public testing::Test {
protected:
    // Every test starts with the folder named by TEST_EFFECTS_DIR already loaded into the runtime.
    void SetUp() override { report = host.load_effects(runtime, TEST_EFFECTS_DIR); }

    // Returns the Check of every pending message, in order, and clears them, so a later assertion
    // sees only faults raised after this call.
    std::vector<Check> taken_checks()
    {
        std::vector<Check> found;
        for (const standin::ValidationMessage& m : host.validation_messages())
            found.push_back(m.check);
        host.clear_validation_messages();
        return found;
    }

    // Does not clear. Call it before taken_checks, which empties the list it reads.
    std::string last_message() const
    {
        const auto& messages = host.validation_messages();
        return messages.empty() ? "" : messages.back().text;
    }

    // An absent name gives a value equal to host::UniformVariable{}, which the tests compare
    // against.
    host::UniformVariable uniform(const char* name, const char* effect = probe)
    {
        return runtime.find_uniform_variable(effect, name);
    }

    host::TextureVariable texture(const char* name) { return runtime.find_texture_variable(probe, name); }

    host::ResourceView binding(const char* name)
    {
        // Only the plain view is requested (nullptr for the sRGB one). If the call writes nothing,
        // the default view is returned.
        host::ResourceView view;
        runtime.get_texture_binding(texture(name), &view, nullptr);
        return view;
    }

    standin::Host host;
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    standin::EffectLoadReport report;
};

TEST_F(RuntimeTest, LoadsEveryEffectFileAndSkipsAMalformedOne)
{
    EXPECT_TRUE(report.folder_read());
    // The malformed broken.fx is not listed as loaded. Its error is reported instead, on the line
    // of the declaration that lacks ';'.
    EXPECT_EQ(report.loaded, (std::vector<std::string>{"probe.fx", "second.fx"}));
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].describe(),
              "broken.fx:3: expected ';' after the declaration of 'Missing', found 'uniform'");
    EXPECT_EQ(uniform("Fine", "broken.fx"), host::UniformVariable{}) << "nothing of a malformed file is kept";

    // The load error is logged once, with no module, meaning the entry comes from the host itself.
    ASSERT_EQ(host.log().size(), 1u);
    EXPECT_EQ(host.log()[0].module, nullptr);
    EXPECT_EQ(host.describe(host.log()[0]), "[host] error: " + report.errors[0].describe());

    const standin::Effect* effect = runtime.find_effect(probe);
    ASSERT_NE(effect, nullptr);
    std::vector<std::string> names;
    for (const standin::EffectUniform& u : effect->uniforms)
        names.push_back(u.name + ":" + standin::uniform_type_name(u.value));
    // Uniforms keep their declaration order, and each carries its declared type.
    EXPECT_EQ(names, (std::vector<std::string>{"Gain:float", "Tint:float3", "Coords:float2", "Mode:int", "Count:uint",
                                               "Enabled:bool", "Ints:int4", "Unset:float"}));
    ASSERT_EQ(effect->textures.size(), 4u);
    ASSERT_EQ(effect->techniques.size(), 2u);
    EXPECT_TRUE(effect->techniques[0].enabled) << "techniques start enabled";
    // A clean load raises no validation message.
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(RuntimeTest, FindsVariablesByEffectFileAndName)
{
    const host::UniformVariable gain = uniform("Gain");
    const host::UniformVariable other_gain = uniform("Gain", "second.fx");
    EXPECT_NE(gain.handle, 0u);
    EXPECT_NE(other_gain.handle, 0u);
    // The same name in two files yields two distinct handles.
    EXPECT_NE(gain, other_gain);

    float value = 0;
    runtime.get_uniform_value_float(other_gain, &value, 1, 0);
    EXPECT_EQ(value, 0.5f);

    struct Absent {
        const char* effect;
        const char* name;
    };
    // Lookups are case-sensitive in both the file name and the variable name. A texture's name
    // does not find a uniform. Empty strings simply find nothing, and none of this is a fault.
    const Absent absent[] = {{"Probe.fx", "Gain"}, {probe, "gain"}, {probe, "ProbeTex"}, {"", "Gain"}, {probe, ""}};
    for (const Absent& a : absent) {
        SCOPED_TRACE(std::string(a.effect) + "/" + a.name);
        EXPECT_EQ(runtime.find_uniform_variable(a.effect, a.name), host::UniformVariable{});
    }
    EXPECT_EQ(runtime.find_texture_variable(probe, "Gain"), host::TextureVariable{});
    EXPECT_EQ(runtime.find_technique(probe, "Gain"), host::Technique{});
    EXPECT_NE(runtime.find_technique("second.fx", "Second").handle, 0u);
    EXPECT_TRUE(host.validation_messages().empty()) << "looking for what is absent is no fault";

    // A nullptr argument, unlike an empty string, is a fault: the three calls give three
    // bad_argument checks.
    EXPECT_EQ(runtime.find_uniform_variable(nullptr, "Gain"), host::UniformVariable{});
    EXPECT_EQ(runtime.find_texture_variable(probe, nullptr), host::TextureVariable{});
    EXPECT_EQ(runtime.find_technique(nullptr, nullptr), host::Technique{});
    EXPECT_EQ(taken_checks(), std::vector<Check>(3, Check::bad_argument));
}

TEST_F(RuntimeTest, ReadsInitialValuesInTheDeclaredComponentCount)
{
    struct Case {
        const char* name;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"Gain", {1.5f}},          {"Tint", {1.0f, 0.5f, 0.25f}}, {"Coords", {0.25f, 0.75f}},
        {"Mode", {-2.0f}},         {"Count", {7.0f}},             {"Enabled", {1.0f}},
        {"Ints", {1, 2, 3, 4}},    {"Unset", {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prefilled with -9 so that any component the read does not write shows up in the
        // comparison.
        std::vector<float> read(c.values.size(), -9.0f);
        runtime.get_uniform_value_float(uniform(c.name), read.data(), read.size(), 0);
        EXPECT_EQ(read, c.values);
        // uniform_values<T> returns all declared components converted to T.
        EXPECT_EQ(runtime.uniform_values<float>(probe, c.name), c.values);
    }
    int32_t mode = 0;
    uint32_t count = 0;
    bool enabled = false;
    runtime.get_uniform_value_int(uniform("Mode"), &mode, 1, 0);
    runtime.get_uniform_value_uint(uniform("Count"), &count, 1, 0);
    runtime.get_uniform_value_bool(uniform("Enabled"), &enabled, 1, 0);
    EXPECT_EQ(mode, -2);
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(RuntimeTest, ReadsPastAVariableGiveZerosAndWritesPastItAreCut)
{
    // Six floats are requested from a float3. The three past its end come back as 0, not left at
    // -9.
    std::vector<float> read(6, -9.0f);
    runtime.get_uniform_value_float(uniform("Tint"), read.data(), read.size(), 0);
    EXPECT_EQ(read, (std::vector<float>{1.0f, 0.5f, 0.25f, 0, 0, 0}));

    // Four floats into a float2, as a curve store does with (x, y, 0, 0).
    const float four[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Only the two declared components take values. Tint is checked too, to show the write does
    // not spill into another variable.
    runtime.set_uniform_value_float(uniform("Coords"), four, 4, 0);
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Coords"), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Tint"), (std::vector<float>{1.0f, 0.5f, 0.25f}));

    // No variable is an array: the next element lies wholly outside.
    float element[2] = {-9.0f, -9.0f};
    // Element index 1 lies wholly past a non-array variable: the read gives zeros and the write
    // below is dropped.
    runtime.get_uniform_value_float(uniform("Coords"), element, 2, 1);
    EXPECT_EQ(element[0], 0.0f);
    EXPECT_EQ(element[1], 0.0f);
    runtime.set_uniform_value_float(uniform("Coords"), four + 2, 2, 1);
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Coords"), (std::vector<float>{0.1f, 0.2f}));

    // A zero count with nullptr is accepted silently. A nonzero count with nullptr, below, is
    // bad_argument.
    runtime.get_uniform_value_float(uniform("Coords"), nullptr, 0, 0);
    runtime.set_uniform_value_float(uniform("Coords"), nullptr, 0, 0);
    EXPECT_TRUE(host.validation_messages().empty());
    runtime.get_uniform_value_float(uniform("Coords"), nullptr, 2, 0);
    runtime.set_uniform_value_int(uniform("Mode"), nullptr, 1, 0);
    EXPECT_EQ(taken_checks(), std::vector<Check>(2, Check::bad_argument));
}

TEST_F(RuntimeTest, ConvertsBetweenTheCallersTypeAndTheDeclaredOne)
{
    int32_t gain_as_int = 0;
    // The float Gain of 1.5 read as an int truncates to 1. Likewise 3.7 written to the int Mode
    // stores 3, and 12.9 written to the uint Count stores 12.
    runtime.get_uniform_value_int(uniform("Gain"), &gain_as_int, 1, 0);
    EXPECT_EQ(gain_as_int, 1);

    const float fraction = 3.7f;
    runtime.set_uniform_value_float(uniform("Mode"), &fraction, 1, 0);
    EXPECT_EQ(runtime.uniform_values<int32_t>(probe, "Mode"), std::vector<int32_t>{3});

    const bool yes = true;
    runtime.set_uniform_value_bool(uniform("Gain"), &yes, 1, 0);
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Gain"), std::vector<float>{1.0f});

    const uint32_t pair[2] = {5, 6};
    // Two values written into an int4 replace only the first two components: 5, 6, 3, 4. This
    // differs from a short read, which zeros nothing it does not cover.
    runtime.set_uniform_value_uint(uniform("Ints"), pair, 2, 0);
    EXPECT_EQ(runtime.uniform_values<int32_t>(probe, "Ints"), (std::vector<int32_t>{5, 6, 3, 4}));

    EXPECT_TRUE(runtime.set_uniform_values<float>(probe, "Count", {12.9f}));
    uint32_t count = 0;
    runtime.get_uniform_value_uint(uniform("Count"), &count, 1, 0);
    EXPECT_EQ(count, 12u);
    // Name-based helpers report an absent uniform by false or an empty vector, with no validation
    // message.
    EXPECT_FALSE(runtime.set_uniform_values<float>(probe, "Absent", {1.0f}));
    EXPECT_TRUE(runtime.uniform_values<float>(probe, "Absent").empty());
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(RuntimeTest, RefusesHandlesOfAnotherKindOrThatNeverExisted)
{
    struct Case {
        const char* name;
        uint64_t handle;
        const char* message_part;
    };
    // Three ways a handle is refused: zero, a handle that names a texture, and a number this test
    // expects no object ever received.
    const Case cases[] = {
        {"null", 0, "null uniform variable"},
        {"a texture's handle", texture("ProbeTex").handle, "is not a uniform variable of this object"},
        {"never created", 999999999, "was never created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float values[2] = {-9.0f, -9.0f};
        runtime.get_uniform_value_float(host::UniformVariable{c.handle}, values, 2, 0);
        // A refused read still zeros the caller's buffer rather than leaving the -9 in place.
        EXPECT_EQ(values[0], 0.0f);
        EXPECT_EQ(values[1], 0.0f);
        EXPECT_NE(last_message().find(c.message_part), std::string::npos) << last_message();
        // Exactly one bad_handle per case, because taken_checks empties the list each time round.
        EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_handle});
    }
    EXPECT_FALSE(runtime.get_technique_state(host::Technique{uniform("Gain").handle}));
    EXPECT_NE(last_message().find("get_technique_state: technique"), std::string::npos);
    // A uniform's handle passed as a texture. "abcd" is the four bytes of one 1x1 RGBA8 pixel.
    runtime.update_texture(host::TextureVariable{uniform("Gain").handle}, 1, 1, "abcd");
    // Two checks: one from get_technique_state and one from update_texture.
    EXPECT_EQ(taken_checks(), std::vector<Check>(2, Check::bad_handle));
    runtime.set_technique_state(host::Technique{uniform("Gain").handle}, false);
    EXPECT_NE(last_message().find("set_technique_state: technique"), std::string::npos) << last_message();
    runtime.set_technique_state(host::Technique{}, false);
    EXPECT_EQ(taken_checks(), std::vector<Check>(2, Check::bad_handle));
    // The refused set_technique_state calls left Probe's state alone.
    EXPECT_EQ(runtime.technique_state(probe, "Probe"), true);
}

TEST_F(RuntimeTest, TechniquesStartEnabledAndFollowTheirState)
{
    const host::Technique main = runtime.find_technique(probe, "Probe");
    const host::Technique histogram = runtime.find_technique(probe, "ProbeHistogram");
    EXPECT_TRUE(runtime.get_technique_state(main));
    EXPECT_TRUE(runtime.get_technique_state(histogram));

    // The name-based setter returns whether the technique was found. For an absent name it returns
    // false, and technique_state gives nullopt.
    EXPECT_TRUE(runtime.set_technique_state(probe, "ProbeHistogram", false));
    EXPECT_TRUE(runtime.get_technique_state(main));
    EXPECT_FALSE(runtime.get_technique_state(histogram));
    EXPECT_EQ(runtime.technique_state(probe, "ProbeHistogram"), false);
    EXPECT_FALSE(runtime.set_technique_state(probe, "Absent", false));
    EXPECT_EQ(runtime.technique_state(probe, "Absent"), std::nullopt);

    // Through the host interface, counted like every call.
    runtime.reset_calls();
    runtime.set_technique_state(main, false);
    EXPECT_FALSE(runtime.get_technique_state(main));
    EXPECT_EQ(runtime.technique_state(probe, "Probe"), false);
    runtime.set_technique_state(histogram, true);
    EXPECT_TRUE(runtime.get_technique_state(histogram));
    EXPECT_EQ(runtime.calls()[standin::Call::set_technique_state], 2u);
    EXPECT_EQ(standin::call_name(standin::Call::set_technique_state), "set_technique_state");

    // A reload keeps the state, as the host's current preset would.
    host.reload_effects(runtime);
    EXPECT_EQ(runtime.technique_state(probe, "Probe"), false);
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(RuntimeTest, TechniquesKeepTheOrderSetAcrossReadsAndNewOnesGoLast)
{
    using Order = std::vector<standin::TechniqueRef>;
    const standin::TechniqueRef main{probe, "Probe"};
    const standin::TechniqueRef histogram{probe, "ProbeHistogram"};
    const standin::TechniqueRef second{"second.fx", "Second"};
    // The default order lists files by name, then each file's techniques in declaration order.
    EXPECT_EQ(runtime.technique_order(), (Order{main, histogram, second})) << "files by name, techniques as declared";

    // The returned list holds the references that name no technique, in the order given. The
    // repeated `second` is placed once. Probe, left unnamed, is appended after the named ones.
    const Order missing = runtime.set_technique_order(
        Order{second, {probe, "Absent"}, histogram, {"gone.fx", "Probe"}, second});
    EXPECT_EQ(missing, (Order{{probe, "Absent"}, {"gone.fx", "Probe"}}));
    EXPECT_EQ(runtime.technique_order(), (Order{second, histogram, main})) << "the unnamed one after the named";

    host.reload_effects(runtime);
    EXPECT_EQ(runtime.technique_order(), (Order{second, histogram, main}));

    // Techniques that went away leave the order; when they come back they
    // join it at the end, as a host lists techniques it has not seen.
    runtime.read_effects(TEST_CHANGED_EFFECTS_DIR);
    EXPECT_EQ(runtime.technique_order(), (Order{main}));
    runtime.read_effects(TEST_EFFECTS_DIR);
    EXPECT_EQ(runtime.technique_order(), (Order{main, histogram, second}));

    // An empty folder path reads no effects, so the order becomes empty.
    runtime.read_effects({});
    EXPECT_TRUE(runtime.technique_order().empty());
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(RuntimeTest, TexturesAreBackedByTheirOwnTextureAndView)
{
    const standin::EffectTexture* own = runtime.texture(probe, "ProbeTex");
    ASSERT_NE(own, nullptr);
    const host::ResourceView view = binding("ProbeTex");
    EXPECT_EQ(view, own->view);
    // The runtime creates a 4x2 RGBA8 texture for each texture variable and leaves it in
    // shader_resource state. The view returned by the binding resolves to that resource.
    const host::Resource resource = device.get_resource_from_view(view);
    EXPECT_EQ(resource, own->resource);
    const standin::Texture* record = device.texture(resource);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->desc.width, 4u);
    EXPECT_EQ(record->desc.height, 2u);
    EXPECT_EQ(record->desc.format, host::Format::r8g8b8a8_unorm);
    EXPECT_EQ(record->state, host::ResourceUsage::shader_resource);

    // 4x2 pixels at 4 bytes each is 32 bytes, filled with 10 through 41.
    std::vector<uint8_t> pixels(4 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(10 + i);
    runtime.update_texture(texture("ProbeTex"), 4, 2, pixels.data());
    EXPECT_EQ(std::vector<uint8_t>(device.pixels(resource).begin(), device.pixels(resource).end()), pixels);

    // Float textures take the same 8-bit pixels, normalised.
    std::vector<uint8_t> ramp(256 * 4);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i / 4);
    runtime.update_texture(texture("ProbeFloatTex"), 256, 1, ramp.data());
    const std::vector<float> floats = device.float_pixels(runtime.texture(probe, "ProbeFloatTex")->resource);
    ASSERT_EQ(floats.size(), 1024u);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[4 * 51], 51.0f / 255.0f);
    EXPECT_EQ(floats[1023], 1.0f);
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(RuntimeTest, UpdateTextureOfAnotherSizeWritesTheOverlapAndSaysSo)
{
    const host::Resource resource = runtime.texture(probe, "ProbeTex")->resource;
    const std::vector<uint8_t> wide(6 * 1 * 4, 0xAB);
    // A 6x1 upload to a 4x2 texture overlaps only the first row's four pixels, 16 bytes. The
    // second row is expected to stay 0.
    runtime.update_texture(texture("ProbeTex"), 6, 1, wide.data());
    const auto pixels = device.pixels(resource);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], i < 16 ? 0xAB : 0) << i;
    EXPECT_EQ(last_message(), "update_texture: 6x1 pixels for 'ProbeTex' of 4x2; only the overlap was written");
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_argument});

    // Null pixel data is bad_argument, not a bad handle.
    runtime.update_texture(texture("ProbeTex"), 4, 2, nullptr);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_argument});
}

TEST_F(RuntimeTest, BindingBySemanticReachesEveryTextureDeclaredWithIt)
{
    const host::ResourceView own_view = binding("ProbeTex");
    const host::ResourceView atlas_own = binding("AtlasTex");
    // Before any binding, the two textures with the same semantic each have their own view.
    EXPECT_NE(atlas_own, binding("OtherAtlasTex")) << "unbound, each has its own";

    host::ResourceDesc desc;
    desc.type = host::ResourceType::texture_2d;
    desc.width = desc.height = 8;
    desc.format = host::Format::r8g8b8a8_unorm;
    desc.heap = host::MemoryHeap::gpu_only;
    host::Resource atlas;
    // The test creates its own 8x8 texture and view to bind in place of the runtime's.
    ASSERT_TRUE(device.create_resource(desc, nullptr, host::ResourceUsage::shader_resource, &atlas, nullptr));
    host::ResourceViewDesc view_desc;
    view_desc.type = host::ResourceViewType::texture_2d;
    view_desc.format = desc.format;
    host::ResourceView atlas_view;
    ASSERT_TRUE(device.create_resource_view(atlas, host::ResourceUsage::shader_resource, view_desc, &atlas_view));

    runtime.update_texture_bindings("PROBE_ATLAS", atlas_view, host::ResourceView{});
    for (const char* name : {"AtlasTex", "OtherAtlasTex"}) {
        SCOPED_TRACE(name);
        // srgb is prefilled with a nonzero view, so the binding call must overwrite it with the
        // empty view.
        host::ResourceView view, srgb{99};
        runtime.get_texture_binding(texture(name), &view, &srgb);
        EXPECT_EQ(view, atlas_view);
        EXPECT_EQ(srgb, host::ResourceView{});
        EXPECT_EQ(runtime.bound_view(*runtime.texture(probe, name)), atlas_view);
    }
    // ProbeTex is not declared with this semantic, so its own view is untouched.
    EXPECT_EQ(binding("ProbeTex"), own_view);

    // Kept when the effects are read again, and applied to the new variables.
    host.reload_effects(runtime);
    EXPECT_EQ(binding("AtlasTex"), atlas_view);
    runtime.update_texture_bindings("NOBODY_USES_THIS", atlas_view, atlas_view);
    EXPECT_TRUE(host.validation_messages().empty());

    // A destroyed view is refused and the binding stays.
    host::ResourceView doomed;
    ASSERT_TRUE(device.create_resource_view(atlas, host::ResourceUsage::shader_resource, view_desc, &doomed));
    device.destroy_resource_view(doomed);
    // A destroyed view is refused with bad_handle, and the earlier binding stays.
    runtime.update_texture_bindings("PROBE_ATLAS", doomed, host::ResourceView{});
    EXPECT_EQ(binding("AtlasTex"), atlas_view);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_handle});

    // Binding nothing leaves the textures with nothing bound.
    runtime.update_texture_bindings("PROBE_ATLAS", host::ResourceView{}, host::ResourceView{});
    EXPECT_EQ(binding("AtlasTex"), host::ResourceView{});
    EXPECT_EQ(binding("OtherAtlasTex"), host::ResourceView{});
    runtime.update_texture_bindings(nullptr, atlas_view, atlas_view);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_argument});
    // The view is destroyed before the resource it views.
    device.destroy_resource_view(atlas_view);
    device.destroy_resource(atlas);
}

TEST_F(RuntimeTest, ReadingAgainKeepsValuesAndStatesOfUnchangedDeclarations)
{
    const host::UniformVariable old_gain = uniform("Gain");
    ASSERT_TRUE(runtime.set_uniform_values<float>(probe, "Gain", {2.5f}));
    ASSERT_TRUE(runtime.set_uniform_values<float>(probe, "Tint", {0.1f, 0.2f, 0.3f}));
    ASSERT_TRUE(runtime.set_technique_state(probe, "Probe", false));

    // The changed folder holds only probe.fx. In it, Gain has a different type, Tint is unchanged
    // and Count is gone.
    const standin::EffectLoadReport changed = runtime.read_effects(TEST_CHANGED_EFFECTS_DIR);
    EXPECT_EQ(changed.loaded, std::vector<std::string>{"probe.fx"});
    // Gain's type changed, so it restarts at its new initial value. Tint's set value carries over,
    // and so does Probe's disabled state.
    EXPECT_EQ(runtime.uniform_values<int32_t>(probe, "Gain"), std::vector<int32_t>{4}) << "type changed: initial value";
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Tint"), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(uniform("Count"), host::UniformVariable{});
    EXPECT_EQ(runtime.technique_state(probe, "Probe"), false);
    EXPECT_EQ(runtime.find_effect("second.fx"), nullptr);

    // Handles from before are gone, like a real host's after a reload.
    EXPECT_NE(uniform("Gain"), old_gain);
    float value = 0;
    // The old handle is refused with bad_handle and a message that it no longer exists.
    runtime.get_uniform_value_float(old_gain, &value, 1, 0);
    EXPECT_NE(last_message().find("no longer exists"), std::string::npos);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_handle});

    // Gain's declaration changed again, so it is back at 1.5, not 2.5. Tint still carries its set
    // value, and Count returns with its initial 7.
    runtime.read_effects(TEST_EFFECTS_DIR);
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Gain"), std::vector<float>{1.5f});
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Tint"), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(runtime.uniform_values<uint32_t>(probe, "Count"), std::vector<uint32_t>{7});
}

// Global because the callback is a plain function pointer with no user data to count into.
int reloads_seen = 0;

void count_reload(host::EffectRuntime*)
{
    ++reloads_seen;
}

TEST_F(RuntimeTest, ChangesBehindTheAddOnsBackRaiseNoEvent)
{
    reloads_seen = 0;
    // The callback is registered through a void* cast of the function pointer.
    host.register_event(host::Event::reshade_reloaded_effects, reinterpret_cast<void*>(&count_reload));
    const host::UniformVariable gain = uniform("Gain");

    // Removal reports whether the uniform was present, so the second call returns false.
    EXPECT_TRUE(runtime.remove_uniform(probe, "Gain"));
    EXPECT_FALSE(runtime.remove_uniform(probe, "Gain"));
    EXPECT_EQ(uniform("Gain"), host::UniformVariable{});
    EXPECT_NE(uniform("Tint").handle, 0u) << "the rest stays";
    const float value = 1.0f;
    // The handle taken before the removal is now refused.
    runtime.set_uniform_value_float(gain, &value, 1, 0);
    EXPECT_EQ(taken_checks(), std::vector<Check>{Check::bad_handle});

    EXPECT_TRUE(runtime.rename_uniform(probe, "Tint", "Tone"));
    // Renaming onto an existing name fails and leaves both uniforms as they were.
    EXPECT_FALSE(runtime.rename_uniform(probe, "Tone", "Coords")) << "the new name is taken";
    EXPECT_FALSE(runtime.rename_uniform(probe, "Absent", "Other"));
    EXPECT_EQ(uniform("Tint"), host::UniformVariable{});
    EXPECT_EQ(runtime.uniform_values<float>(probe, "Tone"), (std::vector<float>{1.0f, 0.5f, 0.25f}));
    // Neither the removal nor the rename raised the reload event.
    EXPECT_EQ(reloads_seen, 0);

    // reload_effects raises the event once and brings back the removed and renamed uniforms from
    // the files.
    host.reload_effects(runtime);
    EXPECT_EQ(reloads_seen, 1);
    EXPECT_NE(uniform("Gain").handle, 0u);
    EXPECT_NE(uniform("Tint").handle, 0u);
    // Unregistered so the callback and its global counter do not carry into other tests.
    host.unregister_event(host::Event::reshade_reloaded_effects, reinterpret_cast<void*>(&count_reload));
}

TEST_F(RuntimeTest, AMissingOrEmptyFolderLeavesNoEffects)
{
    // An empty path counts as a folder read that finds no effects.
    const standin::EffectLoadReport none = runtime.read_effects("");
    EXPECT_TRUE(none.folder_read());
    EXPECT_TRUE(runtime.effects().empty());

    // Cleared so the only log entry left is the one for the missing folder.
    host.clear_log();
    const standin::EffectLoadReport missing = host.load_effects(runtime, "/nonexistent/effects");
    EXPECT_FALSE(missing.folder_read());
    EXPECT_TRUE(runtime.effects().empty());
    ASSERT_EQ(host.log().size(), 1u);
    // rfind at position 0 tests only the prefix. The reason text after it is not fixed.
    EXPECT_EQ(host.log()[0].text.rfind("cannot read effect folder '/nonexistent/effects': ", 0), 0u)
        << host.log()[0].text;
}

// What an overlay callback might do; only the four writes are faults.
void touch_everything(host::EffectRuntime* runtime)
{
    const host::UniformVariable gain = runtime->find_uniform_variable(probe, "Gain");
    float value = 0;
    runtime->get_uniform_value_float(gain, &value, 1, 0);
    runtime->set_uniform_value_float(gain, &value, 1, 0);
    const host::TextureVariable texture = runtime->find_texture_variable(probe, "ProbeTex");
    host::ResourceView view;
    runtime->get_texture_binding(texture, &view, nullptr);
    const std::vector<uint8_t> pixels(4 * 2 * 4, 1);
    runtime->update_texture(texture, 4, 2, pixels.data());
    // Rebinding the view just read still counts as a write.
    runtime->update_texture_bindings("PROBE_ATLAS", view, view);
    const host::Technique technique = runtime->find_technique(probe, "Probe");
    // Setting the state a technique already has still counts as a write.
    runtime->set_technique_state(technique, runtime->get_technique_state(technique));
}

TEST_F(RuntimeTest, EffectWritesFromAnOverlayCallbackAreReported)
{
    touch_everything(&runtime);
    EXPECT_TRUE(host.validation_messages().empty()) << "outside an overlay the same calls are fine";

    // Inside the overlay call the same sequence raises exactly four messages, in call order: one
    // each for the uniform write, the texture upload, the rebinding and the technique state. The
    // reads raise none.
    host.call_overlay(standin::Overlay{"Test", &touch_everything, nullptr}, runtime);
    ASSERT_EQ(host.validation_messages().size(), 4u);
    EXPECT_EQ(host.validation_messages()[0].text,
              "set_uniform_value_float ('Gain') called from an overlay callback");
    EXPECT_EQ(host.validation_messages()[1].text, "update_texture ('ProbeTex') called from an overlay callback");
    EXPECT_EQ(host.validation_messages()[2].text,
              "update_texture_bindings ('PROBE_ATLAS') called from an overlay callback");
    EXPECT_EQ(host.validation_messages()[3].text, "set_technique_state ('Probe') called from an overlay callback");
    EXPECT_EQ(taken_checks(), std::vector<Check>(4, Check::write_from_overlay));

    // Run again after the overlay returns, the same calls raise nothing.
    touch_everything(&runtime);
    EXPECT_TRUE(host.validation_messages().empty()) << "the overlay mark ends with the callback";
}

} // namespace
