#pragma once
// Results built in code, shaped as a run leaves them.

#include "modules/tester/model/result_records.h"
#include "tests/modules/tester/program_fixture.h"

namespace fixture {

// One message [generated block of one word, monitored block of two words]; the monitor
// caught a failed word (0xFFFF, id 0x10) and nothing more. Links bound.
inline Tester::ResSer oneMessageResults()
{
    Tester::ResSer results;
    const Tester::MessageUsual message = fixture::message(fixture::generatedBlock(1), fixture::monitoredBlock(2));
    results.fm.appendChild(&message);
    Tester::ATF_infoMess messageEntry;
    Tester::ATF_infoBlk generated;
    generated.address_gsw = 4;
    Tester::ATF_infoBlk monitored;
    monitored.address_gsw = 9;
    monitored.address_mon = 512;
    monitored.records.emplace_back(0xFFFF, 0x10);
    monitored.records.emplace_back(0, 0);
    messageEntry.blocks = {generated, monitored};
    results.atf.infoMess.push_back(messageEntry);
    results.bindToFrame();
    return results;
}

} // namespace fixture
