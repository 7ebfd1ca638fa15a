// A test hook: with HALVANE_FAIL_ALLOCATION=N in the environment, the Nth
// allocation through operator new (counted from the start of main) throws
// std::bad_alloc, once, so that tests can show that a failure anywhere ends
// the job cleanly. Without the variable nothing changes but one compare
// per allocation.
#include "allocation_hook.h"

#include <windows.h>

#include <stdlib.h>

#include <new>

namespace {

// Allocations left before the failing one; negative: none will fail.
long long gAllocationsBeforeFailure = -1;

void* allocate(size_t size) {
    if (gAllocationsBeforeFailure >= 0 && gAllocationsBeforeFailure-- == 0)
        throw std::bad_alloc();
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

}  // namespace

void armAllocationFailure() {
    char text[32];
    DWORD length = GetEnvironmentVariableA("HALVANE_FAIL_ALLOCATION", text, sizeof text);
    if (length == 0 || length >= sizeof text)
        return;
    char* end = nullptr;
    long long count = strtoll(text, &end, 10);
    if (end != text && *end == '\0' && count >= 1)
        gAllocationsBeforeFailure = count - 1;
}

void failAllocationAfter(long long count) {
    gAllocationsBeforeFailure = count - 1;
}

bool allocationFailurePending() {
    return gAllocationsBeforeFailure >= 0;
}

void* operator new(size_t size) {
    return allocate(size);
}

void* operator new[](size_t size) {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    free(block);
}

void operator delete[](void* block) noexcept {
    free(block);
}

void operator delete(void* block, size_t) noexcept {
    free(block);
}

void operator delete[](void* block, size_t) noexcept {
    free(block);
}
