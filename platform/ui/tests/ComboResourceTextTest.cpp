// A drop-down list filled from resource texts keeps the accents that code page 936 lacks.
#include <QComboBox>
#include <gtest/gtest.h>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

namespace {

enum { IDC_MONTHS = 100 };

const DlgTemplate monthsTemplate = {
    9001, "Mois", WS_POPUP | WS_CAPTION, 100, 40, {{IDC_MONTHS, CtlKind::DropDownList, "", 8, 8, 80, 60}},
};

TEST(ComboResourceText, AccentsOutsideTheCodePageReachTheList)
{
    // The list is filled and read inside the driver, while the dialog is running.
    ui::test::ModalDialogHook hook;
    hook.queue([](CDialog& d) {
        CComboBox* months = d.combo(IDC_MONTHS);
        ASSERT_NE(months, nullptr);
        // AddString returns the index of the new entry, so the two calls give 0 and 1. The escapes
        // spell out the UTF-8 bytes of the accented letters.
        EXPECT_EQ(months->AddString(ui::Utf8("F\xC3\xA9vrier")), 0);
        EXPECT_EQ(months->AddString(ui::Utf8("Ao\xC3\xBBt")), 1);
        EXPECT_EQ(months->GetCount(), 2);
        auto* list = qobject_cast<QComboBox*>(months->widget());
        // A failed ASSERT leaves just the lambda; the hook then cancels the dialog, and the IDOK
        // check below fails as well.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->itemText(0), QString::fromUtf8("F\xC3\xA9vrier"));
        EXPECT_EQ(list->itemText(1), QString::fromUtf8("Ao\xC3\xBBt"));
        d.EndDialog(IDOK);
    });
    CDialog dialog(monthsTemplate);
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

}  // namespace
