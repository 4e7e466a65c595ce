// vqMessageBox: the message box behind vqStatus::show and vqStatus::question
// (and vqErrorSystem::ReportVqError). The library does not link a window system:
// the program installs an implementation (platform/ui does it over Qt), tests
// install a vqMessageBoxRecorder. With none installed, the fallback writes the
// message to standard error and a question takes its default answer.
//
// Texts are code page 936 bytes, as every text of the system; the implementation
// converts them at the window boundary. A box is task-modal and has no owner.
#pragma once

#include <string>
#include <vector>

struct vqMessageBoxRequest {
    // Buttons: 0 OK alone; 1 OK and Cancel (OK the default); 2 Yes and No (No the default).
    int buttons = 0;
    // Icon: 0 stop (error), 1 exclamation (warning), 2 and any other value information.
    int icon = 2;
    std::string caption;
    std::string text;
    // The buttons' own names, in the order the box shows them (OK then Cancel, Yes then No);
    // a missing or empty name leaves the button its standard text.
    std::vector<std::string> buttonNames;
    // Ids of the status messages shown, oldest first; empty when the box does not come from a status.
    std::vector<long> ids;
};

class vqMessageBox {
public:
    // Answers, as the box returns them.
    enum { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~vqMessageBox() = default;
    // Shows the box and waits for the answer (one of the values above).
    virtual int ask(const vqMessageBoxRequest& request) = 0;

    // Installs box (null: the fallback) for the whole process; returns the one it replaces.
    // The caller keeps ownership and uninstalls it before destroying it.
    static vqMessageBox* install(vqMessageBox* box);
    static vqMessageBox* installed();

    // The answer a box gives when nobody can answer: OK for 0 and 1, No for 2.
    static int defaultAnswer(int buttons);

    // Shows request through the installed box, or the fallback.
    static int run(const vqMessageBoxRequest& request);
};
