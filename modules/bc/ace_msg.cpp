/*
 * Converts a bus-controller message to and from its written form. Writing copies the message into
 * an envelope, marks the fields that carry nothing for it as skipped, and hands the envelope to
 * the archive node. Reading fills a fresh envelope and rebuilds the words record from its two
 * command words. One shared metaobject describes the envelope's fields, and the skip marks are
 * state inside it, so they must hold for one write only.
 */
#include "modules/bc/ace_msg.h"

#include <algorithm>

namespace bc {

namespace {

using Envelope = AceMsg_envelope;

class AceMsg_envelope_metaobject : public mko::io::IMetaobjectImpl<Envelope> {
    mko::io::Metafield<Envelope, quint16> bccw_{&Envelope::bccw, "bccw", "%04X"};
    mko::io::Metafield<Envelope, quint16> cmd_{&Envelope::cmd, "cmd", "%04X"};

public:
    // Public, unlike the two fields above, because SkipMarks has to reach these three.
    mko::io::Metafield<Envelope, quint16> gaptime{&Envelope::gaptime, "gaptime"};
    mko::io::Metafield<Envelope, quint16> cmd2{&Envelope::cmd2, "cmd2", "%04X"};
    mko::io::Metafield<Envelope, std::vector<quint16>> data{&Envelope::data, "data", "%04X"};

    AceMsg_envelope_metaobject()
    {
        set_tag("Message");
        append_field(gaptime);
        append_field(bccw_);
        append_field(cmd_);
        append_field(cmd2);
        append_field(data);
    }
};

AceMsg_envelope_metaobject& envelope_metaobject()
{
    static AceMsg_envelope_metaobject metaobject;
    return metaobject;
}

// The skip marks live in the one shared metaobject: cleared after every write, even one
// that throws, so the next message is written whole.
class SkipMarks {
public:
    SkipMarks(bool skip_gap, bool skip_cmd2, bool skip_data)
    {
        envelope_metaobject().gaptime.set_skipped(skip_gap);
        envelope_metaobject().cmd2.set_skipped(skip_cmd2);
        envelope_metaobject().data.set_skipped(skip_data);
    }
    ~SkipMarks() { envelope_metaobject().clear_skip_marks(); }
    SkipMarks(const SkipMarks&) = delete;
    SkipMarks& operator=(const SkipMarks&) = delete;
};

// Built before main, so the first message written does not build it.
[[maybe_unused]] const bool registered = (envelope_metaobject(), true);

} // namespace

mko::io::IMetaobject* instance(const AceMsg_envelope*)
{
    return &envelope_metaobject();
}

void AceMsg_envelope::before_load()
{
    gaptime = 0;
    bccw = 0x0080;
    cmd = 0;
    cmd2 = 0;
    data.clear();
}

AceMsg::AceMsg(std::unique_ptr<MsgWords> words_in, quint16 bccw_in, quint16 gaptime_in)
    : bccw(bccw_in), gaptime(gaptime_in), words(std::move(words_in))
{
}

// The source keeps its numbers but is left with null words. The index travels along here, unlike
// in assignment.
AceMsg::AceMsg(AceMsg&& other) noexcept
    : index(other.index), bccw(other.bccw), gaptime(other.gaptime), words(std::move(other.words))
{
}

AceMsg& AceMsg::operator=(const AceMsg& other)
{
    if (this == &other)
        return *this;
    bccw = other.bccw;
    gaptime = other.gaptime;
    words = other.words ? other.words->clone() : nullptr;
    return *this;
}

void AceMsg::serialize(mko::io::IArchiveNode& node)
{
    AceMsg_envelope envelope;
    envelope.gaptime = gaptime;
    envelope.bccw = bccw;
    const quint8 count = words ? words->data_count() : 0;
    if (words) {
        envelope.cmd = words->cmd();
        envelope.cmd2 = words->cmd2();
        envelope.data.assign(words->data(), words->data() + count);
    }
    // A gap of 0 and an empty data list come back the same from a fresh envelope, so leaving them
    // out loses nothing. The marks must be set before the write and live until it ends.
    const SkipMarks marks(gaptime == 0, message_kind(envelope.cmd, envelope.cmd2) != RtToRt, count == 0);
    node.write(envelope, envelope_metaobject());
}

void AceMsg::deserialize(mko::io::IArchiveNode& node)
{
    AceMsg_envelope envelope;
    node.read(envelope, envelope_metaobject());
    // The index is not part of the envelope; BcFrame::deserialize numbers the messages once the
    // whole list is read.
    index = 0;
    gaptime = envelope.gaptime;
    bccw = envelope.bccw;
    words = MsgWords::from_words(envelope.cmd, envelope.cmd2);
    // The command words decide the length, not the stored list. With a data count of 4, six stored
    // words give four copied; two stored words give two, and the rest stay as from_words left
    // them.
    const size_t n = std::min<size_t>(words->data_count(), envelope.data.size());
    std::copy_n(envelope.data.begin(), n, words->data());
}

} // namespace bc
