/*
 * Implements a record navigator: four buttons around a caption that move through a record set
 * opened on demand. The container supplies the display name and font and is told of property
 * changes, and a PropertyBag carries the properties between sessions. GetDataMember opens the
 * connection and record set on first request; until then the buttons do nothing. Sizes are kept in
 * twips and turned into pixels when the children are placed. Terminate closes the data objects and
 * also runs from the destructor.
 */
#include "navcontrol/Tabrow.h"

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/MessageBox.h"

namespace tabrow {

namespace {

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Adding one half before the cut rounds positive sizes to the nearest pixel.
int pixels(float twips) { return static_cast<int>(twips / kTwipsPerPixel + 0.5f); }

}  // namespace

void PropertyBag::write(const std::string& name, const Value& value, const Value& defaultValue)
{
    // A default value is not stored, and an earlier entry is erased so that it cannot come back on
    // reading. Reader and writer must therefore use the same default.
    if (value == defaultValue) values_.erase(name);
    else values_[name] = value;
}

PropertyBag::Value PropertyBag::read(const std::string& name, const Value& defaultValue) const
{
    const auto it = values_.find(name);
    // A value of the other kind than its default is not this property's.
    if (it == values_.end() || it->second.index() != defaultValue.index()) return defaultValue;
    return it->second;
}

Layout layoutTabrow(float W, float H, float buttonWidth, float labelHeight)
{
    Layout l;
    // For W 6000, H 600, buttons of 300 and a label height of 200, h is 540, prev ends at 600,
    // last starts at 5640 and next at 5340. The label then gets left 600, top 170 and width 4740.
    const float h = H - 60;
    l.picture = {0, 0, W, H};
    l.first = {0, 0, buttonWidth, h};
    l.prev = {l.first.left + l.first.width, 0, buttonWidth, h};
    l.last = {W - buttonWidth - 60, 0, buttonWidth, h};
    l.next = {l.last.left - buttonWidth, 0, buttonWidth, h};
    const float labelLeft = l.prev.left + l.prev.width;
    // In a narrow control next can start left of where prev ends; the label's width is then held
    // at 0 instead of going negative.
    l.label = {labelLeft, h / 2 - labelHeight / 2, std::max(0.0f, l.next.left - labelLeft), labelHeight};
    return l;
}

Tabrow::Tabrow(Container& container) : container_(container)
{
    // id is captured by value, since the loop variable is gone when a button is pressed.
    for (UINT id : {IDC_FIRST, IDC_PREV, IDC_NEXT, IDC_LAST}) OnCommandId(id, [this, id]() { navigate(id); });
}

Tabrow::~Tabrow() { Terminate(); }

BOOL Tabrow::Create(CWnd* parent, const CRect& rect, UINT id)
{
    // Kept because resizeTwips moves the window as well as sizing it and must put it back at the
    // same place.
    origin_ = CPoint(rect.left, rect.top);
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int Tabrow::OnCreate()
{
    auto picture = std::make_unique<CStatic>();
    // The children get provisional rectangles; applyLayout at the end places them, once the label
    // exists to be measured and the twip sizes are known.
    picture->Create(WS_VISIBLE, CRect(0, 0, 1, 1), this, IDC_PICTURE);
    AddChild(std::move(picture));
    const std::pair<UINT, const char*> buttons[] = {
        {IDC_FIRST, "|<"}, {IDC_PREV, "<"}, {IDC_NEXT, ">"}, {IDC_LAST, ">|"}};
    for (const auto& [id, text] : buttons) {
        auto b = std::make_unique<CButton>(CtlKind::Button);
        b->Create(WS_VISIBLE, CRect(0, 0, pixels(kButtonTwips), 20), this, id);
        b->SetWindowText(text);
        AddChild(std::move(b));
    }
    auto label = std::make_unique<CStatic>();
    label->Create(WS_VISIBLE, CRect(0, 0, 1, 1), this, IDC_CAPTION);
    label->SetWindowText(ui::Utf8("Tabrow"));
    AddChild(std::move(label));
    CRect r;
    GetClientRect(&r);
    widthTwips_ = float(r.Width() * kTwipsPerPixel);
    heightTwips_ = float(r.Height() * kTwipsPerPixel);
    applyLayout();
    return 0;
}

std::string Tabrow::Caption() const
{
    // The label's text is the sole store of the caption, so without the label there is none to
    // return.
    CWnd* label = GetDlgItem(IDC_CAPTION);
    return label ? ui::fromCp936(label->GetWindowText()).toStdString() : std::string();
}

void Tabrow::setCaption(const std::string& utf8)
{
    if (CWnd* label = GetDlgItem(IDC_CAPTION)) label->SetWindowText(ui::Utf8(utf8));
    container_.propertyChanged("Caption");
}

void Tabrow::setRecordSource(const std::string& s)
{
    // An open record set is not touched: the new source is used when GetDataMember next opens one,
    // after Terminate. The same holds for the connection string.
    recordSource_ = s;
    container_.propertyChanged("RecordSource");
}

void Tabrow::setBOFAction(int32_t a)
{
    bofAction_ = a;
    container_.propertyChanged("BOFAction");
}

void Tabrow::setEOFAction(int32_t a)
{
    eofAction_ = a;
    container_.propertyChanged("EOFAction");
}

void Tabrow::setConnectionString(const std::string& s)
{
    connectionString_ = s;
    container_.propertyChanged("ConnectionString");
}

void Tabrow::InitProperties()
{
    recordSource_.clear();
    bofAction_ = adDoMoveFirst;
    eofAction_ = adDoMoveLast;
    if (CWnd* label = GetDlgItem(IDC_CAPTION)) label->SetWindowText(ui::Utf8(container_.displayName()));
    connectionString_.clear();
    // The font goes in before applyLayout, which measures the label's text to find its height.
    if (CFont* f = container_.font()) {
        SetFont(f);
        for (UINT id : {IDC_FIRST, IDC_PREV, IDC_NEXT, IDC_LAST, IDC_CAPTION})
            if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->SetFont(f);
    }
    applyLayout();
}

void Tabrow::ReadProperties(const PropertyBag& bag)
{
    // Properties are set directly, without propertyChanged, so loading does not report itself as
    // an edit. std::get cannot fail here, as read() returns a value of the default's kind.
    if (CWnd* label = GetDlgItem(IDC_CAPTION))
        label->SetWindowText(ui::Utf8(std::get<std::string>(bag.read("Caption", container_.displayName()))));
    recordSource_ = std::get<std::string>(bag.read("RecordSource", std::string()));
    bofAction_ = std::get<int32_t>(bag.read("BOFAction", int32_t(0)));
    eofAction_ = std::get<int32_t>(bag.read("EOFAction", int32_t(0)));
    connectionString_ = std::get<std::string>(bag.read("ConnectionString", std::string()));
}

void Tabrow::WriteProperties(PropertyBag& bag) const
{
    // The default is the container's display name, so a caption equal to it is not saved and
    // follows the name in force at the next load.
    bag.write("Caption", Caption(), container_.displayName());
    bag.write("RecordSource", recordSource_, std::string());
    bag.write("BOFAction", bofAction_, int32_t(0));
    bag.write("EOFAction", eofAction_, int32_t(0));
    bag.write("ConnectionString", connectionString_, std::string());
}

void Tabrow::tell(const std::string& textUtf8)
{
    ui::MessageBoxRequest r;
    r.text = ui::toCp936(ui::fromUtf8(textUtf8));
    r.caption = ui::toCp936(ui::fromUtf8(container_.displayName()));
    r.type = MB_OK;
    ui::messageBox(r, this);
}

rs::Recordset* Tabrow::GetDataMember(const std::string&)
{
    try {
        // Opened once and reused: later calls return the same set, owned by the control and valid
        // until Terminate. The member name is ignored.
        if (!connection_ || !rs_) {
            if (trim(connectionString_).empty()) {
                tell("No ConnectionString Specified!");
                return nullptr;
            }
            if (trim(recordSource_).empty()) {
                tell("No RecordSource Specified!");
                return nullptr;
            }
            // Both objects stay local until everything has succeeded, so an error leaves the
            // members as they were and the next call tries again.
            auto connection = std::make_unique<rs::Connection>();
            connection->ConnectionString = connectionString_;
            connection->Open("", "", -1);
            auto set = std::make_unique<rs::Recordset>();
            set->Open(recordSource_, *connection, rs::adOpenKeyset, rs::adLockPessimistic, rs::adCmdUnspecified);
            // An empty source is at its end already: there is no first record to move to.
            if (set->RecordCount() > 0) set->MoveFirst();
            connection_ = std::move(connection);
            rs_ = std::move(set);
        }
        return rs_.get();
    } catch (const rs::Error& e) {
        tell("Error: " + std::to_string(e.number()) + "\r\n\r\n" + e.description());
        return nullptr;
    }
}

void Tabrow::navigate(UINT id)
{
    if (!rs_) return;
    // A record-set error is told to the user; it never leaves the button's handler.
    try {
        switch (id) {
        case IDC_FIRST: rs_->MoveFirst(); break;
        case IDC_LAST: rs_->MoveLast(); break;
        case IDC_PREV:
            // The BOF action applies when the set already stood at BOF before the press, not on
            // the step that arrives there. IDC_NEXT treats EOF in the same way.
            if (!rs_->BOF()) rs_->MovePrevious();
            else if (bofAction_ == adDoMoveFirst) rs_->MoveFirst();
            break;
        case IDC_NEXT:
            if (!rs_->EOF_()) rs_->MoveNext();
            else if (eofAction_ == adDoMoveLast) rs_->MoveLast();
            else if (eofAction_ == adDoAddNew) rs_->AddNew();
            break;
        default: break;
        }
    } catch (const rs::Error& e) {
        tell("Error: " + std::to_string(e.number()) + "\r\n\r\n" + e.description());
    }
}

void Tabrow::Terminate()
{
    // The record set is closed before the connection it was opened on, and an error from its Close
    // is dropped so that the connection still gets its turn. The resets make a second call do
    // nothing and let GetDataMember open afresh.
    if (rs_) {
        try {
            rs_->Close();
        } catch (const rs::Error&) {}
        rs_.reset();
    }
    if (connection_) {
        connection_->Close();
        connection_.reset();
    }
}

void Tabrow::resizeTwips(float W, float H)
{
    // Stored before MoveWindow, so that an OnSize it causes finds matching pixels and returns
    // without replacing the twips by rounded ones. That is also why the layout is applied here
    // explicitly.
    widthTwips_ = W;
    heightTwips_ = H;
    MoveWindow(origin_.x, origin_.y, pixels(W), pixels(H));
    applyLayout();
}

void Tabrow::OnSize(UINT, int cx, int cy)
{
    // A size set in twips keeps its twips; only a size that came from elsewhere is converted.
    if (cx == pixels(widthTwips_) && cy == pixels(heightTwips_)) return;
    widthTwips_ = float(cx * kTwipsPerPixel);
    heightTwips_ = float(cy * kTwipsPerPixel);
    applyLayout();
}

void Tabrow::applyLayout()
{
    if (!IsWindow()) return;
    float labelHeight = 0;
    if (CWnd* label = GetDlgItem(IDC_CAPTION)) {
        CClientDC dc(label);
        // The height of "A" in the label's own device context stands for one text line; without a
        // label it stays 0.
        labelHeight = float(dc.GetTextExtent("A").cy * kTwipsPerPixel);
    }
    layout_ = layoutTabrow(widthTwips_, heightTwips_, kButtonTwips, labelHeight);
    const std::pair<UINT, const Box*> boxes[] = {
        {IDC_PICTURE, &layout_.picture}, {IDC_FIRST, &layout_.first}, {IDC_PREV, &layout_.prev},
        {IDC_NEXT, &layout_.next},       {IDC_LAST, &layout_.last},   {IDC_CAPTION, &layout_.label},
    };
    for (const auto& [id, b] : boxes)
        if (CWnd* c = GetDlgItem(static_cast<int>(id)))
            c->MoveWindow(pixels(b->left), pixels(b->top), pixels(b->width), pixels(b->height));
    // The picture covers the whole control, so it is lowered behind the buttons and the label.
    if (CWnd* picture = GetDlgItem(IDC_PICTURE); picture && picture->widget()) picture->widget()->lower();
}

}  // namespace tabrow
