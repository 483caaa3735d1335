#pragma once
// The main window's menu and tool bar as data: names, captions, keys, hints and pictures.
#include <vector>

namespace arm::client {

struct MenuItemDef {
    const char* name;
    const char* parent;  // nullptr: a top-level item
    const char* caption;
    const char* keys;  // "" for none
    const char* hint;  // "" for none
    int picture;       // index in ImageList1, -1 for none
};

struct ToolButtonDef {
    const char* name;
    const char* hint;      // nullptr: a separator
    const char* menuItem;  // the item whose picture it shows and whose handler it runs
    bool runsHandler;
};

// In menu order; top-level items come before their sub-items.
const std::vector<MenuItemDef>& menuItems();
// From left to right.
const std::vector<ToolButtonDef>& toolButtons();

// The second line of the guard's message of each guarded menu item.
const char* guardLine(const char* menuItem);

inline constexpr int kPictureLoggedOut = 0;
inline constexpr int kPictureLoggedIn = 12;

}  // namespace arm::client
