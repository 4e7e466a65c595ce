/*
 * Runs a connection test against a selected driver from a property page. connect() prepares a
 * worker thread and starts it; after that the page and the worker talk through shared_, whose
 * fields are read and written under its lock. A 50 ms timer on the UI side animates the pictures,
 * picks up the worker's requests and shows the message boxes it asks for, and disconnect() joins
 * the worker before closing the driver. The lock is not recursive, so it must be free before calls
 * to state(), UpdateData() or refreshControls(). VYRETest is the COM page object that finds the
 * driver manager and creates the dialog.
 */
#include "drvmanager/TestPage.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <tuple>
#include <cstdio>
#include <thread>

#include "drvmanager/DriversPage.h"
#include "drvmanager/VYREDriverManager.h"
#include "drvmanager/VyreResources.h"
#include "platform/datagram/CDtgrVyre.h"
#include "platform/ui/CDC.h"
#include "platform/ui/MessageBox.h"

namespace vyre {

namespace {

const ui::PropertyPageBase::Ids kTestPageIds{IDD_TEST_PAGE, 109, 111, 113, 0};

// Request types with their item data, in the combo box's order.
constexpr struct {
    // data becomes the combo box item data and, through UpdateData(), shared_->requestType. It is
    // independent of the position: READ stands last but has type 0, which OnTimer() tests for.
    const char* english;
    const char* french;
    int data;
} kTypes[] = {
    {"MIRROR (3 octets)", "MIRROIR (3 octets)", 1},       {"MIRROR (32 octets)", "MIRROIR (32 octets)", 2},
    {"MIRROR (128 octets)", "MIRROIR (128 octets)", 3},   {"MIRROR (240 octets)", "MIRROIR (240 octets)", 4},
    {"MIRROR (1024 octets)", "MIRROIR (1024 octets)", 5}, {"READ %S6", "READ %S6", 0},
};

// Controls hidden when no driver is installed.
constexpr int kDriverControls[] = {228, 229, 205, 240, 238, 239, 230, 204, 231, 207, 232, 233,
                                   208, 234, 211, 235, 206, 236, 209, 218, 219, 217, 213, 203};

// A dialog whose texts are filled in once its controls exist.
class FilledDialog : public CDialog {
public:
    // A fill function that captures locals by reference needs them to outlive the dialog; the
    // callers below run it modally in the same scope.
    FilledDialog(const DlgTemplate& t, CWnd* parent, std::function<void(CDialog&)> fill)
        : CDialog(t, parent), fill_(std::move(fill))
    {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        fill_(*this);
        return TRUE;
    }

private:
    std::function<void(CDialog&)> fill_;
};

}  // namespace

void PictureCtrl::setBitmap(unsigned id)
{
    // The timer sets a picture on each tick, mostly the same one when idle, and this avoids
    // repainting for nothing.
    if (id == bitmap_) return;
    bitmap_ = id;
    Invalidate();
}

// The request pictures (213 idle, 214-216 running) are an arrow whose lit part moves; the link
// pictures (217-222 connected, 223 not) a lamp with a turning spot.
void PictureCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(r, RGB(240, 240, 240));
    const int w = r.Width(), h = r.Height();
    if (bitmap_ >= 213 && bitmap_ <= 216) {
        // Maps the picture to the lit segment: 216, 214 and 215 light 0, 1 and 2, and 213 lights
        // none.
        const int lit = bitmap_ == 213 ? -1 : bitmap_ == 216 ? 0 : bitmap_ == 214 ? 1 : 2;
        for (int i = 0; i < 3; ++i) {
            const COLORREF c = i == lit ? RGB(0, 160, 0) : bitmap_ == 213 ? RGB(160, 160, 160) : RGB(120, 200, 120);
            // Three segments share the width less a margin, with a gap of 2 between them: for a
            // width of 32 they span 2 to 9, 11 to 18 and 20 to 28.
            dc.FillSolidRect(CRect(2 + i * (w - 4) / 3, h / 3, 2 + (i + 1) * (w - 4) / 3 - 2, 2 * h / 3), c);
        }
    } else if (bitmap_ >= 217 && bitmap_ <= 223) {
        CBrush lamp;
        lamp.CreateSolidBrush(bitmap_ == 223 ? RGB(190, 40, 40) : RGB(40, 170, 40));
        CBrush* old = dc.SelectObject(&lamp);
        dc.Ellipse(2, 2, w - 2, h - 2);
        // The old brush goes back before lamp is destroyed, as a brush must not be deleted while
        // it is selected.
        dc.SelectObject(old);
        if (bitmap_ != 223) {
            static constexpr int dx[] = {0, 1, 1, 0, -1, -1}, dy[] = {-1, -1, 1, 1, 1, -1};
            const int k = int(bitmap_ - 217);
            // The spot goes clockwise from the top. Picture 218 gives k = 1, so in a 40 by 40
            // control its centre is at 28, 12: up and to the right of the middle.
            const int cx = w / 2 + dx[k] * w / 5, cy = h / 2 + dy[k] * h / 5;
            dc.FillSolidRect(CRect(cx - 2, cy - 2, cx + 2, cy + 2), RGB(255, 255, 255));
        }
    }
}

