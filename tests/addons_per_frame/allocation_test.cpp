// What the add-ons allocate in a frame, counted by replacing the process's
// allocation functions (counting_allocator.hpp): only calls from the add-ons'
// own code count, not the stand-in host's nor Dear ImGui's. A steady frame
// allocates nothing; the curve solve allocates its matrices in frames that
// edit a curve, and only there.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "counting_allocator.hpp"
#include "screen.hpp"
#include "standin_host.hpp"
#include "validation.hpp"

namespace {

constexpr int counted_frames = 20;
const std::vector<std::string> readable_images{"faded_32.bmp",        "film_look_17.cube", "grey_32.png",
                                               "half_exposure_domain.cube", "identity_17.cube", "identity_32.png",
                                               "looks_3x32.png",      "soft_contrast_1d.cube", "wide_2x64.png"};
constexpr int lookup_tables = 12; // one each, three in looks_3x32.png, two in wide_2x64.png

class AddonAllocations : public testing::Test {
protected:
    void SetUp() override
    {
        previous_folder_ = std::filesystem::current_path();
        std::filesystem::current_path(SAMPLES_DIR); // the LUT add-on's LUTs/
        for (const char* path : {GRADING_ADDON, LUT_ADDON}) {
            const standin::AddonLoadResult loaded = host.load_addon(path);
            ASSERT_TRUE(loaded.addon) << loaded.error;
        }
        standin::count_allocations_of({GRADING_ADDON, LUT_ADDON});
        runtime = &host.create_effect_runtime(host.create_device(), {1400, 2600});
        host.load_effects(*runtime, EFFECTS_DIR);
    }

    void TearDown() override
    {
        screen.reset();
        host.shut_down();
        EXPECT_EQ(support::validation_log(host), "");
        std::filesystem::current_path(previous_folder_);
    }

    void open_overlays()
    {
        screen.emplace(host, standin::ScreenOptions{.window_size = {600, 2560}});
        screen->move_mouse({1300, 2500}); // over no window
        screen->frames(3);
    }

    // Frames run after a few to settle, so that buffers kept across frames
    // have their size.
    standin::AllocationCount count_frames(int count = counted_frames)
    {
        host.run_frame();
        host.run_frame();
        standin::start_counting_allocations();
        for (int i = 0; i < count; ++i)
            host.run_frame();
        return standin::stop_counting_allocations();
    }

    standin::Host host;
    standin::EffectRuntime* runtime = nullptr;
    std::optional<standin::Screen> screen;

private:
    std::filesystem::path previous_folder_;
};

TEST_F(AddonAllocations, NoneWithTheOverlaysHidden)
{
    const standin::AllocationCount count = count_frames();
    EXPECT_EQ(count.new_calls, 0u);
    EXPECT_EQ(count.malloc_calls, 0u);
}

TEST_F(AddonAllocations, NoneWithBothOverlaysOpenAndNoInput)
{
    open_overlays();
    ASSERT_NE(screen->find_item("Curves RGB"), nullptr);
    ASSERT_NE(screen->find_item("LUT List"), nullptr);
    const standin::AllocationCount count = count_frames();
    EXPECT_EQ(count.new_calls, 0u);
    EXPECT_EQ(count.malloc_calls, 0u);
}

TEST_F(AddonAllocations, NoneInThePanelWithEveryImagesHeaderOpen)
{
    open_overlays();
    // From the last up, so that a header opened pushes down none still to click.
    for (auto name = readable_images.rbegin(); name != readable_images.rend(); ++name) {
        const standin::DrawnItem* header = screen->find_item("LUT List/" + *name);
        ASSERT_TRUE(header && header->visible) << *name;
        screen->click(standin::centre(*header));
    }
    screen->move_mouse({1300, 2500});
    screen->frames(1);
    // Every lookup table of every readable image has its row.
    for (int row = 0; row < lookup_tables; ++row)
        EXPECT_NE(screen->find_item("luts/" + std::to_string(row)), nullptr) << row;
    const standin::AllocationCount count = count_frames();
    EXPECT_EQ(count.new_calls, 0u);
    EXPECT_EQ(count.malloc_calls, 0u);
}

// Dragging a node of the master curve: each frame solves the curve, whose
// matrices are allocated per solve, and the next frame stores the curves
// and rebuilds the curve texture.
TEST_F(AddonAllocations, TheSolveAllocatesInFramesThatEditACurveOnly)
{
    open_overlays();
    const standin::DrawnItem* graph = screen->find_item("Curves RGB");
    ASSERT_TRUE(graph && graph->visible);
    const ImVec2 at = standin::centre(*graph);
    screen->move_mouse(at);
    screen->press(standin::MouseButton::left);
    for (int i = 0; i < 4; ++i) {
        screen->move_mouse({at.x, at.y - 10.0f * static_cast<float>(i)});
        const standin::AllocationCount count = count_frames(1);
        EXPECT_GT(count.malloc_calls, 0u) << "frame " << i;
    }
    screen->release(standin::MouseButton::left);
    screen->frames(2);
    const standin::AllocationCount after = count_frames();
    EXPECT_EQ(after.total(), 0u);
}

} // namespace
