// demo_scene.hpp - the built-in picture the companion effects grade.
//
//   standin::Image scene = standin::demo_scene(1280, 960);
//   screen.set_scene(scene);
//
// Made to show a grade at a glance: a sky from deep blue to a pale horizon
// with a warm sun glow; a chart of 24 patches (skin tones and other natural
// colours, eight hues, six greys); two lit skin-toned ovals, fair and deep,
// on dark foliage; a band of every hue fading to grey; a smooth grey ramp;
// and eleven grey steps from black to white. Opaque, any size from 1 by 1.
#pragma once

#include "image.hpp"

namespace standin {

Image demo_scene(int width, int height);

} // namespace standin
