/*
 * Shows the station list in a modal window and sends the chosen station to the driver.
 * OnInitDialog gets the driver server, the texts and the store in that order, and ends the dialog
 * when the server or the store cannot be had. Moves, grid clicks, Add, Edit and Remove then act on
 * the list's cursor or rows and call refresh(), which rebuilds the grid and the button states from
 * the list. apply() writes the current station and restarts the driver, and a successful restart
 * clears the flag that OnOK tests.
 */
#include "stationcfg/StationListWindow.h"

#include "platform/com/Server.h"
#include "platform/ui/MessageBox.h"
#include "stationcfg/RestartWindow.h"
#include "stationcfg/StationApply.h"
#include "stationcfg/StationDialog.h"
#include "stationcfg/StationIds.h"

namespace station {

using namespace ids;

namespace {

// The captions here are the English ones; OnInitDialog replaces seven of them for French. The edit
// field ends at y 20 and the grid starts at y 40: the tab strip, created at run time, fills y 24
// to 38 between them.
const DlgTemplate listTemplate = {
    IDD_STATION_LIST,
    "FERROLINK Configuration",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    470,
    226,
    {
        {text1, CtlKind::Static, "Target Station :", 7, 9, 62, 10},
        {txtCustomerID, CtlKind::Edit, "", 72, 7, 80, 13, ES_READONLY},
        {DataGrid2, CtlKind::ListCtrl, "", 13, 40, 444, 136},
        {First, CtlKind::Button, "|<", 13, 182, 22, 14},
        {Prev, CtlKind::Button, "<", 37, 182, 22, 14},
        {Next, CtlKind::Button, ">", 61, 182, 22, 14},
        {Last, CtlKind::Button, ">|", 85, 182, 22, 14},
        {DataEntry, CtlKind::Button, "Add Station...", 237, 182, 70, 14},
        {Edit, CtlKind::Button, "Edit...", 312, 182, 70, 14},
        {Remove, CtlKind::Button, "Remove", 387, 182, 70, 14},
        {OKCmd, CtlKind::DefButton, "OK", 297, 205, 50, 14},
        {CancelCmd, CtlKind::Button, "Cancel", 352, 205, 50, 14},
        {ApplyCmd, CtlKind::Button, "Apply", 407, 205, 50, 14},
    },
};
const ui::DialogTemplateRegistration registration(listTemplate);

// The texts are kept in UTF-8, but message() fills its request with code page 936 bytes.
std::string cp936(const std::string& utf8) { return ui::toCp936(ui::fromUtf8(utf8)); }

}  // namespace

StationListWindow::StationListWindow(drvparams::IDrvregparam* server, std::string storePath, bool noDriverRestart)
    : CDialog(listTemplate), server_(server), storePath_(std::move(storePath)), noDriverRestart_(noDriverRestart),
      texts_(&englishTexts())
{
    // This reference is matched by the Release in the destructor. A server created later in
    // OnInitDialog arrives with its reference already counted, so it gets no AddRef there.
    if (server_) server_->AddRef();
    OnCommandId(First, [this]() { moved(StationList::Move::First); });
    OnCommandId(Prev, [this]() { moved(StationList::Move::Prev); });
    OnCommandId(Next, [this]() { moved(StationList::Move::Next); });
    OnCommandId(Last, [this]() { moved(StationList::Move::Last); });
    OnCommandId(DataEntry, [this]() { addStation(); });
    OnCommandId(Edit, [this]() { editStation(); });
    OnCommandId(Remove, [this]() { removeStation(); });
    OnCommandId(ApplyCmd, [this]() { apply(); });
    OnCommandId(OKCmd, [this]() { OnOK(); });
    OnCommandId(CancelCmd, [this]() { EndDialog(IDCANCEL); });
    OnNotify(DataGrid2, NM_CLICK, [this]() { gridClicked(); });
}

StationListWindow::~StationListWindow()
{
    // stations_ keeps a reference to store_->list and the dialog was given the same list, so both
    // go before the store that owns it.
    dialog_.reset();
    stations_.reset();
    store_.reset();
    if (server_) server_->Release();
}

void StationListWindow::message(const char* utf8, UINT icon, const char* captionUtf8)
{
    ui::MessageBoxRequest r;
    r.text = cp936(utf8);
    r.caption = cp936(captionUtf8);
    r.type = MB_OK | icon;
    ui::messageBox(r, this);
}

void StationListWindow::showError(const rs::Error& e)
{
    message((std::string(texts_->listError) + " " + std::to_string(e.number()) + "\r\n\r\n" + e.description()).c_str(),
            MB_ICONERROR, texts_->listCaption);
}

BOOL StationListWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!server_) {
        void* object = nullptr;
        const com::HRESULT hr = com::CoCreateInstance(drvparams::CLSID_Drvregparam, nullptr, com::CLSCTX_INPROC_SERVER,
                                                      drvparams::IDrvregparam::iid, &object);
        // A null object is refused even when the call reports success, because server_ is used
        // without a further test from here on.
        if (com::FAILED(hr) || !object) {
            loadFailure_ = "the driver parameters server cannot be created";
            message("Error: the driver parameters server (Drvregparam) is not registered or does not load. "
                    "Register the driver tools' servers with mzregsvr.",
                    MB_ICONERROR, texts_->resetCaption);
            EndDialog(IDCANCEL);
            return TRUE;
        }
        server_ = static_cast<drvparams::IDrvregparam*>(object);
    }
    int32_t lang = 0;
    // When the call fails, texts_ stays on the English table set by the constructor.
    if (server_->GetUserLangage(&lang) == com::S_OK) texts_ = &textsFor(lang);
    if (texts_->french) {
        const std::pair<int, const char*> french[] = {
            {text1, texts_->targetStation},
            {DataEntry, texts_->addStation},
            {Edit, texts_->edit},
            {Remove, texts_->remove},
            {OKCmd, texts_->ok},
            {CancelCmd, texts_->cancel},
            {ApplyCmd, texts_->apply},
        };
        for (const auto& [id, text] : french) SetDlgItemText(id, ui::Utf8(text));
    }
    // Starts at 1, the value that means no data access, so an answer the server leaves unset stops
    // the window too.
    int32_t noStore = 1;
    if (server_->IsMsjetInstalled(&noStore) != com::S_OK || noStore == 1) {
        loadFailure_ = "no data access";
        message(texts_->noDataAccess, MB_ICONERROR, texts_->resetCaption);
        EndDialog(IDCANCEL);
        return TRUE;
    }

    // The station list.
    const std::string path = storePath_.empty() ? defaultStorePath() : storePath_;
    std::string why;
    store_ = std::make_unique<StationStore>();
    try {
        // A failed preparation is raised as the same error type that open() uses, so one handler
        // reports both and records the reason in loadFailure_.
        if (!ensureStore(path, &why)) throw rs::Error(rs::kErrProvider, why);
        store_->open(path);
    } catch (const rs::Error& e) {
        loadFailure_ = e.description();
        message((std::string(texts_->cannotOpenList) + "\r\n\r\n" + e.description()).c_str(), MB_ICONERROR,
                texts_->listCaption);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Built only once the list is open. When loading stops earlier, stations_ stays null, which is
    // why OnOK tests it.
    stations_ = std::make_unique<StationList>(store_->list);

    auto tabs = std::make_unique<CTabCtrl>();
    tabs->Create(WS_VISIBLE, MapDialogRect(CRect(7, 24, 463, 38)), this, TabStrip1);
    // Puts the strip behind its sibling controls. AddChild then takes ownership, so tabs_ is a
    // plain pointer that must not be deleted here.
    tabs->widget()->lower();
    tabs_ = static_cast<CTabCtrl*>(AddChild(std::move(tabs)));
    tabs_->InsertItem(0, ui::Utf8(texts_->stationListTab));

    CListCtrl* grid = listCtrl(DataGrid2);
    // Column i shows field i of the record, an order refresh() relies on. StationID and
    // PhoneNumber get width 80, Speed 90 and the others 62.
    for (int i = 0; i < kFieldCount; ++i)
        grid->InsertColumn(i, kFieldNames[std::size_t(i)], LVCFMT_LEFT, i == 0 || i == 3 ? 80 : i == 8 ? 90 : 62);

    SetDlgItemText(txtCustomerID, "");
    const ConfiguredStation configured = readConfiguredStation(*server_);
    // A registry that cannot be opened is reported but does not close the window: the list can
    // still be shown and edited.
    if (configured.openCode != 0) message(texts_->cannotOpenRegistry, MB_ICONERROR, texts_->listCaption);
    try {
        SetDlgItemText(txtCustomerID, stations_->locate(configured.id).c_str());
    } catch (const rs::Error& e) {
        showError(e);
    }
    refresh();
    return TRUE;
}

