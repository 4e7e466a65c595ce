// The print manager's settings from section "PrnDefaults" of the settings file, read once when
// the session starts, and the rule that keeps the margins inside the page.
#pragma once

class vqPrintManager;
class vqUserProfile;

// The second argument is not used.
void LoadPrintDefaults(vqPrintManager& printer, void* unused);
// The page size the print manager had when the defaults were loaded (60 lines before).
long printDefaultsPageSize();
// Top and bottom margins that together leave no room on the page are both cut to half of it.
void applyMarginRule(vqPrintManager& printer);
