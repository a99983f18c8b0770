#pragma once
// Field type descriptors: what a member is and how it becomes text and back.
// A descriptor works on the address of a member and holds no value of its own.
//
// Kinds: 0 integer, 1 double, 2 string, 3 bool, 4 enumeration, 5 pointer,
// 6 nested persistent object, 7 resizable sequence, 8 fixed array.

#include "framework/core/base/check.h"
#include "framework/io/exceptions.h"
#include "framework/io/metaobject_interface.h"
#include "framework/io/number_text.h"
#include "framework/io/serializable.h"

#include <cstdint>
#include <limits>
#include <list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mko::io {

enum TypeKind {
    kInteger = 0,
    kDouble = 1,
    kString = 2,
    kBool = 3,
    kEnum = 4,
    kPointer = 5,
    kClass = 6,
    kContainer = 7,
    kArray = 8,
};

inline bool is_atom_kind(int kind) { return kind >= kInteger && kind <= kEnum; }

class IType {
public:
    virtual ~IType() = default;
    virtual int kind() const = 0;
};

class IAtomType : public IType {
public:
    virtual std::string to_text(const void* member) const = 0;
    virtual void from_text(void* member, const std::string& text) const = 0;
    virtual bool as_attribute() const = 0;
};

class AtomType : public IAtomType {
public:
    bool as_attribute() const override { return as_attribute_; }

protected:
    bool as_attribute_ = false;
};

template <class T>
class AtomTypeInt : public AtomType {
public:
    int kind() const override { return kInteger; }
    std::string to_text(const void* member) const override
    {
        // Passed as a 32-bit integer: an unsigned short is zero-extended.
        return format_int(format_, static_cast<int>(*static_cast<const T*>(member)));
    }
    void from_text(void* member, const std::string& text) const override
    {
        // A bus word is read whole and refused beyond FFFF: cutting it to its first four
        // digits would change the value without a word.
        if (is_word_format(format_)) {
            *static_cast<T*>(member) = static_cast<T>(parse_word(text));
            return;
        }
        // A number the member cannot hold is refused: "70000" into an unsigned short would
        // keep 4464. A wider member takes 32 bits: an unsigned one is written through the
        // signed form (4294967295 as -1) and reads either form back; a signed one reads the
        // unsigned form only through an unsigned conversion ("%X": FFFFFFFF is -1).
        const long long value = parse_integer(format_, text);
        long long lowest = INT32_MIN;
        long long highest = std::is_unsigned_v<T> || is_unsigned_conversion(format_) ? UINT32_MAX : INT32_MAX;
        if constexpr (sizeof(T) < sizeof(int)) {
            lowest = std::numeric_limits<T>::min();
            highest = std::numeric_limits<T>::max();
        }
        if (value < lowest || value > highest)
            throw number_out_of_range(text);
        *static_cast<T*>(member) = static_cast<T>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    }

protected:
    const char* format_ = nullptr;
};

template <class T>
class AtomTypeDouble : public AtomType {
public:
    int kind() const override { return kDouble; }
    std::string to_text(const void* member) const override
    {
        return format_double(format_, static_cast<double>(*static_cast<const T*>(member)));
    }
    void from_text(void* member, const std::string& text) const override
    {
        *static_cast<T*>(member) = static_cast<T>(parse_double(format_, text));
    }

protected:
    const char* format_ = nullptr;
};

class AtomTypeString : public AtomType {
public:
    int kind() const override { return kString; }
    std::string to_text(const void* member) const override { return *static_cast<const std::string*>(member); }
    void from_text(void* member, const std::string& text) const override
    {
        *static_cast<std::string*>(member) = text;
    }
};

// Written as one word of a pair ("ON OFF", "YES NO", ...) or as "TRUE"/"FALSE"; read from
// the pair's words, "TRUE", "YES", "ON", "FALSE", "NO", "OFF" or an empty text (false).
class AtomTypeBool : public AtomType {
public:
    int kind() const override { return kBool; }
    std::string to_text(const void* member) const override;
    void from_text(void* member, const std::string& text) const override;

protected:
    const char* format_ = nullptr;

private:
    void split_word_pair() const;
    mutable std::string true_word_;
    mutable std::string false_word_;
};

// The (value, name) table of an enumeration. Enumerations without names are written as
// integers; an owner gives names with MKO_ENUM_NAMES next to the enumeration.
template <class E>
struct EnumNames {
    static constexpr bool declared = false;
    static std::vector<std::pair<int, const char*>> pairs() { return {}; }
};

#define MKO_ENUM_NAMES(Enum, ...)                                          \
    template <>                                                            \
    struct mko::io::EnumNames<Enum> {                                      \
        static constexpr bool declared = true;                             \
        static std::vector<std::pair<int, const char*>> pairs() { return {__VA_ARGS__}; } \
    }

