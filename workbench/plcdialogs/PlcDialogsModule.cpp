/*
 * Connects the frame's commands to the controller's modal dialogs. registerModule hands
 * addCommands to the shell; it pairs each command with an enabling rule and a handler, and puts
 * the toolbar off until the frame's window exists. Handlers that talk to the controller open the
 * link only if it is closed and record that in the session's commOpenedHere, so a link that was
 * already open stays open. appMadeHere marks in the same way an application made just for the
 * operations panel. Errors collect in a vqStatus that is shown and flushed, and an early return
 * must first undo what was opened or made.
 */
#include "workbench/plcdialogs/PlcDialogsModule.h"

#include <functional>
#include <memory>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/CDC.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FlatToolBar.h"
#include "platform/ui/Resources.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"
#include "workbench/plcdialogs/CImportExport.h"
#include "workbench/plcdialogs/CPlcDialogs.h"
#include "workbench/plcdialogs/CPlcOperationsDlg.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace plcdialogs {

namespace {

constexpr long kGateQuestion = 5210;
constexpr unsigned kSupportedRange = 11;
constexpr UINT kMainToolBar = IDR_MAINFRAME;
constexpr UINT kToolBarId = 0xE800;

// The flush follows the show, so messages already seen do not turn up again with the next ones.
void showAndFlush(vqStatus& s)
{
    s.show(1);
    s.flush();
}

// The password is asked only when an application is open; with openCount 0 the short circuit
// passes the gate without a question.
bool passGate(CSessionManager& s) { return s.openCount == 0 || s.checkPassword(kGateQuestion); }

// Pictures are numbered in this order with the separators skipped: ID_PC_TO_PLC is the eighth
// entry but has picture 5. A button added or moved here needs the same change in drawImages.
const unsigned kButtons[] = {
    ID_FILE_NEW_APP,   ID_FILE_OPEN_APP, ID_FILE_SAVE_APP, ID_SEPARATOR,        ID_CONNECT,     ID_DISCONNECT,
    ID_SEPARATOR,      ID_PC_TO_PLC,     ID_PLC_TO_PC,     ID_SEPARATOR,        ID_PLC_RUN,     ID_PLC_STOP,
    ID_PLC_OPERATIONS, ID_ANIMATION,     ID_SEPARATOR,     ID_VALIDATE_PROGRAM, ID_PREFERENCES,
};

// The buttons' pictures, drawn once into the well (16 x 15 each, on the face colour).
void drawImages()
{
    constexpr int w = 16, h = 15;
    const int images = 14;
    CImageDC dc(w * images, h, RGB(192, 192, 192));
    // Coordinates are relative to picture i, which starts at x = i * 16. The old pen and brush are
    // selected back before the local ones are destroyed, because a GDI object must not be deleted
    // while a device context still holds it.
    auto box = [&](int i, int l, int t, int r, int b, COLORREF fill) {
        CBrush brush(fill);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* op = dc.SelectObject(&pen);
        CBrush* ob = dc.SelectObject(&brush);
        dc.Rectangle(i * w + l, t, i * w + r, b);
        dc.SelectObject(ob);
        dc.SelectObject(op);
    };
    // Joins the points into one open line: the first point only moves the pen, so a list of one
    // point draws nothing.
    auto stroke = [&](int i, std::initializer_list<CPoint> pts, COLORREF c, int width = 1) {
        CPen pen(PS_SOLID, width, c);
        CPen* op = dc.SelectObject(&pen);
        bool first = true;
        for (CPoint p : pts) {
            if (first) dc.MoveTo(i * w + p.x, p.y);
            else dc.LineTo(i * w + p.x, p.y);
            first = false;
        }
        dc.SelectObject(op);
    };
    const COLORREF black = RGB(0, 0, 0), navy = RGB(0, 0, 128), green = RGB(0, 160, 0), red = RGB(200, 0, 0);
    box(0, 3, 1, 12, 14, RGB(255, 255, 255));  // new: a page
    stroke(0, {{9, 1}, {9, 4}, {12, 4}}, black);
    box(1, 1, 5, 14, 13, RGB(255, 224, 96));  // open: a folder
    stroke(1, {{1, 5}, {3, 3}, {7, 3}, {8, 5}}, black);
    box(2, 2, 2, 14, 14, navy);  // save: a disk
    box(2, 4, 2, 12, 7, RGB(255, 255, 255));
    stroke(3, {{1, 7}, {6, 7}}, black, 2);  // connect: plug in
    box(3, 6, 4, 10, 11, RGB(128, 128, 128));
    stroke(3, {{10, 7}, {15, 7}}, black, 2);
    stroke(4, {{1, 7}, {5, 7}}, black, 2);  // disconnect: apart
    box(4, 5, 4, 8, 11, RGB(128, 128, 128));
    box(4, 10, 4, 13, 11, RGB(128, 128, 128));
    stroke(4, {{13, 7}, {15, 7}}, black, 2);
    stroke(5, {{2, 7}, {13, 7}}, navy, 2);  // PC to controller: right
    stroke(5, {{9, 3}, {13, 7}, {9, 11}}, navy, 2);
    stroke(6, {{3, 7}, {14, 7}}, navy, 2);  // controller to PC: left
    stroke(6, {{6, 3}, {2, 7}, {6, 11}}, navy, 2);
    // Builds a filled triangle from horizontal lines: the length grows from 0 at y = 2 to 10 at y
    // = 7 and shrinks to 0 again at y = 12.
    for (int y = 2; y <= 12; ++y) stroke(7, {{4, y}, {4 + (y <= 7 ? y - 2 : 12 - y) * 2, y}}, green);  // run
    box(8, 3, 3, 13, 13, red);                                                                         // stop
    box(9, 1, 2, 15, 13, RGB(224, 224, 224));  // operations: the front panel
    box(9, 3, 5, 6, 8, green);
    box(9, 8, 5, 11, 8, red);
    box(9, 3, 9, 6, 12, RGB(240, 220, 0));
    stroke(10, {{1, 10}, {4, 4}, {7, 10}, {10, 4}, {13, 10}}, navy, 2);  // animation: a signal
    stroke(11, {{2, 8}, {6, 12}, {14, 2}}, green, 2);                    // validate: a tick
    box(12, 2, 3, 14, 12, RGB(255, 255, 255));                           // preferences: a form
    stroke(12, {{4, 6}, {12, 6}}, black);
    stroke(12, {{4, 9}, {10, 9}}, black);
    ui::registerBitmap(kMainToolBar, dc.image());
}

void createToolBar(CMainFrame& frame)
{
    // The bitmap is registered for the whole process, so a second frame reuses it.
    static bool imagesDrawn = false;
    if (!imagesDrawn) {
        drawImages();
        imagesDrawn = true;
    }
    auto bar = std::make_unique<CToolBarEx>();
    // The frame answers no toolbar query: an Alt+click there starts no drag.
    const bool shown = frame.session->profile().getInteger("DisplayPalette", 1) != 0;
    // A hidden palette is still created, just without WS_VISIBLE, so mainToolBar finds it either
    // way. If creation fails, the unique_ptr frees the bar and the frame goes on without one.
    if (!bar->Create(&frame, WS_CHILD | (shown ? DWORD(WS_VISIBLE) : DWORD(0)) | CCS_ADJUSTABLE, kToolBarId)) return;
    // The picture size must match the 16 x 15 cells of drawImages; the button adds 7 pixels each
    // way for its border.
    bar->SetSizes(CSize(23, 22), CSize(16, 15));
    std::vector<UINT> ids(std::begin(kButtons), std::end(kButtons));
    bar->SetButtons(ids.data(), static_cast<int>(ids.size()));
    bar->LoadBitmap(kMainToolBar);
    // Ownership passes to the frame here; bar is empty afterwards.
    frame.AddChild(std::move(bar));
}

// Opens communication for a command when it is closed and checks the controller; the
// session's marker says whether it was opened here.
vqStatus openHere(CSessionManager& s)
{
    vqPlc& plc = s.plc();
    s.commOpenedHere = 0;
    // A link that is already open returns at once, with the marker at 0 and without a new check of
    // the controller's type.
    if (plc.IsOpenCommunication()) return vqStatus();
    s.showMessage(7002);
    vqStatus r = plc.OpenCommunication();
    s.clearMessage();
    if (!r) return r;
    // Set before the type check, so that a caller whose check fails can still close the link
    // through closeHere.
    s.commOpenedHere = 1;
    vqPlcIdent ident;
    r = plc.PlcType(ident);
    if (!r) r.log(3016);
    else if (ident.ProductRange() != kSupportedRange) r.log(2805);
    return r;
}

void closeHere(CSessionManager& s)
{
    if (!s.commOpenedHere) return;
    // Cleared first, which makes a second call harmless. The link may have dropped in the
    // meantime, hence the test before closing.
    s.commOpenedHere = 0;
    if (s.plc().IsOpenCommunication()) s.plc().CloseCommunication();
}

void addCommands(CMainFrame& frame)
{
    // Read once at registration, so the frame must have its session by now. The stored lambdas
    // keep plain pointers to frame and session, and both must outlive the handlers.
    CSessionManager* s = frame.session;
    auto rule = [&frame](UINT id, std::function<bool()> enabled, std::function<void()> run) {
        frame.OnCommandId(id, std::move(run));
        frame.OnUpdateCommandUI(id, [enabled](CCmdUI* ui) { ui->Enable(enabled()); });
    };
    const auto open = [s] { return s->openCount != 0; };
    const auto N = [s] { return !s->monitoring; };
    const auto O = [s, open] { return open() && !s->monitoring; };
    // Closed only when an application is open and connectedIndex is set: with no application the
    // command stays enabled, whatever the index says.
    const auto D = [s, open] { return !(open() && s->connectedIndex != -1); };
    const auto Y = [] { return true; };
    CMainFrame* f = &frame;
    rule(ID_PLC_OPERATIONS, Y, [f] { plcOperations(*f); });
    rule(ID_PLC_ADDRESS, D, [f] { plcAddress(*f); });
    rule(ID_PLC_TO_EEPROM, N, [f] { plcToEeprom(*f); });
    rule(ID_CHANGE_PLC_VERSION, O, [f] { changePlcVersion(*f); });
    rule(ID_PREFERENCES, O, [f] { preferences(*f); });
    rule(ID_IMPORT_ASCII, O, [f] { importAsciiProgram(*f); });
    rule(ID_EXPORT_ASCII, O, [f] { exportAsciiProgram(*f); });
    rule(ID_IMPORT_SYMBOLS, O, [f] { importSymbols(*f); });
    rule(ID_EXPORT_SYMBOLS, O, [f] { exportSymbols(*f); });
    rule(ID_IMPORT_SYMBOLS_COMMENTS, O, [f] { importSymbolsAndComments(*f); });
    frame.OnFrameCreated([f] { createToolBar(*f); });
}

}  // namespace

