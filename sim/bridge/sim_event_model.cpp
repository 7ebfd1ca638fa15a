/*
 * Turns the "events" and "actionEffects" lists of a parsed JSON fixture into an EventModel.
 * Control goes down from the lists to scripts or effects, then to their events, then to typed
 * readers for single values. Each step returns 0, or 1 after noting a message in a shared Reader,
 * and a 1 ends the parse. The outcome is a complete model or an empty one with an error text.
 * Optional keys that are absent leave the defaults of the fixture structs in place.
 */
#include "sim_event_model.h"

#include <windows.h>

#include <string.h>

#include <nlohmann/json.hpp>

#include "bridge_callbacks.h"
#include "sim_model.h"

namespace {

using Json = nlohmann::json;

// Scripts and effects beyond these are fixture mistakes.
const size_t kMaxScripts = 256;
const size_t kMaxEventsPerList = 10000;
// Bounds the product that startPlaying computes: 10000 events played 100000000 times gives
// 1000000000000, which still fits its int64_t count of remaining events.
const int64_t kMaxRepeat = 100000000;
const size_t kMaxTextUnits = 4096;

// State of one parse. The id map is borrowed from the caller, and a non-empty error means the
// parse has failed.
struct Reader {
    const std::map<std::string, int32_t>* ids;
    std::string error;
};

// Keeps only the first message, so an outer reader may call this again with a vaguer text without
// hiding the precise cause. The constant 1 lets callers report and return in one statement.
int fail(Reader* r, const std::string& message) {
    if (r->error.empty())
        r->error = message;
    return 1;
}

// The match is exact and case-sensitive. The result also serves as an index into kEventKinds in
// parseEvent, so the entries of that table must stand in the order of their kind numbers.
int eventKindOf(const std::string& name) {
    for (const EventKindInfo& info : kEventKinds) {
        if (name == info.fixtureName)
            return info.kind;
    }
    return -1;
}

int readWide(Reader* r, const Json& value, const char* what, std::wstring* out) {
    if (!value.is_string())
        return fail(r, std::string(what) + ": expected a string");
    std::string text = value.get<std::string>();
    out->clear();
    // MultiByteToWideChar fails on a length of 0, so an empty string has to be accepted before the
    // call.
    if (text.empty())
        return 0;
    // The first call only measures. The length is passed explicitly, so n counts no terminator and
    // the resize below fits exactly. Units are UTF-16: a character outside the basic plane is 4
    // bytes of UTF-8 and counts as 2.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0 || static_cast<size_t>(n) > kMaxTextUnits)
        return fail(r, std::string(what) + ": not UTF-8, or longer than 4096 units");
    out->resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &(*out)[0], n);
    return 0;
}

int readInt64(Reader* r, const Json& value, const char* what, int64_t* out) {
    // A number written with a fraction, such as 5.0, is a float to the JSON library and is refused
    // here.
    if (!value.is_number_integer())
        return fail(r, std::string(what) + ": expected an integer");
    *out = value.get<int64_t>();
    return 0;
}

int readInt32(Reader* r, const Json& value, const char* what, int32_t* out) {
    int64_t v = 0;
    if (readInt64(r, value, what, &v))
        return 1;
    // Checked before narrowing: 3000000000 passes readInt64, but the cast would turn it into
    // -1294967296.
    if (v < INT32_MIN || v > INT32_MAX)
        return fail(r, std::string(what) + ": out of the 32-bit range");
    *out = static_cast<int32_t>(v);
    return 0;
}

// A component id, or null for a null reference.
int readComponent(Reader* r, const Json& value, const char* what, int32_t* out) {
    if (value.is_null()) {
        *out = -1;
        return 0;
    }
    if (!value.is_string())
        return fail(r, std::string(what) + ": expected a component id or null");
    auto it = r->ids->find(value.get<std::string>());
    if (it == r->ids->end())
        return fail(r, std::string(what) + ": unknown component id \"" + value.get<std::string>() + "\"");
    *out = it->second;
    return 0;
}

// The pointer leads into the document and is valid only while that lives. A key whose value is
// JSON null still gives a non-null pointer, so callers can tell it from an absent key.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

