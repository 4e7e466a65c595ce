// The road to the driver daemon: one stream connection per open handle, one exchange of the
// 2150-byte request block per device control call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "netlib/NetBlock.h"

namespace netlib {

// Connects to the device of that open name; returns the handle or -1.
int32_t kernelOpen(const std::string& openName);
// Closes the handle; false when it names no open connection.
bool kernelClose(int32_t handle);
// Performs one request and writes its result into the caller's block. For a queued request
// in mode 2 or 4 it hands back the completion that the export resumes.
std::shared_ptr<Completion> kernelIssue(const Request& r);

}  // namespace netlib