TestPage::TestPage(const DlgTemplate& t, CWnd* parent, IVYREDriverManager* manager, uint16_t langId)
    : CDialog(t, parent), manager_(manager), lang_(langId)
{
    if (manager_) manager_->AddRef();
    OnCommandId(IDC_CONNECT, [this]() { connectOrDisconnect(); });
    OnCommandId(IDC_START, [this]() { startStop(); });
    OnCommandId(IDC_ABOUT, [this]() { about(); });
    OnCommandId(IDC_MORE_INFO, [this]() { moreInfo(); });
    OnNotify(IDC_DRIVER, CBN_SELCHANGE, [this]() { driverChanged(); });
    OnNotify(IDC_TYPE, CBN_SELCHANGE, [this]() { typeChanged(); });
}

TestPage::~TestPage()
{
    // The worker goes first, while the manager is still held.
    worker_.reset();
    if (manager_) manager_->Release();
}

void TestPage::OnDestroy()
{
    // A frame closed while connected ends the worker before the controls go.
    if (worker_) disconnect();
    CDialog::OnDestroy();
}

int TestPage::state() const
{
    // Callers must not hold the lock already, or this would deadlock.
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->state;
}

IVYREDriver* TestPage::selectedDriver() const
{
    CComboBox* list = combo(IDC_DRIVER);
    int index = list ? list->GetCurSel() : -1;
    IVYREDriver* driver = nullptr;
    if (!manager_ || index < 0 || com::FAILED(manager_->EnumDrivers(&driver, &index))) return nullptr;
    return driver;
}

int TestPage::openNameCount() const
{
    ComPtr<IVYREDriver> driver(selectedDriver());
    int count = 0;
    // Falls back to 1, so the instance range shown by the page is never empty.
    if (!driver || com::FAILED(driver->GetOpenNameCount(&count)) || count < 1) return 1;
    return count;
}