int parseEvent(Reader* r, const Json& v, SimEventFixture* e) {
    if (!v.is_object())
        return fail(r, "events: every event must be an object");
    const Json* name = member(v, "event");
    if (name == nullptr || !name->is_string())
        return fail(r, "events: every event needs an \"event\" name");
    e->kind = eventKindOf(name->get<std::string>());
    if (e->kind < 0)
        return fail(r, "events: unknown event \"" + name->get<std::string>() + "\"");
    if (const Json* vm = member(v, "vm"))
        if (readInt32(r, *vm, "event vm", &e->vm))
            return 1;
    if (const Json* source = member(v, "source"))
        if (readComponent(r, *source, "event source", &e->source))
            return 1;
    if (const Json* delay = member(v, "delay")) {
        if (readInt64(r, *delay, "event delay", &e->delayMs))
            return 1;
        // The upper limit is one hour, 3600 * 1000 = 3600000.
        if (e->delayMs < 0 || e->delayMs > 3600 * 1000)
            return fail(r, "event delay: 0 to 3600000 milliseconds");
    }
    // Each of the two is optional by itself. How they are read depends on the shape of the event
    // kind, so the kind must be known by now.
    const Json* oldValue = member(v, "old");
    const Json* newValue = member(v, "new");
    switch (kEventKinds[e->kind].shape) {
    case kShapeTexts:
        if ((oldValue && readWide(r, *oldValue, "event old", &e->oldText)) ||
            (newValue && readWide(r, *newValue, "event new", &e->newText)))
            return 1;
        break;
    case kShapeCaret:
        if ((oldValue && readInt32(r, *oldValue, "event old", &e->oldPosition)) ||
            (newValue && readInt32(r, *newValue, "event new", &e->newPosition)))
            return 1;
        break;
    // An explicit null is allowed here and gives -1, the same as leaving the key out.
    case kShapeChildren:
        if ((oldValue && readComponent(r, *oldValue, "event old", &e->oldChild)) ||
            (newValue && readComponent(r, *newValue, "event new", &e->newChild)))
            return 1;
        break;
    // These shapes have nowhere to put the values, so even "old": null is refused, not dropped.
    default:
        if (oldValue || newValue)
            return fail(r, "events: \"" + name->get<std::string>() + "\" carries no old or new value");
        break;
    }
    return 0;
}

int parseEventList(Reader* r, const Json& v, std::vector<SimEventFixture>* out) {
    if (!v.is_array() || v.size() > kMaxEventsPerList)
        return fail(r, "\"play\": expected a list of at most 10000 events");
    // An empty list passes; startPlaying simply ignores it later.
    for (const Json& item : v) {
        SimEventFixture e;
        if (parseEvent(r, item, &e))
            return 1;
        out->push_back(e);
    }
    return 0;
}

int parseScript(Reader* r, const Json& v, EventScript* s) {
    if (!v.is_object())
        return fail(r, "\"events\": every script must be an object");
    if (const Json* name = member(v, "name")) {
        if (!name->is_string())
            return fail(r, "\"events\": \"name\" must be a string");
        s->name = name->get<std::string>();
    }
    // With neither key the trigger stays kTriggerControl, and the script runs only when it is
    // played by name.
    const Json* at = member(v, "at");
    const Json* entry = member(v, "entry");
    if (at && entry)
        return fail(r, "\"events\": a script starts \"at\" a time or at an \"entry\" call, not both");
    if (at) {
        s->trigger = kTriggerTime;
        if (readInt64(r, *at, "\"events\" at", &s->atMs))
            return 1;
        if (s->atMs < 0)
            return fail(r, "\"events\": \"at\" counts milliseconds from 0");
    }
    if (entry) {
        s->trigger = kTriggerCall;
        if (!entry->is_string())
            return fail(r, "\"events\": \"entry\" must be an entry name or \"any\"");
        std::string entryName = entry->get<std::string>();
        // -1 stands for any entry in the model but also marks a failed lookup, so the check below
        // compares the name again to tell them apart.
        s->entry = entryName == "any" ? -1 : bridgeEntryNumber(entryName.c_str());
        if (entryName != "any" && s->entry < 0)
            return fail(r, "\"events\": unknown entry \"" + entryName + "\"");
        // Looked at only beside "entry". eventsAtCall counts the matching calls and starts the
        // script when the count reaches this number: 3 starts it at the third call, and the
        // default 1 at the first.
        if (const Json* call = member(v, "call")) {
            if (readInt64(r, *call, "\"events\" call", &s->call))
                return 1;
            if (s->call < 1)
                return fail(r, "\"events\": \"call\" counts from 1");
        }
    }
    if (const Json* repeat = member(v, "repeat")) {
        if (readInt64(r, *repeat, "\"events\" repeat", &s->repeat))
            return 1;
        if (s->repeat < 1 || s->repeat > kMaxRepeat)
            return fail(r, "\"events\": \"repeat\" is 1 to 100000000");
    }
    const Json* play = member(v, "play");
    if (play == nullptr)
        return fail(r, "\"events\": every script needs a \"play\" list");
    return parseEventList(r, *play, &s->events);
}

