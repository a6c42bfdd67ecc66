// A first-in first-out list of posted commands.
#include "shell/command_queue.h"

#include <deque>

namespace {
// Keeps commands in posting order: PostCommand adds at the back, TakeCommand removes from the
// front and leaves its argument alone when none waits.
std::deque<PostedCommand> gPending;
}

void PostCommand(uint16_t command, const void* info) { gPending.push_back(PostedCommand{command, info}); }

bool TakeCommand(PostedCommand& out) {
  if (gPending.empty()) return false;
  out = gPending.front();
  gPending.pop_front();
  return true;
}

void ClearCommands() { gPending.clear(); }
