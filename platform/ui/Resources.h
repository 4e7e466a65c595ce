// Resources as data: menus, accelerator tables and the string table, each
// registered by id from the file that defines it. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/uiTypes.h"

struct MenuItem {
    std::string text;             // "&Nouveau\tCtrl+N": the text after the tab is the key hint
    UINT id = 0;                  // command id; 0 for a popup or a separator
    std::vector<MenuItem> popup;  // the items of a popup
    bool separator = false;

    static MenuItem item(std::string t, UINT id) { return MenuItem{std::move(t), id, {}, false}; }
    static MenuItem sub(std::string t, std::vector<MenuItem> items)
    {
        return MenuItem{std::move(t), 0, std::move(items), false};
    }
    static MenuItem sep() { return MenuItem{{}, 0, {}, true}; }
};

struct MenuResource {
    int id = 0;
    std::vector<MenuItem> items;
};

enum : BYTE { FVIRTKEY = 0x1, FSHIFT = 0x4, FCONTROL = 0x8, FALT = 0x10 };

struct AccelEntry {
    BYTE flags = FVIRTKEY;  // FSHIFT, FCONTROL, FALT
    UINT key = 0;           // virtual key
    UINT cmd = 0;
};

struct AccelTable {
    int id = 0;
    std::vector<AccelEntry> entries;
};

// A toolbar: image size and the command ids of its buttons (ID_SEPARATOR for a gap);
// its images are the bitmap of the same id.
struct ToolBarResource {
    int id = 0;
    int imageWidth = 16, imageHeight = 15;
    std::vector<UINT> buttons;
};

class QImage;

namespace ui {

// Bitmaps (toolbar image wells) by resource id; the image is copied.
void registerBitmap(UINT id, const QImage& image);
const QImage* findBitmap(UINT id);

void registerToolBar(const ToolBarResource* t);
const ToolBarResource* findToolBar(int id);
void registerMenu(const MenuResource* m);
const MenuResource* findMenu(int id);
void registerAccelerators(const AccelTable* t);
const AccelTable* findAccelerators(int id);
void setString(UINT id, std::string utf8);
// Empty when the table lacks id.
std::string loadString(UINT id);

}  // namespace ui
