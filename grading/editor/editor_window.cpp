#include "editor/editor_window.hpp"

#include "core/grading_state.hpp"
#include "editor/text.hpp"

namespace grading {

namespace {

void draw_status_lines(host::EffectRuntime& runtime)
{
    const ImVec4 error_colour(1, 0, 0, 1);
    const CompanionStatus status = companion_status(runtime);
    if (!status.found) {
        text_coloured(error_colour, "ERROR: Companion shader missing or modified");
        return;
    }
    if (status.grading_enabled)
        text("Varorer+ Shader: OK");
    else
        text_coloured(error_colour, "Varorer+ Shader: disabled");
    if (status.histogram_enabled)
        text("Varorer+ Histogram Shader: OK");
    else
        text_coloured(error_colour, "Varorer+ Histogram Shader: disabled");
}

} // namespace

void draw_editor(host::EffectRuntime* runtime) noexcept
{
    if (!runtime)
        return;
    draw_status_lines(*runtime);
}

} // namespace grading
