// companion_passes.hpp - host code standing in for the two companion effects'
// shaders, attached to their effect files.
//
//   standin::Host host;
//   standin::attach_companion_passes(host);   // before or after loading effects
//
// Each pass belongs to one effect file and one technique, and runs in the
// host's frame between events 76 and 77 while that file is loaded and the
// technique is enabled, in the runtime's technique order. By default that is
// the order of the file names, each file's techniques as declared: the grade,
// the scopes of the graded image, then the LUT; a user who wants the scopes
// to measure the picture after the LUT puts the scopes' technique last.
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

// Adds every companion pass to the host.
void attach_companion_passes(Host& host);

} // namespace standin
