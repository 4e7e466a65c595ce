// vqMessageBoxRecorder: a message box for tests. It installs itself while it
// lives, records every box asked, and answers from a queue of answers, or with
// the box's default answer when the queue is empty.
#pragma once

#include <deque>
#include <vector>

#include "common/vqMessageBox.h"

class vqMessageBoxRecorder : public vqMessageBox {
public:
    vqMessageBoxRecorder();
    ~vqMessageBoxRecorder() override;
    vqMessageBoxRecorder(const vqMessageBoxRecorder&) = delete;
    vqMessageBoxRecorder& operator=(const vqMessageBoxRecorder&) = delete;

    int ask(const vqMessageBoxRequest& request) override;

    void queueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<vqMessageBoxRequest>& asked() const { return asked_; }
    void clear()
    {
        asked_.clear();
        answers_.clear();
    }

private:
    vqMessageBox* previous_;
    std::deque<int> answers_;
    std::vector<vqMessageBoxRequest> asked_;
};
