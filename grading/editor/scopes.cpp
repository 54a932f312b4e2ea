#include "editor/scopes.hpp"

namespace grading {

// Nothing is read back or drawn yet: the histogram keeps its zeros and the
// scopes block is empty.
void read_histogram(GradingState&) {}

void histogram_plot(host::EffectRuntime*, float, float, int, bool, float) {}

void draw_scopes(host::EffectRuntime*, GradingState&, ImVec2, float) {}

} // namespace grading