// Rebuilds the whole grid. Reading the rows moves the very cursor that defines the current
// station, so its bookmark is taken before the loop and set again after it. Without that, each
// refresh would leave the list at its end with no current station.
void StationListWindow::refresh()
{
    CListCtrl* grid = listCtrl(DataGrid2);
    grid->DeleteAllItems();
    rowMarks_.clear();
    rs::Recordset& list = store_->list;
    try {
        const bool hadCurrent = !list.BOF() && !list.EOF_();
        // The 0 is only a filler: mark is used nowhere unless hadCurrent is true.
        const long mark = hadCurrent ? list.Bookmark() : 0;
        int selected = -1;
        if (list.RecordCount() > 0) {
            for (list.MoveFirst(); !list.EOF_(); list.MoveNext()) {
                const long row = list.Bookmark();
                const std::vector<rs::Value> f = StationRecord::current(list).fields();
                const int i = grid->InsertItem(grid->GetItemCount(), f[0].value_or("").c_str());
                for (int c = 1; c < kFieldCount; ++c) {
                    // The password is never shown, nor its length.
                    const std::string text =
                        c == 2 ? (f[2] && !f[2]->empty() ? "********" : "") : f[std::size_t(c)].value_or("");
                    grid->SetItemText(i, c, text.c_str());
                }
                // One bookmark per inserted row, in the same order, so rowMarks_[i] belongs to
                // grid row i. gridClicked() turns a row into a station through this.
                rowMarks_.push_back(row);
                if (hadCurrent && row == mark) selected = i;
            }
        }
        if (hadCurrent) list.setBookmark(mark);
        if (selected >= 0) {
            grid->SetItemState(selected, LVIS_SELECTED, LVIS_SELECTED);
            grid->EnsureVisible(selected, FALSE);
        }
    } catch (const rs::Error& e) {
        showError(e);
    }
    // The button states depend on the current station, so they are read after the cursor has been
    // put back.
    GetDlgItem(Remove)->EnableWindow(stations_->removeEnabled());
    GetDlgItem(ApplyCmd)->EnableWindow(stations_->applyEnabled());
    GetDlgItem(Edit)->EnableWindow(stations_->current().has_value());
}

