/*
 * Takes its answers from queues that a test fills beforehand and records each question put to it.
 * An empty queue falls back to Cancel for a message and to a granted level for a password, so a
 * test scripts just the replies it needs to differ.
 */
#pragma once
// The session as the configuration tests give it: scripted levels, answers and controller state.

#include <deque>
#include <vector>

#include "workbench/config/CConfigDialogFrame.h"

class FakeAccess : public CConfigAccess {
public:
    Answer ask(long message, bool) override
    {
        asked.push_back(message);
        Answer a = replies.empty() ? Answer::Cancel : replies.front();
        if (!replies.empty()) replies.pop_front();
        return a;
    }
    vqStatus checkPassword(long question) override
    {
        questions.push_back(question);
        bool granted = answers.empty() ? true : answers.front();
        if (!answers.empty()) answers.pop_front();
        return granted ? vqStatus() : vqStatus(2351);
    }
    void updateTitle(vqApplication*) override { ++titles; }
    bool checkPlcNotRunning(vqApplication*) override
    {
        ++runningChecks;
        // The flag is negated: true means the check passes and the dialog may go on.
        return !running;
    }

    std::deque<bool> answers;
    std::deque<Answer> replies;
    std::vector<long> asked;
    std::vector<long> questions;
    int titles = 0;
    int runningChecks = 0;
    bool running = false;
};
