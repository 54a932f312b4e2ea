// An add-on that draws known shapes through the ImGui table, so that tests
// can probe where they land in the host's picture: a filled swatch, a 2x2
// texture of its own drawn as an image, a rectangle far larger than the
// child window that clips it, a button that counts presses (with a context
// menu that counts two), a combo, and a line of text with the reset icon. It
// logs the wheel turns, Z presses and typed text its frames see. Built
// as a titled window and as a settings panel (see CMakeLists.txt); the
// messy variant also leaves ImGui unbalanced and draws with a texture id
// the host never made.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "addon_binding.hpp"

namespace {

constexpr ImU32 swatch_colour = IM_COL32(255, 0, 255, 255);
constexpr ImU32 clipped_colour = IM_COL32(0, 255, 255, 255);

// The picture: red, green on top; blue, white below.
constexpr unsigned char picture_texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

host::Device* picture_device = nullptr;
host::Resource picture;
host::ResourceView picture_view;
int presses = 0;

void text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    addon::imgui->TextV(format, args);
    va_end(args);
}

void on_init_device(host::Device* device)
{
    host::ResourceDesc desc;
    desc.type = host::ResourceType::texture_2d;
    desc.width = 2;
    desc.height = 2;
    desc.format = host::Format::r8g8b8a8_unorm;
    desc.heap = host::MemoryHeap::gpu_only;
    desc.usage = host::ResourceUsage::shader_resource;
    host::SubresourceData data{const_cast<unsigned char*>(picture_texels), 8, 16};
    if (!device->create_resource(desc, &data, host::ResourceUsage::shader_resource, &picture, nullptr))
        return;
    host::ResourceViewDesc view_desc;
    view_desc.type = host::ResourceViewType::texture_2d;
    view_desc.format = host::Format::r8g8b8a8_unorm;
    device->create_resource_view(picture, host::ResourceUsage::shader_resource, view_desc, &picture_view);
    picture_device = device;
}

void on_destroy_device(host::Device* device)
{
    if (device != picture_device)
        return;
    device->destroy_resource_view(picture_view);
    device->destroy_resource(picture);
    picture_device = nullptr;
}

void on_present(host::EffectRuntime*)
{
    addon::log_info(("presses " + std::to_string(presses)).c_str());
}

void draw(host::EffectRuntime*)
{
    const host::ImGuiFunctionTable& ui = *addon::imgui;
    const ImGuiIO& io = ui.GetIO();
    if (io.MouseWheel != 0)
        addon::log_info(
            ("wheel " + std::to_string(static_cast<int>(io.MouseWheel)) + (io.KeyCtrl ? " with ctrl" : "")).c_str());
    if (ui.IsKeyPressed(ui.GetKeyIndex(ImGuiKey_Z), false))
        addon::log_info(io.KeyCtrl ? "key z with ctrl" : "key z");
    if (!io.InputQueueCharacters.empty()) {
        std::string typed;
        for (const ImWchar c : io.InputQueueCharacters)
            typed += static_cast<char>(c);
        addon::log_info(("typed " + typed).c_str());
    }
    ui.InvisibleButton("swatch", ImVec2(40, 30), 0);
    const ImVec2 swatch = ui.GetItemRectMin();
    ui.AddRectFilled(ui.GetWindowDrawList(), swatch, ImVec2(swatch.x + 40, swatch.y + 30), swatch_colour, 0, 0);

    if (ui.Button("Press", ImVec2(80, 24)))
        ++presses;
    if (ui.BeginPopupContextItem("menu", ImGuiPopupFlags_MouseButtonRight)) {
        if (ui.Button("Count twice", ImVec2(120, 0))) {
            presses += 2;
            ui.CloseCurrentPopup();
        }
        ui.EndPopup();
    }
    static const char* const modes[] = {"One", "Two"};
    static int mode = 0;
    if (ui.BeginCombo("Mode", modes[mode], 0)) {
        for (int i = 0; i < 2; ++i)
            if (ui.Selectable(modes[i], i == mode, 0, ImVec2(0, 0))) {
                mode = i;
                addon::log_info((std::string("mode ") + modes[i]).c_str());
            }
        ui.EndCombo();
    }

    ui.InvisibleButton("picture", ImVec2(40, 40), 0);
    const ImVec2 image = ui.GetItemRectMin();
    ui.AddImage(ui.GetWindowDrawList(), reinterpret_cast<ImTextureID>(picture_view.handle), image,
                ImVec2(image.x + 40, image.y + 40), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);

    ui.BeginChild("clipper", ImVec2(60, 60), false, ImGuiWindowFlags_NoScrollbar);
    ui.InvisibleButton("inside", ImVec2(20, 20), 0);
    const ImVec2 inside = ui.GetItemRectMin();
    ui.AddRectFilled(ui.GetWindowDrawList(), ImVec2(inside.x - 100, inside.y - 100),
                     ImVec2(inside.x + 200, inside.y + 200), clipped_colour, 0, 0);
    ui.EndChild();

    text("Painted %d", 3);
    text("\xEF\x83\xA2 Reset");

#if PAINTER_MESSY
    ui.AddImage(ui.GetWindowDrawList(), reinterpret_cast<ImTextureID>(uintptr_t{0x7fff0001}), swatch,
                ImVec2(swatch.x + 10, swatch.y + 10), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    ui.PushID_str("never popped");
    ui.PushStyleColor(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
    ui.BeginGroup();
    ui.BeginChild("never ended", ImVec2(50, 50), true, 0);
    ui.PushID_int(7);
    text("inside the child");
#endif
}

const addon::EventSubscription events[] = {
    {host::Event::init_device, reinterpret_cast<void*>(&on_init_device)},
    {host::Event::destroy_device, reinterpret_cast<void*>(&on_destroy_device)},
    {host::Event::reshade_present, reinterpret_cast<void*>(&on_present)},
};

} // namespace

const addon::AddonRegistration addon::addon_registration{
    .api_version = 8,
    .imgui_version = 18971,
    .overlay_title = PAINTER_TITLE,
    .overlay = &draw,
    .overlay_first_on_attach = false,
    .overlay_first_on_detach = false,
    .attach_events = events,
    .detach_events = events,
    .keeps_registered_module = false,
};

ADDON_EXPORT const char* NAME;
ADDON_EXPORT const char* DESCRIPTION;
const char* NAME = PAINTER_NAME;
const char* DESCRIPTION = "Draws known shapes for pixel probes";