void registerModule() { shell::registerFrameCommands(addCommands); }

CToolBarEx* mainToolBar(const CMainFrame& frame)
{
    // Gives null both when no child has the id and when the child with it is not a CToolBarEx.
    return dynamic_cast<CToolBarEx*>(frame.GetDlgItem(static_cast<int>(kToolBarId)));
}

const unsigned* mainToolBarButtons(int& count)
{
    // Separators are counted too, which makes 17 entries. The array is static, so the returned
    // pointer stays valid.
    count = static_cast<int>(sizeof kButtons / sizeof kButtons[0]);
    return kButtons;
}

void plcOperations(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    {
        // The inner block ends the wait cursor before the modal dialog opens.
        CWaitCursor wait;
        s.appMadeHere = 0;
        if (s.openCount == 0) {
            s.appMadeHere = 1;
            if (!s.newApplication()) {
                // The marker was raised before the attempt, so it is taken back when there is no
                // application to release.
                s.appMadeHere = 0;
                return;
            }
        }
        s.commOpenedHere = 0;
        vqPlc& plc = s.plc();
        if (!plc.IsOpenCommunication()) {
            s.showMessage(7002);
            vqStatus r = plc.OpenCommunication();
            if (!r) {
                s.clearMessage();
                showAndFlush(r);
                s.releaseMadeHere();
                return;
            }
            vqPlcIdent ident;
            r = plc.PlcType(ident);
            if (!r) r.log(3016);
            else if (ident.ProductRange() != kSupportedRange) r.log(2805);
            if (!r) {
                showAndFlush(r);
                s.clearMessage();
                s.releaseMadeHere();
                // commOpenedHere is still 0 on this path, so the link is closed directly. The
                // close has a status of its own, shown apart from the error that led here.
                if (vqStatus c = plc.CloseCommunication(); !c) c.show(1);
                return;
            }
            s.clearMessage();
            s.setModePane(4);
            s.commOpenedHere = 1;
        }
    }
    CPlcOperationsDlg dialog;
    dialog.session = &s;
    dialog.DoModal();
}

