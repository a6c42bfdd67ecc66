// Connects the base reader to the engine: the reader's host over the engine (events, statistics,
// linker, redundant-scan buckets) and the reader and freer the engine's base loading calls.
#pragma once

struct Engine;
struct Base;

// Installs ReadEngineBase and FreeEngineBase as the engine's base-file operations. EngineCreate does
// it; tests that replace the operations with SetBaseFileOps put them back with it.
void InstallBaseFileOps();

// Reads one base file for the engine, linking its modules against the engine's public table.
// Returns: the base, or null when it was dropped (the reader has sent EV_CANT_OPEN or EV_BAD_BASE).
Base* ReadEngineBase(Engine& engine, const char* path);

// Unloads one base of the engine: its records, its modules (and the publics they defined), names.
void FreeEngineBase(Engine& engine, Base* base);
