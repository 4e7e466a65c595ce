/*
 * Connects ten configuration sections to the configuration view. A section's key is registered
 * twice, once with a function that formats its table and once with the function that opens its
 * dialog, so both lists must name the same keys. The formatters are member functions of several
 * text classes, brought to one plain function signature by a small template.
 */
#include "workbench/config/CConfigSystemRegister.h"

#include "platform/ui/Resources.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CConfigPortDlg.h"
#include "workbench/config/CConfigPortText.h"
#include "workbench/config/CConfigPulseDlg.h"
#include "workbench/config/CConfigPulseText.h"
#include "workbench/config/CConfigSystemDlg.h"
#include "workbench/config/CConfigSystemText.h"
#include "workbench/config/CConfigViewModel.h"
#include "workbench/config/CFastCounterDlg.h"
#include "workbench/config/CFastCounterText.h"

namespace {

// The member function is a template argument, not a captured value, so each instantiation is an
// ordinary function whose address can be registered. The text object is built for one call from
// the object list passed in, and nothing is kept between calls.
template <class Text, vqStatus (Text::*format)(std::string&)> vqStatus table(vqPLCObjectList* objects, std::string& out)
{
    Text text(objects);
    return (text.*format)(out);
}

}  // namespace

namespace config {

void registerSystemConfig()
{
    using V = CConfigViewModel;
    // A new section with both a table and a dialog needs a line here and one in the dialog list
    // below, under the same key.
    V::registerTable(V::AppName, table<CConfigSystemText, &CConfigSystemText::formatAppName>);
    V::registerTable(V::ScanMode, table<CConfigSystemText, &CConfigSystemText::formatScanMode>);
    V::registerTable(V::RunStopInput, table<CConfigSystemText, &CConfigSystemText::formatRunStopInput>);
    V::registerTable(V::SafetyOutput, table<CConfigSystemText, &CConfigSystemText::formatSafetyOutput>);
    V::registerTable(V::InputFilter, table<CConfigSystemText, &CConfigSystemText::formatInputFilter>);
    V::registerTable(V::LatchInputs, table<CConfigSystemText, &CConfigSystemText::formatLatchInputs>);
    V::registerTable(V::ProgPort, table<CConfigPortText, &CConfigPortText::formatProgPort>);
    V::registerTable(V::ExtPort, table<CConfigPortText, &CConfigPortText::formatExtPort>);
    V::registerTable(V::PlsPwm, table<CConfigPulseText, &CConfigPulseText::formatPlsPwm>);
    V::registerTable(V::FastCounter, table<CFastCounterText, &CFastCounterText::formatFastCounter>);

    registerConfigDialog(V::AppName, CAppNameDlg::open);
    registerConfigDialog(V::ScanMode, CScanModeDlg::open);
    registerConfigDialog(V::RunStopInput, CRunStopInputDlg::open);
    registerConfigDialog(V::SafetyOutput, CSafetyOutputDlg::open);
    registerConfigDialog(V::InputFilter, CInputFilterDlg::open);
    registerConfigDialog(V::LatchInputs, CLatchInputDlg::open);
    registerConfigDialog(V::ProgPort, CConfigPortDlg::openProg);
    registerConfigDialog(V::ExtPort, CConfigPortDlg::openExt);
    registerConfigDialog(V::PlsPwm, CPlsPwmDlg::open);
    registerConfigDialog(V::FastCounter, CFastCounterDlg::open);
    // CAppNameDlg loads this string when a name is too long, so it has to be set before that
    // dialog is used.
    ui::setString(IDS_APPNAME_MAX, "Caractères max.");
}

}  // namespace config