void plcAddress(CMainFrame& frame)
{
    CPlcAddressDlg dialog;
    dialog.session = frame.session;
    dialog.DoModal();
}

void plcToEeprom(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    CWaitCursor wait;
    // The controller's EEPROM copy is replaced: the gate of any other change first.
    if (!passGate(s)) return;
    s.appMadeHere = 0;
    vqStatus r = openHere(s);
    vqPlcState state;
    if (r) r = s.plc().PlcState(state);
    // A running controller must be stopped first, and only with the user's consent. The question
    // is flushed so that it is not shown again; a refusal logs 3010, which sends the command down
    // the failure path below.
    if (r && state.IsRun()) {
        r.log(3251);
        const bool stop = r.question(1, 0, 0) != 0;
        r.flush();
        if (stop) s.plc().CdStop();
        else r.log(3010);
    }
    if (!r) {
        showAndFlush(r);
        // Does nothing if the opening itself failed or the link was open before.
        closeHere(s);
        return;
    }
    CEepromDlg dialog;
    dialog.session = &s;
    dialog.DoModal();
    closeHere(s);
}

void changePlcVersion(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqApplication* app = s.currentApplication();
    if (!app) return;
    if (!passGate(s)) return;
    CAppVersionDlg dialog;
    dialog.plc = &s.plc();
    // The dialog borrows the program, so the application must stay open until DoModal returns.
    dialog.program = app->GetLA();
    dialog.DoModal();
}

void preferences(CMainFrame& frame)
{
    CPreferencesDlg dialog;
    dialog.session = frame.session;
    dialog.DoModal();
}

}  // namespace plcdialogs
