// The saved-variables file (vsave.mem): restores the entries it holds into
// memory variables. ".mem" is added to a name without an extension. A file
// that exists but cannot be opened raises error 101, and so does a read
// error (ignored: the bytes before it are all the file holds); a damaged
// entry stops the restore silently, keeping the entries read before it.
// The reader never reads outside the file's bytes, whatever its lengths and
// counts say.
#pragma once

#include <string>

#include "platform/memvars.h"

namespace platform {

void restore_mem(const std::string& name, MemVars& vars, bool additive);
// The same over bytes already in memory (used by the fuzz target).
void restore_mem_bytes(const std::string& bytes, MemVars& vars);

}  // namespace platform
