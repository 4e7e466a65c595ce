// The road to an outside driver process for the open names "QUB00" to "QUB09": named shared
// memory and named semaphores, one set per index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "netlib/NetBlock.h"
#include "netlib/ProcMapping.h"

namespace netlib {

int32_t procOpen(int index, NET_CTL_BLOCK* ctl);
int16_t procClose(int32_t handle, NET_CTL_BLOCK* ctl);
std::shared_ptr<Completion> procIssue(const Request& r);
void procUnloadAll();

}  // namespace netlib
