// The channel for the platform's own messages ("Malloc Error", "Stack overflow ...").
// Plain standard output until the front end installs its console output.
#pragma once

using PlatformMessageSink = void (*)(const char* text);

// Writes one message text as it is (no line end is added).
void PlatformMessage(const char* text);
// Installs a sink (null restores standard output); returns the previous one.
PlatformMessageSink SetPlatformMessageSink(PlatformMessageSink sink);
