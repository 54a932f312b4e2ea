// wheel_image.hpp - the pictures the colour wheels and the hue disc draw.
//
// load_wheel_images turns the two pictures embedded in the add-on (101, the
// wheel background; 102, the colour balls) into textures with views on the
// device of the record; the view is the ImGui texture id. destroy_device
// releases them.
#pragma once

#include "core/grading_state.hpp"

namespace grading {

void load_wheel_images(DeviceState& state);

} // namespace grading
