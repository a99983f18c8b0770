// A VISA library for tests: the resources, attribute values and failures it reports are
// scripted by the test through the control functions of fake_visa.h.

#include "platform/visa/fake/fake_visa.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Answers VISA calls from a script held in one shared State instead of from hardware: the control
// functions fill it, and the entry points read it and record what was called. Handles pass from
// call to call as with a real library: viOpenDefaultRM yields the session that viFindRsrc and
// viOpen ask for, viFindRsrc yields the list that viFindNext walks, and viOpen yields the session
// that viGetAttribute reads. A handle counts as open until viClose. Nothing here locks, so calls
// must not overlap between threads. Script the resources before opening instruments, because open
// sessions point into the resource list.
#define FAKE_VISA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr ViStatus kFailure = static_cast<ViStatus>(0xBFFF0000u); // any negative status
constexpr ViObject kFirstResourceManager = 1000;
constexpr ViObject kFirstFindList = 2000;
constexpr ViObject kFirstInstrument = 3000;

struct Resource {
    std::string name;
    std::map<ViAttr, ViUInt16> attributes;
    ViStatus fetch_status;
    ViStatus open_status;
};

struct State {
    ViStatus open_default_rm_status = kViSuccess;
    ViStatus find_status = kViSuccess;
    std::vector<Resource> resources;
    // Keyed by entry-point name; a name that is absent has not been called since the last reset.
    std::map<std::string, int> calls;
    std::set<ViObject> open_objects;
    std::map<ViObject, size_t> find_positions;        // find list -> next resource
    // The pointers aim at elements of `resources`, so they hold only while that vector is left
    // alone: an append may move its elements.
    std::map<ViObject, const Resource*> instruments;  // instrument session -> resource
    ViObject next_handle = 0;
    std::string last_expression;
};

State& state()
{
    static State s;
    return s;
}

// The counter is shared by all three kinds, so the first session, find list and instrument after a
// reset get 1001, 2002 and 3003. The ranges stay apart for the first 1000 handles.
ViObject new_object(ViObject base)
{
    const ViObject handle = base + ++state().next_handle;
    state().open_objects.insert(handle);
    return handle;
}

// The buffer must hold kViFindBufLen characters even for a short name, because strncpy fills the
// rest with zeros. A name of 256 or more characters is cut to 255; strncpy would leave it
// unterminated, hence the explicit last byte.
void copy_name(const std::string& name, ViChar* buffer)
{
    std::strncpy(buffer, name.c_str(), kViFindBufLen - 1);
    buffer[kViFindBufLen - 1] = '\0';
}

// Entry points call this before any check, so rejected calls are counted too.
void count_call(const char* entry_point)
{
    ++state().calls[entry_point];
}

} // namespace

// ---- control functions --------------------------------------------------------------

FAKE_VISA_EXPORT void fake_visa_reset()
{
    // This also restarts the handle counter, so handles from before the reset are forgotten and
    // their numbers are given out again.
    state() = State();
}

FAKE_VISA_EXPORT void fake_visa_set_open_default_rm_status(ViStatus status)
{
    state().open_default_rm_status = status;
}

FAKE_VISA_EXPORT void fake_visa_set_find_status(ViStatus status)
{
    state().find_status = status;
}

// The order of the calls is the order of the search: the first resource added is the one
// viFindRsrc itself returns.
FAKE_VISA_EXPORT void fake_visa_add_resource(const char* name, ViUInt16 slot, ViUInt16 mainframe,
                                             ViUInt16 model_code, ViUInt16 manufacturer,
                                             ViStatus fetch_status, ViStatus open_status)
{
    Resource resource;
    resource.name = name;
    resource.attributes = {{kViAttrSlot, slot}, {kViAttrMainframeLa, mainframe},
                           {kViAttrModelCode, model_code}, {kViAttrManfId, manufacturer}};
    resource.fetch_status = fetch_status;
    resource.open_status = open_status;
    state().resources.push_back(resource);
}

FAKE_VISA_EXPORT int fake_visa_calls(const char* entry_point)
{
    // Looks up with find() because operator[] would add an entry for a name that was only asked
    // about.
    const auto found = state().calls.find(entry_point);
    return found == state().calls.end() ? 0 : found->second;
}

FAKE_VISA_EXPORT int fake_visa_open_objects()
{
    return static_cast<int>(state().open_objects.size());
}

// The text belongs to the fake and is valid until the next viFindRsrc or reset; copy it to keep
// it.
FAKE_VISA_EXPORT const char* fake_visa_last_expression()
{
    return state().last_expression.c_str();
}

// ---- VISA entry points --------------------------------------------------------------

