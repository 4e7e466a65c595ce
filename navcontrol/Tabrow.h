// Tabrow: a record navigation control. It opens a record set from its connection string and
// record source on the first data request, hands it to the controls bound to it, and moves
// through it with four buttons (first, previous, next, last) around a caption label.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/com/Com.h"
#include "platform/recordset/Recordset.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CWnd.h"

class CFont;

namespace tabrow {

// {1D436A8F-2F34-40BB-A50B-2A3591F87E54}
inline constexpr com::CLSID CLSID_Tabrow{0x1D436A8F, 0x2F34, 0x40BB, {0xA5, 0x0B, 0x2A, 0x35, 0x91, 0xF8, 0x7E, 0x54}};
// {FE48B506-F915-430B-A866-A16346DD49D1}
inline constexpr com::GUID LIBID_TabrowControl{
    0xFE48B506, 0xF915, 0x430B, {0xA8, 0x66, 0xA1, 0x63, 0x46, 0xDD, 0x49, 0xD1}};
// {04375421-A054-4448-B17B-A015328B4ED2}
inline constexpr com::IID IID__Tabrow{0x04375421, 0xA054, 0x4448, {0xB1, 0x7B, 0xA0, 0x15, 0x32, 0x8B, 0x4E, 0xD2}};
// {F1CEB8DC-B007-4617-8B5A-07D67155B19E}
inline constexpr com::IID DIID___Tabrow{0xF1CEB8DC, 0xB007, 0x4617, {0x8B, 0x5A, 0x07, 0xD6, 0x71, 0x55, 0xB1, 0x9E}};

enum BOFActionType : int32_t { adDoMoveFirst = 0, adStayBOF = 1 };
enum EOFActionType : int32_t { adDoMoveLast = 0, adStayEOF = 1, adDoAddNew = 2 };

// Dispatch ids of the properties.
enum : int32_t {
    DISPID_ConnectionString = 0x68030000,
    DISPID_EOFAction = 0x68030001,
    DISPID_BOFAction = 0x68030002,
    DISPID_RecordSource = 0x68030003,
    DISPID_RecordSet = 0x68030004,
    DISPID_Caption = 0x68030005,
};

// What the control asks of the form it sits on.
class Container {
public:
    virtual ~Container() = default;
    virtual std::string displayName() const = 0;  // the control's name on the form
    virtual CFont* font() const { return nullptr; }
    // A property was changed through its accessor.
    virtual void propertyChanged(const std::string& name) { (void)name; }
};

// The saved properties of a control: texts and numbers by name.
class PropertyBag {
public:
    using Value = std::variant<std::string, int32_t>;
    // A value equal to its default is not stored, so the default of the reader decides.
    void write(const std::string& name, const Value& value, const Value& defaultValue);
    Value read(const std::string& name, const Value& defaultValue) const;
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::size_t size() const { return values_.size(); }

private:
    std::map<std::string, Value> values_;
};

// Where the constituent controls go, in twips: left, top, width, height.
struct Box {
    float left = 0, top = 0, width = 0, height = 0;
};
struct Layout {
    Box picture, first, prev, next, last, label;
};
inline constexpr float kButtonTwips = 300;
// W and H the control's size, buttonWidth each button's own width, labelHeight the text
// height of "A". The label's width never goes below zero.
Layout layoutTabrow(float W, float H, float buttonWidth, float labelHeight);

inline constexpr int kTwipsPerPixel = 15;  // 96 pixels per inch

class Tabrow : public CWnd {
public:
    enum : UINT { IDC_PICTURE = 1, IDC_FIRST = 2, IDC_PREV = 3, IDC_NEXT = 4, IDC_LAST = 5, IDC_CAPTION = 6 };

    explicit Tabrow(Container& container);
    ~Tabrow() override;

    // A child of parent at rect (pixels); its size is then set in twips with resizeTwips.
    BOOL Create(CWnd* parent, const CRect& rect, UINT id);

    // Properties.
    std::string Caption() const;  // UTF-8
    void setCaption(const std::string& utf8);
    const std::string& RecordSource() const { return recordSource_; }
    void setRecordSource(const std::string& s);
    int32_t BOFAction() const { return bofAction_; }
    void setBOFAction(int32_t a);
    int32_t EOFAction() const { return eofAction_; }
    void setEOFAction(int32_t a);
    const std::string& ConnectionString() const { return connectionString_; }
    void setConnectionString(const std::string& s);
    rs::Recordset* RecordSet() const { return rs_.get(); }

    // Events of the control.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;
    // The record set for a bound consumer (the member name is not used); null, after telling
    // the user why, when it cannot be opened.
    rs::Recordset* GetDataMember(const std::string& dataMember = {});
    void Terminate();

    // The control's size in twips; lays out the constituent controls.
    void resizeTwips(float W, float H);
    const Layout& layout() const { return layout_; }
    CButton* button(UINT id) const { return dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(id))); }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void navigate(UINT id);
    void tell(const std::string& textUtf8);
    void applyLayout();

    Container& container_;
    std::unique_ptr<rs::Connection> connection_;
    std::string recordSource_;
    int32_t bofAction_ = adDoMoveFirst;
    int32_t eofAction_ = adDoMoveLast;
    std::string connectionString_;
    std::unique_ptr<rs::Recordset> rs_;
    Layout layout_;
    float widthTwips_ = 0, heightTwips_ = 0;
    CPoint origin_;
};

}  // namespace tabrow
