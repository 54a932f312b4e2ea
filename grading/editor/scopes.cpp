#include "editor/scopes.hpp"

namespace grading {

// Nothing is read back yet: the histogram keeps its zeros.
void read_histogram(GradingState&) {}

} // namespace grading
