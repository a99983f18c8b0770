#pragma once
// The one text form of each test-program item (message, block, generated or monitored
// word): the program tree draws it and the frame text export writes it. Each renderer
// only appends to the text block.

#include "modules/tester/model/complex_index.h"

class TextBlock;

namespace Tester {
class BaseType;
class WordGSW;
class WordMon;
} // namespace Tester

namespace tst {

void render_item(TextBlock& block, const Tester::ComplexIndex& index);
void render_message(TextBlock& block, const Tester::BaseType* message);
void render_block(TextBlock& block, const Tester::BaseType* programBlock);
void render_generated_word(TextBlock& block, const Tester::WordGSW* word, int row, int channel);
void render_monitored_word(TextBlock& block, const Tester::WordMon* word, int row);

} // namespace tst