FAKE_VISA_EXPORT ViStatus viOpenDefaultRM(ViSession* resource_manager)
{
    count_call("viOpenDefaultRM");
    // A negative status opens nothing and leaves the output untouched. Zero or a positive status
    // opens a session and is handed on as it is.
    if (state().open_default_rm_status < 0)
        return state().open_default_rm_status;
    *resource_manager = new_object(kFirstResourceManager);
    return state().open_default_rm_status;
}

FAKE_VISA_EXPORT ViStatus viFindRsrc(ViSession resource_manager, const ViChar* expression,
                                     ViFindList* find_list, ViUInt32* count, ViChar* first_name)
{
    count_call("viFindRsrc");
    // Recorded before the checks, so a rejected search shows its expression as well. The
    // expression does not filter anything: the search reports all scripted resources.
    state().last_expression = expression ? expression : "";
    if (!state().open_objects.count(resource_manager))
        return kFailure;
    if (state().find_status < 0)
        return state().find_status;
    if (state().resources.empty())
        return kFailure; // nothing found is an error status in VISA
    *find_list = new_object(kFirstFindList);
    *count = static_cast<ViUInt32>(state().resources.size());
    copy_name(state().resources.front().name, first_name);
    // Element 0 has just been delivered, so the list goes on at 1. With three resources the count
    // is 3, and viFindNext serves elements 1 and 2 before it fails.
    state().find_positions[*find_list] = 1;
    return state().find_status;
}

FAKE_VISA_EXPORT ViStatus viFindNext(ViFindList find_list, ViChar* next_name)
{
    count_call("viFindNext");
    const auto position = state().find_positions.find(find_list);
    if (position == state().find_positions.end() || position->second >= state().resources.size())
        return kFailure;
    // The position moves on before the status is looked at, so a scripted failure uses up its
    // resource and the next call continues with the one after it.
    const Resource& resource = state().resources[position->second++];
    if (resource.fetch_status < 0)
        return resource.fetch_status;
    copy_name(resource.name, next_name);
    return resource.fetch_status;
}

FAKE_VISA_EXPORT ViStatus viOpen(ViSession resource_manager, const ViChar* name, ViAccessMode mode,
                                 ViUInt32 timeout, ViSession* instrument)
{
    count_call("viOpen");
    if (!state().open_objects.count(resource_manager) || mode != kViNoLock || timeout != 0)
        return kFailure;
    // The first resource with the name decides; a later duplicate is not reached, even when the
    // first one is scripted to fail.
    for (const Resource& resource : state().resources) {
        if (resource.name != name)
            continue;
        if (resource.open_status < 0)
            return resource.open_status;
        *instrument = new_object(kFirstInstrument);
        state().instruments[*instrument] = &resource;
        return resource.open_status;
    }
    return kFailure;
}

FAKE_VISA_EXPORT ViStatus viClose(ViObject object)
{
    count_call("viClose");
    // A handle that is unknown or already closed is an error, so closing twice shows up in the
    // status.
    if (!state().open_objects.erase(object))
        return kFailure;
    // The handle may be of any kind; erasing a missing key does nothing. Closing a resource
    // manager does not close what was opened through it.
    state().find_positions.erase(object);
    state().instruments.erase(object);
    return kViSuccess;
}

FAKE_VISA_EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value)
{
    count_call("viGetAttribute");
    // Only instrument sessions are listed here, so a resource manager or a find list gets a
    // failure.
    const auto instrument = state().instruments.find(object);
    if (instrument == state().instruments.end())
        return kFailure;
    const auto found = instrument->second->attributes.find(attribute);
    if (found == instrument->second->attributes.end())
        return kFailure;
    // Like a real library, writes only the attribute's own 16 bits.
    std::memcpy(value, &found->second, sizeof(ViUInt16));
    return kViSuccess;
}

FAKE_VISA_EXPORT ViStatus viIn16(ViSession, ViUInt16, ViBusAddress, ViUInt16*)
{
    count_call("viIn16");
    return kFailure;
}

FAKE_VISA_EXPORT ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16)
{
    count_call("viOut16");
    return kFailure;
}

#ifndef FAKE_VISA_WITHOUT_STATUS_DESC
// With FAKE_VISA_WITHOUT_STATUS_DESC defined this symbol is left out, and VisaLibrary::load() must
// then refuse the library as incomplete.
FAKE_VISA_EXPORT ViStatus viStatusDesc(ViObject, ViStatus status, ViChar* description)
{
    count_call("viStatusDesc");
    copy_name(status < 0 ? "fake failure" : "fake success", description);
    return kViSuccess;
}
#endif
