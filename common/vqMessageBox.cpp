/*
 * Passes each request to one process-wide box or, with none installed, prints it to standard error
 * as UTF-8 and takes the default answer.
 */
#include "common/vqMessageBox.h"

#include <cstdio>

#include "common/vqCodePage.h"
#include "common/vqMessageBoxRecorder.h"

namespace {
vqMessageBox* g_box = nullptr;
}

vqMessageBox* vqMessageBox::install(vqMessageBox* box)
{
    vqMessageBox* previous = g_box;
    g_box = box;
    return previous;
}

vqMessageBox* vqMessageBox::installed() { return g_box; }

int vqMessageBox::defaultAnswer(int buttons) { return buttons == 2 ? No : Ok; }

int vqMessageBox::run(const vqMessageBoxRequest& request)
{
    if (g_box) return g_box->ask(request);
    std::string caption = vqCodePage::toUtf8(request.caption);
    std::string text = vqCodePage::toUtf8(request.text);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer(request.buttons);
}

// Recorders nest like a stack: each puts back the box it found, so they must be destroyed in
// reverse order.
vqMessageBoxRecorder::vqMessageBoxRecorder() : previous_(vqMessageBox::install(this)) {}

vqMessageBoxRecorder::~vqMessageBoxRecorder() { vqMessageBox::install(previous_); }

int vqMessageBoxRecorder::ask(const vqMessageBoxRequest& request)
{
    asked_.push_back(request);
    // Queued answers are used up in order, then the default takes over.
    if (answers_.empty()) return defaultAnswer(request.buttons);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}
