// Linux: the soak host replaces the C library's allocation entry points and C++'s global
// operator new and delete (an executable's definitions take the place of the C library's for
// every library of the process, the plugin and the GL driver included). Each keeps calling the
// C library's own allocator; a block whose caller's code lies in the plugin's image is noted
// with its size, and forgotten when freed, whoever frees it. A sanitizer's allocator must not
// be replaced: those builds do not count.
#include "soak/plugin_heap.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// Clang announces its sanitizers through __has_feature. The tests are nested because a
// preprocessor without __has_feature could not parse the inner condition.
#define SOAK_HEAP_NOT_COUNTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC's macro for the address sanitizer.
#define SOAK_HEAP_NOT_COUNTED 1
#endif

#if defined(SOAK_HEAP_NOT_COUNTED) || !defined(__GLIBC__)

namespace soak {

// Also built where the C library is not glibc, because the __libc_ functions used below are
// glibc's. RunSoak stores this false as "heap not judged", so the constant 0 below never counts as
// a flat heap.
bool WatchPluginHeap(const void*) { return false; }

std::uint64_t PluginHeapBytes() { return 0; }

}  // namespace soak

#else

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

extern "C" {
// These glibc names reach the allocator directly. Calling plain malloc or free from this file
// would land in the replacements below and recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// The book's own nodes come straight from the C library, or noting a block would allocate.
template <typename T>
struct LibcAllocator {
    using value_type = T;
    LibcAllocator() = default;
    // The map rebinds the allocator to its node and bucket types, which needs this conversion.
    template <typename U>
    LibcAllocator(const LibcAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = __libc_malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { __libc_free(p); }
    // The allocator holds no state, so memory from one copy may be freed through another.
    template <typename U>
    bool operator==(const LibcAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const LibcAllocator<U>&) const { return false; }
};

using Book = std::unordered_map<void*, std::size_t, std::hash<void*>, std::equal_to<void*>,
                                LibcAllocator<std::pair<void* const, std::size_t>>>;

// The segments and the book pointer are filled in before `on` is set, so the hooks read them
// without the lock. The book's contents and `bytes` change only under the mutex, and `bytes` stays
// the sum of the sizes in the book.
struct Watch {
    std::atomic<bool> on{false};
    std::uintptr_t begin[4] = {};  // the plugin's executable segments
    std::uintptr_t end[4] = {};
    int segments = 0;
    std::mutex mutex;
    Book* book = nullptr;
    std::uint64_t bytes = 0;
};

// Placed in memory taken straight from the C library: plain new would enter the operator new
// below, whose Note calls TheWatch again while this static is still being initialised.
Watch& TheWatch() {
    static Watch* watch = new (__libc_malloc(sizeof(Watch))) Watch;  // never destroyed
    return *watch;
}

// The ranges are half open. `caller` is a return address, so it names the code that made the call:
// a block that another library allocates on the plugin's behalf carries that library's address and
// is not counted.
bool InPlugin(const Watch& w, const void* caller) {
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    for (int i = 0; i < w.segments; ++i) {
        if (at >= w.begin[i] && at < w.end[i]) return true;
    }
    return false;
}

// Calls from outside the plugin leave before the lock, at the cost of an atomic load and a few
// comparisons. A null block, from a failed allocation, is ignored.
void Note(void* block, const void* caller) {
    Watch& w = TheWatch();
    if (!block || !w.on.load(std::memory_order_acquire) || !InPlugin(w, caller)) return;
    // The usable size, not the requested one: on 64-bit glibc a request for 20 bytes counts as 24.
    // It can be asked for any block, so calloc and memalign need no bookkeeping of their own.
    const std::size_t size = malloc_usable_size(block);
    std::lock_guard<std::mutex> lock(w.mutex);
    (*w.book)[block] = size;
    w.bytes += size;
}

void Forget(void* block) {
    Watch& w = TheWatch();
    if (!block || !w.on.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(w.mutex);
    const auto found = w.book->find(block);
    // Blocks allocated by others or before the watch began are not in the book. Subtracting the
    // stored size takes away exactly what Note added.
    if (found != w.book->end()) {
        w.bytes -= found->second;
        w.book->erase(found);
    }
}

// The caller's address is handed in by the entry points; taken here, it would point into this file
// instead of at the code that allocated.
void* Allocate(std::size_t size, const void* caller) {
    void* block = __libc_malloc(size);
    Note(block, caller);
    return block;
}

void* AllocateAligned(std::size_t alignment, std::size_t size, const void* caller) {
    void* block = __libc_memalign(alignment, size);
    Note(block, caller);
    return block;
}

// Forgetting must come first. Once the block is freed, another thread may be given the same
// address and note it, and a late Forget would drop that new block.
void Free(void* block) {
    Forget(block);
    __libc_free(block);
}

// What the dl_iterate_phdr callback needs, passed through its data pointer because a lambda with
// captures cannot become a C function pointer.
struct Segments {
    std::uintptr_t base;
    Watch* watch;
};

}  // namespace

namespace soak {

// dladdr gives the load address of the image holding `address`; the callback then finds the loaded
// object containing it and records its executable segments. The order matters: segments, then the
// book, then `on`, or a hook could use a book that does not exist yet.
bool WatchPluginHeap(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) return false;
    Watch& w = TheWatch();
    Segments found{reinterpret_cast<std::uintptr_t>(info.dli_fbase), &w};
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            auto* s = static_cast<Segments*>(data);
            bool mine = false;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = object->dlpi_phdr[i];
                // Program headers hold addresses relative to the load bias: a bias of
                // 0x7f0000000000 and a p_vaddr of 0x1000 give 0x7f0000001000.
                const std::uintptr_t from = object->dlpi_addr + h.p_vaddr;
                const bool load = h.p_type == PT_LOAD;
                if (load && from <= s->base && s->base < from + h.p_memsz) mine = true;
            }
            if (!mine) return 0;
            for (int i = 0; i < object->dlpi_phnum && s->watch->segments < 4; ++i) {
                const ElfW(Phdr)& h = object->dlpi_phdr[i];
                // Return addresses lie in code, so data segments are of no use here.
                if (h.p_type == PT_LOAD && (h.p_flags & PF_X)) {
                    const std::uintptr_t from = object->dlpi_addr + h.p_vaddr;
                    s->watch->begin[s->watch->segments] = from;
                    s->watch->end[s->watch->segments] = from + h.p_memsz;
                    ++s->watch->segments;
                }
            }
            // A nonzero answer ends the iteration; the image has been found.
            return 1;
        },
        &found);
    if (w.segments == 0) return false;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.book) w.book = new (__libc_malloc(sizeof(Book))) Book;
    }
    // Pairs with the acquire loads in Note and Forget: a thread that sees true also sees the
    // segments and the book.
    w.on.store(true, std::memory_order_release);
    return true;
}