int parseEffect(Reader* r, const Json& v, ActionEffect* a) {
    if (!v.is_object())
        return fail(r, "\"actionEffects\": every entry must be an object");
    const Json* component = member(v, "component");
    // The null test comes first because readComponent would accept null as -1, while an effect
    // must belong to a component. For an unknown id the message from readComponent is the one
    // kept.
    if (component == nullptr || component->is_null() || readComponent(r, *component, "actionEffects component", &a->component))
        return fail(r, "\"actionEffects\": every entry needs a \"component\" id");
    const Json* action = member(v, "action");
    if (action == nullptr || readWide(r, *action, "actionEffects action", &a->action))
        return fail(r, "\"actionEffects\": every entry needs an \"action\" name");
    if (const Json* result = member(v, "result")) {
        // A value that is not a string matches none of the three words and so ends in the same
        // error as a misspelt one.
        std::string text = result->is_string() ? result->get<std::string>() : "";
        if (text == "done")
            a->result = kActionDone;
        else if (text == "fail")
            a->result = kActionFail;
        else if (text == "block")
            a->result = kActionBlock;
        else
            return fail(r, "\"actionEffects\": \"result\" is \"done\", \"fail\" or \"block\"");
    }
    if (const Json* states = member(v, "states")) {
        // The flag separates a given "states" text, even an empty one, from an absent key;
        // performActions leaves the component's states alone when it is false.
        a->setsStates = true;
        if (readWide(r, *states, "actionEffects states", &a->states))
            return 1;
    }
    if (const Json* play = member(v, "play"))
        return parseEventList(r, *play, &a->events);
    return 0;
}

}  // namespace

// The document must point to a nlohmann::json. Playback in sim_events.cpp holds pointers to the
// event lists inside the model, so a model must not be parsed into again while its scripts are
// playing.
int parseEventModel(const void* document, const std::map<std::string, int32_t>& ids, EventModel* out,
                    std::string* error) {
    const Json& doc = *static_cast<const Json*>(document);
    Reader r;
    r.ids = &ids;
    *out = EventModel();
    if (const Json* events = member(doc, "events")) {
        if (!events->is_array() || events->size() > kMaxScripts)
            fail(&r, "\"events\": expected a list of at most 256 scripts");
        else
            for (const Json& v : *events) {
                EventScript s;
                // Leaving the loop is enough, since the failure is already recorded in r.error and
                // is checked at the end.
                if (parseScript(&r, v, &s))
                    break;
                out->scripts.push_back(std::move(s));
            }
    }
    if (const Json* effects = member(doc, "actionEffects")) {
        // An error in the scripts skips the effects altogether, as the result would be thrown
        // away.
        if (r.error.empty() && (!effects->is_array() || effects->size() > kMaxScripts))
            fail(&r, "\"actionEffects\": expected a list of at most 256 entries");
        else if (r.error.empty())
            for (const Json& v : *effects) {
                ActionEffect a;
                if (parseEffect(&r, v, &a))
                    break;
                out->effects.push_back(std::move(a));
            }
    }
    // Scripts read before the failure are discarded too, so the caller never gets half a model.
    if (!r.error.empty()) {
        *error = r.error;
        *out = EventModel();
        return 1;
    }
    return 0;
}
