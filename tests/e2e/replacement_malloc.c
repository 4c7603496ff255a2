// An allocator loaded ahead of the C library, as a user may load jemalloc or tcmalloc: its blocks
// carry a header of their own, so one handed to the C library's free() aborts the process.
#include <errno.h>
#include <stddef.h>
#include <string.h>

// Every block comes from these C library entry points and goes back to them, not to the malloc and
// free defined below, so the replacement never calls itself.
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

// Sits just below each returned pointer: base is the start of the C library block that free() must
// return, size is the byte count asked for.
struct header {
    void* base;
    size_t size;
};

static void* take(size_t alignment, size_t size) {
    if (alignment < sizeof(struct header)) alignment = sizeof(struct header);
    // The header always fits, and the returned pointer keeps the alignment: with a 16-byte header,
    // alignment 16 gives room 16 and alignment 4096 gives room 4096.
    const size_t room = (sizeof(struct header) + alignment - 1) / alignment * alignment;
    // A request that would wrap size + room fails here rather than reach the C library.
    if (size > (size_t)-1 - room) return NULL;
    char* base = __libc_memalign(alignment, size + room);
    if (base == NULL) return NULL;
    struct header* block = (struct header*)(base + room);
    block[-1] = (struct header){base, size};
    return block;
}

static struct header* header_of(void* block) { return (struct header*)block - 1; }

void* malloc(size_t size) { return take(16, size); }

void free(void* block) {
    if (block != NULL) __libc_free(header_of(block)->base);
}

void* calloc(size_t count, size_t size) {
    if (size != 0 && count > (size_t)-1 / size) return NULL;
    void* block = take(16, count * size);
    if (block != NULL) memset(block, 0, count * size);
    return block;
}

void* realloc(void* block, size_t size) {
    if (block == NULL) return malloc(size);
    void* moved = malloc(size);
    if (moved == NULL) return NULL;
    const size_t kept = header_of(block)->size;
    memcpy(moved, block, kept < size ? kept : size);
    free(block);
    return moved;
}

void* reallocarray(void* block, size_t count, size_t size) {
    if (size != 0 && count > (size_t)-1 / size) {
        errno = ENOMEM;
        return NULL;
    }
    return realloc(block, count * size);
}

void* memalign(size_t alignment, size_t size) { return take(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return take(alignment, size); }
void* valloc(size_t size) { return take(4096, size); }
// Rounds up to whole pages: 5000 becomes 8192.
void* pvalloc(size_t size) { return take(4096, (size + 4095) & ~(size_t)4095); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = take(alignment, size);
    if (block == NULL) return ENOMEM;
    *out = block;
    return 0;
}

// Reports the requested size, not the larger room the block really has.
size_t malloc_usable_size(void* block) { return block != NULL ? header_of(block)->size : 0; }
