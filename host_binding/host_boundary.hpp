// host_boundary.hpp - nothing the add-ons do may unwind into the host.
//
// Every event handler and overlay callback runs its body through guarded:
//
//   void on_present(host::EffectRuntime* runtime) noexcept
//   {
//       addon::guarded([&] { ... });
//   }
//
// An exception (in practice, memory running out) ends the body where it was
// thrown; records keep whatever the body had done before. The panels also
// guard a single action drawn mid-frame, so that the drawing around it still
// closes every ImGui begin with its end.
#pragma once

namespace addon {

template <typename Fn>
void guarded(Fn&& fn) noexcept
{
    try {
        fn();
    } catch (...) {
    }
}

} // namespace addon
