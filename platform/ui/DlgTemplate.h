// Dialog templates: a dialog as data, one template per dialog, written as the
// dialog's table gives it. Positions are dialog units (a quarter of the dialog
// font's average character width, an eighth of its height); a control with no
// size is placed below the previous one.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/uiTypes.h"

enum class CtlKind {
    Static,
    Edit,  // styles ES_READONLY, ES_NUMBER, ES_PASSWORD, ES_UPPERCASE, ES_MULTILINE
    Button,
    DefButton,
    OwnerDrawButton,  // drawn by the dialog's OnDrawItem
    CheckBox,
    Radio,  // consecutive radios form one group; WS_GROUP starts a new one
    GroupBox,
    ComboBox,  // editable
    DropDownList,
    ListBox,
    ListCtrl,  // report view
    Spin,
    Progress,
    DateTimePicker,  // DTS_TIMEFORMAT for a time
};

enum : DWORD { DTS_SHORTDATEFORMAT = 0x0, DTS_TIMEFORMAT = 0x9 };

struct DlgItem {
    int id = -1;
    CtlKind kind = CtlKind::Static;
    std::string text;  // UTF-8
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    int limit = 0;  // edit: most bytes of code page 936, 0 for none
};

struct DlgTemplate {
    int id = 0;
    std::string caption;  // UTF-8
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    int cx = 0, cy = 0;  // 0: from the controls
    std::vector<DlgItem> items;
    std::string font = "MS Sans Serif";
    int pointSize = 8;
};

namespace ui {

// The program's templates by id; a template registered twice keeps the last.
void registerDialogTemplate(const DlgTemplate* t);
const DlgTemplate* findDialogTemplate(int id);

// Registers a template at start-up, from the dialog's own source file.
struct DialogTemplateRegistration {
    explicit DialogTemplateRegistration(const DlgTemplate& t) { registerDialogTemplate(&t); }
};

}  // namespace ui
