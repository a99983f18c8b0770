#pragma once
// Errors of the persistence framework. Texts are 8-bit (Windows-1251) like every what().

#include <stdexcept>
#include <string>

namespace mko::io {

class exception : public std::runtime_error {
public:
    explicit exception(const std::string& text) : std::runtime_error(text) {}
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

} // namespace mko::io
