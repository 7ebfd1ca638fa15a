// Scalar types and the context record that cross the bridge DLL's boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

typedef int32_t VmId;        // one Java virtual machine, as the bridge names it
typedef int64_t ObjectRef;   // one Java object in that machine; valid until released
typedef int32_t BridgeBool;  // nonzero is true; some callers accept exactly 1 only

// What the bridge knows about one accessible context (6188 bytes).
struct ContextInfo {
    wchar_t name[1024];
    wchar_t description[1024];
    wchar_t role[256];              // localized
    wchar_t role_en_US[256];
    wchar_t states[256];            // localized
    wchar_t states_en_US[256];
    int32_t indexInParent;
    int32_t childrenCount;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint8_t notRead6168[8];         // component capability flags: not read
    int32_t accessibleSelection;    // selection flag: only the value 1 means present
    int32_t accessibleText;         // text flag: only the value 1 means present
    uint32_t accessibleInterfaces;  // bit set, see the masks below
};

enum : uint32_t {
    kInterfaceValue = 0x1,
    kInterfaceTable = 0x10,
};

static_assert(sizeof(ContextInfo) == 6188, "ContextInfo size");
static_assert(offsetof(ContextInfo, name) == 0, "ContextInfo layout");
static_assert(offsetof(ContextInfo, description) == 2048, "ContextInfo layout");
static_assert(offsetof(ContextInfo, role) == 4096, "ContextInfo layout");
static_assert(offsetof(ContextInfo, role_en_US) == 4608, "ContextInfo layout");
static_assert(offsetof(ContextInfo, states) == 5120, "ContextInfo layout");
static_assert(offsetof(ContextInfo, states_en_US) == 5632, "ContextInfo layout");
static_assert(offsetof(ContextInfo, indexInParent) == 6144, "ContextInfo layout");
static_assert(offsetof(ContextInfo, childrenCount) == 6148, "ContextInfo layout");
static_assert(offsetof(ContextInfo, x) == 6152, "ContextInfo layout");
static_assert(offsetof(ContextInfo, y) == 6156, "ContextInfo layout");
static_assert(offsetof(ContextInfo, width) == 6160, "ContextInfo layout");
static_assert(offsetof(ContextInfo, height) == 6164, "ContextInfo layout");
static_assert(offsetof(ContextInfo, notRead6168) == 6168, "ContextInfo layout");
static_assert(offsetof(ContextInfo, accessibleSelection) == 6176, "ContextInfo layout");
static_assert(offsetof(ContextInfo, accessibleText) == 6180, "ContextInfo layout");
static_assert(offsetof(ContextInfo, accessibleInterfaces) == 6184, "ContextInfo layout");
