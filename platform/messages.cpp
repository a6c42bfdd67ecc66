// The platform's message channel: standard output unless the front end installed its own sink.
#include "platform/messages.h"

#include <cstdio>

namespace {
PlatformMessageSink gSink = nullptr;
}

void PlatformMessage(const char* text) {
  if (text == nullptr) return;
  if (gSink != nullptr) {
    gSink(text);
    return;
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
}

PlatformMessageSink SetPlatformMessageSink(PlatformMessageSink sink) {
  PlatformMessageSink previous = gSink;
  gSink = sink;
  return previous;
}
