// "Copy Locator": the locator of a component of the tree (component_locator.h:
// the window's title, then role:name per level with the en_US role, [n]
// among siblings of the same role and name) put on the clipboard as text,
// the same text that arbocheck writes for the component and that its
// /suppress patterns match.
#pragma once

#include <windows.h>

#include <string>

struct NodeRecord;

// The locator of `node`, asked of the bridge (each level's en_US role and
// name, and those of siblings whose labels match). The bridge calls may let
// messages in: the caller keeps the records alive (beginBusy). 0 on
// success; -1 when `node` is not in the shown tree.
int locatorOfNode(const NodeRecord* node, std::string* locator);

// The place in the shown tree's list (tree_items.h) of the component that
// `locator` (UTF-8) names, or -1 when the text is no locator or names none.
// Each level's children whose labels can match are asked of the bridge for
// their en_US role and name; the caller keeps the records alive (beginBusy).
int findLocatorItem(const std::string& locator);

// Puts UTF-8 `text` on the clipboard as Unicode text, owned by `owner`.
// 0 on success.
int copyTextToClipboard(HWND owner, const std::string& text);

// The menu command: the locator of `node` (the popup's or the selection's)
// to the clipboard. Nothing happens for a null node.
void copyLocatorOf(HWND owner, const NodeRecord* node);