BOOL TestPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The two pictures stand where the template places them.
    for (auto [id, x, y] : {std::tuple{IDC_REQUEST_PICTURE, 14, 98}, std::tuple{IDC_LINK_PICTURE, 14, 124}}) {
        auto picture = std::make_unique<PictureCtrl>();
        // Positions are in dialog units and are mapped to pixels, so the pictures follow the
        // dialog's font as the template's controls do.
        picture->Create(nullptr, "", WS_CHILD | WS_VISIBLE, MapDialogRect(CRect(x, y, x + 20, y + 20)), this, UINT(id));
        (id == IDC_REQUEST_PICTURE ? requestPictureCtrl_ : linkPictureCtrl_) =
            static_cast<PictureCtrl*>(AddChild(std::move(picture)));
    }
    requestPictureCtrl_->setBitmap(213);
    linkPictureCtrl_->setBitmap(223);

    CComboBox* drivers = combo(IDC_DRIVER);
    int count = 0;
    if (drivers && manager_ && com::SUCCEEDED(manager_->EnumDrivers(nullptr, &count))) {
        for (int i = 0; i < count; ++i) {
            ComPtr<IVYREDriver> driver;
            int index = i;
            if (com::FAILED(manager_->EnumDrivers(driver.out(), &index)) || !driver) continue;
            char name[256] = {};
            if (com::SUCCEEDED(driver->GetName(name, 255))) {
                name[255] = 0;
                drivers->AddString(name);
            }
        }
    }
    if (drivers && drivers->GetCount() > 0) {
        drivers->SetCurSel(0);
        driverText_ = drivers->GetLBText(0);
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            shared_->setStateTextLocked(144);
        }
        if (CComboBox* types = combo(IDC_TYPE)) {
            for (const auto& t : kTypes) {
                // The index returned by AddString() is used for the item data, which keeps text
                // and type together even if the box places the entry elsewhere.
                const int at = types->AddString(toCp936(lang_ == ui::LANGID_FRENCH ? t.french : t.english).c_str());
                types->SetItemData(at, DWORD(t.data));
            }
            types->SetCurSel(0);
        }
        // Needs the selection made above, and must come before refreshControls(), which puts the
        // range into the spin control.
        highest_ = openNameCount();
        refreshControls();
        if (CWnd* none = GetDlgItem(IDC_NO_DRIVER)) none->ShowWindow(SW_HIDE);
    } else {
        for (int id : kDriverControls)
            if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
        if (CWnd* none = GetDlgItem(IDC_NO_DRIVER)) none->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

bool TestPage::UpdateData(bool save)
{
    // With save the controls go to the members and shared_; without it they are refilled from
    // there.
    std::unique_lock<std::mutex> g(shared_->lock);
    if (save) {
        remote_ = GetDlgItemText(IDC_REMOTE);
        BOOL ok = FALSE;
        const UINT timeout = GetDlgItemInt(IDC_TIMEOUT, &ok, FALSE);
        // A timeout that does not parse keeps the previous value, without a message.
        if (ok) timeout_ = int(timeout);
        const UINT instance = GetDlgItemInt(IDC_INSTANCE, &ok, FALSE);
        if (CComboBox* drivers = combo(IDC_DRIVER); drivers && drivers->GetCurSel() >= 0)
            driverText_ = drivers->GetLBText(drivers->GetCurSel());
        if (CComboBox* types = combo(IDC_TYPE); types && types->GetCurSel() >= 0)
            shared_->requestType = int(types->GetItemData(types->GetCurSel()));
        // Stored before the instance is checked, so the address, timeout and request type take
        // effect even when this call returns false.
        shared_->remoteAddress = remote_;
        shared_->timeoutMs = timeout_;
        // ok now belongs to the instance field. With highest_ at 4, entries 0 and 5 both bring up
        // the message.
        if (!ok || instance < 1 || int(instance) > highest_) {
            // The message box runs its own message loop, in which OnTimer() may need this lock;
            // holding it here would hang the page.
            g.unlock();
            char buffer[160];
            std::snprintf(buffer, sizeof buffer,
                          lang_ == ui::LANGID_FRENCH ? "Entrez un entier compris entre %d et %d."
                                                     : "Please enter an integer between %d and %d.",
                          1, highest_);
            showMessage(buffer, MB_OK | MB_ICONEXCLAMATION);
            if (CWnd* e = GetDlgItem(IDC_INSTANCE)) e->SetFocus();
            return false;
        }
        instance_ = int(instance);
        return true;
    }
    // The shared values are copied out, so the worker is not kept waiting while the controls are
    // written.
    local_ = shared_->localAddress;
    const unsigned stateText = shared_->stateTextId;
    const int state = shared_->state;
    g.unlock();
    SetDlgItemText(IDC_REMOTE, remote_.c_str());
    SetDlgItemText(IDC_LOCAL, local_.c_str());
    SetDlgItemText(IDC_REQUEST, requestText_.c_str());
    SetDlgItemInt(IDC_TIMEOUT, UINT(timeout_), FALSE);
    SetDlgItemText(IDC_STATE, textCp936(stateText, lang_).c_str());
    SetDlgItemInt(IDC_INSTANCE, UINT(instance_), FALSE);
    // The two buttons change their meaning with the state, so their captions are set along with
    // the values.
    SetDlgItemText(IDC_START, textCp936(running_ ? 112 : 110, lang_).c_str());
    SetDlgItemText(IDC_CONNECT, textCp936(state != 0 ? 153 : 146, lang_).c_str());
    if (CSpinButtonCtrl* s = spin(IDC_SPIN)) {
        s->SetRange(1, highest_);
        s->SetBuddy(GetDlgItem(IDC_INSTANCE));
    }
    return true;
}

void TestPage::refreshControls()
{
    const int s = state();
    auto enable = [this](int id, bool on) {
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
    };
    // The driver and the instance are fixed once a connection begins, because connect() opened the
    // driver by the name they select.
    enable(IDC_DRIVER, !running_ && s == 0);
    // These can also be changed while connected, as long as no requests run.
    for (int id : {int(IDC_TYPE), int(IDC_TIMEOUT), int(IDC_REMOTE)}) enable(id, !running_ && s != 1);
    enable(IDC_MORE_INFO, s == 2);
    enable(IDC_START, s == 2);
    enable(IDC_INSTANCE, s == 0);
    enable(IDC_SPIN, s == 0);
    if (!running_ && requestPictureCtrl_) requestPictureCtrl_->setBitmap(213);
    if (s != 2 && linkPictureCtrl_) linkPictureCtrl_->setBitmap(223);
    // Overwrites the edit fields from the members, so callers save first whatever the user may
    // have typed.
    UpdateData(false);
}

void TestPage::fail(unsigned id)
{
    ui::MessageBoxRequest r;
    r.text = textCp936(id, lang_);
    r.caption = textCp936(113, lang_);
    r.type = MB_OK | MB_ICONSTOP;
    ui::messageBox(r, this);
    // The worker was never resumed at this point. connect() has not yet set the state to 1 either,
    // so the next click tries again from the start.
    worker_.reset();
}

bool TestPage::connect()
{
    // A rejected instance ends the attempt before a worker exists.
    if (!UpdateData(true)) return false;
    UpdateData(false);
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // shared_ outlives each worker, so flags left by the last connection are cleared; an old
        // stop would otherwise be seen by the new worker.
        shared_->stop = shared_->running = shared_->rebuild = false;
        shared_->disconnectRequest = shared_->endRequest = false;
        shared_->asked = shared_->answered = false;
    }
    // Created but not yet running: the steps below use its datagram object from the UI thread, and
    // resume() comes last.
    worker_ = std::make_unique<VyreTestThread>(shared_, lang_);
    if (!worker_->makeDtgr()) {
        fail(114);
        return false;
    }
    char name[256] = {};
    {
        ComPtr<IVYREDriver> driver(selectedDriver());
        // A failed lookup may have left part of a name, so it is cut to empty.
        if (driver && com::FAILED(driver->GetOpenName(instance_, name, 255))) name[0] = 0;
        name[255] = 0;
    }
    if (worker_->dtgr()->OpenDriver(name) == -1) {
        fail(115);
        return false;
    }
    if (worker_->dtgr()->AttachSocket(-1, 0) == -1) {
        fail(116);
        return false;
    }
    if (!worker_->buildRequest()) {
        fail(166);
        return false;
    }
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // Set while the worker is still held back, so this cannot overwrite a newer state from it.
        shared_->state = 1;
        shared_->setStateTextLocked(117);
        shared_->lastRequest = 0;
    }
    refreshControls();
    // The timer runs before the worker does, so that none of the worker's state changes goes
    // unshown.
    SetTimer(kTimerId, 50);
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->timerRunning = true;
    }
    worker_->resume();
    return true;
}