std::uint64_t PluginHeapBytes() {
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.bytes;
}

}  // namespace soak

// ---- The C library's entry points ---------------------------------------------------------------

extern "C" {

// Must not be inlined: __builtin_return_address(0) would then give the return address of the
// function it was inlined into. The same holds for the other allocating entry points.
__attribute__((noinline)) void* malloc(std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}

// Goes to the C library's own calloc for the zeroing and the overflow check on count * size.
__attribute__((noinline)) void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    Note(block, __builtin_return_address(0));
    return block;
}

__attribute__((noinline)) void* realloc(void* block, std::size_t size) {
    // Forgotten before the call, because realloc may release the old address and another thread
    // may receive it at once. The result is then noted with its new size under the code that asked
    // for the resize.
    Forget(block);
    void* moved = __libc_realloc(block, size);
    Note(moved, __builtin_return_address(0));
    return moved;
}

void free(void* block) { Free(block); }

__attribute__((noinline)) void* memalign(std::size_t alignment, std::size_t size) {
    return AllocateAligned(alignment, size, __builtin_return_address(0));
}

__attribute__((noinline)) void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return AllocateAligned(alignment, size, __builtin_return_address(0));
}

__attribute__((noinline)) int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // Zero, too small or not a power of two is refused: 24 & 23 is 16, so 24 fails, while 16 & 15
    // is 0. Errors are returned as codes, and `*out` is written only on success.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = AllocateAligned(alignment, size, __builtin_return_address(0));
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"

// ---- C++'s global operator new and delete -------------------------------------------------------

namespace {

// Follows the standard's contract for operator new: a size of 0 still gets a block of its own, and
// on failure the new handler runs and the allocation is tried again until it succeeds, the handler
// throws or ends the process, or no handler is left.
void* NewOrThrow(std::size_t size, const void* caller) {
    for (;;) {
        if (void* block = Allocate(size == 0 ? 1 : size, caller)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NewAlignedOrThrow(std::size_t size, std::align_val_t alignment, const void* caller) {
    const auto a = static_cast<std::size_t>(alignment);
    for (;;) {
        // Alignments below a pointer's size are raised to it, so on a 64-bit system 4 becomes 8.
        if (void* block = AllocateAligned(a < sizeof(void*) ? sizeof(void*) : a,
                                          size == 0 ? 1 : size, caller)) {
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
    return NewOrThrow(size, __builtin_return_address(0));
}
// Does not forward to the single-object form: the return address seen there would lie in this file
// and the block would not be counted.
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return NewOrThrow(size, __builtin_return_address(0));
}
// Answers null on failure without running the new handler.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewAlignedOrThrow(size, alignment, __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewAlignedOrThrow(size, alignment, __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new(std::size_t size, std::align_val_t alignment,
                                             const std::nothrow_t&) noexcept {
    const auto a = static_cast<std::size_t>(alignment);
    return AllocateAligned(a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size,
                           __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, std::align_val_t alignment,
                                               const std::nothrow_t&) noexcept {
    const auto a = static_cast<std::size_t>(alignment);
    return AllocateAligned(a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size,
                           __builtin_return_address(0));
}

// The delete forms all end in Free. Size and alignment arguments can be ignored, since the book
// knows the size and glibc's free also takes memalign blocks.
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(block);
}

#endif
