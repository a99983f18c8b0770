/*
 * Resets, checks and copies the table of 96 subaddress buffers and describes its fields to the
 * archive. Reading goes through deserialize(), which runs the inherited read and then
 * check_read_values(), so a value out of range throws when it is already in the members. A caller
 * that must keep the old table reads into a separate object first, as import_rt_config() does. The
 * reset, copy_from() and the metaobject each list the fields by hand, so a new field has to be
 * considered in all three.
 */
#include "modules/rt/config/pa_config.h"

#include "framework/io/exceptions.h"

#include <algorithm>
#include <cstring>

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

namespace {
constexpr int kMinWordCount = 1;
constexpr int kMaxWordCount = 32;
// Word-count rules: 0 any count, 1 one count, 2 a span, 3 a set.
constexpr int kLastWordCountRule = 3;
// What a new table holds: buffer 0 shown, no word count given.
constexpr int kDefaultPa = 0;
constexpr int kNoWordCount = 0;
// The buffer the editor shows when a file names none it can show: receive subaddress 1.
constexpr int kFirstDataPa = 1;
} // namespace

PAConfig::PAConfig()
{
    PAConfig::before_load();
    // before_load() leaves these words alone, and a plain array member starts with indeterminate
    // values, so a new table clears them here.
    std::memset(sndBuf, 0, sizeof sndBuf);
}

void PAConfig::before_load()
{
    curPA = kDefaultPa;
    // The rows of statePA lie one after another, so one flat run over 96 flags covers the three
    // kinds.
    std::fill(&statePA[0][0], &statePA[0][0] + kBuffers, true);
    std::fill(std::begin(busy), std::end(busy), false);
    std::fill(std::begin(illegType), std::end(illegType), 0);
    std::fill(std::begin(center), std::end(center), kNoWordCount);
    std::fill(std::begin(left), std::end(left), kNoWordCount);
    std::fill(std::begin(right), std::end(right), kNoWordCount);
    std::fill(std::begin(rcvCount), std::end(rcvCount), 0);
    std::memset(rcvBuf, 0, sizeof rcvBuf);
    // An empty set forbids nothing while the rule is 0, because allCountsLegal() looks at it only
    // under rule 3.
    std::memset(pWCount, 0, sizeof pWCount);
}

void PAConfig::deserialize(mko::io::IArchiveNode& node)
{
    ISerializableImpl::deserialize(node);
    check_read_values();
}

void PAConfig::check_read_values()
{
    // The index is checked before the last step takes its subaddress. That step turns 31 and 32
    // (subaddresses 31 and 0) into 1, while 0 stays.
    mko::io::require_in_range("curPA", curPA, 0, kBuffers - 1);
    for (const int rule : illegType)
        mko::io::require_in_range("illegType", rule, 0, kLastWordCountRule);
    const struct {
        const char* element;
        const int* counts;
    } counts[] = {{"center", center}, {"left", left}, {"right", right}};
    // A count of 0 passes as not given; 33 or -1 throws under the name of its own array.
    for (const auto& [element, values] : counts)
        for (int pa = 0; pa < kBuffers; ++pa)
            if (values[pa] != kNoWordCount)
                mko::io::require_in_range(element, values[pa], kMinWordCount, kMaxWordCount);
    // What a new configuration holds (buffer 0 shown) reads back as it was saved.
    if (curPA != kDefaultPa && (subaddress_of(curPA) == 0 || subaddress_of(curPA) == kSubaddresses - 1))
        curPA = kFirstDataPa;
}

// True only if the rule leaves all 32 counts open: a span of 1..31 gives false, and so does a span
// whose ends are still 0.
bool PAConfig::allCountsLegal(int pa) const
{
    if (!is_valid_pa(pa))
        return false;
    switch (illegType[pa]) {
    case 1:
        return false;
    case 2:
        return left[pa] == kMinWordCount && right[pa] == kMaxWordCount;
    case 3:
        return std::all_of(std::begin(pWCount[pa]), std::end(pWCount[pa]), [](bool legal) { return legal; });
    default:
        return true;
    }
}

// Each sizeof spans a whole array because the members are true arrays; with pointers it would copy
// only a few bytes. The QObject base is not touched, so both tables keep their own signal
// connections.
void PAConfig::copy_from(const PAConfig& other)
{
    std::memcpy(statePA, other.statePA, sizeof statePA);
    std::memcpy(busy, other.busy, sizeof busy);
    curPA = other.curPA;
    std::memcpy(illegType, other.illegType, sizeof illegType);
    std::memcpy(center, other.center, sizeof center);
    std::memcpy(left, other.left, sizeof left);
    std::memcpy(right, other.right, sizeof right);
    std::memcpy(pWCount, other.pWCount, sizeof pWCount);
    std::memcpy(rcvCount, other.rcvCount, sizeof rcvCount);
    std::memcpy(rcvBuf, other.rcvBuf, sizeof rcvBuf);
    std::memcpy(sndBuf, other.sndBuf, sizeof sndBuf);
}

// ---- metaobject ------------------------------------------------------------------------

namespace {

// rcvCount has no metafield here, which is what keeps it out of the file.
class PAConfig_metaobject : public IMetaobjectImpl<PAConfig> {
    using P = PAConfig;
    Metafield<P, bool[P::kKinds][P::kSubaddresses]> statePA_{&P::statePA, "statePA", "ON OFF"};
    Metafield<P, bool[P::kBuffers]> busy_{&P::busy, "busy", "ON OFF"};
    Metafield<P, int> curPA_{&P::curPA, "curPA"};
    Metafield<P, int[P::kBuffers]> illegType_{&P::illegType, "illegType"};
    Metafield<P, int[P::kBuffers]> center_{&P::center, "center"};
    Metafield<P, int[P::kBuffers]> left_{&P::left, "left"};
    Metafield<P, int[P::kBuffers]> right_{&P::right, "right"};
    Metafield<P, bool[P::kBuffers][P::kWords]> pWCount_{&P::pWCount, "pWCount", "ON OFF"};
    Metafield<P, unsigned short[P::kBuffers][P::kWords]> rcvBuf_{&P::rcvBuf, "rcvBuf"};
    Metafield<P, unsigned short[P::kSubaddresses][P::kWords]> sndBuf_{&P::sndBuf, "sndBuf"};

public:
    PAConfig_metaobject()
    {
        set_tag("PAConfig");
        for (mko::io::IField* field : std::initializer_list<mko::io::IField*>{
                 &statePA_, &busy_, &curPA_, &illegType_, &center_, &left_, &right_, &pWCount_, &rcvBuf_, &sndBuf_})
            append_field(*field);
    }
};

} // namespace

// The argument only selects the overload and is not dereferenced. The single metaobject is built
// at the first call and shared afterwards.
IMetaobject* instance(const PAConfig*)
{
    static PAConfig_metaobject metaobject;
    return &metaobject;
}

void PAConfig_metaobject_registrar()
{
    instance(static_cast<const PAConfig*>(nullptr));
}
