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
    // Throws the same refusal, of the same type, with the element named.
    [[noreturn]] virtual void rethrow_named(const std::string& element) const;

protected:
    // `utf8_message` comes before the element's name and the value, `cp1251_after` after them.
    bad_value(const std::string& element, const std::string& text, const char* utf8_message,
              const std::string& cp1251_after = std::string());

private:
    std::string element_;
    std::string text_;
};

// A number beyond what its field holds: beyond 32 bits, beyond the field's own width (a
// 16-bit word beyond FFFF), or outside the range the field's meaning allows (a terminal
// address beyond 31). Refused rather than clamped or cut: the member would hold another
// number than the file names.
class number_out_of_range : public bad_value {
public:
    // `range` (8-bit) tells what the field allows ("0..31"); empty when its width says it.
    explicit number_out_of_range(const std::string& text, const std::string& element = std::string(),
                                 const std::string& range = std::string());
    [[noreturn]] void rethrow_named(const std::string& element) const override;

private:
    std::string range_;
};

// Text that is not blank, standing among the elements of an element: the program never
// writes it, and whether it was meant as a value or lost from one cannot be told.
class stray_text : public bad_value {
public:
    stray_text(const std::string& element, const std::string& text);
    [[noreturn]] void rethrow_named(const std::string& element) const override;
};

// An element among the items of a list of objects that is not one of them: neither named
// after the list's class nor after a class that stands in for it (a field of an object whose
// list wrapper was left out, say). Read as an item, it would become an object nobody wrote.
class unexpected_item : public bad_value {
public:
    // `list` is the list's element, `item` the tag found, `expected` the class's tag.
    unexpected_item(const std::string& list, const std::string& item, const std::string& expected);
    [[noreturn]] void rethrow_named(const std::string& element) const override;

private:
    std::string expected_;
};

// Throws number_out_of_range naming `element` unless min <= value <= max.
void require_in_range(const std::string& element, long long value, long long min, long long max);

} // namespace mko::io
