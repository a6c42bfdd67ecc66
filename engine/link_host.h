// The linker's host over the process's engine: the engine's public table and its event function.
#pragma once
#include "bases/linker.h"

// The host over TheEngine; without an engine every lookup fails, so nothing links.
LinkHost& EngineLinkHost();
