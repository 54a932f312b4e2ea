// scene.hpp - the picture the effects grade: what a game would have rendered
// into the back buffer before the host runs its effects.
//
//   standin::Image scene = standin::generated_scene(1280, 960);   // built in
//   standin::draw_scene(runtime, scene);   // into the back buffer, fitted to its size
//
// Screen (screen.hpp) draws its scene at the start of every frame of every
// runtime; Screen::set_scene replaces the built-in one.
#pragma once

#include "effect_runtime.hpp"
#include "image.hpp"

namespace standin {

// A smooth, opaque test picture: hues from left to right, dark at the
// bottom to light at the top, with a band of neutral greys along the bottom
// so that white balance and tone changes show.
Image generated_scene(int width, int height);

// `scene` scaled (nearest pixel) to the runtime's back buffer size, opaque.
Image fit_scene(const Image& scene, int width, int height);

// Writes a picture of the back buffer's size into the back buffer; false
// when the sizes differ.
bool draw_scene(EffectRuntime& runtime, const Image& fitted);

} // namespace standin
