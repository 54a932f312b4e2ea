/*
 * Checks the ImGui function table's SeparatorText against a live ImGui frame. Each test's SetUp
 * opens a context, a frame and one undecorated 300x200 window, then fetches the table. The test
 * then draws into that window and compares the draw list's new vertices and the item rectangle
 * with the layout it expected. TearDown closes the window, the frame and the context in the
 * reverse order.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>

#include "imgui_functions.hpp"

namespace {

// A real ImGui frame with one fixed window, as an overlay would draw in.
class ImGuiFrame : public testing::Test {
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        // With no ini file name, ImGui neither loads nor saves window settings, so each test
        // starts from the same state.
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the font texture builds the font atlas, which ImGui::NewFrame expects to have
        // been built already.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        // Without decorations there is no title bar, so the cursor starts at the window padding.
        ImGui::Begin("Separator", nullptr, ImGuiWindowFlags_NoDecoration);
        // A fatal assertion here skips the test body, but TearDown still runs and closes the frame
        // that was opened above.
        table = standin::imgui_function_table(host::imgui_version_1_89_7);
        ASSERT_NE(table, nullptr);
    }

    void TearDown() override
    {
        ImGui::End();
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }

    struct Box {
        ImVec2 min, max;
    };

    // The rectangle filled by the last AddRectFilled: the bounds of its four vertices.
    static Box last_quad(const ImDrawList* list)
    {
        // Takes the last four vertices, so the last draw must be a quad. Starting the box from the
        // last vertex lets min and max fold over all four.
        const int n = list->VtxBuffer.Size;
        Box box{list->VtxBuffer[n - 1].pos, list->VtxBuffer[n - 1].pos};
        for (int i = n - 4; i < n; ++i) {
            const ImVec2 p = list->VtxBuffer[i].pos;
            box.min = ImVec2(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
            box.max = ImVec2(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
        }
        return box;
    }

    const host::ImGuiFunctionTable* table = nullptr;
};

TEST_F(ImGuiFrame, SeparatorTextDrawsTheLabelThenALineToTheRightEdge)
{
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    // Measures only the visible part, "Settings", because the "##section" suffix is hidden.
    const ImVec2 label = ImGui::CalcTextSize("Settings", nullptr, false, -1.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The count taken before the call isolates the vertices that SeparatorText adds.
    const int vertices_before = list->VtxBuffer.Size;

    table->SeparatorText("Settings##section");

    // Eight glyph quads for the label, then the line's quad.
    EXPECT_EQ(list->VtxBuffer.Size - vertices_before, 8 * 4 + 4);
    const Box line = last_quad(list);
    EXPECT_FLOAT_EQ(line.min.x, start.x + label.x + ImGui::GetStyle().ItemSpacing.x);
    EXPECT_FLOAT_EQ(line.max.x, right);
    // The line's quad is 3 units thick.
    EXPECT_FLOAT_EQ(line.max.y - line.min.y, 3.0f);
    const float middle = (line.min.y + line.max.y) * 0.5f;
    // If the label is 13 high, the item is 19 high and the line's middle sits 9.5 below the start.
    EXPECT_FLOAT_EQ(middle, start.y + (label.y + 6.0f) * 0.5f) << "the line runs through the label's middle";

    // It takes one line of layout: the label's height plus padding.
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, start.y);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMax().y, start.y + label.y + 6.0f);
    // The cursor has moved past the item.
    EXPECT_GT(ImGui::GetCursorScreenPos().y, start.y + label.y);
}

TEST_F(ImGuiFrame, SeparatorTextWithoutALabelIsALineAcrossTheWidth)
{
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int vertices_before = list->VtxBuffer.Size;

    // Everything is hidden, so there are no glyph quads and the line starts at the left edge.
    table->SeparatorText("##only an id");

    EXPECT_EQ(list->VtxBuffer.Size - vertices_before, 4);
    const Box line = last_quad(list);
    EXPECT_FLOAT_EQ(line.min.x, start.x);
    EXPECT_FLOAT_EQ(line.max.x, right);
}

} // namespace