void StationListWindow::moved(StationList::Move m)
{
    try {
        stations_->move(m);
    } catch (const rs::Error& e) {
        showError(e);
    }
    refresh();
}

void StationListWindow::gridClicked()
{
    // The search from -1 covers the grid from its first row. With no row selected it gives a
    // negative index, and the current station stays as it was.
    const int row = listCtrl(DataGrid2)->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= int(rowMarks_.size())) return;
    try {
        stations_->select(rowMarks_[std::size_t(row)]);
    } catch (const rs::Error& e) {
        showError(e);
    }
    refresh();
}

void StationListWindow::addStation()
{
    IsEdit = false;
    // The dialog is built on first use and kept for later ones, shared by Add and Edit. prepare()
    // therefore has to run before each DoModal, to hand over the form for this opening.
    if (!dialog_) dialog_ = std::make_unique<StationDialog>(*texts_, store_->list, this);
    dialog_->prepare(StationForm::forAdd());
    if (dialog_->DoModal() == IDOK) stations_->stored();
    refresh();
}

void StationListWindow::editStation()
{
    // A copy of the current record, taken before the dialog opens. At either end of the list there
    // is nothing to edit and no dialog appears.
    const auto r = stations_->current();
    if (!r) return;
    IsEdit = true;
    if (!dialog_) dialog_ = std::make_unique<StationDialog>(*texts_, store_->list, this);
    dialog_->prepare(StationForm::forEdit(*r));
    if (dialog_->DoModal() == IDOK) stations_->stored();
    refresh();
}

void StationListWindow::removeStation()
{
    try {
        // The result is not needed: the default station is refused without a message, and the
        // refresh below shows the list as it is in either case.
        stations_->removeCurrent();
    } catch (const rs::Error& e) {
        showError(e);
    }
    refresh();
}

// Writes the current station through applyStation() and reports each kind of failure with its own
// message. True means that the values were written, even if the driver did not restart.
bool StationListWindow::apply()
{
    const auto r = stations_->current();
    if (!r) return false;
    const ApplyResult a = applyStation(*r, *server_);
    switch (a.kind) {
    case ApplyResult::CannotOpen: message(texts_->cannotOpenRegistry, MB_ICONERROR, texts_->listCaption); return false;
    case ApplyResult::NoPort: message(texts_->noPort, MB_ICONERROR, texts_->listCaption); return false;
    case ApplyResult::UnknownSpeed:
        message((std::string(texts_->unknownSpeed) + " \"" + a.speedText + "\"").c_str(), MB_ICONERROR,
                texts_->listCaption);
        return false;
    case ApplyResult::WriteFailed: {
        std::string names;
        // The first name follows the text's colon after a blank, later ones after a comma: A and B
        // give ": A, B".
        for (const std::string& n : a.failed) names += (names.empty() ? " " : ", ") + n;
        message((std::string(texts_->cannotWrite) + names).c_str(), MB_ICONERROR, texts_->listCaption);
        return false;
    }
    case ApplyResult::Written: break;
    }
    // The target box follows what was written, so it changes before the restart and whatever its
    // outcome.
    SetDlgItemText(txtCustomerID, r->StationID.value_or("").c_str());
    if (noDriverRestart_) return true;
    // Only a successful restart clears the flags. Otherwise Apply stays enabled and can be pressed
    // again.
    if (restartDriver(*texts_, *server_, this)) stations_->restarted();
    refresh();
    return true;
}

// Applies only when something has changed since the list was loaded or the driver last restarted.
// Moving to another station counts as a change, so moving and then pressing OK writes that
// station.
void StationListWindow::OnOK()
{
    // A station that could not be written keeps the window open, so that it can be corrected.
    if (stations_ && stations_->resetToDo() && !apply()) return;
    EndDialog(IDOK);
}

}  // namespace station
