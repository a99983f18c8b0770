#pragma once

class Options;

// Creates the message output for start-up: when the option "output-to-file" is given,
// the console sink writes to that file, emptied first. Throws std::runtime_error
// (Windows-1251 text) when the file cannot be opened; start-up reports it and ends.
void create_message_output(const Options& options);
