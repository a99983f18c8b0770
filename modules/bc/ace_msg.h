#pragma once
// One message of a bus-controller frame and its XML form ("Message").

#include "framework/io/metadata.h"
#include "modules/bc/msg_words.h"

#include <memory>
#include <vector>

namespace bc {

// The words record has exactly one owner: moving a message hands it over, assignment
// gives the target a clone of the source's record.
class AceMsg : public mko::io::ISerializableImplNull {
public:
    AceMsg() = default;
    AceMsg(std::unique_ptr<MsgWords> words, quint16 bccw, quint16 gaptime);
    AceMsg(AceMsg&& other) noexcept;
    AceMsg(const AceMsg&) = delete;
    // Deep copy of bccw, gaptime and the words; index stays (the position in the frame).
    AceMsg& operator=(const AceMsg& other);

    // Written and read through AceMsg_envelope.
    void serialize(mko::io::IArchiveNode& node) override;
    void deserialize(mko::io::IArchiveNode& node) override;

    int index = 0;
    quint16 bccw = 0;
    quint16 gaptime = 0;
    std::unique_ptr<MsgWords> words; // null only while a message is being built or read
};

// The message as written: only what the message needs (see AceMsg::serialize).
class AceMsg_envelope : public mko::io::ISerializableImpl<AceMsg_envelope, mko::io::ISerializableImplBase> {
public:
    AceMsg_envelope() { before_load(); }
    void before_load() override;

    quint16 gaptime = 0;
    quint16 bccw = 0x0080;
    quint16 cmd = 0;
    quint16 cmd2 = 0;
    std::vector<quint16> data;
};

mko::io::IMetaobject* instance(const AceMsg_envelope*);

} // namespace bc
