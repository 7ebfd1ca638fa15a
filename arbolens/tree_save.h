// File > Save Tree As...: every label of the tree, one item a line, in the
// ANSI code page, CR LF after every line. The file is replaced whole or not
// at all, and the tree is written as it is read, never held whole as text.
#pragma once

#include <windows.h>

#include <stddef.h>

#include <string>

struct TreeItems;

// Two spaces of indentation per level, up to this many levels; a deeper item
// is written at that indentation with its level first, "(level 57) ", so
// that a chain of 20,000 levels costs no more than a wide tree.
const int kSaveIndentLevels = 40;

// Failures of the target itself, said in the message box in words of the
// inspector's own; any other failure is a Windows error code.
const DWORD kSaveTargetReadOnly = ERROR_FILE_READ_ONLY;
const DWORD kSaveTargetIsFolder = 336;   // ERROR_DIRECTORY_NOT_SUPPORTED

// Appends the line of one item at `depth` (0 for a window's root item): the
// indentation, the level where it is capped, the `length` bytes of `label`
// with every control character escaped (\r, \n, \t, else \xHH) so that one
// item stays one line, then CR LF.
void appendSaveLine(int depth, const char* label, size_t length, std::string* out);

// Writes every item of `items` to `path` (UTF-16, any length the system
// takes) whole or not at all: the lines go to a new file of a short unique
// name in the target's folder, which then replaces the target. A read-only
// target or a folder is left as it is. 0 on success, else kSaveTarget... or
// the Windows error code; the target, if any, is then as it was and no
// temporary file is left.
DWORD saveTreeItemsToFile(const TreeItems* items, const wchar_t* path);

// The message box text for a failed save of `path`.
std::wstring saveFailureText(const wchar_t* path, DWORD error);

// The standard Save As dialog, then the file; a failure is said in a
// message box. The inspector is busy throughout (ticks, the hot key and
// commands wait), since the tree must not change between the choice and
// the last line written.
void onSaveTreeAs(HWND mainWindow);
