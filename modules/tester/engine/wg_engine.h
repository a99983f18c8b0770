#pragma once
// The tester's word generator: compiles the edited test frame into the generator's
// image (with the result skeleton beside a copy of the frame that is run), starts and
// stops the generator, says whether it still runs, and reads back what its monitored
// blocks captured. One engine per tester device control; GUI thread only.

#include <QString>

#include <cstdint>
#include <map>

namespace Tester {
class BaseType;
class ResSer;
class SFrame;
class WordGSW;
} // namespace Tester

class SettingsGroup;

namespace tst {

class WGEngine {
public:
    // Resets the adapter (stops the generator); the frame and results stay the caller's.
    WGEngine(int handle, Tester::SFrame* frame, Tester::ResSer* results);
    ~WGEngine() = default;
    WGEngine(const WGEngine&) = delete;
    WGEngine& operator=(const WGEngine&) = delete;

    // Register 1 bit 0 or 3; false when the adapter library reports the read as failed.
    bool busy();
    void stop();
    // Compiles and starts; false (with whyNotStarted()) when busy, empty, refused or not started.
    // Throws std::runtime_error with the user's text for a frame the generator cannot run.
    bool start();
    bool compile();
    // Fills the records of the monitored blocks from the adapter after a run.
    void readResults();

    // Asks for a file (start folder: the group's dump folder) and writes the generator's
    // registers 0-15 and its first 4096 words of program memory there as text.
    // Throws std::runtime_error with the user's text when the file cannot be written.
    void dump(const SettingsGroup& settings);

    // Why the last start() returned false, for the user.
    QString whyNotStarted() const { return why_not_started_; }

private:
    bool compileMessage(Tester::BaseType* message);
    bool compileOverlaid(Tester::BaseType* message);
    // A block of an ordinary message; throws for a child that is no block.
    void writeBlock(Tester::BaseType* block);
    // -1: the word's own gap code.
    void writeGenWord(const Tester::WordGSW* word, int gapCode);
    void write(uint16_t word);
    // Block entries get the places the blocks took in the image.
    void noteBlockPlaces();

    int write_pointer_ = 0;
    Tester::SFrame* frame_;
    Tester::ResSer* results_;
    int handle_;
    std::map<const Tester::BaseType*, int> block_places_;
    QString why_not_started_;
};

} // namespace tst
