/*
 * Connects the editors to the shell: one call runs the registration function of each module, and
 * the ladder view is also handed a function that opens the configuration editor's instance-number
 * dialog. That keeps the link between those two editors here.
 */
#include "workbench/Modules.h"

#include <cctype>
#include <string>

#include "workbench/config/CConfigDrumModule.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/config/CConfigSystemRegister.h"
#include "workbench/config/CInstanceNumberDlg.h"
#include "workbench/dataeditor/CDataEditor.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/plcdialogs/PlcDialogsModule.h"
#include "workbench/printing/CPrintingModule.h"
#include "workbench/rungeditor/CRungView.h"
#include "workbench/xref/XrefModule.h"

namespace {

// The ladder view's double-click on a step counter or a shift register: the instance-number
// dialog of the configuration editor, the operand rewritten with the number chosen.
int configureInstance(CMainFrame&, unsigned code, std::string& operand)
{
    constexpr unsigned kStepCounter = 143, kShiftRegister = 144;
    // 0 leaves other blocks to the caller with the operand untouched; 1 is returned for these two
    // even when the dialog is cancelled.
    if (code != kStepCounter && code != kShiftRegister) return 0;
    const std::string prefix = code == kStepCounter ? "%SC" : "%SBR";
    int instance = 0;
    // Reads the digits behind the prefix and stops at the first other character: "%SC12" gives 12,
    // a bare "%SC" gives 0.
    for (size_t i = prefix.size(); i < operand.size() && std::isdigit(static_cast<unsigned char>(operand[i])); ++i)
        instance = instance * 10 + (operand[i] - '0');
    bool modified = false;
    const auto kind = code == kStepCounter ? config::InstanceKind::StepCounter : config::InstanceKind::ShiftRegister;
    // The operand is rebuilt only after an accepted change, from prefix and number alone.
    if (config::askInstanceNumber(kind, instance, modified) && modified) operand = prefix + std::to_string(instance);
    return 1;
}

}  // namespace

namespace workbench {

void registerModules()
{
    listeditor::registerModule();
    ladderview::registerModule();
    ladderview::setBlockConfigurator(configureInstance);
    rungeditor::registerModule();
    config::registerModule();
    config::registerSystemConfig();
    config::registerDrumSchedule();
    dataeditor::registerModule();
    xref::registerModule();
    plcdialogs::registerModule();
    printing::registerModule();
}

}  // namespace workbench
