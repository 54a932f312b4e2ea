// The one way both add-ons keep exceptions out of the host.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "host_boundary.hpp"

namespace {

void plain(int) {}
void guarded_handler(int) noexcept {}

static_assert(addon::all_noexcept<&guarded_handler>);
static_assert(!addon::all_noexcept<&guarded_handler, &plain>);

TEST(HostBoundary, AThrowEndsTheBodyThereAndGoesNoFurther)
{
    struct Case {
        const char* name;
        void (*fault)(); // null: the body runs to its end
    };
    const Case cases[] = {
        {"quiet", nullptr},
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"standard error", [] { throw std::runtime_error("lost"); }},
        {"not an exception class", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        int steps = 0;
        EXPECT_NO_THROW(addon::guarded([&] {
            ++steps;
            if (c.fault)
                c.fault();
            ++steps;
        })) << c.name;
        EXPECT_EQ(steps, c.fault ? 1 : 2) << c.name;
    }
}

} // namespace
