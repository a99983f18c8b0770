#pragma once
// The failure of opening a terminal whose stored configuration cannot be read.

#include <exception>

namespace mko {

class invalid_confno : public std::exception {
public:
    invalid_confno() = default;
    invalid_confno(const invalid_confno&) = default;
    ~invalid_confno() override;
    // "Неверный номер конфигурации." (Windows-1251).
    const char* what() const noexcept override;
};

} // namespace mko
