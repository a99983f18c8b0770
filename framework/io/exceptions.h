#pragma once
// Errors of the persistence framework. Texts are 8-bit (Windows-1251) like every what().

#include <stdexcept>
#include <string>

namespace mko::io {

class exception : public std::runtime_error {
public:
    explicit exception(const std::string& text) : std::runtime_error(text) {}

    // The text, after the place it concerns once a caller that knows the place (the project
    // file, its stored configuration) has set it.
    const char* what() const noexcept override;
    // Puts `place` before the text; a later call replaces it. The error keeps its type, so
    // whoever catches a particular refusal still does.
    void set_place(const std::string& place);

private:
    std::string placed_; // the place and the text; empty until a place is set
};

// An operation the class cannot do: creating an abstract class, resizing a fixed array.
class not_sup : public exception {
public:
    not_sup() : exception("Action not supported") {}
};

// A tag read from a file that names no class that may stand in for the declared one.
class class_replacement_resolution_failed : public exception {
public:
    explicit class_replacement_resolution_failed(const std::string& tag)
        : exception("Can not find a class for a tagname " + tag) {}
};

// A value that the field cannot hold, met while reading a file: a number that is no value
// of the field's enumeration, a 16-bit word beyond FFFF. The file is refused rather than
// read into a member that would then hold something the program does not know.
// Field types throw it without the element, which the reader adds.
class bad_value : public exception {
public:
    bad_value(const std::string& element, const std::string& text);

    // The element (or attribute) that holds the value; empty until the reader names it.
    const std::string& element() const { return element_; }
    const std::string& text() const { return text_; }

private:
    std::string element_;
    std::string text_;
};

} // namespace mko::io
