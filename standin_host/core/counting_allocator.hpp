// counting_allocator.hpp - counts the allocations that chosen libraries make.
//
// Linking the `standin_counting_allocator` object library into an executable
// replaces the global operator new and delete and the C allocation functions
// (malloc, calloc, realloc, free) for the whole process. While counting is on,
// each allocation is put down to the code that asked for it: the first frame
// on the stack that is in the executable (the host, Dear ImGui, the test) or
// in one of the chosen libraries. Frames in other libraries (the C++ runtime
// building a string for its caller, say) are looked through.
//
//   standin::count_allocations_of({GRADING_ADDON, LUT_ADDON});   // after loading them
//   standin::start_counting_allocations();
//   host.run_frame();
//   const standin::AllocationCount count = standin::stop_counting_allocations();
//   // count.new_calls: operator new; count.malloc_calls: malloc, calloc, realloc
//
// Linux only: it walks the stack with backtrace and names modules with dladdr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct AllocationCount {
    uint64_t new_calls = 0;
    uint64_t malloc_calls = 0;
    uint64_t total() const { return new_calls + malloc_calls; }
};

// The libraries whose allocations count, by the path they were loaded from.
void count_allocations_of(std::vector<std::string> library_paths);

void start_counting_allocations();
AllocationCount stop_counting_allocations();

} // namespace standin
