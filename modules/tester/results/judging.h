#pragma once
// The meaning of judging's numbers: the flags of MT_RECORDS::check() and the verdicts
// of ATF_infoBlk::verdict(). The operations themselves are members of the result
// records (modules/tester/model/result_records.h); their bodies are in judging.cpp.
//
// A record is judged against its template word (the monitored block's word at the
// record's position); a block by its records; a message by its first monitored block
// and that block's check type. Judging rewrites the records' `failed` marks and keeps
// no other state, so it can be repeated at any time.

#include "modules/tester/model/result_records.h"

namespace Tester {

enum RecordFlag {
    ChannelDiffers = 0x01,   // channel bit of `id` against the block's channel (any expects B)
    SyncDiffers = 0x02,      // sync bit of `id` against the template's sync
    ValueDiffers = 0x04,     // word under the template's mask (a zero mask compares nothing)
    FaultyWord = 0x08,       // id 0x0010: the monitor saw a faulty word
    NothingCaptured = 0x10,  // word and id 0
    NoTemplate = 0x20,       // more words than the template; nothing else is tested
};

enum Verdict { Correct = 0, NoAnswer = 1, Mismatch = 2, ExtraWords = 3 };

} // namespace Tester