// Whether E has a fixed underlying type ("enum E : int", "enum class E"): every number of
// that type is then a value of E, and a file may carry any of them (a bus type the program
// does not know, a stack size only a hand-edited file holds). Without a fixed type, only the
// enumerators are values the program can hold.
template <class E, class = void>
struct has_fixed_underlying_type : std::false_type {};
template <class E>
struct has_fixed_underlying_type<E, std::void_t<decltype(E{std::underlying_type_t<E>{}})>> : std::true_type {};

template <class E>
class AtomTypeEnum : public AtomType {
    static_assert(has_fixed_underlying_type<E>::value || EnumNames<E>::declared,
                  "an enumeration without a fixed underlying type needs MKO_ENUM_NAMES: its table tells which "
                  "numbers a file may hold");

public:
    int kind() const override { return kEnum; }
    std::string to_text(const void* member) const override
    {
        const int value = static_cast<int>(*static_cast<const E*>(member));
        for (const auto& [pair_value, name] : EnumNames<E>::pairs())
            if (pair_value == value)
                return name;
        return format_int(format_, value);
    }
    void from_text(void* member, const std::string& text) const override
    {
        const std::string word = trimmed_word(text);
        for (const auto& [pair_value, name] : EnumNames<E>::pairs()) {
            if (word == name) {
                *static_cast<E*>(member) = static_cast<E>(pair_value);
                return;
            }
        }
        // A text that is neither a name nor a number is refused: a misspelt name read as 0
        // would be another value than the file meant. An empty text reads as 0, and is then
        // refused unless 0 is a value of the enumeration.
        const int value = parse_int(format_, text);
        if (!is_value(value))
            throw bad_value(std::string(), text);
        *static_cast<E*>(member) = static_cast<E>(value);
    }

    // Whether E holds the number.
    static bool is_value(int value)
    {
        if constexpr (has_fixed_underlying_type<E>::value) {
            // Numbers pass as 32 bits: a narrower type holds only part of them.
            using U = std::underlying_type_t<E>;
            if constexpr (sizeof(U) >= sizeof(int))
                return true;
            else
                return value >= int(std::numeric_limits<U>::min()) && value <= int(std::numeric_limits<U>::max());
        } else {
            for (const auto& pair : EnumNames<E>::pairs())
                if (pair.first == value)
                    return true;
            return false;
        }
    }

protected:
    const char* format_ = nullptr;
};

class IClassType : public IType {
public:
    int kind() const override { return kClass; }
    virtual ISerializable& as_serializable(void* member) const = 0;
};

template <class T>
class ClassType : public IClassType {
public:
    ISerializable& as_serializable(void* member) const override
    {
        return static_cast<ISerializable&>(*static_cast<T*>(member));
    }
};

class IPointerType : public IType {
public:
    int kind() const override { return kPointer; }
    virtual IType* pointee_type() const = 0;
    // The pointee's address, that is the pointer's value.
    virtual void* deref(void* member) const = 0;
    virtual bool is_null(const void* member) const = 0;
    virtual bool can_create() const = 0;
    // Owning pointers delete the pointee and become null; others stay as they are.
    virtual void release(void* member) const = 0;
    // Makes the pointee fit the tag of the element being read (see PointerType).
    virtual void create_for_tag(void* member, const std::string& tag) const = 0;
};

class IContainerType : public IType {
public:
    virtual IType* element_type() const = 0;
    virtual std::vector<void*> element_addresses(void* member) const = 0;
    virtual bool resizable() const = 0;
    virtual void resize(void* member, size_t count) const = 0;
};

// ---- choosing the descriptor of a member type ------------------------------------------

template <class F> struct is_sequence : std::false_type {};
template <class E, class A> struct is_sequence<std::vector<E, A>> : std::true_type {};
template <class E, class A> struct is_sequence<std::list<E, A>> : std::true_type {};

template <class F>
constexpr int kind_of()
{
    if constexpr (std::is_same_v<F, bool>)
        return kBool;
    else if constexpr (std::is_enum_v<F>)
        return kEnum;
    else if constexpr (std::is_integral_v<F>)
        return kInteger;
    else if constexpr (std::is_floating_point_v<F>)
        return kDouble;
    else if constexpr (std::is_same_v<F, std::string>)
        return kString;
    else if constexpr (std::is_pointer_v<F>)
        return kPointer;
    else if constexpr (std::is_array_v<F>)
        return kArray;
    else if constexpr (is_sequence<F>::value)
        return kContainer;
    else {
        static_assert(std::is_base_of_v<ISerializable, F>, "a field must be a number, text, bool, enumeration, "
                                                            "pointer, sequence, array or persistent class");
        return kClass;
    }
}

// How a pointer member treats its pointee. `owning`: the pointer owns the pointee and may
// create it. `by_tag`: the pointee's class is chosen by the XML tag among the classes
// that may stand in for the declared one. Persistent pointees default to both, sequences
// to owning only; a class changes it with MKO_POINTER_POLICY.
template <class P>
struct PointerPolicy {
    static constexpr bool owning = true;
    static constexpr bool by_tag = std::is_base_of_v<ISerializable, P>;
};

