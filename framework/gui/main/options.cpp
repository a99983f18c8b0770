#include "framework/gui/main/options.h"

#include "framework/core/base/file_name_bytes.h"
#include "framework/core/base/text.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <getopt.h>

namespace {

const char short_options[] = ":c:wr:a:to:s:";

const option long_options[] = {
    {"sim", optional_argument, nullptr, 's'},
    {"wd", no_argument, nullptr, 'w'},
    {"run-script", required_argument, nullptr, 'r'},
    {"script-arg", required_argument, nullptr, 'a'},
    {"temporary-workspace", no_argument, nullptr, 't'},
    {"output-to-file", required_argument, nullptr, 'o'},
    {"workspace", required_argument, nullptr, 'c'},
    {"workdir", required_argument, nullptr, 'd'},
    {"tempdir", required_argument, nullptr, 'm'},
    {"cleardevices", no_argument, nullptr, 'z'},
    {"cash", required_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Arguments arrive in the local 8-bit encoding; the program's texts are Windows-1251.
std::string from_argument(const char* argument)
{
    return to_std_string(QString::fromLocal8Bit(argument));
}

// The option name as the user wrote it: "--name=value" gives "name".
std::string option_name(const char* argument)
{
    while (*argument == '-')
        ++argument;
    return from_argument(std::string(argument, std::strcspn(argument, "=")).c_str());
}

// True when `argument` is a long option without an argument that was given a value
// ("-wd=1", "--cleardevices=yes"). A letter that the parser could not place among short
// options written together ("-wz") comes with the same report from the parser, but its
// argument names no such option: "z" exists only as the long "cleardevices".
bool given_a_value_it_does_not_take(const char* argument, int value)
{
    const char* name = argument;
    while (*name == '-')
        ++name;
    const size_t length = std::strcspn(name, "=");
    if (name == argument || name[length] != '=' || length == 0)
        return false;
    for (const option* entry = long_options; entry->name; ++entry) {
        // The parser accepts an unambiguous beginning of the name.
        if (entry->val == value && entry->has_arg == no_argument && std::strncmp(entry->name, name, length) == 0)
            return true;
    }
    return false;
}

// Where a name given on the command line is kept: as a file name only, or also in a
// Windows-1251 text.
enum class KeptAs { file_name, cp1251_text };

// Empty when the file system's encoding reads `argument` back as it stands and, for a
// name kept in Windows-1251, that code page holds it; the option's refusal otherwise. A
// name read as another (its unreadable bytes as U+FFFD) would open or make another file.
std::string refusal_of_name(const char* option, const char* argument, KeptAs kept)
{
    QString reason;
    const QString name = QFile::decodeName(argument);
    if (!name_survives_decoding(argument))
        reason = undecodable_name_refusal(argument);
    else if (kept == KeptAs::cp1251_text && !cp1251_holds(name))
        reason = cp1251_refusal(name);
    if (reason.isEmpty())
        return std::string();
    return cp1251("Опция `") + option + "': " + to_std_string(reason) + "\n";
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}

std::string program_name(int argc, char** argv)
{
    if (argc < 1 || !argv[0])
        return std::string();
    const char* name = argv[0];
    for (const char* p = argv[0]; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return from_argument(name);
}

std::string usage(const std::string& program)
{
    return cp1251("\nВызов: ") + program
        + cp1251(" [опции Qt] [ОПЦИИ]\nОПЦИИ\n  -c <config>\n"
                 "  [-]-sim=[on|off|only|shortset]   вкл/выкл симулятора\n"
                 "  [-]-wd\t     запись помощи\n");
}

} // namespace

Options& Options::instance()
{
    static Options options;
    return options;
}

std::string Options::parse(int argc, char** argv)
{
    std::string error;
    std::vector<std::string> refused;
    optind = 0; // glibc: start afresh, also after an earlier parse
    int value;
    while ((value = getopt_long_only(argc, argv, short_options, long_options, nullptr)) != -1) {
        switch (value) {
        case 's':
            if (!optarg || std::strcmp(optarg, "on") == 0)
                sim = SimOption::on;
            else if (std::strcmp(optarg, "off") == 0)
                sim = SimOption::off;
            else if (std::strcmp(optarg, "only") == 0)
                sim = SimOption::only;
            else if (std::strcmp(optarg, "shortset") == 0)
                sim = SimOption::shortset;
            else
                error += cp1251("Опция `sim' может принимать аргументы on|off|only|shortset");
            break;
        case 'h':
            if (std::strcmp(optarg, "on") == 0)
                cash = CashOption::on;
            else if (std::strcmp(optarg, "off") == 0)
                cash = CashOption::off;
            else if (std::strcmp(optarg, "auto") == 0)
                cash = CashOption::automatic;
            else
                error += cp1251("Опция `cash' может принимать аргументы on|off|auto");
            break;
        case 'w': wd = true; break;
        case 't': temporary_workspace = true; break;
        case 'z': cleardevices = true; break;
        case 'c':
            workspace = optarg;
            error += refusal_of_name("workspace", optarg, KeptAs::file_name);
            break;
        case 'd':
            workdir = optarg;
            error += refusal_of_name("workdir", optarg, KeptAs::file_name);
            break;
        case 'm':
            tempdir = optarg;
            // Trace files made there are named in the device configurations, which keep
            // names in Windows-1251: a folder it cannot name would be stored as another.
            error += refusal_of_name("tempdir", optarg, KeptAs::cp1251_text);
            break;
        case 'r':
            run_script = optarg;
            script_run = true;
            error += refusal_of_name("run-script", optarg, KeptAs::file_name);
            break;
        case 'o':
            output_file = optarg;
            error += refusal_of_name("output-to-file", optarg, KeptAs::file_name);
            break;
        case 'a':
            // The script gets its arguments as Windows-1251 texts: one that code page
            // cannot hold would reach it as another name.
            error += refusal_of_name("script-arg", optarg, KeptAs::cp1251_text);
            script_args.push_back(from_argument(optarg));
            break;
        case ':':
            // The option lacking its argument is always the last element read.
            error += cp1251("Опция `") + option_name(argv[optind - 1]) + cp1251("' требует аргумент.\n");
            script_run = script_run || optopt == 'r';
            break;
        case '?':
            if (optopt == 0)
                refused.push_back(option_name(argv[optind - 1]));
            else if (optind > 0 && given_a_value_it_does_not_take(argv[optind - 1], optopt))
                error += cp1251("Опция `") + option_name(argv[optind - 1]) + cp1251("' не принимает аргумент.\n");
            else // an unknown letter among short options written together ("-wq", "-wz")
                refused.push_back(from_argument(std::string(1, char(optopt)).c_str()));
            break;
        default:
            break;
        }
    }
    if (!refused.empty())
        error += cp1251("Опции: (") + joined(refused) + cp1251(") не приняты.\n");

    std::vector<std::string> extra;
    for (int i = optind; i < argc; ++i)
        extra.push_back(from_argument(argv[i]));
    if (!extra.empty())
        error += cp1251("Лишние аргументы: (") + joined(extra) + ").\n";

    if (!error.empty())
        error += usage(program_name(argc, argv));
    return error;
}
