// editor_window.hpp - the grading add-on's overlay window "Varorer+".
//
// draw_editor runs inside the host's overlay window once per shown frame. It
// only changes records; update_effect writes the changes at the next frame.
#pragma once

#include "host_api.hpp"

namespace grading {

void draw_editor(host::EffectRuntime* runtime) noexcept;

} // namespace grading
