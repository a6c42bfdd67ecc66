// Event codes the engine sends to the front end's event function, with the answers it relies on.
#pragma once

// 0x1xx: services and questions.
constexpr int EV_PRINTF = 0x101;            // arg: text
constexpr int EV_YIELD = 0x102;             // arg: null, or the current ScanObject (from __Rotate)
constexpr int EV_LOAD_DONE = 0x103;         // arg: null, or the current ScanObject
constexpr int EV_NOTICE = 0x104;            // arg: text shown as a "Press any key" notice; answer the prompt's
constexpr int EV_ASK_OK_CANCEL = 0x105;     // arg: question text, asked with [Ok/Cancel]; answer the prompt's
constexpr int EV_ASK_YES_NO = 0x106;        // arg: question text, asked with [Yes/No]; answer the prompt's
constexpr int EV_ASK_ACTION = 0x107;        // arg: ScanObject; answer ANSWER_* below
constexpr int EV_LOAD_PROGRESS = 0x108;     // arg: BaseLoadStats
constexpr int EV_LINK_MODULE = 0x109;       // arg: source file name of a module
constexpr int EV_CURE_IMPOSSIBLE = 0x10A;   // arg: ScanObject; answer ANSWER_DELETE deletes
constexpr int EV_GET_SECTOR_IMAGE = 0x10B;  // arg: image kind; answer: 512-byte image or 0
constexpr int EV_OBJECT_NAME = 0x10C;       // arg: object name; answer ANSWER_SKIP skips it
constexpr int EV_RECORD_NAME = 0x110;       // arg: one names-block line

// 0x2xx: object outcomes; arg is the ScanObject, the answer is ignored.
constexpr int EV_OBJECT_DONE = 0x200;
constexpr int EV_INFECTED = 0x202;
constexpr int EV_DISINFECTED = 0x203;
constexpr int EV_WARNING = 0x204;
constexpr int EV_SUSPICION = 0x205;
constexpr int EV_PACKED = 0x206;
constexpr int EV_ARCHIVE = 0x207;
constexpr int EV_DELETED = 0x208;
constexpr int EV_UNKNOWN_FORMAT = 0x209;
constexpr int EV_CURE_FAILED = 0x20A;
constexpr int EV_OBJECT_BEGIN = 0x20B;

// 0x4xx: base loading and linking errors.
constexpr int EV_CANT_OPEN = 0x400;     // arg: path
constexpr int EV_WRONG_SET = 0x401;     // known to the front end; the engine never sends it
constexpr int EV_BAD_BASE = 0x402;      // arg: path
constexpr int EV_PROC_ABSENT = 0x403;   // arg: procedure name
constexpr int EV_NOT_LINKED = 0x405;    // arg: BaseLoadStats
constexpr int EV_DUP_PUBLIC = 0x406;    // arg: symbol name
constexpr int EV_SYMBOL_ERROR = 0x407;  // arg: symbol name
constexpr int EV_FIXUP_ERROR = 0x408;   // arg: symbol name of the relocation

// 0x8xx: file verification and disk prompts.
constexpr int EV_VERIFY_FILE = 0x800;     // arg: path; answer 0 intact, VERIFY_CANT_OPEN_* unopenable
constexpr int EV_BASE_CORRUPTED = 0x801;  // arg: path; nonzero stops loading the remaining bases
constexpr int EV_SET_CORRUPTED = 0x802;   // arg: path; nonzero abandons the set
constexpr int EV_ASK_BASE_DISK = 0x806;   // arg: path; nonzero retries opening the base
constexpr int EV_ASK_SET_DISK = 0x807;    // arg: path; nonzero retries opening the set file

// 0x10xx: debug dumps; arg is the work area.
constexpr int EV_DUMP_SCAN = 0x1011;
constexpr int EV_DUMP_UNPACKED = 0x1012;
constexpr int EV_DUMP_EXTRACTED = 0x1013;

// Answers.
constexpr int ANSWER_REPORT_ONLY = 0;  // EV_ASK_ACTION
constexpr int ANSWER_DISINFECT = 1;    // EV_ASK_ACTION
constexpr int ANSWER_DELETE = 2;       // EV_ASK_ACTION, EV_CURE_IMPOSSIBLE
constexpr int ANSWER_SKIP = 17;        // EV_OBJECT_NAME
constexpr int VERIFY_CANT_OPEN = -1007;        // EV_VERIFY_FILE: the file cannot be opened
constexpr int VERIFY_CANT_OPEN_OTHER = -1011;  // EV_VERIFY_FILE: the file cannot be opened either

// The front end's event function: code and argument in, answer out. Called synchronously.
using EngineEventFn = int (*)(int code, void* arg);
