// Loading and unloading the set of bases, and the seam through which one base file is read.
#pragma once

struct Engine;
struct Base;

// Reads one base file into a new base object (its records, names and linked modules), sending the
// reader's own events (EV_LOAD_PROGRESS, EV_BAD_BASE, ...). Returns: the base, or null when it is dropped.
using BaseFileReader = Base* (*)(Engine& engine, const char* path);
// Frees one base: its records, modules (and the publics they defined), index and names.
using BaseFileFreer = void (*)(Engine& engine, Base* base);

// Installs the base reader and freer (the base-format code provides them). Null restores the default,
// which reads nothing: every base is dropped with EV_BAD_BASE.
void SetBaseFileOps(BaseFileReader reader, BaseFileFreer freer);

// Returns: the loaded base, or null (the reader has sent its events).
Base* LoadBaseFile(Engine& engine, const char* path);
void FreeBaseFile(Engine& engine, Base* base);

// Frees every loaded base, last first, and puts the stub kernel procedures back. Sends EV_YIELD per base
// and EV_LOAD_DONE at the end.
void UnloadBases(Engine& engine);

// Puts the built-in stubs in place of the kernel procedures (_GetArchOffs becomes null).
void ResetKernelProcedures(Engine& engine);
