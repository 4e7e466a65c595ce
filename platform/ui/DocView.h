// Document, frame and view; the MDI main frame and its child frames; the
// status bar; the application object. Commands from menus and accelerators
// are routed active view, its document, its child frame, the main frame, the
// application; a command nobody handles is disabled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CWnd.h"
#include "platform/ui/PrintDialogs.h"
#include "platform/ui/Resources.h"

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QMenu;
class QAction;
class QLabel;
class QStatusBar;
class CDC;
class CView;
class CDocTemplate;
class CFrameWnd;
class CMDIChildWnd;

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;

    virtual BOOL OnNewDocument() { return TRUE; }
    virtual void OnCloseDocument();
    // Title, code page 936; the frames show it.
    virtual void SetTitle(const char* cp936);
    const std::string& GetTitle() const { return title_; }
    void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified != 0; }
    BOOL IsModified() const { return modified_; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0);
    const std::vector<CView*>& views() const { return views_; }
    CDocTemplate* GetDocTemplate() const { return template_; }

private:
    friend class CView;
    friend class CDocTemplate;
    void addView(CView* v);
    void removeView(CView* v);
    std::string title_;
    bool modified_ = false;
    bool closing_ = false;
    std::vector<CView*> views_;
    CDocTemplate* template_ = nullptr;
};

class CView : public CWnd {
public:
    ~CView() override;
    CDocument* GetDocument() const { return document_; }
    CFrameWnd* GetParentFrame() const;
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
    virtual void OnUpdate(CView*, LPARAM) { Invalidate(); }
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

protected:
    virtual void OnDraw(CDC* dc) = 0;
    void OnPaint() override;
    void PostNcDestroy() override;

private:
    friend class CDocTemplate;
    friend class CDocument;
    CDocument* document_ = nullptr;
};

// A view that scrolls a drawing larger than its window.
class CScrollView : public CView {
public:
    void SetScrollSizes(CSize total, CSize page = CSize(), CSize line = CSize());
    CPoint GetScrollPosition() const { return pos_; }
    void ScrollToPosition(CPoint p);
    CSize GetTotalSize() const { return total_; }

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, void* bar) override;
    void OnHScroll(UINT code, UINT pos, void* bar) override;

private:
    void updateBars();
    void scroll(int bar, UINT code, UINT pos);
    CSize total_, page_, line_;
    CPoint pos_;
};

