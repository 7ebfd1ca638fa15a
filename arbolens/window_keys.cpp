#include "window_keys.h"

#include <string.h>

#include "check_window.h"
#include "info_window.h"
#include "inspector_main.h"
#include "resource.h"

namespace {

bool keyDown(WORD key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

bool isPopupKey(const MSG* message) {
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
        return false;
    if (message->wParam == VK_APPS)
        return true;
    return message->wParam == VK_F10 && keyDown(VK_SHIFT) && !keyDown(VK_CONTROL);
}

// The information or check window that `window` is or lies in, or null.
HWND ownClosableWindow(HWND window) {
    HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    if (root == nullptr)
        return nullptr;
    char className[64] = "";
    GetClassNameA(root, className, sizeof className);
    if (strcmp(className, kInfoWindowClassName) == 0 || strcmp(className, kCheckWindowClassName) == 0)
        return root;
    return nullptr;
}

// F10 alone, typed in the main window or its tree. The tree view keeps the
// key from the default processing that would open the menu bar, so this
// does what the default processing does.
bool isMenuBarKey(const MSG* message) {
    if ((message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) || message->wParam != VK_F10)
        return false;
    if (keyDown(VK_SHIFT) || keyDown(VK_CONTROL) || keyDown(VK_MENU))
        return false;
    HWND main = gInspector.mainWindow;
    return main != nullptr && (message->hwnd == main || IsChild(main, message->hwnd));
}

// The list of a check window.
bool isCheckList(HWND window) {
    HWND parent = window != nullptr ? GetParent(window) : nullptr;
    if (parent == nullptr || GetDlgCtrlID(window) != IDC_CHECK_LIST)
        return false;
    char className[64] = "";
    GetClassNameA(parent, className, sizeof className);
    return strcmp(className, kCheckWindowClassName) == 0;
}

}  // namespace

bool handleWindowKey(const MSG* message) {
    if (message->hwnd != nullptr && message->hwnd == gInspector.treeView && isPopupKey(message)) {
        openTreePopupAtSelection();
        return true;
    }
    if (isPopupKey(message) && isCheckList(message->hwnd)) {
        openCheckListPopup(message->hwnd);
        return true;
    }
    if (isMenuBarKey(message)) {
        PostMessageA(gInspector.mainWindow, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
    }
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
        HWND window = ownClosableWindow(message->hwnd);
        if (window != nullptr) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            return true;
        }
    }
    return false;
}

void closeOwnWindow(HWND window) {
    HWND main = gInspector.mainWindow;
    if (main != nullptr && GetForegroundWindow() == window && IsWindowVisible(main) && !IsIconic(main))
        SetForegroundWindow(main);
    DestroyWindow(window);
}
