// wheel_image.hpp - the pictures the colour wheels and the hue disc draw.
//
// load_wheel_image decodes the PNG embedded in the add-on under the image's
// resource_id (embedded_resource.hpp) and turns it into a shader-resource
// texture with a view on the device; the view is the image's ImGui texture
// id. Nothing is reported on failure: the image stays unloaded, with
// texture_id 0 unless a view was made, and is not tried again.
//
//   load_wheel_images(state);   // init_device: 101, then 102
//
// destroy_device (core/events.cpp) destroys each view, then each texture.
#pragma once

#include "core/grading_state.hpp"

namespace grading {

// Larger pictures are refused before the decoder allocates for them.
inline constexpr int max_wheel_image_side = 4096;

void load_wheel_image(WheelImage& image, host::Device& device);

void load_wheel_images(DeviceState& state);

} // namespace grading
