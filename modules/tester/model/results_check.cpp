/*
 * Carries results from an archive into the live object: readResults fills a temporary ResSer,
 * resultsStructureError tests the frame and then the kind of each record from the run downwards,
 * and takeResults moves the content over. In readResults, a failed read or check returns its text
 * before the live object is touched.
 */
#include "modules/tester/model/results_check.h"

#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "modules/tester/model/program_check.h"
#include "modules/tester/model/result_records.h"

#include <exception>

namespace Tester {

namespace {

std::string kindMismatch() { return cp1251("Тип записи результатов теста не совпадает с ее классом"); }

} // namespace

std::string resultsStructureError(const ResSer& results)
{
    std::string error = programStructureError(results.fm);
    if (!error.empty())
        return error;
    // The kind is a stored field, so reading can replace the value that the constructor set.
    if (results.atf.type != AFrame)
        return kindMismatch();
    for (const ATF_infoMess& messageEntry : results.atf.infoMess) {
        if (messageEntry.type != AMess)
            return kindMismatch();
        for (const ATF_infoBlk& blockEntry : messageEntry.blocks) {
            if (blockEntry.type != ABlock)
                return kindMismatch();
            for (const MT_RECORDS& record : blockEntry.records)
                if (record.type != ARecord)
                    return kindMismatch();
        }
    }
    return std::string();
}

std::string readResults(mko::io::DOMArchive& archive, ResSer& live)
{
    ResSer read;
    try {
        archive.read(read);
    } catch (const std::exception& error) {
        return error.what();
    }
    const std::string error = resultsStructureError(read);
    if (!error.empty())
        return error;
    takeResults(live, read);
    return std::string();
}

void takeResults(ResSer& live, ResSer& read)
{
    takeFrame(live.fm, read.fm);
    // Resets type, parent and `waiting` but leaves the old entries, which the next line replaces.
    live.atf.before_load();
    live.atf.infoMess = std::move(read.atf.infoMess);
    // The moved message entries need live.atf as their holder, not the temporary one.
    live.atf.setParents();
    // The vectors moved whole, but links into the frame are set only by bindToFrame.
    for (ATF_infoMess& messageEntry : live.atf.infoMess) {
        messageEntry.message = nullptr;
        for (ATF_infoBlk& blockEntry : messageEntry.blocks)
            blockEntry.block = nullptr;
    }
}

} // namespace Tester
