// CGrafcetStepTableDlg: the program's Grafcet steps as square buttons, the active ones filled
// while the program is connected (read every 100 ms); choosing one gives the first line of
// that step to the editor that opened the table.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/CDialog.h"

class vqLineArray;

enum : UINT { IDD_GRAFCET_STEPS = 256 };

class CGrafcetStepTableDlg : public CDialog {
public:
    static constexpr int kButtons = 62;
    static constexpr int kSteps = 63;
    static constexpr UINT_PTR kPollTimer = 1;

    explicit CGrafcetStepTableDlg(CWnd* parent = nullptr);

    // A step line of the program: its line (from 1), step number and whether it is initial.
    struct StepLine {
        int line;
        long step;
        bool initial;
    };
    // The step lines (codes 0x3800 and 0x3900) of a program, in line order.
    static std::vector<StepLine> readStepLines(vqLineArray& program);

    // Set by the opener: the program, its step lines and how many step numbers it uses.
    vqLineArray* program = nullptr;
    std::vector<StepLine> stepLines;
    int usedStepCount = 1;
    // The first line of the chosen step, after OK.
    int chosenLine = 0;

    struct StepButton {
        int step = -1;
        int line = 0;
        bool selected = false;
        bool used = false;
        bool active = false;
        bool initial = false;
    };
    const StepButton& button(int index) const { return buttons_[index]; }
    int shownCount() const;
    int rows() const { return rows_; }
    bool animating() const { return animating_; }
    int selection() const { return selection_; }

    static UINT idOfIndex(int index);
    static int indexOfId(UINT id);

    // Opens the table for an editor: false (with message 5415) for a program without steps.
    // Whether it polls the controller is decided once, from the program's connection.
    static bool open(vqLineArray* program, int& chosenLine, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnDestroy() override;

private:
    void select(int index);
    void choose(int index);
    void poll();
    void invalidateButtons();

    StepButton buttons_[kButtons];
    bool initialOfStep_[kSteps] = {};
    int firstLineOfStep_[kSteps] = {};
    int linesOfStep_[kSteps] = {};
    uint8_t stepBits_[16] = {};
    bool animating_ = false;
    int selection_ = 0;
    int rows_ = 0;
    UINT_PTR timerId_ = 0;
};
