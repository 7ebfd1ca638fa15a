// File > Save Tree As...: every label of the tree, indented two spaces per
// level, in the ANSI code page, CR LF after every line.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tree_items.h"

// The file's bytes for these lines.
std::string treeSaveText(const std::vector<TreeLine>& lines);

// Writes the tree of `treeView` to `path` whole or not at all: the bytes go
// to a temporary file beside it, which then replaces it. 0 on success, else
// the Windows error code (the previous file, if any, is left as it was).
DWORD saveTreeToFile(HWND treeView, const char* path);

// The standard Save As dialog, then the file; a failure is said in a
// message box.
void onSaveTreeAs(HWND mainWindow);
