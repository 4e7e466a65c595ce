// The Test page (dialog 115, class VYRETest): connects to one instance of an installed driver
// and sends one kind of request over and over through its worker, showing the counter, the
// %S6 value, the link state and the local station.
#pragma once

#include <memory>
#include <string>

#include "drvmanager/VyreInterfaces.h"
#include "drvmanager/VyreTestThread.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/PropertyPage.h"

namespace vyre {

// A picture control: shows one of the module's bitmaps, drawn by the page.
class PictureCtrl : public CWnd {
public:
    void setBitmap(unsigned id);
    unsigned bitmap() const { return bitmap_; }

protected:
    void OnPaint() override;

private:
    unsigned bitmap_ = 0;
};

class TestPage : public CDialog {
public:
    enum : int {
        IDC_ABOUT = 202,
        IDC_MORE_INFO = 203,
        IDC_REMOTE = 204,
        IDC_DRIVER = 205,
        IDC_TIMEOUT = 206,
        IDC_LOCAL = 207,
        IDC_REQUEST = 208,
        IDC_STATE = 209,
        IDC_TYPE = 211,
        IDC_START = 213,
        IDC_CONNECT = 217,
        IDC_LINK_PICTURE = 218,
        IDC_REQUEST_PICTURE = 219,
        IDC_NO_DRIVER = 237,
        IDC_INSTANCE = 238,
        IDC_SPIN = 239,
    };
    static constexpr UINT_PTR kTimerId = 100;

    // manager: the frame's manager (a reference is taken).
    TestPage(const DlgTemplate& t, CWnd* parent, IVYREDriverManager* manager, uint16_t langId);
    ~TestPage() override;

    BOOL OnInitDialog() override;
    // save: controls into the page's data; false when the instance number is out of range.
    bool UpdateData(bool save);
    void refreshControls();

    void connectOrDisconnect();
    void startStop();
    void disconnect();

    int state() const;
    bool running() const { return running_; }
    int highestInstance() const { return highest_; }
    int instance() const { return instance_; }
    const std::shared_ptr<TestShared>& shared() const { return shared_; }
    VyreTestThread* worker() const { return worker_.get(); }

protected:
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    IVYREDriver* selectedDriver() const;
    int openNameCount() const;
    bool connect();
    void fail(unsigned id);
    void driverChanged();
    void typeChanged();
    void moreInfo();
    void about();
    void showAsked();

    IVYREDriverManager* manager_;
    uint16_t lang_;
    std::shared_ptr<TestShared> shared_ = std::make_shared<TestShared>();
    std::unique_ptr<VyreTestThread> worker_;
    int highest_ = 1;
    bool running_ = false;
    int requestPicture_ = 0, linkPicture_ = 0;
    bool showing_ = false;
    // The controls' data.
    std::string remote_ = "0.254.0", local_, requestText_, driverText_ = "FRRLK01";
    int timeout_ = 3000, instance_ = 1;
    PictureCtrl* requestPictureCtrl_ = nullptr;
    PictureCtrl* linkPictureCtrl_ = nullptr;
};

class VYRETest final : public ui::PropertyPageBase {
public:
    explicit VYRETest(com::Module& module);
    HRESULT QueryInterface(const com::IID& riid, void** out) override;
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override;
    HRESULT SetObjects(ULONG count, com::IUnknown** objects) override;
    HRESULT Apply() override;

protected:
    std::unique_ptr<CDialog> createDialog(const DlgTemplate& t, CWnd* parent) override;

private:
    ~VYRETest() override;
    com::RefCount refs_;
    IVYREDriverManager* manager_ = nullptr;
};

}  // namespace vyre
