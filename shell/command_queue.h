// The shell's pending commands: what a menu item, button or cluster item sends, taken up by the
// application's dispatch in the next turn of the event loop (the framework's putEvent).
#pragma once
#include <cstdint>

struct PostedCommand {
  uint16_t command = 0;
  const void* info = nullptr;  // the sender (a cluster posts itself)
};

void PostCommand(uint16_t command, const void* info = nullptr);
// Takes the oldest pending command. Returns false when none is pending.
bool TakeCommand(PostedCommand& out);
void ClearCommands();
