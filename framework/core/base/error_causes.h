#pragma once
// An error that stands for another one (thrown with std::throw_with_nested) keeps its own
// text for whoever tests it, and the user still reads why: each cause on a line of its own.

#include <exception>
#include <string>

// The error's text, followed by the text of each nested cause, one line each.
std::string text_with_causes(const std::exception& error);
