#pragma once
// The text of one frame message as the frame list and its text export show it: lines of
// text pieces with a pixel indent per line. The formatters neither draw nor wrap; widths
// are measured through a Ruler that the view implements with its font.
//
// Texts are Windows-1251 bytes, so character counts are byte counts.

#include "modules/bc/ace_msg.h"

#include <QtGlobal>

#include <memory>
#include <string>

struct ComConf;
struct ModeCodeDesc;
class BcSettings;

namespace bc::draw {

// One piece of a line. attr picks the pen: 1 the hexadecimal command words, 0 the rest.
struct TextItem {
    std::string text;
    int attr = 0;
};

class Ruler {
public:
    virtual ~Ruler() = default;
    virtual int width(const char* text) = 0;
};

// Produces a message line by line: nextLine() starts a line and gives its first piece,
// nextItem() the following pieces of that line, each null at the end. The caller owns the
// pieces it receives.
class Formatter {
public:
    virtual ~Formatter() = default;
    virtual std::unique_ptr<TextItem> nextItem() = 0;
    virtual std::unique_ptr<TextItem> nextLine() = 0;
    virtual void reset() = 0;
    virtual void setRuler(Ruler* ruler) = 0;
    virtual int lineIndent() const = 0;
    // Indent of the continuation lines of a wrapped line.
    virtual int wrapIndent() const = 0;
    // Same attachments, reset.
    virtual std::unique_ptr<Formatter> clone() const = 0;
};

class AceNumMessageFormatter : public Formatter {
public:
    virtual void setMessage(const AceMsg* message) = 0;
    virtual void setSettings(const BcSettings* settings) = 0;
    virtual void setComConf(const ComConf* comconf) = 0;
};

// Header "0007 А 0843 (01-0-02-03)", the second command word of a terminal-to-terminal
// message, the kind, the remarks of the gap and the control word, then the data words.
class AceDisplayFormatter : public AceNumMessageFormatter {
public:
    AceDisplayFormatter() = default;

    std::unique_ptr<TextItem> nextItem() override;
    std::unique_ptr<TextItem> nextLine() override;
    void reset() override;
    void setRuler(Ruler* ruler) override { ruler_ = ruler; }
    int lineIndent() const override { return lineIndent_; }
    int wrapIndent() const override { return commandIndent_; }
    std::unique_ptr<Formatter> clone() const override;

    // Attachments are not owned; null is allowed for each.
    void setMessage(const AceMsg* message) override;
    void setSettings(const BcSettings* settings) override { settings_ = settings; }
    void setComConf(const ComConf* comconf) override { comconf_ = comconf; }

private:
    // How far the current message has been produced (see nextLine()).
    enum State { Start = 0, FirstHex = 1, FirstDecoded = 2, FirstDone = 3, SecondDecoded = 4, SecondDone = 5,
                 KindDone = 6, GapDone = 7, RetryDone = 8, MaskDone = 9, DataDone = 10, NoData = 11 };

    std::unique_ptr<TextItem> header();
    std::string kindText();
    int dataWordCount() const;
    quint16 first() const;
    quint16 second() const;

    const AceMsg* message_ = nullptr;
    const BcSettings* settings_ = nullptr;
    const ComConf* comconf_ = nullptr;
    Ruler* ruler_ = nullptr;
    bool modeCommand_ = false;
    const ModeCodeDesc* modeRow_ = nullptr;
    int lineIndent_ = 0;
    int commandIndent_ = 0;
    int remarkIndent_ = 0;
    int state_ = Start;
};

// "(01-0-02-03)" for 0x0843: address, T/R, subaddress, word count or mode code (raw: 32 is 00).
std::string command_word_text(quint16 word);

} // namespace bc::draw
