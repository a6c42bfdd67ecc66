// The redundant scan: every byte position of a whole file tried against the file records of one of 4,096
// buckets, through the 32 KB _Page_C window.
#pragma once

struct Engine;
struct ScanObject;

// Scans the current stream from its start. The first hit names the object, sets INFECTED, sends
// EV_INFECTED and takes the action (disinfection is impossible for such a find: CURE_FAILED; deletion:
// DELETE). Returns: 1 when a record was found, else 0 (also when stopped or without buckets).
int RedundantScan(Engine& engine, ScanObject* object);

// Chooses whether the scan uses the processor's extensions where it has them (the default): carry-less
// multiplication for the first checks of bases with many records, vector compares for the words of bases
// with few. Both ways give the same results; tests run both. Returns: whether any extension is used.
bool UseProcessorExtensions(bool on);
