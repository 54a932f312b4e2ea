#include "panel.hpp"

namespace lut {

// Registered from the start so that the host lists the add-on with a settings
// panel; the panel's content is drawn from the runtime's records once it exists.
void draw_panel(host::EffectRuntime*) {}

} // namespace lut
