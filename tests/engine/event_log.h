// Records the events the engine sends and answers them from a small table, for tests.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"

struct EventLog {
  struct Event {
    int code;
    std::string text;  // the argument as text, for events whose argument is a name or path
  };
  std::vector<Event> events;
  std::map<int, int> answers;  // code -> answer; missing codes answer 0

  static EventLog*& Current() {
    static EventLog* log = nullptr;
    return log;
  }
  static bool HasText(int code) {
    return code == EV_PRINTF || code == EV_OBJECT_NAME || code == EV_CANT_OPEN || code == EV_BAD_BASE ||
           code == EV_PROC_ABSENT || code == EV_DUP_PUBLIC || code == EV_SYMBOL_ERROR ||
           code == EV_VERIFY_FILE || code == EV_RECORD_NAME || code == EV_SET_CORRUPTED ||
           code == EV_BASE_CORRUPTED || code == EV_ASK_BASE_DISK || code == EV_ASK_SET_DISK;
  }
  static int Handler(int code, void* arg) {
    EventLog* log = Current();
    if (!log) return 0;
    std::string text = HasText(code) && arg ? static_cast<const char*>(arg) : "";
    log->events.push_back({code, text});
    auto it = log->answers.find(code);
    return it == log->answers.end() ? 0 : it->second;
  }

  EventLog() {
    Current() = this;
    SetEngineEventFunction(Handler);
  }
  ~EventLog() {
    SetEngineEventFunction(nullptr);
    Current() = nullptr;
  }

  // The codes sent, leaving out the EV_YIELD and EV_LOAD_DONE heartbeats.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Event& e : events)
      if (e.code != EV_YIELD && e.code != EV_LOAD_DONE) codes.push_back(e.code);
    return codes;
  }
  int Count(int code) const {
    int n = 0;
    for (const Event& e : events) n += e.code == code;
    return n;
  }
  void Clear() { events.clear(); }
};
