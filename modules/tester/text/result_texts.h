#pragma once
// The one text form of each result entry, in two columns: column 0 names the program
// item with its error mark, column 1 shows what came back or the verdict. The results
// tree draws it and the results text export writes it. Each renderer only appends.

class TextBlock;

namespace Tester {
class ATF_BaseType;
class ATF_infoBlk;
class ATF_infoMess;
class MT_RECORDS;
} // namespace Tester

namespace tst {

void render_result(TextBlock& block, Tester::ATF_BaseType* node, int column);
void render_result_message(TextBlock& block, Tester::ATF_infoMess* entry, int column);
void render_result_block(TextBlock& block, Tester::ATF_infoBlk* entry, int column);
void render_result_record(TextBlock& block, Tester::MT_RECORDS* record, int column);

} // namespace tst
