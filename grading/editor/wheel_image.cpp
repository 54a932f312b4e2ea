#include "editor/wheel_image.hpp"

namespace grading {

// The pictures are not embedded in the library yet: both images stay
// unloaded, with texture id 0, and the widgets draw without them.
void load_wheel_images(DeviceState&) {}

} // namespace grading