class CStatusBar : public CWnd {
public:
    BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
    // Each id's string (0: a stretching separator) sets a pane's width.
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, const char* cp936, BOOL update = TRUE);
    std::string GetPaneText(int index) const;
    int GetCount() const { return static_cast<int>(panes_.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    int paneWidth(int index) const;

private:
    QStatusBar* bar_ = nullptr;
    std::vector<QLabel*> panes_;
    std::vector<UINT> ids_;
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame with menu and accelerator table resId.
    virtual BOOL LoadFrame(UINT resId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr);
    virtual BOOL PreCreateWindow(DWORD& style)
    {
        (void)style;
        return TRUE;
    }
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
    // Runs the command as a menu choice does, when its update leaves it enabled.
    bool runCommand(UINT id);
    // The enable and check state the command's update gives now.
    CCmdUI commandState(UINT id);
    // Brings every menu item, accelerator and bar up to date.
    void updateCommandUI();
    void updateBars();
    virtual CView* GetActiveView() const { return nullptr; }
    virtual CDocument* GetActiveDocument() const;
    QMainWindow* mainWindow() const { return main_; }
    // The menu bar's items: top-level titles and (id, text) of every command item.
    std::vector<std::string> menuTitles() const;
    std::vector<std::pair<UINT, std::string>> menuCommands() const;
    const MenuResource* menuResource() const { return menu_; }
    void setStatusBar(CStatusBar* bar) { statusBar_ = bar; }
    CStatusBar* statusBar() const { return statusBar_; }
    // Docks a bar (a window of ours) along the top edge.
    void DockControlBarTop(CWnd* bar);
    // The bars docked after this start a new row along the top edge.
    void BreakControlBarRow();
    // The command a key gives now: the active child's table first, then the frame's.
    UINT acceleratorCommand(BYTE flags, UINT key) const;
    // Makes the frame listen for the keys of accelerator table id.
    void addAcceleratorKeys(int tableId);
    // Run once the frame's window exists (at the end of LoadFrame), in order: what a
    // constructor sets up that needs the window, such as a bar.
    void OnFrameCreated(std::function<void()> run) { created_.push_back(std::move(run)); }

protected:
    virtual const AccelTable* activeChildAccelerators() const { return nullptr; }
    QWidget* createWidget(QWidget* parent) override;
    void OnClose() override;
    virtual void buildMenu(const MenuResource& m);
    QMainWindow* main_ = nullptr;

private:
    void addMenuItems(QMenu* menu, const std::vector<MenuItem>& items);
    const MenuResource* menu_ = nullptr;
    std::vector<std::pair<UINT, QAction*>> actions_;
    CStatusBar* statusBar_ = nullptr;
    const AccelTable* accel_ = nullptr;
    std::vector<std::pair<BYTE, UINT>> keys_;
    // The bars' widgets: a bar object that is gone is skipped.
    std::vector<QPointer<QWidget>> bars_;
    class QTimer* barTimer_ = nullptr;
    std::vector<std::function<void()>> created_;

protected:
    const MenuResource* frameMenu_ = nullptr;
};

class CMDIFrameWnd : public CFrameWnd {
public:
    BOOL LoadFrame(UINT resId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr) override;
    CMDIChildWnd* MDIGetActive() const;
    std::vector<CMDIChildWnd*> children() const;
    // The children that are not minimised, each keeping its size, staggered from the top left
    // with the active one in front.
    void MDICascade();
    // The children that are not minimised, side by side in the client area, which they fill.
    void MDITile();
    CView* GetActiveView() const override;
    QMdiArea* mdiArea() const { return area_; }
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

protected:
    const AccelTable* activeChildAccelerators() const override;
    void buildMenu(const MenuResource& m) override;

private:
    friend class CDocTemplate;
    // The active child's menu (its resource id's) replaces the frame's, as long as it is active.
    void childActivated();
    // A new child's place: the next step of the stagger, wide enough for its bars.
    void placeNewChild(CMDIChildWnd* child);
    // The stagger's step: a caption and a frame.
    int staggerStep() const;
    // The window menu (the popup with Cascade or Tile) lists the children after its own items.
    void listChildren(QMenu* menu);
    QMdiArea* area_ = nullptr;
    int created_ = 0;
    std::vector<QPointer<QAction>> childItems_;
};

class CMDIChildWnd : public CFrameWnd {
public:
    CView* GetActiveView() const override { return view_; }
    CMDIFrameWnd* GetMDIFrame() const { return mdi_; }
    void MDIActivate();
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
    void SetWindowText(const char* cp936) override;
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;
    UINT resourceId() const { return resId_; }

protected:
    void OnClose() override;
    void PostNcDestroy() override;

private:
    friend class CDocTemplate;
    bool createIn(CMDIFrameWnd* mdi, UINT resId);
    QMdiSubWindow* sub_ = nullptr;
    CMDIFrameWnd* mdi_ = nullptr;
    CView* view_ = nullptr;
    UINT resId_ = 0;
};

class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    using DocMaker = std::function<std::unique_ptr<CDocument>()>;
    using FrameMaker = std::function<std::unique_ptr<CMDIChildWnd>()>;
    using ViewMaker = std::function<std::unique_ptr<CView>()>;

    CDocTemplate(UINT resId, std::string docString, DocMaker doc, FrameMaker frame, ViewMaker view);
    ~CDocTemplate() override;
    UINT GetResourceID() const { return resId_; }
    // The field of the template string ("\nList\nList\n..."), empty when missing.
    BOOL GetDocString(std::string& out, DocStringIndex index) const;
    // A new, untitled document in a new frame of the main frame; null when any part failed.
    CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE);
    const std::vector<CDocument*>& documents() const { return docs_; }
    void CloseAllDocuments(BOOL endSession);

private:
    friend class CDocument;
    friend class CView;
    void viewGone(CDocument* doc);
    UINT resId_;
    std::string docString_;
    DocMaker makeDoc_;
    FrameMaker makeFrame_;
    ViewMaker makeView_;
    std::vector<CDocument*> docs_;
    int untitled_ = 0;
};

// The document templates of the platform's MDI applications are all of this kind.
using CMultiDocTemplate = CDocTemplate;

template <class Doc, class Frame, class View>
std::unique_ptr<CMultiDocTemplate> makeDocTemplate(UINT resId, std::string docString)
{
    return std::make_unique<CMultiDocTemplate>(
        resId, std::move(docString), [] { return std::make_unique<Doc>(); }, [] { return std::make_unique<Frame>(); },
        [] { return std::make_unique<View>(); });
}

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Runs the event loop until the main window is gone.
    int Run();

    void AddDocTemplate(std::unique_ptr<CDocTemplate> t);
    const std::vector<std::unique_ptr<CDocTemplate>>& templates() const { return templates_; }
    void CloseAllDocuments(BOOL endSession);
    void SetRegistryKey(const char* key) { registryKey_ = key ? key : ""; }
    const std::string& registryKey() const { return registryKey_; }
    void LoadStdProfileSettings(UINT recentFiles = 4) { recentFiles_ = recentFiles; }
    UINT recentFileCount() const { return recentFiles_; }
    const std::string& appName() const { return name_; }

    // The application's printer settings: the default printer's until the user
    // chooses others in the print setup; false when there is no printer.
    BOOL GetPrinterDeviceDefaults(PRINTDLG* pd);
    // The standard print-setup dialog on those settings.
    void OnFilePrintSetup();

    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

private:
    std::string name_;
    std::string registryKey_;
    UINT recentFiles_ = 0;
    std::vector<std::unique_ptr<CDocTemplate>> templates_;
    PRINTDLG printer_;
    bool printerChosen_ = false;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Nothing to prepare on this platform; kept for the start-up sequence.
inline void AfxEnableControlContainer() {}
inline BOOL Enable3dControls() { return TRUE; }

// The hourglass for as long as the object lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    static int depth();
};
