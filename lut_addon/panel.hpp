// panel.hpp - the LUT add-on's settings panel, drawn by the host's overlay.
#pragma once

#include "host_api.hpp"

namespace lut {

void draw_panel(host::EffectRuntime* runtime);

} // namespace lut