void TestPage::connectOrDisconnect()
{
    // State 1 counts as connected here, so a second click while the connection is being made
    // cancels it.
    if (state() == 0) connect();
    else disconnect();
}

void TestPage::startStop()
{
    UpdateData(true);
    // running_ is the page's own copy, read without the lock; shared_->running is the one visible
    // to the worker. The two have to change together.
    if (running_) {
        running_ = false;
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->running = false;
    } else if (worker_) {
        running_ = true;
        UpdateData(true);
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->running = true;
    }
    shared_->changed.notify_all();
    // The locks taken in the branches above have ended with their blocks, which this call needs.
    refreshControls();
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->rebuild = true;
}

void TestPage::disconnect()
{
    // Saves what was typed, because refreshControls() at the end writes the members back.
    UpdateData(true);
    if (running_) startStop();
    KillTimer(kTimerId);
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // Boxes the worker asks for are shown from OnTimer(), so with the timer stopped no answer
        // will come; the flag records that before the join.
        shared_->timerRunning = false;
    }
    if (worker_) {
        running_ = false;
        // The requests stop before the driver is closed.
        worker_->stopAndJoin();
        if (worker_->dtgr()) worker_->dtgr()->CloseDriver();
        // This blocks the UI thread for half a second between closing the driver and destroying
        // the worker.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        worker_.reset();
    }
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->setStateTextLocked(144);
        // Returns to 0 only when the worker is gone, so the connect button cannot start a second
        // one beside it.
        shared_->state = 0;
        shared_->disconnectRequest = shared_->endRequest = false;
    }
    // Cleared before refreshControls(), which shows it.
    requestText_.clear();
    refreshControls();
}

