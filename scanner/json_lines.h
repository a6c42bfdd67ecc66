// JSON lines of a run, for the tools that merge several runs: one object a line for every finding and
// every error, and a last one with the final statistics and the exit code. The file is named by the
// profile key JsonFileName or the option --json=FILE; docs/json_lines.md describes the format.
#pragma once
#include <string>

struct ScanObject;

// With JsonFileName set, creates the file (an existing one is emptied). A file that cannot be created
// is said on the console once; the scan goes on without it.
void OpenJsonLines();
// A finding on an object: kind is "infected", "disinfected", "deleted", "disinfection failed",
// "warning", "suspicion" or "corrupted"; name the record's display name (may be empty).
void JsonFinding(const ScanObject* object, const char* kind, const std::string& name);
// An error on an object: kind is "cannot open", "I/O error" or "disk full"; text the result line's text.
void JsonError(const ScanObject* object, const char* kind, const char* text);
// Writes the statistics object (totals, the per-drive values of the last drive are not kept) with
// the exit code, and closes the file.
void CloseJsonLines(int exitCode);

// Text as a JSON string, quotes included: control characters and bytes above 0x7F (DOS names may
// hold any code-page byte) as \u escapes of their byte value, so that every line is valid UTF-8.
std::string JsonString(const std::string& text);
