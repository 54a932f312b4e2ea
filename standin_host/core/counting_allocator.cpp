/*
 * Replaces the process's global C++ and C allocation functions. Between start_counting_allocations
 * and stop_counting_allocations, each allocation is charged to whoever asked for it, and it is
 * counted only when that caller is one of the libraries given to count_allocations_of. Each
 * allocating function first calls note, which walks the stack upward from its caller and stops at
 * the first frame in the executable (not counted) or in a listed library (counted), passing over
 * any other module. All memory comes straight from the C library's own entry points, and frees are
 * never counted. A thread-local flag keeps the counter's own bookkeeping allocations out of the
 * totals.
 */
#include "counting_allocator.hpp"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

extern "C" {
// These are glibc's underlying allocators, declared here by hand. Calling them bypasses the
// replacements below, which avoids recursion and double counting.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace standin {

namespace {

// All three are atomic so that any thread may allocate while counting. Relaxed order is enough
// because only the totals matter.
std::atomic<bool> counting{false};
std::atomic<uint64_t> new_calls{0};
std::atomic<uint64_t> malloc_calls{0};

std::vector<std::string>& counted_paths()
{
    // A function-local static is built on first use, so the list exists even when an allocation
    // arrives during static initialisation.
    static std::vector<std::string> paths;
    return paths;
}

// Set while this file's own bookkeeping runs, so that its allocations (the
// unwinder's first use, say) are neither counted nor attributed again.
thread_local bool inside = false;

const void* executable_base()
{
    // dladdr on a function defined in this file names the module that contains it. That module is
    // the executable this object library is linked into. The result is cached after the first
    // call.
    static const void* base = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<const void*>(&executable_base), &info);
        return info.dli_fbase;
    }();
    return base;
}

bool is_counted_library(const char* file_name)
{
    if (!file_name)
        return false;
    for (const std::string& path : counted_paths())
        if (path == file_name)
            return true;
    return false;
}

// Frames from `first` up: the caller of the allocation function, then its
// callers.
bool made_by_counted_library(void* const* frames, int first, int depth)
{
    for (int i = first; i < depth; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info))
            continue;
        // The executable was reached first, so the host or test made this allocation. It goes
        // uncounted even if a listed library sits further up the stack.
        if (info.dli_fbase == executable_base())
            return false;
        if (is_counted_library(info.dli_fname))
            return true;
    }
    return false;
}

// Inlined into each allocation function, so that the stack walk starts in
// that function: frame 0 is it and frame 1 its caller.
[[gnu::always_inline]] inline void note(std::atomic<uint64_t>& calls)
{
    // backtrace and dladdr may allocate themselves. The inside flag turns those nested calls into
    // no-ops instead of recursing.
    if (!counting.load(std::memory_order_relaxed) || inside)
        return;
    inside = true;
    void* frames[64];
    // Only 64 frames are examined. A listed library deeper than that is not seen, and the
    // allocation is not counted.
    const int depth = backtrace(frames, 64);
    if (made_by_counted_library(frames, 1, depth))
        calls.fetch_add(1, std::memory_order_relaxed);
    inside = false;
}

void* allocate_or_throw(size_t size, size_t alignment)
{
    // A size of 0 is raised to 1 so that new still returns a distinct non-null pointer. Alignments
    // above max_align_t go to memalign.
    void* memory = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size ? size : 1)
                                                         : __libc_malloc(size ? size : 1);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

void count_allocations_of(std::vector<std::string> library_paths)
{
    inside = true;
    // The inside flag is set so that freeing the old list and moving in the new one are not
    // inspected.
    counted_paths() = std::move(library_paths);
    // The unwinder loads itself on first use; let that happen outside a count.
    void* frames[4];
    backtrace(frames, 4);
    // Computes and caches the executable's base now, outside any count.
    executable_base();
    inside = false;
}

void start_counting_allocations()
{
    // Counters are zeroed before the flag is raised, so nothing from an earlier run leaks into
    // this one.
    new_calls = 0;
    malloc_calls = 0;
    counting = true;
}

AllocationCount stop_counting_allocations()
{
    counting = false;
    return {new_calls.load(), malloc_calls.load()};
}

} // namespace standin

// The replaced allocation functions; the C++ ones reach the C library
// directly, so that one allocation counts once.

void* operator new(size_t size)
{
    standin::note(standin::new_calls);
    return standin::allocate_or_throw(size, 0);
}

void* operator new[](size_t size)
{
    standin::note(standin::new_calls);
    return standin::allocate_or_throw(size, 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    standin::note(standin::new_calls);
    return standin::allocate_or_throw(size, static_cast<size_t>(alignment));
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    standin::note(standin::new_calls);
    return standin::allocate_or_throw(size, static_cast<size_t>(alignment));
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    standin::note(standin::new_calls);
    // The nothrow forms return null on failure instead of throwing std::bad_alloc.
    return __libc_malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    standin::note(standin::new_calls);
    return __libc_malloc(size ? size : 1);
}

void operator delete(void* pointer) noexcept
{
    __libc_free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    __libc_free(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    __libc_free(pointer);
}

void operator delete[](void* pointer, size_t) noexcept
{
    __libc_free(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    __libc_free(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    __libc_free(pointer);
}

void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    __libc_free(pointer);
}

void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    __libc_free(pointer);
}

extern "C" {

void* malloc(size_t size)
{
    standin::note(standin::malloc_calls);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    standin::note(standin::malloc_calls);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    standin::note(standin::malloc_calls);
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    // Freeing is not counted; only acquisitions are.
    __libc_free(pointer);
}

} // extern "C"