void TestPage::showAsked()
{
    ui::MessageBoxRequest r;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // A question is open from asked until answered, so each one is shown once.
        if (!shared_->asked || shared_->answered) return;
        r.text = shared_->boxText;
        r.type = shared_->boxType;
    }
    r.caption = textCp936(113, lang_);
    // The timer goes on ticking inside the box's message loop. This flag keeps those ticks from
    // opening a second box or disconnecting underneath it, and the lock is free for them.
    showing_ = true;
    const int answer = ui::messageBox(r, this);
    showing_ = false;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // The answer and its flag change under one lock, so a worker woken by the notify below
        // finds both.
        shared_->answer = answer;
        shared_->answered = true;
    }
    shared_->changed.notify_all();
}

void TestPage::OnTimer(UINT_PTR id)
{
    if (id != kTimerId) {
        CDialog::OnTimer(id);
        return;
    }
    requestPicture_ = (requestPicture_ + 1) % 3;
    // In this order the lit segment moves from left to right.
    static constexpr unsigned kRequestBitmaps[] = {216, 214, 215};
    if (requestPictureCtrl_) requestPictureCtrl_->setBitmap(running_ ? kRequestBitmaps[requestPicture_] : 213);
    linkPicture_ = (linkPicture_ + 1) % 6;
    // linkPicture_ runs from 0 to 5, which gives pictures 217 to 222. state() takes the lock, so
    // it is called before the block that holds it.
    if (linkPictureCtrl_) linkPictureCtrl_->setBitmap(state() == 2 ? unsigned(217 + linkPicture_) : 223);
    // Ticks inside the worker's box only animate.
    if (showing_ || !worker_) return;

    bool disconnectNow = false, refresh = false, ended = false;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        char buffer[64];
        if (shared_->requestType == 0)
            std::snprintf(buffer, sizeof buffer, text(143, lang_).c_str(), shared_->lastRequest, shared_->s6);
        else std::snprintf(buffer, sizeof buffer, text(168, lang_).c_str(), shared_->lastRequest);
        requestText_ = buffer;
        // This request counts only while requests run, whereas endRequest below counts in either
        // case.
        disconnectNow = shared_->disconnectRequest && running_;
        ended = shared_->endRequest;
        refresh = shared_->refreshRequest;
        // Read and cleared under the same lock, so a refresh asked for just afterwards is kept for
        // the next tick.
        shared_->refreshRequest = false;
    }
    if (running_) UpdateData(false);
    // A disconnect the worker asked for never reconnects: it acts only while connected.
    if ((disconnectNow || ended) && state() != 0) {
        disconnect();
        // disconnect() has destroyed the worker and refreshed the controls, so nothing is left for
        // this tick.
        return;
    }
    if (refresh) refreshControls();
    // Comes last because it may stay in a modal box for a long time.
    showAsked();
}

void TestPage::driverChanged()
{
    // Keeps the other fields and takes the new driver's name; the instance is still checked
    // against the old driver's range.
    UpdateData(true);
    highest_ = openNameCount();
    // Going from a driver with 4 open names at instance 3 to one with 2 puts the instance back to
    // 1.
    if (highest_ < instance_) instance_ = 1;
    UpdateData(false);
    refreshControls();
}

void TestPage::typeChanged()
{
    UpdateData(true);
    // Only a connected worker with its requests stopped is told to rebuild; without a connection,
    // connect() builds the request itself.
    if (!running_ && state() != 1 && worker_) {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->rebuild = true;
    }
}

