// CMainApp: the programming package's application object. Its start-up
// registers the editors' document templates and makes the main frame; it also
// carries the About box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DocView.h"

namespace ui {
class QtPrinter;
class PaintOnlyPump;
}  // namespace ui

class CMainApp : public CWinApp {
public:
    CMainApp();
    ~CMainApp() override;

    BOOL InitInstance() override;
    void OnAppAbout();

    // One row of the template table, in registration order.
    struct TemplateRow {
        UINT resourceId;
        const char* docString;
        // Null until the editor's document, frame and view exist.
        std::unique_ptr<CDocTemplate> (*make)(UINT resourceId, const char* docString);
    };
    static const std::vector<TemplateRow>& templateRows();

private:
    void addDocTemplates();
    std::unique_ptr<ui::QtPrinter> printer_;
    std::unique_ptr<ui::PaintOnlyPump> pump_;
};
