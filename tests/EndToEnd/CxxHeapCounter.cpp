/*
 * Replaces the program's global operator new and delete so that a running total of heap bytes can
 * be read at any moment. The allocating forms go through take, which adds a block's size to one
 * shared atomic, and the deleting forms through give, which subtracts it. Under a sanitizer the
 * replacements are left out and the total stays 0.
 */
#include "CxxHeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ENDTOEND_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ENDTOEND_COUNT_HEAP 0
#endif
#endif
#ifndef ENDTOEND_COUNT_HEAP
#define ENDTOEND_COUNT_HEAP 1
#endif

namespace endtoendtest {
namespace {
// Constant-initialized, so allocations made by other files' static constructors already find it
// ready. Relaxed order is enough because no other data is published through it.
std::atomic<long long> held{0};
}  // namespace

bool cxxHeapCounted() { return ENDTOEND_COUNT_HEAP != 0; }
long long cxxHeapBytes() { return held.load(std::memory_order_relaxed); }

}  // namespace endtoendtest

#if ENDTOEND_COUNT_HEAP
namespace {

void* take(std::size_t size, std::size_t alignment) {
    // malloc(0) may return null, which takeOrThrow would turn into bad_alloc, yet operator new
    // must give a real pointer for size 0.
    if (size == 0) size = 1;
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128. The plain forms pass 0 and so use malloc.
    void* block = alignment > alignof(std::max_align_t)
                      ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                      : std::malloc(size);
    if (block) endtoendtest::held.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    return block;
}

void give(void* block) noexcept {
    if (!block) return;
    // Measured as in take, so each block subtracts what it added; this must precede free, after
    // which the block can't be queried.
    endtoendtest::held.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

void* takeOrThrow(std::size_t size, std::size_t alignment) {
    void* block = take(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return takeOrThrow(size, 0); }
void* operator new[](std::size_t size) { return takeOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return takeOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return takeOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(size, static_cast<std::size_t>(a));
}
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
// The size passed in is ignored, since the requested size can be smaller than the usable size
// counted.
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }
// No alignment is needed here, as free accepts blocks from both malloc and aligned_alloc.
void operator delete(void* block, std::align_val_t) noexcept { give(block); }
void operator delete[](void* block, std::align_val_t) noexcept { give(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { give(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { give(block); }
#endif