void TestPage::moreInfo()
{
    UpdateData(true);
    const DlgTemplate* t = resources().findDialog(IDD_DRIVER_INFO, lang_);
    if (!t) return;
    NET_LOCAL_INFO info;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // A copy gives the dialog values from one moment and leaves the lock free while the dialog
        // is open.
        info = shared_->localInfo;
    }
    const std::string driver = driverText_;
    FilledDialog dialog(*t, this, [&](CDialog& d) {
        char b[64];
        d.SetDlgItemText(216, driver.c_str());
        // The high byte is the major and the low byte the minor number, in two digits: 0x0105
        // shows as 1.05.
        std::snprintf(b, sizeof b, "%u.%02u", unsigned(info.version >> 8), unsigned(info.version & 0xFF));
        d.SetDlgItemText(217, b);
        std::snprintf(b, sizeof b, "%d.%d", int(info.station >> 8), int(info.station & 0xFF));
        d.SetDlgItemText(218, b);
        std::snprintf(b, sizeof b, "%d %s", int(info.bufferSize), textCp936(145, lang_).c_str());
        d.SetDlgItemText(219, b);
        std::snprintf(b, sizeof b, "%d", int(info.freeSockets));
        d.SetDlgItemText(220, b);
        std::snprintf(b, sizeof b, "%d", int(info.socket));
        d.SetDlgItemText(221, b);
        // The texts lie in a row, so adapter 2 gives text 124; values above 3 use text 120. The
        // rate works the same way from 126, up to 7.
        d.SetDlgItemText(222, textCp936(info.adapter <= 3 ? 122u + info.adapter : 120u, lang_).c_str());
        d.SetDlgItemText(223, textCp936(info.rate <= 7 ? 126u + info.rate : 120u, lang_).c_str());
        // strnlen() bounds the copy, since the field may be filled to its end without a
        // terminator.
        d.SetDlgItemText(224, std::string(info.addressVersion, strnlen(info.addressVersion, 6)).c_str());
        d.SetDlgItemText(225, std::string(info.address, strnlen(info.address, sizeof info.address)).c_str());
    });
    dialog.DoModal();
}

void TestPage::about()
{
    const DlgTemplate* t = resources().findDialog(IDD_ABOUT, lang_);
    if (!t) return;
    // The first two parts are empty until the Drivers page has read the version record, as that is
    // where they are stored.
    const std::string lines = managerProductName() + "\n" + managerCopyright() + "\nKorvanta Rorovaduvu";
    FilledDialog dialog(*t, this, [&](CDialog& d) { d.SetDlgItemText(221, lines.c_str()); });
    dialog.DoModal();
}

VYRETest::VYRETest(com::Module& module) : ui::PropertyPageBase(vyre::resources(), kTestPageIds), refs_(module) {}

VYRETest::~VYRETest()
{
    // The page is deactivated while the manager is still held.
    Deactivate();
    if (manager_) manager_->Release();
}

HRESULT VYRETest::QueryInterface(const com::IID& riid, void** out)
{
    if (!out) return com::E_POINTER;
    // Both interfaces yield the same pointer, as COM requires a stable IUnknown identity.
    if (riid == com::IUnknown::iid || riid == ui::IPropertyPage::iid) {
        *out = static_cast<ui::IPropertyPage*>(this);
        AddRef();
        return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

ULONG VYRETest::Release()
{
    const ULONG left = refs_.release();
    // left is a local, so it can still be returned after the object is gone.
    if (left == 0) delete this;
    return left;
}

HRESULT VYRETest::SetObjects(ULONG count, com::IUnknown** objects)
{
    // If the base refuses the objects, the manager from the previous call stays.
    const HRESULT hr = ui::PropertyPageBase::SetObjects(count, objects);
    if (com::FAILED(hr)) return hr;
    if (manager_) manager_->Release();
    manager_ = nullptr;
    for (com::IUnknown* o : this->objects()) {
        void* p = nullptr;
        if (com::SUCCEEDED(o->QueryInterface(IVYREDriverManager::iid, &p)) && p) {
            // The first object that offers the interface is taken, along with the reference from
            // QueryInterface(). If none does, manager_ stays null and the dialog shows its
            // no-driver text.
            manager_ = static_cast<IVYREDriverManager*>(p);
            break;
        }
    }
    return com::S_OK;
}

std::unique_ptr<CDialog> VYRETest::createDialog(const DlgTemplate& t, CWnd* parent)
{
    // The dialog takes its own reference, so a later SetObjects() does not pull the manager from
    // under an open page.
    return std::make_unique<TestPage>(t, parent, manager_, language());
}

HRESULT VYRETest::Apply()
{
    // The page has no settings to store, so applying only clears the changed mark.
    SetDirty(false);
    return com::S_OK;
}

}  // namespace vyre
