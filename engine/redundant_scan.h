// The redundant scan: every byte position of a whole file tried against the file records of one of 4,096
// buckets, through the 32 KB _Page_C window.
#pragma once

struct Engine;
struct ScanObject;

// Scans the current stream from its start. The first hit names the object, sets INFECTED, sends
// EV_INFECTED and takes the action (disinfection is impossible for such a find: CURE_FAILED; deletion:
// DELETE). Returns: 1 when a record was found, else 0 (also when stopped or without buckets).
int RedundantScan(Engine& engine, ScanObject* object);

// Chooses how the scan sums first checks when most positions have candidates: with the processor's
// carry-less multiplication (the default where it has one) or with shifts. Both give the same sums; tests
// run both. Returns: whether the multiplication is used.
bool UseCarryLessMultiply(bool on);
