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
// closes every ImGui begin with its end. Each add-on checks at compile time
// that every function it hands the host is declared noexcept:
//
//   static_assert(addon::all_noexcept<&on_present, &draw_panel>);
#pragma once

#include <type_traits>

namespace addon {

template <typename F>
struct IsNoexceptFunction : std::false_type {};
template <typename R, typename... Args>
struct IsNoexceptFunction<R (*)(Args...) noexcept> : std::true_type {};

template <auto... functions>
inline constexpr bool all_noexcept = (IsNoexceptFunction<decltype(functions)>::value && ...);

template <typename Fn>
void guarded(Fn&& fn) noexcept
{
    try {
        fn();
    } catch (...) {
    }
}

} // namespace addon
