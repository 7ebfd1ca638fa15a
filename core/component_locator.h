// The locator: one line of text that names a component so that a person can
// read it and paste it back. The window's title, then one step per level
// from the window's root down, joined by "/":
//
//     Orders/frame:Orders/panel:/push button:Save[2]
//
// A step is "role:name" with the en_US role; where siblings share role and
// name, each of them gets "[n]" (1-based, in child order) and no other step
// does. "/", "[" and "\" inside the title, roles and names are escaped with
// "\"; ":" and "]" are not (a step's role ends at its first ":"). Text is
// UTF-8 throughout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Appends `text` with "/", "[" and "\" escaped.
void appendLocatorText(std::string* out, const char* text, size_t length);

// Appends "/role:name", and "[ordinal]" when `sameSiblings` > 1.
void appendLocatorStep(std::string* out, const std::string& role, const std::string& name, int ordinal,
                       int sameSiblings);

// One step of a parsed locator or pattern, unescaped.
struct LocatorStep {
    std::string role;
    std::string name;
    int ordinal;  // 0 when the step has no "[n]"
};

struct ParsedLocator {
    std::string title;
    std::vector<LocatorStep> steps;
};

// Splits a locator into its title and steps. 0 on success; -1 when a step
// has no ":", a dangling "\" ends the text, or an unescaped "[" starts
// anything but a final "[n]" (n from 1).
int parseLocator(const std::string& text, ParsedLocator* parsed);

// The key by which siblings are told apart: the same for the same role and
// name (UTF-16, each up to its terminator or capacity), whatever else
// differs. A 64-bit hash: two different pairs share a key with odds of about
// one in 10^19.
uint64_t siblingKey(const wchar_t* role, size_t roleCapacity, const wchar_t* name, size_t nameCapacity);
