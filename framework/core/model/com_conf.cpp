/*
 * Maps ComConf to its stored record through one shared metaobject that pairs members with field
 * names. Writing and reading each run under a guard object: one marks "Power" as skipped in the
 * metaobject, the other sets a flag in the record which before_load() consults. Because the skip
 * mark lives in shared state, writes of two records must not overlap.
 */
#include "framework/core/model/com_conf.h"

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

namespace {

class ComConf_metaobject : public IMetaobjectImpl<ComConf> {
    using C = ComConf;

    Metafield<C, bool> check2usecInterval_{&C::check2usecInterval, "check2usecInterval"};
    Metafield<C, bool> notUseGroupMsgs_{&C::notUseGroupMsgs, "notUseGroupMsgs"};
    Metafield<C, Conf::RamLocation> ramLocation_{&C::ramLocation, "ramLocation"};
    Metafield<C, bool> ramCutTo4kw_{&C::ramCutTo4kw, "ramCutTo4kw"};
    Metafield<C, Conf::Freq> freq_{&C::freq, "freq"};
    // For this field and the next the stored name is not the member's, so renaming the member must
    // leave the string alone.
    Metafield<C, Conf::TimeQuant> timeQuant_{&C::timeQuant, "TimeTag_Resolution"};
    Metafield<C, Conf::Timeout> timeout_{&C::timeout, "Response_Timeout"};

public:
    // Public, unlike the fields above, because PowerSkipMark has to reach it.
    Metafield<C, bool> power{&C::externalPower, "Power", "External Internal"};

    ComConf_metaobject()
    {
        set_tag("ComConf");
        append_field(check2usecInterval_);
        append_field(notUseGroupMsgs_);
        append_field(ramLocation_);
        append_field(ramCutTo4kw_);
        append_field(freq_);
        append_field(timeQuant_);
        append_field(timeout_);
        append_field(power);
    }
};

ComConf_metaobject& record_metaobject()
{
    static ComConf_metaobject metaobject;
    return metaobject;
}

// Skips "Power" for one write and clears the mark afterwards, even when the write throws:
// the metaobject is shared, and a mark left behind would drop "Power" from the next record.
class PowerSkipMark {
public:
    explicit PowerSkipMark(bool skip) { record_metaobject().power.set_skipped(skip); }
    ~PowerSkipMark() { record_metaobject().power.set_skipped(false); }
    PowerSkipMark(const PowerSkipMark&) = delete;
    PowerSkipMark& operator=(const PowerSkipMark&) = delete;
};

// Marks the record as being read for the length of one read, whatever way the read ends.
class ReadingMark {
public:
    explicit ReadingMark(bool& reading) : reading_(reading) { reading_ = true; }
    ~ReadingMark() { reading_ = false; }
    ReadingMark(const ReadingMark&) = delete;
    ReadingMark& operator=(const ReadingMark&) = delete;

private:
    bool& reading_;
};

} // namespace

void ComConf::before_load()
{
    // The assignment below resets the whole object, the private flag included, so whatever must
    // survive is copied out first.
    const bool keep_controlPower = controlPower;
    const bool keep_externalPower = externalPower;
    const bool keep_reading = reading_;
    *this = ComConf();
    controlPower = keep_controlPower;
    // Without this the reset would end the reading state that ReadingMark set, and the test below
    // would fail in the middle of a read.
    reading_ = keep_reading;
    // With externalPower false, reading a record that has no "Power" leaves it false, while a
    // reset outside a read returns it to the default true.
    if (reading_)
        externalPower = keep_externalPower;
}

void ComConf::serialize(mko::io::IArchiveNode& node)
{
    PowerSkipMark mark(!controlPower);
    node.write(*this, record_metaobject());
}

void ComConf::deserialize(mko::io::IArchiveNode& node)
{
    ReadingMark mark(reading_);
    node.read(*this, record_metaobject());
}

IMetaobject* instance(const ComConf*)
{
    return &record_metaobject();
}

void ComConf_metaobject_registrar()
{
    // Called for its side effect: the first call constructs the static metaobject.
    record_metaobject();
    register_conf_metatypes();
}
