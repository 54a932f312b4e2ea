// companion_passes.hpp - host code standing in for the two companion effects'
// shaders, attached to their effect files.
//
//   standin::Host host;
//   standin::attach_companion_passes(host);   // before or after loading effects
//
// Each pass belongs to one effect file and one technique, and runs in the
// host's frame between events 76 and 77 while that file is loaded and the
// technique is enabled. The host runs the effects in the order of their file
// names, as it lists them, so "Roradevu_VARORER+.fx" grades before
// "Roradevu_ZOVODOV.fx" looks up its LUT; within a file the passes run in
// the order of the table: the grade, then the scopes of the graded image.
#pragma once

#include <span>

#include "standin_host.hpp"

namespace standin {

struct CompanionPass {
    const char* effect_file;
    const char* technique;
    void (*run)(EffectRuntime& runtime);
};

std::span<const CompanionPass> companion_passes();

// Adds every companion pass to the host, each run only while its technique
// is enabled.
void attach_companion_passes(Host& host);

} // namespace standin
