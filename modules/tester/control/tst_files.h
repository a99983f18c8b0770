#pragma once
// The tester's files: the frame (".tstfrm") and the results (".tstres") as XML, and
// both as text. XML reads go into a temporary that replaces the live object only when
// the whole file was read and checked.

#include <QString>

class TstConfig;

namespace Tester {
class ResSer;
class SFrame;
} // namespace Tester

namespace tst {

// Each throws std::runtime_error with the user's text (Windows-1251) when the file
// cannot be written, opened, parsed or checked; a failed load leaves `live` as it was.
void saveFrame(Tester::SFrame& frame, const QString& file_name);
void loadFrame(Tester::SFrame& live, const QString& file_name);
void saveResults(Tester::ResSer& results, const QString& file_name);
void loadResults(Tester::ResSer& live, const QString& file_name);
// A tester configuration file; a configuration of another mode is refused, as the other
// modules refuse files that are not theirs, and `config` stays as it was.
void loadConfig(TstConfig& config, const QString& file_name);

// Text exports in Windows-1251; they throw std::ios_base::failure when the file cannot be
// opened or written (lines already written stay).
void writeFrameText(const Tester::SFrame& frame, const QString& file_name);
void writeResultsText(Tester::ResSer& results, const QString& file_name);

} // namespace tst
