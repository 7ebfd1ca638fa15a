// Scripted events and action effects of a fixture (FIXTURES.md, "Events"
// and "Actions"): plain data, read from the fixture's "events" and
// "actionEffects" lists.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// One event a script plays. `source`, `oldChild` and `newChild` are
// component indexes of the fixture, -1 for a null reference.
struct SimEventFixture {
    int kind = 0;                 // EventKind
    int32_t vm = 1;
    int32_t source = -1;
    std::wstring oldText;
    std::wstring newText;
    int32_t oldPosition = 0;
    int32_t newPosition = 0;
    int32_t oldChild = -1;
    int32_t newChild = -1;
    int64_t delayMs = 0;          // after the event before it (or the script's start)
};

enum ScriptTrigger : int {
    kTriggerControl,   // only when played through simPlayEvents or the control window
    kTriggerTime,      // `atMs` after the first callback was installed
    kTriggerCall,      // at call `call` of entry `entry` (-1: any entry)
};

struct EventScript {
    std::string name;
    ScriptTrigger trigger = kTriggerControl;
    int64_t atMs = 0;
    int entry = -1;
    int64_t call = 1;
    int64_t repeat = 1;           // the list played this many times; above 1 without delays
    std::vector<SimEventFixture> events;
};

enum ActionResult : int {
    kActionDone,
    kActionFail,
    kActionBlock,   // the call returns (done) only when released
};

struct ActionEffect {
    int32_t component = -1;
    std::wstring action;
    ActionResult result = kActionDone;
    bool setsStates = false;
    std::wstring states;          // the component's states (and en_US states) afterwards
    std::vector<SimEventFixture> events;   // played once the action is done
};

struct EventModel {
    std::vector<EventScript> scripts;
    std::vector<ActionEffect> effects;
};

// Reads the "events" and "actionEffects" lists of a parsed fixture document
// (`doc` is a nlohmann::json, passed as void* to keep the library out of the
// header). `ids` maps component ids to indexes. 0 on success; 1 with
// `error` set.
int parseEventModel(const void* doc, const std::map<std::string, int32_t>& ids, EventModel* out,
                    std::string* error);
