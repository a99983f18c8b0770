/*
 * Checks the arguments of a script call after the engine has converted them to the slot's C++
 * types. The raw value, read from the context by its index, shows what the script really passed;
 * the converted value is what the text checks examine. File names and commands go through
 * require_text, which ends in check_text, and written_file_name adds its own test to file_name. A
 * failed check leaves through refuse as std::runtime_error, for the caller to turn into a script
 * error. Without a context the raw checks are skipped, while those on converted text still run.
 */
#include "framework/extAPI/script_arguments.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/run_files.h"
#include "framework/io/regular_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QScriptContext>
#include <QScriptValue>

#include <cmath>
#include <stdexcept>

namespace mko::extAPI {

namespace {

constexpr int kShownCharacters = 40;

// The context string must equal the one in the QT_TRANSLATE_NOOP marks below; otherwise the lookup
// finds nothing and gives back the source text.
QString translated(const char* text)
{
    return QCoreApplication::translate("mko::extAPI::ScriptArguments", text);
}

// The text with its control characters and surrogate halves as \uXXXX, shortened: it goes
// into an error message.
QString printable(const QString& text)
{
    QString shown;
    for (const QChar c : text.left(kShownCharacters)) {
        if (c.unicode() < 0x20 || c.isSurrogate())
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return text.size() > kShownCharacters ? shown + QStringLiteral("…") : shown;
}

// What the script gave, told without running any of its code (no toString of an object).
QString described(const QScriptValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("undefined");
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isBool() || value.isNumber())
        return value.toString();
    if (value.isString())
        return translated("строка \"%1\"").arg(printable(value.toString()));
    // Functions and arrays are objects too, so both are told apart before the general answer.
    if (value.isFunction())
        return translated("функция");
    if (value.isArray())
        return translated("массив");
    return translated("объект");
}

// A string, or an object the engine turned into one (a String object, one with toString).
bool is_text(const QScriptValue& value)
{
    return value.isString() || (value.isObject() && !value.isFunction());
}

// The first surrogate half without its partner, or 0.
ushort lone_surrogate(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A complete pair is stepped over as one. A high half at the very end, or one followed by
        // another high half, falls through and is reported.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return c.unicode();
    }
    return 0;
}

} // namespace

ScriptArguments::ScriptArguments(QScriptContext* context, const char* function)
    : context_(context), function_(function)
{
}

// Does not return: callers rely on the throw to stop the check. The index counts from 0 and the
// message from 1, so index 2 is shown as argument 3. The three texts go in with one arg call, so a
// "%1" inside `why` stays as it is.
void ScriptArguments::refuse(int index, const char* name, const QString& why) const
{
    throw std::runtime_error(to_std_string(translated("Аргумент %1 (%2) функции %3: %4")
                                               .arg(index + 1)
                                               .arg(QLatin1String(name), QLatin1String(function_), why)));
}

qint64 ScriptArguments::whole_number(int index, const char* name, qint64 lowest, qint64 highest, qint64 converted) const
{
    // With no script call to inspect, the converted value is returned without a range check.
    if (!context_)
        return converted;
    const QScriptValue value = context_->argument(index);
    // NaN stands for whatever is not a number, a missing argument (undefined) and the string "5"
    // included, and fails the test below. Reading the raw value matters: -1 given for a uint would
    // arrive converted as 4294967295 and look valid.
    const double number = value.isNumber() ? value.toNumber() : std::nan("");
    // Doubles hold every integer of these ranges (at most 32 bits) exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || number < double(lowest) ||
        number > double(highest))
        refuse(index, name,
               translated("ожидается целое число от %1 до %2, получено %3").arg(lowest).arg(highest).arg(described(value)));
    return qint64(number);
}

void ScriptArguments::check_text(int index, const char* name, const QString& text, const char* kind) const
{
    if (text.contains(QChar(0)))
        refuse(index, name, translated("%1 содержит символ NUL (код 0)").arg(translated(kind)));
    if (const ushort half = lone_surrogate(text))
        refuse(index, name,
               translated("%1 содержит непарную половину суррогатной пары (U+%2)")
                   .arg(translated(kind))
                   .arg(half, 4, 16, QLatin1Char('0')));
}

void ScriptArguments::require_text(int index, const char* name, const char* kind, const char* empty,
                                   const QString& converted) const
{
    // The type is tested before the text, so null or a number is reported as such and not accepted
    // as the text "null" or "5".
    if (context_ && !is_text(context_->argument(index)))
        refuse(index, name,
               translated("ожидается %1 (строка), получено %2")
                   .arg(translated(kind), described(context_->argument(index))));
    if (converted.isEmpty())
        refuse(index, name, translated(empty));
    check_text(index, name, converted, kind);
}

void ScriptArguments::file_name(int index, const char* name, const QString& converted) const
{
    require_text(index, name, QT_TRANSLATE_NOOP("mko::extAPI::ScriptArguments", "имя файла"),
                 QT_TRANSLATE_NOOP("mko::extAPI::ScriptArguments", "пустое имя файла"), converted);
    // Stored under another name, the file would be another one (an existing file, maybe).
    if (QFile::decodeName(QFile::encodeName(converted)) != converted)
        refuse(index, name, translated("имя файла \"%1\" нельзя записать в файловой системе без изменений")
                                .arg(printable(converted)));
    if (mko::io::is_special_file(converted))
        refuse(index, name, translated("%1 - канал, сокет или устройство, а не файл").arg(converted));
}

// The general file name checks come first, so the comparison with the run's own files sees only a
// name that passed them.
void ScriptArguments::written_file_name(int index, const char* name, const QString& converted) const
{
    file_name(index, name, converted);
    const core::MKOApplication* application = core::MKOApplication::instance();
    const QString project = application ? application->project_file() : QString();
    const QString script = core::script_file();
    // The first two cases need no break because refuse throws; if it ever returned, the project
    // case would run into the script case.
    switch (core::run_file_named_by(converted, project, script)) {
    case core::RunFile::project:
        refuse(index, name, translated("%1 - это файл открытого проекта %2: он был бы стерт").arg(converted, project));
    case core::RunFile::script:
        refuse(index, name, translated("%1 - это файл выполняемого сценария %2: он был бы стерт").arg(converted, script));
    case core::RunFile::none: break;
    }
}

void ScriptArguments::command(int index, const char* name, const QString& converted) const
{
    require_text(index, name, QT_TRANSLATE_NOOP("mko::extAPI::ScriptArguments", "командная строка"),
                 QT_TRANSLATE_NOOP("mko::extAPI::ScriptArguments", "пустая командная строка"), converted);
}

// Only the list itself is checked for its type; its elements are examined as converted text, and
// an empty one is accepted, unlike an empty command. A refusal gives the index of the whole list,
// not the position of the element.
void ScriptArguments::command_arguments(int index, const char* name, const QStringList& converted) const
{
    if (context_ && !context_->argument(index).isArray())
        refuse(index, name,
               translated("ожидается массив строк, получено %1").arg(described(context_->argument(index))));
    for (const QString& argument : converted)
        check_text(index, name, argument, QT_TRANSLATE_NOOP("mko::extAPI::ScriptArguments", "аргумент команды"));
}

} // namespace mko::extAPI
