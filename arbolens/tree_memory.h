// What Refresh Tree keeps of the tree it replaces: the expanded items and the
// selected one, found again in the new tree where they still exist. An item
// is known by its path from its window's root: at each level the
// component's name and role, and its place among the siblings that have the
// same name and role.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "tree_walk.h"

// The user expanded or collapsed the item of `record` (TVN_ITEMEXPANDED).
void noteItemExpanded(const NodeRecord* record, bool expanded);

// Before the old tree goes: the paths of its expanded items and of
// `selected` (may be null, else a record of `store`), read from the records
// of `store` alone, in two passes over them. Replaces what an earlier
// refresh remembered. Records noted as expanded that `store` no longer
// holds (freed without a refresh) are never looked at.
void rememberTree(const RecordStore* store, const NodeRecord* selected);

// Every item of the new walk, in the walk's order (a window's root at depth
// 1; a null record for a cut marker): notes the items that match.
void matchTreeItem(HTREEITEM item, int depth, const NodeRecord* record);

// After the walk: expands the matched items, parents first.
void expandRememberedItems(HWND treeView);

// Selects the item that matched the old selection, if any, and shows it;
// then forgets the old tree. True when an item was selected.
bool selectRememberedItem(HWND treeView);