#define MKO_POINTER_POLICY(Pointee, Owning, ByTag)                    \
    template <>                                                       \
    struct mko::io::PointerPolicy<Pointee> {                          \
        static constexpr bool owning = Owning;                        \
        static constexpr bool by_tag = ByTag;                         \
    }

template <int Kind, class F>
class CustomType;

template <class F>
using CustomTypeOf = CustomType<kind_of<F>(), F>;

template <class F>
class CustomType<kInteger, F> : public AtomTypeInt<F> {
public:
    void init(const char* format, bool as_attribute)
    {
        this->format_ = format;
        this->as_attribute_ = as_attribute;
    }
};

template <class F>
class CustomType<kDouble, F> : public AtomTypeDouble<F> {
public:
    void init(const char* format, bool as_attribute)
    {
        this->format_ = format;
        this->as_attribute_ = as_attribute;
    }
};

template <class F>
class CustomType<kString, F> : public AtomTypeString {
public:
    void init(const char*, bool as_attribute) { as_attribute_ = as_attribute; }
};

template <class F>
class CustomType<kBool, F> : public AtomTypeBool {
public:
    void init(const char* word_pair, bool as_attribute)
    {
        format_ = word_pair;
        as_attribute_ = as_attribute;
    }
};

template <class F>
class CustomType<kEnum, F> : public AtomTypeEnum<F> {
public:
    void init(const char* format, bool as_attribute)
    {
        this->format_ = format;
        this->as_attribute_ = as_attribute;
    }
};

template <class F>
class CustomType<kClass, F> : public ClassType<F> {
public:
    void init(const char*, bool) {}
};

template <class F>
class CustomType<kPointer, F> : public IPointerType {
    using P = std::remove_pointer_t<F>;
    static constexpr bool owning = PointerPolicy<P>::owning;
    static constexpr bool by_tag = PointerPolicy<P>::by_tag;

public:
    void init(const char*, bool) {}

    IType* pointee_type() const override { return const_cast<CustomTypeOf<P>*>(&pointee_); }
    void* deref(void* member) const override { return *static_cast<P**>(member); }
    bool is_null(const void* member) const override { return *static_cast<P* const*>(member) == nullptr; }

    bool can_create() const override
    {
        if constexpr (owning)
            return true;
        else if constexpr (by_tag)
            return instance(static_cast<const P*>(nullptr))->has_replacements();
        else
            return false;
    }

    void release(void* member) const override
    {
        if constexpr (owning) {
            P*& pointer = *static_cast<P**>(member);
            delete pointer;
            pointer = nullptr;
        }
    }

    void create_for_tag(void* member, const std::string& tag) const override
    {
        P*& pointer = *static_cast<P**>(member);
        if constexpr (by_tag) {
            IMetaobject* resolved = instance(static_cast<const P*>(nullptr))->resolve(tag, true);
            if (pointer && pointer->metaobject() != resolved) {
                delete pointer;
                pointer = nullptr;
            }
            if (!pointer) {
                ISerializable* created = resolved->create();
                pointer = dynamic_cast<P*>(created);
                MKO_CHECK(pointer != NULL);
            }
        } else if constexpr (owning) {
            if (!pointer)
                pointer = new P();
        }
    }

private:
    CustomTypeOf<P> pointee_;
};

template <class F>
class CustomType<kContainer, F> : public IContainerType {
    using E = typename F::value_type;
    static_assert(!std::is_same_v<F, std::vector<bool>>, "std::vector<bool> has no element addresses");

public:
    void init(const char* format, bool) { element_.init(format, false); }

    int kind() const override { return kContainer; }
    IType* element_type() const override { return const_cast<CustomTypeOf<E>*>(&element_); }
    std::vector<void*> element_addresses(void* member) const override
    {
        std::vector<void*> addresses;
        for (E& element : *static_cast<F*>(member))
            addresses.push_back(&element);
        return addresses;
    }
    bool resizable() const override { return true; }
    void resize(void* member, size_t count) const override { static_cast<F*>(member)->resize(count); }

private:
    CustomTypeOf<E> element_;
};

// Arrays of one or two dimensions, elements listed row by row.
template <class F>
class CustomType<kArray, F> : public IContainerType {
    using E = std::remove_all_extents_t<F>;
    static constexpr size_t count = sizeof(F) / sizeof(E);

public:
    void init(const char* format, bool) { element_.init(format, false); }

    int kind() const override { return kArray; }
    IType* element_type() const override { return const_cast<CustomTypeOf<E>*>(&element_); }
    std::vector<void*> element_addresses(void* member) const override
    {
        E* first = reinterpret_cast<E*>(member);
        std::vector<void*> addresses;
        addresses.reserve(count);
        for (size_t i = 0; i < count; ++i)
            addresses.push_back(first + i);
        return addresses;
    }
    bool resizable() const override { return false; }
    void resize(void*, size_t) const override { throw not_sup(); }

private:
    CustomTypeOf<E> element_;
};

} // namespace mko::io
