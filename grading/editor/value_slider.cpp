#include "editor/value_slider.hpp"

#include "addon_binding.hpp"
#include "editor/text.hpp"

namespace grading {

void value_slider(const char* label, UniformParam<float>& binding, float speed, float minimum, float maximum)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    // Every slider's field is "##"; the label keeps their ids apart.
    ui.PushID_str(label);
    ui.BeginGroup();
    const bool at_default = binding.value == binding.default_value;
    if (at_default)
        ui.PushStyleColor(ImGuiCol_Text, ui.GetStyleColorVec4(ImGuiCol_TextDisabled));
    binding.dirty = ui.DragFloat("##", &binding.value, speed, minimum, maximum, "%.3f", 0);
    if (at_default)
        ui.PopStyleColor(1);
    ui.SameLine(0, -1);
    text("%s", label);
    ui.EndGroup();

    // The group is the last item, so the label opens the popup as well.
    if (ui.BeginPopupContextItem("##context", ImGuiPopupFlags_MouseButtonRight)) {
        if (ui.Button(reset_button_label, ImVec2(reset_button_width, 0))) {
            binding.value = binding.default_value;
            binding.dirty = true;
            ui.CloseCurrentPopup();
        }
        ui.EndPopup();
    }
    item_tooltip("Drag to change, Ctrl+click to type a value\nRight-click to reset to %.3f", binding.default_value);
    ui.PopID();
}

} // namespace grading
