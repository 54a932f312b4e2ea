// The whole "Varorer+" window, drawn by the stand-in host's screen, against
// pictures stored in tests/grading/pictures: the editor's drawing must come
// out pixel for pixel the same however it is produced. A missing or
// differing picture fails the test and writes what was drawn beside the
// build, so that a deliberate change of look can be reviewed and stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "png_file.hpp"
#include "screen_fixture.hpp"

namespace {

const std::filesystem::path stored_pictures = PICTURES_DIR;

// Differing pixels, and where the first one is.
std::string difference(const standin::Image& drawn, const standin::Image& stored)
{
    if (drawn.width != stored.width || drawn.height != stored.height)
        return "size " + std::to_string(drawn.width) + "x" + std::to_string(drawn.height) + " instead of " +
               std::to_string(stored.width) + "x" + std::to_string(stored.height);
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < drawn.pixels.size(); i += 4)
        if (std::memcmp(&drawn.pixels[i], &stored.pixels[i], 4) != 0 && differing++ == 0)
            first = i / 4;
    if (differing == 0)
        return {};
    return std::to_string(differing) + " pixels differ, the first at (" +
           std::to_string(first % static_cast<size_t>(drawn.width)) + ", " +
           std::to_string(first / static_cast<size_t>(drawn.width)) + ")";
}

class EditorPicture : public grading_test::ScreenFixture {
protected:
    // A flat scene keeps the stored pictures small; the window's own drawing
    // is what they are about.
    void start_with_content()
    {
        start();
        screen->set_scene(standin::make_image(1, 1, {40, 44, 48, 255}));
        histogram_texels.resize(4 * grading::histogram_bins);
        for (size_t i = 0; i < histogram_texels.size(); ++i) {
            const float bin = static_cast<float>(i / 4);
            const float channel = static_cast<float>(i % 4);
            histogram_texels[i] = 0.008f * std::exp(-std::pow((bin - 60.0f - 40.0f * channel) / 35.0f, 2.0f));
        }
        grading::ToneCurve& master = state->curves[grading::master_curve];
        master.nodes = {{0, 0.05f}, {0.3f, 0.2f}, {0.55f, 0.7f}, {0.8f, 0.85f}, {1, 0.95f}};
        grading::solve(master);
        state->params.midtones_hue.value = 0.3f;
        state->params.midtones_sat.value = 0.6f;
        state->params.highlights_hue.value = 0.8f;
        state->params.highlights_sat.value = 0.25f;
        state->params.contrast.value = 0.4f;
        state->params.hue_bands[2].value = {0.3f, -0.2f, 0.1f};
        frames(4); // the read-back ring holds the histogram from the third frame
    }

    void expect_stored(const char* name)
    {
        const standin::Image drawn = screen->picture();
        std::string error;
        const std::optional<standin::Image> stored = standin::read_png(stored_pictures / name, error);
        const std::string differs = stored ? difference(drawn, *stored) : "no stored picture: " + error;
        if (differs.empty())
            return;
        const std::filesystem::path written = std::filesystem::path(DRAWN_PICTURES_DIR) / name;
        std::filesystem::create_directories(written.parent_path());
        standin::write_png(drawn, written, error);
        ADD_FAILURE() << name << ": " << differs << "; drawn picture written to " << written;
    }
};

// Two steady frames in a row: the second draws what the first did.
TEST_F(EditorPicture, SteadyFramesMatchTheStoredPicture)
{
    start_with_content();
    expect_stored("editor_steady.png");
    frames();
    expect_stored("editor_steady.png");
}

// Holding a node of the master curve and moving it: every frame redraws the
// edited curve.
TEST_F(EditorPicture, DraggedCurveMatchesTheStoredPictures)
{
    start_with_content();
    const standin::DrawnItem& graph = item("Curves RGB");
    const ImVec2 node(std::floor(graph.min.x + (graph.max.x - graph.min.x) * 0.55f),
                      std::floor(graph.min.y + (graph.max.y - graph.min.y) * 0.3f));
    press_and_move(node, ImVec2(node.x + 30, node.y - 40), 2);
    expect_stored("editor_drag.png");
    release();
    frames();
    expect_stored("editor_after_drag.png");
}

} // namespace
