// vqErrorSystem: the message-box reporter behind vqStatus::show and
// vqStatus::question, and the fatal-error exit. The box itself is the
// installed vqMessageBox (common/vqMessageBox.h).
#pragma once

#include <string>
#include <vector>

class vqErrorSystem {
public:
    enum ErrorType { error = 0, warning = 1, information = 2 };

    // mode 1 OK and Cancel; 2 Yes and No with No the default; any other OK alone.
    // Both button texts "NO" and "YES" make the mode 2. Returns the answer
    // (OK 1, Cancel 2, Yes 6, No 7).
    static int ReportVqError(int mode, ErrorType type, const char* caption, const char* text, const char* firstButton,
                             const char* secondButton);
    // The same, naming the ids of the messages shown (for the box and its recorders) and
    // the buttons' own names, in the order the box shows them.
    static int ReportVqError(int mode, ErrorType type, const char* caption, const char* text, const char* firstButton,
                             const char* secondButton, const std::vector<long>& ids,
                             const std::vector<std::string>& buttonNames = {});
    // Shows messages 1505 and 1506 and ends the process with exit code 1.
    [[noreturn]] static void vqFatalError();
};
